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

}  // namespace purrwick::linux_platform
