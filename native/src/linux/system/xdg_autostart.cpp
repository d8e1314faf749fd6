/*
 * Turns start at login on and off by writing or removing one desktop entry, and tells which
 * program file such an entry should name. The entry's presence on disk is the whole state, so
 * nothing has to be kept in step with it. program_path() gives the path a caller can hand to
 * set(), which formats it through autostart_entry().
 */
#include "linux/system/xdg_autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "util/atomic_file.h"

namespace purrwick::linux_platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotAProgram = "not running from an executable file";

}  // namespace

std::string xdg_autostart_folder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative value counts as unset and falls through to HOME.
  if (config && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/autostart";
  return {};
}

XdgAutostart::XdgAutostart() : XdgAutostart(xdg_autostart_folder()) {}

std::string autostart_entry(const std::string& program_path) {
  // The Exec argument: quoted, with ", `, $ and \ escaped and % doubled ...
  std::string quoted = "\"";
  for (char c : program_path) {
    // For /a$b the quoted form is "/a\$b", and the second pass doubles the backslash, giving
    // "/a\\$b" in the file.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // ... then written as a string value of the file, where \ and control characters escape.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Purrwick\n"
         "Comment=A desktop cat that closes your doomscrolling.\n"
         "Exec=" + value + "\n"
         "Terminal=false\n";
}

bool XdgAutostart::enabled() {
  if (folder_.empty()) return false;
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as enabled too, and unlink in set()
  // removes that same link.
  return ::lstat(entry_path().c_str(), &st) == 0;
}

Result<std::string> XdgAutostart::program_path() {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink(self_exe_.c_str(), buffer.data(), buffer.size());
  if (n < 0) return fail(os_error_text(errno));
  // readlink cuts a long path without an error, so a completely filled buffer may be a truncated
  // path and is refused.
  if (static_cast<std::size_t>(n) >= buffer.size()) return fail(os_error_text(ENAMETOOLONG));
  buffer.resize(static_cast<std::size_t>(n));
  // A program file that was replaced or removed since it started cannot be started again.
  struct stat st {};
  if (buffer.empty() || buffer[0] != '/' || ::stat(buffer.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode) || ::access(buffer.c_str(), X_OK) != 0) {
    return fail(kNotAProgram);
  }
  return buffer;
}

Status XdgAutostart::set(const std::optional<std::string>& program_path) {
  // With an empty folder entry_path() would name a file in the root directory.
  if (folder_.empty()) {
    return fail("could not open the autostart folder: " + os_error_text(ENOENT));
  }
  if (!program_path) {
    // An entry that is already gone counts as removed, so switching off twice succeeds.
    if (::unlink(entry_path().c_str()) != 0 && errno != ENOENT) {
      return fail("could not remove the autostart entry: " + os_error_text(errno));
    }
    return {};
  }
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) return fail("could not open the autostart folder: " + os_error_text(ec.value()));
  if (auto written = replace_file(entry_path(), autostart_entry(*program_path)); !written) {
    return fail("could not write the autostart entry: " + written.error());
  }
  return {};
}

}  // namespace purrwick::linux_platform
