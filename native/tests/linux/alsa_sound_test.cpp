// The ALSA player with "default" pointed at a file by an ALSA configuration in a scratch HOME.
#include <gtest/gtest.h>

#include "linux/alsa_sound.h"

#include <alsa/asoundlib.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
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
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ALSA looks for it.
    std::ofstream(dir_ / ".asoundrc") << config;
    // Copied before setenv, which may invalidate getenv's pointer. It stays empty when HOME was
    // unset, and the destructor then unsets it again.
    if (const char* home = getenv("HOME")) old_home_ = home;
    setenv("HOME", dir_.c_str(), 1);
    // ALSA keeps its parsed configuration in a global cache; dropping it makes the next open read
    // the scratch one.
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
    // The file plugin writes the samples to the file and passes them on to the null device, so no
    // sound card is needed.
    AlsaHome home("pcm.!default { type file slave.pcm \"null\" file \"" + out.string() +
                  "\" format \"raw\" }\n");
    linux_platform::make_alsa_sound()->play_wav(chime_wav());
  }
  std::ifstream in(out, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(out);
  auto wav = chime_wav();
  // The raw file lacks the 44-byte WAV header. Equal sizes also keep the comparison below within
  // wav.
  ASSERT_EQ(bytes.size(), wav.size() - 44);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), wav.begin() + 44,
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
}

TEST(AlsaSound, NoDeviceAndBadImagesFailSilently) {
  AlsaHome home("pcm.!default { type hw card 57 }\n");
  auto sound = linux_platform::make_alsa_sound();
  sound->play_wav(chime_wav());
  sound->play_wav({});
  // Twelve bytes of RIFF header with no chunk after it.
  sound->play_wav({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  SUCCEED();
}

}  // namespace
}  // namespace purrwick::testing
