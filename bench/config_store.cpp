// How long config.json takes to read and to write, for a usual file and for the largest one the
// limits allow (1000 notes of 4000 characters, 500 reminders, 200 sites). A write runs under the
// Shared lock, so its time is what every other thread may wait.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "config/config.h"
#include "config/config_file.h"

using namespace purrwick;
using Clock = std::chrono::steady_clock;

namespace {

Config largest() {
  Config c = default_config();
  c.notes.assign(1000, Note{std::string(4000, 'n'), "2025-03-03T09:05"});
  c.reminders.assign(500, Reminder{std::string(300, 'r'), "2025-03-07T09:05"});
  c.sites.assign(200, Focus{std::string(64, 's'), 20, true});
  return c;
}

template <class F>
double per_run_ms(int runs, F f) {
  const auto start = Clock::now();
  for (int i = 0; i < runs; ++i) f();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

void report(const char* name, const Config& c, const std::string& dir) {
  const std::string pretty = config_to_pretty_json(c);
  const int runs = pretty.size() > 100000 ? 20 : 2000;
  const double to_text = per_run_ms(runs, [&] { (void)config_to_pretty_json(c); });
  const double from_text = per_run_ms(runs, [&] { (void)config_from_json_text(pretty); });
  const double write = per_run_ms(runs / 10 + 1, [&] { (void)write_config_file(dir, c); });
  const double load = per_run_ms(runs / 10 + 1, [&] { (void)load_config(dir); });
  std::printf("%-8s %9zu bytes  pretty %8.3f ms  read %8.3f ms  write_config_file %8.3f ms  "
              "load_config %8.3f ms\n",
              name, pretty.size(), to_text, from_text, write, load);
}

}  // namespace

int main() {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("purrwick-bench-" + std::to_string(::getpid()));
  report("default", default_config(), dir.string());
  report("largest", largest(), dir.string());
  std::filesystem::remove_all(dir);
}
