/*
 * Parses version texts and assembles the program's manifest from compile-time constants, the
 * default icon and the caller's page store. Version parsing peels the text from the right, build
 * metadata first and then pre-release, before it splits the three numbers. Building stops at the
 * first failed check, of the version, the window labels or the icon, and returns an error text in
 * place of a partly filled manifest.
 */
#include "host/manifest.h"

#include <algorithm>
#include <charconv>

#include "build_settings.h"

namespace purrwick {
namespace {

// The build's version (the project's VERSION in CMakeLists.txt).
constexpr std::string_view kVersion = build_settings::kVersion;
constexpr std::string_view kDescription = "A desktop cat that closes your doomscrolling.";

bool numeric_identifier(std::string_view part, std::uint64_t& out) {
  // A lone "0" passes but "01" does not. Since from_chars takes neither a plus sign nor white
  // space and reports overflow of 64 bits, "+1" and 18446744073709551616 fail too; the end check
  // rejects leftovers such as "2x".
  if (part.empty() || (part.size() > 1 && part[0] == '0')) return false;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc() && end == part.data() + part.size();
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty.
bool dotted_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // With no further dot the count is a huge unsigned value, which substr cuts to the rest of the
    // text. For "rc." the second round starts at the very end, finds an empty part and fails.
    const std::string_view part = text.substr(start, dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion v;
  std::string_view core = text;
  // Build metadata goes first because it may hold hyphens: in "1.2.3+a-b" the "-b" must not be
  // taken for a pre-release.
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!dotted_identifiers(v.build)) return fail("invalid build metadata in version " + std::string(text));
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    if (!dotted_identifiers(v.pre_release))
      return fail("invalid pre-release in version " + std::string(text));
    core = core.substr(0, dash);
  }
  const auto d1 = core.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : core.find('.', d1 + 1);
  if (d2 == std::string_view::npos || !numeric_identifier(core.substr(0, d1), v.major) ||
      !numeric_identifier(core.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !numeric_identifier(core.substr(d2 + 1), v.patch)) {
    return fail("invalid version " + std::string(text));
  }
  return v;
}

bool AppManifest::capability_covers(std::string_view label) const {
  return std::find(capability.windows.begin(), capability.windows.end(), label) !=
         capability.windows.end();
}

Result<AppManifest> build_app_context(const AssetTable& assets) {
  AppManifest m;
  m.product_name = std::string(kProductName);
  m.version_text = std::string(kVersion);
  auto version = parse_semantic_version(kVersion);
  if (!version) return fail(version.error());
  m.version = *version;
  m.identifier = std::string(kAppIdentifier);
  m.description = std::string(kDescription);
  m.package_name = "purrwick";
  m.security_policy = std::string(kSecurityPolicy);
  m.frontend_root = "../src";
  // The host's built-in page facilities are its event channel; the program's own commands
  // are not subject to the capability.
  m.capability = Capability{"default", "The three page windows", {"note", "pet", "settings"},
                            {"event:listen"}};
  for (const auto& label : m.capability.windows) {
    const bool ok = !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '_' || c == '/' || c == ':';
    });
    if (!ok) return fail("invalid window label in the capability: " + label);
  }
  const auto icon = default_window_icon_rgba();
  if (icon.size() != static_cast<std::size_t>(kIconSize * kIconSize * 4))
    return fail("the default window icon is not 32x32 RGBA");
  m.default_window_icon = WindowIcon{kIconSize, kIconSize, icon};
  // Borrowed, not copied: the page store must outlive the manifest.
  m.assets = &assets;
  return m;
}

}  // namespace purrwick
