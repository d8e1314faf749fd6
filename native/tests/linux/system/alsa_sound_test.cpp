// The ALSA player with "default" pointed at a file by an ALSA configuration in a scratch HOME.
#include <gtest/gtest.h>

#include "linux/system/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "patrol/chime.h"

namespace purrwick::testing {
namespace {

namespace fs = std::filesystem;

// Points ALSA's "default" elsewhere for the life of the scope.
class AlsaHome {
 public:
  explicit AlsaHome(const std::string& config) {
    dir_ = fs::temp_directory_path() / ("purrwick-alsa-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::ofstream(dir_ / ".asoundrc") << config;
    if (const char* home = getenv("HOME")) old_home_ = home;
    setenv("HOME", dir_.c_str(), 1);
    snd_config_update_free_global();
  }
  ~AlsaHome() {
    if (old_home_) setenv("HOME", old_home_->c_str(), 1);
    else unsetenv("HOME");
    snd_config_update_free_global();
    fs::remove_all(dir_);
  }
  fs::path dir() const { return dir_; }

 private:
  fs::path dir_;
  std::optional<std::string> old_home_;
};

TEST(AlsaSound, PlaysTheChimeToTheDefaultDevice) {
  fs::path out = fs::temp_directory_path() / ("purrwick-chime-" + std::to_string(getpid()) + ".raw");
  {
    AlsaHome home("pcm.!default { type file slave.pcm \"null\" file \"" + out.string() +
                  "\" format \"raw\" }\n");
    linux_platform::make_alsa_sound()->play_wav(chime_wav());
  }
  std::ifstream in(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(out);
  auto wav = chime_wav();
  ASSERT_EQ(bytes.size(), wav.size() - 44);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), wav.begin() + 44,
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

// A chime thread that hangs on a missing device would be lost for good, so "returns" is the
// promise here: each call is waited for, with a bound far above what a failing open takes.
bool returns(Sound& sound, const std::vector<std::uint8_t>& image) {
  auto done = std::async(std::launch::async, [&] { sound.play_wav(image); });
  return done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

std::vector<std::vector<std::uint8_t>> bad_images() {
  std::vector<std::uint8_t> cut = chime_wav();
  cut.resize(40);  // the header stops before the data chunk
  std::vector<std::uint8_t> eight_bit = chime_wav();
  eight_bit[34] = 8;  // bits per sample
  return {{}, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, cut, eight_bit};
}

TEST(AlsaSound, NoDeviceAndBadImagesFailSilently) {
  {
    // No such card: every image, good or bad, returns, and ALSA prints nothing of its own.
    AlsaHome home("pcm.!default { type hw card 57 }\n");
    auto sound = linux_platform::make_alsa_sound();
    auto images = bad_images();
    images.push_back(chime_wav());
    ::testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_TRUE(returns(*sound, images[i])) << i;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
  {
    // A working device: a bad image returns without a single frame reaching it.
    fs::path out = fs::temp_directory_path() / ("purrwick-bad-" + std::to_string(getpid()) + ".raw");
    fs::remove(out);
    AlsaHome home("pcm.!default { type file slave.pcm \"null\" file \"" + out.string() +
                  "\" format \"raw\" }\n");
    auto sound = linux_platform::make_alsa_sound();
    for (const auto& image : bad_images()) EXPECT_TRUE(returns(*sound, image));
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(out) || fs::file_size(out, ec) == 0);
    fs::remove(out);
  }
}

}  // namespace
}  // namespace purrwick::testing
