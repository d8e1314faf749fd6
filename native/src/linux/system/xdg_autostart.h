// Starting at login on a freedesktop session: the desktop entry Purrwick.desktop in the XDG
// autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), whose Exec line
// names the running program file in double quotes. Any file of that name counts as enabled,
// whoever wrote it. The entry is replaced atomically.
#pragma once

#include <optional>
#include <string>

#include "platform/autostart.h"

namespace purrwick::linux_platform {

class XdgAutostart : public Autostart {
 public:
  // The folder from the environment; empty when neither variable gives one.
  XdgAutostart();
  explicit XdgAutostart(std::string folder, std::string self_exe = "/proc/self/exe")
      : folder_(std::move(folder)), self_exe_(std::move(self_exe)) {}

  bool enabled() override;
  Result<std::string> program_path() override;
  Status set(const std::optional<std::string>& program_path) override;

  std::string entry_path() const { return folder_ + "/Purrwick.desktop"; }

 private:
  std::string folder_;
  std::string self_exe_;
};

// The folder the environment names for autostart entries; empty when it names none.
std::string xdg_autostart_folder();
// The entry's text for a program path, its Exec argument quoted and escaped by the desktop
// entry rules, so that no character of the path is read as anything but the path.
std::string autostart_entry(const std::string& program_path);

}  // namespace purrwick::linux_platform
