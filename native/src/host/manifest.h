// The application manifest: the fixed description of the program that start-up builds before
// the host exists (who it is, the page policy, the one capability, the default window icon, the
// host's page script and the page store). Constant for the life of the process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/page_store.h"
#include "util/result.h"

namespace purrwick {

inline constexpr std::string_view kProductName = "Purrwick";
inline constexpr std::string_view kAppIdentifier = "app.purrwick.desktop";
// The policy every page is served under.
inline constexpr std::string_view kSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; object-src 'none'; base-uri 'self'; frame-src 'none'; "
    "form-action 'none'";

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with no leading zeros; an error text otherwise.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

// Which windows (by exact label) may use the host's own page facilities.
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
  bool operator==(const Capability&) const = default;
};

struct WindowIcon {
  int width = 0, height = 0;
  std::span<const std::uint8_t> rgba;  // straight alpha, rows top to bottom
};

struct AppManifest {
  std::string product_name;
  std::string version_text;
  SemanticVersion version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::vector<std::string> authors;
  std::string security_policy;
  std::string frontend_root;
  Capability capability;
  WindowIcon default_window_icon;
  const AssetTable* assets = nullptr;

  // Whether a window label is one the capability names.
  bool capability_covers(std::string_view label) const;
};

// Builds the whole manifest around the page store; same value every time, no side effect.
Result<AppManifest> build_app_context(const AssetTable& assets);

}  // namespace purrwick
