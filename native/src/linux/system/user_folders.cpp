/*
 * Asks GLib for the configuration and home folders and joins plain path strings; nothing is
 * created or checked on disk.
 */
#include "linux/system/user_folders.h"

#include <glib.h>

namespace purrwick::linux_platform {

std::optional<std::string> user_config_folder(std::string_view identifier) {
  const char* base = g_get_user_config_dir();
  if (!base || !*base) return std::nullopt;
  return std::string(base) + "/" + std::string(identifier);
}

std::string user_config_anchor() {
  const std::string base = g_get_user_config_dir() ? g_get_user_config_dir() : "";
  const char* xdg = g_getenv("XDG_CONFIG_HOME");
  // With XDG_CONFIG_HOME unset, /home/u/.config matches nothing and /home/u is returned.
  if (xdg && base == xdg) return base;
  const char* home = g_get_home_dir();
  return home && *home ? home : base;
}

}  // namespace purrwick::linux_platform
