// A process's name from the path of its executable image, the two ways the program reads one:
// the watcher's, which the site and browser tables match, and the memory report's, which names
// programs for people. Both take the file name after the last slash or backslash.
#pragma once

#include <string>
#include <string_view>

namespace purrwick {

// The file name without folder, every trailing ".exe" and then every trailing ".EXE" removed.
std::string process_name_from_path(std::string_view path);

// The file name without folder and without a final ".exe" (any letter case), as valid UTF-8.
std::string process_image_stem(std::string_view image_path);

}  // namespace purrwick
