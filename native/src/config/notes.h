// The notes list: appending (trimmed, bounded) and removing by exact stamp and text.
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

// Removes the first note whose stamp and text are exactly these; false when none matched.
bool remove_note(std::vector<Note>& notes, std::string_view at, std::string_view text);

// Local "YYYY-MM-DDTHH:MM".
std::string local_stamp(const LocalTime& time);

}  // namespace purrwick
