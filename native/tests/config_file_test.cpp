// config.json: loading with its repairs and notices, and writing it whole, atomically, without
// losing a file that could not be used.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "config/config_file.h"
#include "config/sanitise.h"

namespace purrwick {
namespace {

namespace fs = std::filesystem;

// Runs load_config and write_config_file on real folders and compares bytes, notices and directory
// entries. The rule behind most cases is that a load repairs in memory and leaves an existing
// config.json alone, while the first write over an unusable one keeps it under another name. Each
// fixture test works in a folder of its own, made by the code under test or by put(). Cases that
// may hang, hit a resource limit or be killed run in a forked child, and the parent judges what is
// left on disk. The string below is the 99-character body of a valid object, on which the expected
// error columns depend.
const std::string R =
    R"("enabled":true,"mode":"close","countdownSeconds":3,"snoozeMinutes":5,"pollMs":1000,"urlPollMs":1500)";
// The UTF-8 byte order mark.
const std::string BOM = "\xEF\xBB\xBF";

class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Together with the process number this gives each test its own folder, also when several test
    // processes run at once.
    static int counter = 0;
    root_ = fs::temp_directory_path() / ("purrwick-config-test-" + std::to_string(::getpid()) +
                                         "-" + std::to_string(counter++));
    // Process numbers come round again, so an earlier run may have left a folder of this name.
    fs::remove_all(root_);
    // Two levels deep and not created here, so that a first load or write has to make the parents
    // too.
    dir_ = (root_ / "nested" / "app.purrwick.desktop").string();
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string file() const { return dir_ + "/config.json"; }
  void put(const std::string& bytes) {
    fs::create_directories(dir_);
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  // Gives an empty string for a file that cannot be opened, so a missing file shows up as a
  // mismatch and not as an exception.
  static std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
  std::string dir_;
};

TEST_F(ConfigFile, MissingFileIsCreatedWithDefaults) {
  LoadedConfig loaded = load_config(dir_);
  EXPECT_TRUE(loaded.first_run);
  EXPECT_TRUE(loaded.notices.empty());
  EXPECT_EQ(loaded.config, default_config());
  EXPECT_EQ(slurp(file()), config_to_pretty_json(default_config()));
  // The first load wrote the file, so the second finds one and is no longer a first run.
  LoadedConfig again = load_config(dir_);
  EXPECT_FALSE(again.first_run);
  EXPECT_EQ(again.config, default_config());
}

TEST_F(ConfigFile, UnusableFilesGiveDefaultsAndStayAtStart) {
  const std::string notice_eof =
      "config.json could not be read (EOF while parsing a value at line 1 column 0), using "
      "defaults";
  // Marks are stripped before parsing, so two marks alone fail just like an empty file, at column
  // 0. In the third row the opening brace and the 99 characters end at column 100, the comma is
  // 101 and the brace the parser stops at is 102.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {notice_eof}},
      {BOM + BOM, {notice_eof}},
      {"{" + R + ",}",
       {"config.json could not be read (trailing comma at line 1 column 102), using defaults"}},
      // A legacy code page: not UTF-8.
      {"{" + R + R"(,"notes":[{"text":"caf)" + std::string("\xE9") + R"(","at":"x"}]})",
       {"config.json could not be read (it is not UTF-8 text), using defaults"}},
  };
  // Taken by value, because the second notice is appended to the row's own list below.
  for (auto [bytes, notices] : cases) {
    put(bytes);
    LoadedConfig loaded = load_config(dir_);
    EXPECT_FALSE(loaded.first_run);
    notices.push_back("config.json is left as it is until the next save, which first keeps it as " +
                      file() + ".unreadable");
    EXPECT_EQ(loaded.notices, notices);
    EXPECT_EQ(loaded.config, default_config());
    EXPECT_EQ(slurp(file()), bytes);
  }
}

TEST_F(ConfigFile, ByteOrderMarksAreSkipped) {
  put(BOM + BOM + "{" + R + "}");
  EXPECT_EQ(load_config(dir_).notices.size(), 0u);
  put(BOM + BOM + "{" + R + ",\"sites\":[]}");
  LoadedConfig loaded = load_config(dir_);
  EXPECT_TRUE(loaded.notices.empty());
  EXPECT_TRUE(loaded.config.sites.empty());
}

TEST_F(ConfigFile, LoadRepairsInOrder) {
  // A repeated key makes the file unusable; the last value does not quietly win. The object
  // reaches column 100, the comma is 101, and the repeated name with its quotes ends at 119, the
  // column reported.
  put("{" + R + R"(,"countdownSeconds":0,"countdownSeconds":1})");
  EXPECT_EQ(load_config(dir_).notices.front(),
            "config.json could not be read (duplicate field `countdownSeconds` at line 1 column "
            "119), using defaults");

  // Several repairs at once: the old single site is trimmed and put in front with its 15 minutes
  // and its off switch, the site with a blank address goes, 999 becomes 300, and reminders lacking
  // a text or a time are dropped. Just two of these are told to the user, in this order.
  put(R"({"enabled":true,"mode":"close","countdownSeconds":999,"snoozeMinutes":5,"pollMs":1000,"urlPollMs":1500,)"
      R"("sites":[{"url":" ","minutes":1},{"url":"keep.me","minutes":2}],)"
      R"("focus":{"url":"  old.site/x  ","minutes":15,"enabled":false},)"
      R"("reminders":[{"text":"a","at":" "},{"text":" ","at":"b"},{"text":"c","at":"d"}]})");
  LoadedConfig loaded = load_config(dir_);
  EXPECT_EQ(loaded.notices, (std::vector<std::string>{"moved your site into the new list",
                                                      "countdown 999 is out of range, using 300"}));
  // The second site gave no "enabled" and gets true.
  EXPECT_EQ(loaded.config.sites,
            (std::vector<Focus>{{"old.site/x", 15, false}, {"keep.me", 2, true}}));
  ASSERT_EQ(loaded.config.reminders.size(), 1u);
  EXPECT_EQ(loaded.config.reminders[0].text, "c");
  EXPECT_FALSE(loaded.config.focus);
  // Repairs stay in memory: the file is not written at load.
  EXPECT_NE(slurp(file()).find("999"), std::string::npos);
}

TEST(MigrateLegacyFocus, Cases) {
  auto run = [](std::optional<Focus> focus, std::vector<Focus> sites) {
    Config c = default_config();
    c.focus = std::move(focus);
    c.sites = std::move(sites);
    auto notice = migrate_legacy_focus(c);
    // Checked for each case: the old field is emptied whether or not its site was moved, so a
    // later load has nothing left to migrate.
    EXPECT_FALSE(c.focus);
    return std::make_pair(notice.has_value(), c.sites);
  };
  EXPECT_EQ(run(Focus{" a.com ", 15, true}, {}),
            std::make_pair(true, std::vector<Focus>{{"a.com", 15, true}}));
  // Addresses are compared trimmed, so this one is already listed; the listed entry keeps its 3
  // minutes and even its trailing space. The next case shows that upper and lower case do count as
  // different.
  EXPECT_EQ(run(Focus{" a.com ", 15, true}, {{"a.com ", 3, true}}),
            std::make_pair(false, std::vector<Focus>{{"a.com ", 3, true}}));
  EXPECT_EQ(run(Focus{"A.com", 15, true}, {{"a.com", 3, true}}),
            std::make_pair(true, std::vector<Focus>{{"A.com", 15, true}, {"a.com", 3, true}}));
  // A blank address is dropped without a notice.
  EXPECT_EQ(run(Focus{"   ", 15, true}, {}), std::make_pair(false, std::vector<Focus>{}));
  EXPECT_EQ(run(std::nullopt, {}), std::make_pair(false, std::vector<Focus>{}));
}

TEST_F(ConfigFile, WrittenFileReadsBack) {
  Config c = default_config();
  // A line break, quotes and an accent have to survive escaping, and the fractions below must come
  // back as the same doubles for the comparison to hold.
  c.notes = {{"line\n\"quoted\" é", "2025-03-03T09:05"}};
  c.cat.scale = 1.25;
  c.weather_place = Place{"Oslo", 59.91, 10.75};
  ASSERT_TRUE(write_config_file(dir_, c).ok());
  const std::string text = slurp(file());
  EXPECT_FALSE(text.ends_with("\n"));
  LoadedConfig loaded = load_config(dir_);
  EXPECT_TRUE(loaded.notices.empty());
  EXPECT_EQ(loaded.config, c);
  // Only config.json is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ConfigFile, UnusableFileIsKeptBeforeTheFirstWriteOverIt) {
  put("{\"enabled\": tru");
  load_config(dir_);
  ASSERT_TRUE(write_config_file(dir_, default_config()).ok());
  // By now config.json is a good file, so this second write has nothing to keep.
  ASSERT_TRUE(write_config_file(dir_, default_config()).ok());
  EXPECT_EQ(slurp(file() + ".unreadable"), "{\"enabled\": tru");
  EXPECT_FALSE(fs::exists(file() + ".unreadable.1"));  // kept once, not on every write
  EXPECT_EQ(slurp(file()), config_to_pretty_json(default_config()));

  // A second broken file later: numbered, the earlier copy untouched.
  put("\xFF\xFE not utf-8");
  load_config(dir_);
  // The plain ".unreadable" name is taken by the first broken file, so this one gets the next free
  // number and both stay.
  ASSERT_TRUE(write_config_file(dir_, default_config()).ok());
  EXPECT_EQ(slurp(file() + ".unreadable"), "{\"enabled\": tru");
  EXPECT_EQ(slurp(file() + ".unreadable.1"), "\xFF\xFE not utf-8");

  // A good file is never copied.
  load_config(dir_);
  ASSERT_TRUE(write_config_file(dir_, default_config()).ok());
  EXPECT_FALSE(fs::exists(file() + ".unreadable.2"));
}

#if defined(__SANITIZE_ADDRESS__)
// One compiler family defines a macro, another answers through __has_feature. The test is nested
// because a preprocessor without __has_feature could not parse the call in the same condition.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// What a load in a child process said, and what its first write answered; none when the child
// did not end within 10 s (it hung on the file) or died (it read without end).
struct ChildLoad {
  std::vector<std::string> notices;
  // "ok" or the error text of the write.
  std::string written;
};
// Loads and writes in a forked child, so that a load that blocks or reads without end takes the
// child down and not the test run. The child sends its notices one per line and then a "write: "
// line through a pipe; the parent kills and reaps it in either case.
std::optional<ChildLoad> load_and_write_in_child(const std::string& dir) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // A read without end ends here, not in the machine (the address sanitizer reserves more
    // address space than that for itself, and keeps watch on its own).
    if (!kAddressSanitizer) {
      // 1 GiB, as both soft and hard limit; well above the size a config may have.
      rlimit memory{1ull << 30, 1ull << 30};
      ::setrlimit(RLIMIT_AS, &memory);
    }
    std::string report;
    for (const std::string& notice : load_config(dir).notices) report += notice + "\n";
    Status st = write_config_file(dir, default_config());
    report += "write: " + (st ? std::string("ok") : st.error()) + "\n";
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  // The parent's copy of the write end is closed before this, otherwise the end of the child's
  // output would not be seen.
  pollfd p{out[0], POLLIN, 0};
  // The 10 s count anew for each wait. A timeout makes poll return 0, which ends the loop with
  // whatever has arrived.
  for (char buffer[4096]; ::poll(&p, 1, 10000) == 1;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // The child writes its report in one go at the very end, so an empty one means it did not get
  // there.
  if (!report.ends_with("\n")) return std::nullopt;
  ChildLoad load;
  // "a\nwrite: ok\n" gives the notice "a" and the answer "ok": each line is cut at its newline and
  // the seven characters of "write: " are skipped.
  for (std::size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = report.substr(at, end - at);
    if (line.starts_with("write: "))
      load.written = line.substr(7);
    else
      load.notices.push_back(line);
  }
  return load;
}

// A config.json that is not read (what it is, or its bytes) never holds up the start, and the
// user is told that the defaults are used and where the file will be kept; the first save
// keeps it there, whatever it is, and writes a plain config.json in its place.
TEST_F(ConfigFile, AFileThatIsNotReadIsSaidAndKept) {
  // Beside the config folder but under the same root, so links have something to point at and the
  // clean-up still removes it.
  const std::string outside = (root_ / "outside").string();
  struct Case {
    const char* name;
    std::function<void(const std::string& file, const std::string& outside)> make;
    const char* why;
    fs::file_type kept_as;
  } cases[] = {
      {"a named pipe", [](const std::string& f, const std::string&) { ::mkfifo(f.c_str(), 0600); },
       "it is a named pipe", fs::file_type::fifo},
      {"a link to /dev/zero",
       [](const std::string& f, const std::string&) { fs::create_symlink("/dev/zero", f); },
       "it is a device", fs::file_type::symlink},
      {"a link to a pipe elsewhere",
       [](const std::string& f, const std::string& o) {
         ::mkfifo((o + "/pipe").c_str(), 0600);
         fs::create_symlink(o + "/pipe", f);
       },
       "it is a named pipe", fs::file_type::symlink},
      {"a folder", [](const std::string& f, const std::string&) { fs::create_directory(f); },
       "it is a folder", fs::file_type::directory},
      {"UTF-16 text",
       [](const std::string& f, const std::string&) {
         // The length is given because the text holds zero bytes, at which a plain literal would
         // end.
         std::ofstream(f, std::ios::binary) << std::string("\xFF\xFE{\0}\0", 6);
       },
       "it is not UTF-8 text", fs::file_type::regular},
      {"a bad byte in a note",
       [](const std::string& f, const std::string&) {
         std::ofstream(f, std::ios::binary)
             << "{" + R + R"(,"notes":[{"text":"ok )" + std::string("\xC3") + R"(","at":"x"}]})";
       },
       "it is not UTF-8 text", fs::file_type::regular},
      {"larger than any record",
       [](const std::string& f, const std::string&) {
         std::ofstream(f, std::ios::binary) << "{}";
         // 65 MiB, just over the limit of 67108864 bytes (64 MiB). The content starts as a valid
         // object, so it is the size that gets it refused.
         fs::resize_file(f, 65 * 1024 * 1024);
       },
       "it is larger than 67108864 bytes", fs::file_type::regular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root; a leftover ".unreadable" would push the next kept file
    // to a numbered name.
    fs::remove_all(root_);
    fs::create_directories(dir_);
    fs::create_directories(outside);
    c.make(file(), outside);
    // symlink_status looks at the entry itself, not at what it points to, so a link has to be kept
    // as a link.
    const auto before = fs::symlink_status(file()).type();
    auto load = load_and_write_in_child(dir_);
    ASSERT_TRUE(load) << "the load did not end";
    EXPECT_EQ(load->notices,
              (std::vector<std::string>{
                  fmt::format("config.json could not be read ({}), using defaults", c.why),
                  "config.json is left as it is until the next save, which first keeps it as " +
                      file() + ".unreadable"}));
    EXPECT_EQ(load->written, "ok");
    EXPECT_EQ(fs::symlink_status(file() + ".unreadable").type(), c.kept_as);
    EXPECT_EQ(before, c.kept_as);
    EXPECT_EQ(slurp(file()), config_to_pretty_json(default_config()));
    // The new config.json must be a plain file in the folder. Writing through the old link would
    // have put the text into the pipe or device behind it.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(fs::status(file()).permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
    // What a link pointed at stays where it is, as it was.
    EXPECT_TRUE(fs::exists(outside + "/pipe") ||
                std::string(c.name) != "a link to a pipe elsewhere");
    // The link was moved aside, not followed, so the device is still a device.
    EXPECT_TRUE(fs::is_character_file("/dev/zero"));
  }
}

TEST_F(ConfigFile, FolderThatCannotBeCreatedIsReported) {
  fs::create_directories(root_);
  // A plain file in the middle of the path fails for every user, whereas a folder without write
  // permission would not stop root.
  std::ofstream(root_ / "plain-file") << "x";
  Status st = write_config_file((root_ / "plain-file" / "sub").string(), default_config());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "Not a directory (os error 20)");
}

// A write that fails part-way (here: the file size limit, as on a full disk) leaves the old
// file whole and returns the system's error.
TEST_F(ConfigFile, FailedWriteLeavesTheOldFileWhole) {
  Config small = default_config();
  ASSERT_TRUE(write_config_file(dir_, small).ok());
  const std::string before = slurp(file());
  // The limit is set in a child because a lowered hard limit cannot in general be raised again and
  // would hit the later tests.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process; ignored, it lets the write return error 27, which
    // the code can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Config big = default_config();
    // Fifty notes of 100 characters make at least 5000 bytes, far beyond the 1024 allowed, so the
    // write breaks off part-way.
    big.notes.assign(50, Note{std::string(100, 'n'), "t"});
    Status st = write_config_file(dir_, big);
    ::_exit(!st.ok() && st.error() == "File too large (os error 27)" ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(slurp(file()), before);
  // The partly written temporary file has to be gone too, even though the write failed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

// A process killed while it writes config.json over and over never leaves a file that does
// not parse.
TEST_F(ConfigFile, KilledWriterLeavesAParsableFile) {
  std::mt19937 random(12345);
  // Puts a whole file in place first, so there is something to parse from the first round on.
  ASSERT_TRUE(write_config_file(dir_, default_config()).ok());
  for (int round = 0; round < 25; ++round) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      Config c = default_config();
      for (unsigned k = 0;; ++k) {
        // Over 200 kB, so that a write takes long enough to be hit by the kill; the length and
        // letter change with k, so a mix of two writes would not go unnoticed as one.
        c.notes.assign(200 + k % 7, Note{std::string(1000, static_cast<char>('a' + k % 26)), "t"});
        c.countdown_seconds = k;
        (void)write_config_file(dir_, c);
        const char done = 1;
        // One byte per finished write is how the parent knows when to strike; with no reader left
        // the child gives up.
        if (::write(pipe_fds[1], &done, 1) != 1) ::_exit(1);
      }
    }
    ::close(pipe_fds[1]);
    // Let the child finish a few writes, then kill it somewhere in the next one.
    const int writes = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < writes; ++i) {
      char byte;
      ASSERT_EQ(::read(pipe_fds[0], &byte, 1), 1);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipe_fds[0]);

    const std::string text = slurp(file());
    auto read = config_from_json_text(text);
    // ASSERT, because the next line looks into the parsed config.
    ASSERT_TRUE(read.ok()) << "round " << round << ": " << read.error();
    EXPECT_GE(read->notes.size(), 1u);
  }
  // What the killed writes left beside it goes at the next start.
  (void)load_config(dir_);
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "config.json");
  }
}

