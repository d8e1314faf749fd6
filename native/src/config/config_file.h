// config.json: where it lives, loading it once at start, and writing it whole.
//
// Usage:
//   LoadedConfig loaded = load_config(default_config_dir());  // never fails
//   // ... later, under the Shared lock, after a change that must last:
//   Status st = write_config_file(shared.config_dir, shared.config);
//   if (!st) reply_error(st.error());   // e.g. "No space left on device (os error 28)"
// Writes replace the file atomically (a temporary file in the same folder, flushed to disk,
// then renamed), so a crash or a full disk never leaves half a file. A config.json that
// existed at load but could not be read, decoded or parsed is kept as config.json.unreadable
// (or .unreadable.1, .2, ...; never overwriting an earlier copy) before the first write over
// it in this process; when that copy cannot be made, the write fails and nothing is replaced.
// Such a load says why the file was not used and under which name it will be kept. The file is
// read without ever waiting on it: a folder, a named pipe, a device (a link to one included)
// or a file larger than any record is not read at all.
// The load removes the temporary files that writes killed before their rename left behind.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "util/result.h"

namespace purrwick {

struct LoadedConfig {
  Config config;
  std::vector<std::string> notices;
  bool first_run = false;
};

// The per-user folder: $XDG_CONFIG_HOME (else ~/.config) joined with app.purrwick.desktop;
// "." when neither can be found.
std::string default_config_dir();

LoadedConfig load_config(const std::string& config_dir);

// Moves the legacy single site into the list; the notice when one was inserted.
std::optional<std::string> migrate_legacy_focus(Config& config);

// Creates the folder and writes the whole record as config.json (the pretty form); the
// system's error text on failure, and then the old file is left as it was.
Status write_config_file(const std::string& config_dir, const Config& config);

}  // namespace purrwick
