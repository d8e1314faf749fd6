#include "config/config_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "util/atomic_file.h"
#include "config/sanitise.h"
#include "text/unicode.h"

namespace purrwick {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAppId = "app.purrwick.desktop";
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kUnreadableSuffix = ".unreadable";

std::string config_path(const std::string& dir) { return (fs::path(dir) / "config.json").string(); }

// config.json files that existed at load but could not be used: the first write over one
// keeps its bytes beside it first. Keyed by the absolute path, so every writer of the same
// file in this process sees the mark.
class UnreadableFiles {
 public:
  void mark(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(key(path));
  }
  void clear(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(key(path));
  }
  // Runs `keep` under the lock when `path` is marked; the mark goes once it succeeded.
  template <class Keep>
  Status keep_if_marked(const std::string& path, Keep keep) {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(key(path));
    if (it == paths_.end()) return {};
    Status st = keep();
    if (st) paths_.erase(it);
    return st;
  }

 private:
  static std::string key(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? fs::path(path) : absolute).lexically_normal().string();
  }
  std::mutex mutex_;
  std::set<std::string> paths_;
};

UnreadableFiles& unreadable_files() {
  static UnreadableFiles files;
  return files;
}

// Far above what the sanitiser's limits let a record grow to, written out.
constexpr std::size_t kMaxConfigBytes = 64 * 1024 * 1024;

// The file that was not used is kept at the first save: the user is told where.
std::string kept_notice(const std::string& path) {
  return fmt::format("config.json is left as it is until the next save, which first keeps it as {}",
                     free_name_beside(path, kUnreadableSuffix));
}

bool blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace

std::string default_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && fs::path(xdg).is_absolute()) return (fs::path(xdg) / kAppId).string();
  const char* home = std::getenv("HOME");
  if (home && *home) return (fs::path(home) / ".config" / kAppId).string();
  return ".";
}

std::optional<std::string> migrate_legacy_focus(Config& config) {
  std::optional<Focus> legacy = std::move(config.focus);
  config.focus.reset();
  if (!legacy) return std::nullopt;
  const std::string_view url = trim_white_space(legacy->url);
  if (url.empty()) return std::nullopt;
  for (const Focus& site : config.sites) {
    if (trim_white_space(site.url) == url) return std::nullopt;
  }
  config.sites.insert(config.sites.begin(),
                      Focus{std::string(url), legacy->minutes, legacy->enabled});
  return std::string("moved your site into the new list");
}

LoadedConfig load_config(const std::string& config_dir) {
  const std::string path = config_path(config_dir);
  // Writes killed before their rename leave their temporary files, each as big as the record.
  (void)remove_stale_temp_files(path);
  LoadedConfig loaded;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  loaded.first_run = ec || status.type() == fs::file_type::not_found;

  SmallFile file = read_small_file(path, kMaxConfigBytes);
  const auto not_used = [&](const std::string& why) {
    unreadable_files().mark(path);
    loaded.notices.push_back(
        fmt::format("config.json could not be read ({}), using defaults", why));
    loaded.notices.push_back(kept_notice(path));
    return loaded;
  };
  switch (file.outcome) {
    case SmallFile::Missing:
      // The first start: the defaults go to disk at once; a failure is tried again at the
      // next save.
      (void)write_config_file(config_dir, loaded.config);
      return loaded;
    case SmallFile::NotRead:
      return not_used(file.why);
    case SmallFile::Read:
      break;
  }
  const std::string& bytes = file.bytes;
  if (!is_valid_utf8(bytes)) return not_used("it is not UTF-8 text");
  std::string_view text = bytes;
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  Result<Config> read = config_from_json_text(text);
  if (!read) return not_used(read.error());
  unreadable_files().clear(path);
  Config config = std::move(*read);
  if (auto notice = migrate_legacy_focus(config)) loaded.notices.push_back(std::move(*notice));
  std::erase_if(config.sites, [](const Focus& s) { return blank(s.url); });
  std::erase_if(config.reminders, [](const Reminder& r) { return blank(r.text) || blank(r.at); });
  for (std::string& notice : sanitise_config(config)) loaded.notices.push_back(std::move(notice));
  loaded.config = std::move(config);
  return loaded;
}

Status write_config_file(const std::string& config_dir, const Config& config) {
  std::error_code ec;
  fs::create_directories(config_dir, ec);
  if (ec) return fail(os_error_text(ec.value()));
  const std::string text = config_to_pretty_json(config);
  const std::string path = config_path(config_dir);
  // A config.json that could not be used at load still holds the user's data: keep its bytes
  // before the first write replaces it, and write nothing when that fails.
  Status kept = unreadable_files().keep_if_marked(path, [&]() -> Status {
    auto name = keep_beside(path, kUnreadableSuffix);
    if (!name) return fail(name.error());
    return {};
  });
  if (!kept) return kept;
  return replace_file(path, text);
}

}  // namespace purrwick