TEST_F(ConfigFile, StartRemovesTheTemporaryFilesOfWritesThatNeverEnded) {
  ASSERT_TRUE(write_config_file(dir_, default_config()).ok());
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // Ended and reaped below, so its number belongs to no running process when the folder is
  // cleaned.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const pid_t runs = ::getppid();  // another process mid-write, for all we know
  struct Case {
    std::string name;
    bool removed;
  };
  // A name counts when it is config.json, a process number, a second number and .tmp, with nothing
  // missing or added. Such a file goes when its process is gone, when the number is this process's
  // own (nothing is being written yet at load) or when it is old; a fresh one of a running process
  // stays, as it may be in the middle of a write. The last seven names break the pattern in one
  // way each.
  const Case cases[] = {
      {fmt::format("config.json.{}.0.tmp", gone), true},
      {fmt::format("config.json.{}.17.tmp", gone), true},
      {fmt::format("config.json.{}.3.tmp", ::getpid()), true},  // this number's earlier owner
      {fmt::format("config.json.{}.1.tmp", runs), false},
      {fmt::format("config.json.{}.2.tmp", runs), true},  // made long ago
      {"config.json.tmp", false},
      {fmt::format("config.json.{}.tmp", gone), false},
      {fmt::format("config.json.{}.x.tmp", gone), false},
      {fmt::format("config.json..{}.tmp", gone), false},
      {fmt::format("config.json.{}.1.tmp.keep", gone), false},
      {fmt::format("config.json{}.1.tmp", gone), false},
      {fmt::format("other.json.{}.1.tmp", gone), false},
      {"config.json.unreadable", false},
  };
  for (const Case& c : cases) std::ofstream(dir_ + "/" + c.name) << "{\"notes\": []}";
  // Set after the files are written, which would reset the time. An hour is too long for a write
  // still under way, although the process runs.
  fs::last_write_time(fmt::format("{}/config.json.{}.2.tmp", dir_, runs),
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Its name matches and its process is gone, but it is a folder, and those are left alone.
  const std::string folder = fmt::format("{}/config.json.{}.5.tmp", dir_, gone);
  fs::create_directory(folder);

  LoadedConfig loaded = load_config(dir_);
  // The clean-up is silent: the user has nothing to decide about it.
  EXPECT_TRUE(loaded.notices.empty());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(dir_ + "/" + c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(slurp(file()), config_to_pretty_json(default_config()));
}

TEST(ConfigDir, FollowsXdg) {
  const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  // Copied at once, since setenv may invalidate what getenv returned; after that the pointers
  // serve just to tell whether the variable was set.
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
  ::setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(default_config_dir(), "/x/conf/app.purrwick.desktop");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  // A relative XDG_CONFIG_HOME counts as unset, and the folder falls back to .config under HOME.
  EXPECT_EQ(default_config_dir(), "/home/u/.config/app.purrwick.desktop");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(default_config_dir(), "/home/u/.config/app.purrwick.desktop");
  ::unsetenv("HOME");
  // With neither variable there is no home to go by, and the current folder is used.
  EXPECT_EQ(default_config_dir(), ".");
  // Both variables are unset at this point, so one that was missing at the start stays missing and
  // the other tests find the environment as it was.
  if (old_xdg) ::setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace purrwick
