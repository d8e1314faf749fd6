/*
 * Keeps the list of notes in the order they were stored, newest last; notes carry no id, so stamp
 * and text together pick one out.
 */
#include "config/notes.h"

#include <algorithm>

#include <fmt/format.h>

#include "text/unicode.h"

namespace purrwick {

bool append_note(std::vector<Note>& notes, std::string_view text, std::string at) {
  std::string kept(trim_white_space(text));
  truncate_chars(kept, kMaxNoteChars);
  if (kept.empty()) return false;
  notes.push_back(Note{std::move(kept), std::move(at)});
  // The oldest notes sit at the front and go first: at 1001 entries, one is erased. The size test
  // also keeps end() - kMaxNotes inside the list.
  if (notes.size() > kMaxNotes) notes.erase(notes.begin(), notes.end() - kMaxNotes);
  return true;
}

bool note_is_cut(std::string_view text) {
  // Trimmed as in append_note, so surrounding blanks alone never count as a cut.
  return char_count(trim_white_space(text)) > kMaxNoteChars;
}

bool remove_note(std::vector<Note>& notes, std::string_view at, std::string_view text) {
  const auto it = std::find_if(notes.begin(), notes.end(),
                               [&](const Note& n) { return n.at == at && n.text == text; });
  if (it == notes.end()) return false;
  notes.erase(it);
  return true;
}

std::string local_stamp(const LocalTime& t) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute);
}

}  // namespace purrwick
