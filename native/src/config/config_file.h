// config.json: where it lives, loading it once at start, and writing it whole.
#pragma once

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

// Writes the whole record as config.json; the system's error text on failure.
Status write_config_file(const std::string& config_dir, const Config& config);

}  // namespace purrwick
