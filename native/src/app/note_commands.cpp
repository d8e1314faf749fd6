#include <algorithm>
#include <cmath>

#include "core/actions.h"
#include "app/command_bodies.h"
#include "app/windows.h"
#include "config/notes.h"
#include "json/writer.h"
#include "text/unicode.h"

namespace purrwick {

namespace {

constexpr std::size_t kTrailNoteChars = 60;
constexpr double kNoteMinHeight = 200;
constexpr double kNoteMaxHeight = 420;

}  // namespace

CommandResult add_note_command(CommandContext& c, std::string text) {
  std::string at = local_stamp(c.app.clock->local_now());
  std::vector<Note> notes;
  bool stored = false;
  Status written;
  {
    auto s = c.state.lock();
    const std::vector<Note> before = s->config.notes;
    if (append_note(s->config.notes, text, std::move(at))) {
      written = store_config(*s);
      if (written) {
        stored = true;
        std::string detail = text;  // as sent, before trimming
        truncate_chars(detail, kTrailNoteChars);
        push_trail(*s, "note", std::move(detail));
      } else {
        // Answered as not saved, so not kept either: the popup keeps the text in its box,
        // and sending it again stores it once.
        s->config.notes = before;
      }
    }
    notes = s->config.notes;
  }
  if (!written) return fail(written.error());
  if (stored) {
    (void)emit_event(c.app, "notes-changed");
    (void)emit_to_pet(c.app, "note-saved");
  }
  // The list, and whether the note stored is only the start of the text (the popup says so).
  json::Writer w;
  w.begin_object();
  w.key("notes").raw(notes_to_json(notes));
  w.key("cut").value(stored && note_is_cut(text));
  w.end_object();
  return w.take();
}

CommandResult list_notes_command(CommandContext& c) {
  std::vector<Note> notes;
  {
    auto s = c.state.lock();
    notes = s->config.notes;
  }
  return notes_to_json(notes);
}

CommandResult delete_note_command(CommandContext& c, std::string at, std::string text) {
  std::vector<Note> notes;
  Status written;
  {
    auto s = c.state.lock();
    const std::vector<Note> before = s->config.notes;
    if (remove_note(s->config.notes, at, text)) {
      written = store_config(*s);
      // Answered as not deleted, so not deleted: the list keeps the note, as the file does.
      if (!written) s->config.notes = before;
    }
    notes = s->config.notes;
  }
  (void)emit_event(c.app, "notes-changed");
  if (!written) return fail(written.error());
  return notes_to_json(notes);
}

CommandResult open_note_command(CommandContext& c, std::int32_t x, std::int32_t y) {
  // A popup that cannot even be asked for is closed, as far as the overlay is concerned.
  if (!defer_to_main(c.app, [x, y](Services& app) { open_note_window(app, x, y); }))
    (void)emit_to_pet(c.app, "note-closed");
  return reply_null();
}

CommandResult size_note_command(CommandContext& c, double height) {
  Window* note = c.app.host->window("note");
  if (!note) return reply_null();
  PixelPoint anchor = note_anchor();
  double h =
      std::isfinite(height) ? std::clamp(height, kNoteMinHeight, kNoteMaxHeight) : kNoteMinHeight;
  place_note(c.app, *note, anchor.x, anchor.y, h);
  return reply_null();
}

CommandResult close_note_command(CommandContext& c) {
  if (Window* note = c.app.host->window("note")) (void)note->hide();
  (void)emit_to_pet(c.app, "note-closed");
  return reply_null();
}

CommandResult demo_note_command(CommandContext& c, std::string action,
                                std::optional<std::string> text) {
  if (!c.app.host->window("note")) return reply_null();
  json::Writer w;
  w.begin_object();
  w.key("action").value(action);
  w.key("text").value(text.value_or(std::string()));
  w.end_object();
  (void)c.app.host->emit_to("note", "note-demo", w.take());
  return reply_null();
}

}  // namespace purrwick
