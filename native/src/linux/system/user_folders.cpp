#include "linux/system/user_folders.h"

#include <glib.h>

namespace purrwick::linux_platform {

std::optional<std::string> user_config_folder(std::string_view identifier) {
  const char* base = g_get_user_config_dir();
  if (!base || !*base) return std::nullopt;
  return std::string(base) + "/" + std::string(identifier);
}

}  // namespace purrwick::linux_platform
