// The notes list: appending (trimmed, bounded) and removing by exact stamp and text.
//
// Usage (under the Shared lock; write config.json only when something changed):
//   if (append_note(cfg.notes, text, local_stamp(clock.local_now()))) write_config_file(...);
//   if (remove_note(cfg.notes, at, text)) write_config_file(...);
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "platform/clock.h"

namespace purrwick {

inline constexpr std::size_t kMaxNotes = 1000;
inline constexpr std::size_t kMaxNoteChars = 4000;

// Stores one note; false when the trimmed text is empty.
bool append_note(std::vector<Note>& notes, std::string_view text, std::string at);

// True when append_note would keep only the start of the text (longer than a note may be).
bool note_is_cut(std::string_view text);

// Removes the first note whose stamp and text are exactly these; false when none matched.
bool remove_note(std::vector<Note>& notes, std::string_view at, std::string_view text);

// Local "YYYY-MM-DDTHH:MM".
std::string local_stamp(const LocalTime& time);

}  // namespace purrwick
