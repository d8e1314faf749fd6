// Random and mutated config texts: the readers and the loader never crash or hang, and every
// outcome is a Config or a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "config/config_file.h"
#include "config/sanitise.h"
#include "config_fuzz_check.h"

namespace purrwick {
namespace {

// Valid and odd starting texts from seeds are damaged by mutate and handed to two consumers:
// check_config_text, which works on the text in memory, and load_config, which reads it from a
// real file. The first test checks the undamaged seeds before any mutation, so a bad seed shows up
// on its own. Both tests draw from generators with fixed seeds, so a failing input comes up again
// on the next run.
std::vector<std::string> seeds() {
  Config full = default_config();
  full.focus = Focus{"old.site", 5, false};
  full.reminders = {{"call\n\"mum\"", "2025-03-07T09:05", true, false}};
  full.notes = {{"é\\\t", "2025-01-01T00:00"}};
  full.weather_place = Place{"Quito", -0.18, -78.5};
  full.cat.scale = 1e-7;
  std::string with_focus = config_to_json(full);
  // The compact form ends in one closing brace, so size() - 1 puts the extra keys just inside the
  // object. config_to_json leaves focus out, so this does not make a duplicate key.
  with_focus.insert(with_focus.size() - 1, R"(,"focus":{"url":"x","minutes":1},"x":[1e400,{"\ud800":-0}])");
  return {
      config_to_pretty_json(default_config()),
      config_to_json(full),
      with_focus,
      R"([true,"close",3,5,1000,1500,[["a",1]],null,[1,1,true,true],[["t","a"]],[true,9],[true,"1:00","2:00"],[["n","a"]],[true,"d",4],[1,true],["p",1.5,2]])",
      R"({"enabled":true,"mode":"\u00e9\ud83d\ude3a","countdownSeconds":18446744073709551615,"snoozeMinutes":0,"pollMs":1,"urlPollMs":2})",
  };
}

const char kAlphabet[] = "{}[],:\"\\ntfrue-0123456789.eE+ \t\r\nabu\x01\xEF\xBB\xBF\xC3\xA9";

std::string mutate(std::string text, std::mt19937& random) {
  auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int s = 0; s < steps; ++s) {
    // The range includes size() itself: erase, substr and insert accept that position, while a
    // larger one would throw. It also keeps an empty text usable, where at is 0.
    const std::size_t at = pick(text.size() + 1);
    switch (random() % 6) {
      case 0:  // replace a byte
        if (!text.empty()) text[pick(text.size())] = kAlphabet[pick(sizeof kAlphabet - 1)];
        break;
      case 1:  // insert a byte
        text.insert(at, 1, kAlphabet[pick(sizeof kAlphabet - 1)]);
        break;
      case 2:  // delete a run
        text.erase(at, pick(8) + 1);
        break;
      case 3: {  // duplicate a run
        // The run is 1 to 40 bytes, cut short by substr at the end of the text, and empty when at
        // is size().
        const std::string run = text.substr(at, pick(40) + 1);
        text.insert(pick(text.size() + 1), run);
        break;
      }
      case 4:  // cut the end
        text.resize(at);
        break;
      default:  // a random byte, any value
        text.insert(at, 1, static_cast<char>(random() & 0xFF));
    }
  }
  return text;
}

TEST(ConfigFuzz, ReadersTakeMutatedAndRandomTexts) {
  // Plain remainders of mt19937 output give the same numbers with every standard library, which
  // the standard distributions do not promise.
  std::mt19937 random(20250315);
  const std::vector<std::string> corpus = seeds();
  for (const std::string& seed : corpus) ASSERT_EQ(fuzz::check_config_text(seed), "");
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (i % 10 == 0) {
      const std::size_t n = random() % 64;
      for (std::size_t k = 0; k < n; ++k) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
    } else {
      text = mutate(corpus[random() % corpus.size()], random);
    }
    const std::string problem = fuzz::check_config_text(text);
    ASSERT_EQ(problem, "") << "input: " << text;
  }
}

TEST(ConfigFuzz, LoaderTakesMutatedFiles) {
  // The process id keeps test processes running at the same time out of each other's file.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("purrwick-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::mt19937 random(7);
  const std::vector<std::string> corpus = seeds();
  for (int i = 0; i < 300; ++i) {
    std::string text = mutate(corpus[random() % corpus.size()], random);
    if (i % 3 == 0) text.insert(0, "\xEF\xBB\xBF");
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // load_config opens it. Binary mode keeps line endings as mutated.
    std::ofstream(dir / "config.json", std::ios::binary | std::ios::trunc) << text;
    LoadedConfig loaded = load_config(dir.string());
    EXPECT_FALSE(loaded.first_run);
    Config repaired = loaded.config;
    // sanitise_config repairs in place, hence the copy; no notices means the loader had already
    // applied the limits.
    EXPECT_TRUE(sanitise_config(repaired).empty()) << "a loaded record is within every limit";
    for (const std::string& notice : loaded.notices) EXPECT_FALSE(notice.empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace purrwick
