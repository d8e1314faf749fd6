// The user's folders as the toolkit names them, so that every part of the program that asks
// gets the same answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace purrwick::linux_platform {

// The program's configuration folder: the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) joined with the identifier; none when the user has none.
std::optional<std::string> user_config_folder(std::string_view identifier);

// The folder the user named for their configuration, above the program's: $XDG_CONFIG_HOME
// where the toolkit takes it, else the home folder.
std::string user_config_anchor();

}  // namespace purrwick::linux_platform
