// The chime's samples and WAV image, and its hand-off to a thread of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "fakes/fake_sound.h"
#include "fakes/fake_threads.h"
#include "patrol/chime.h"

namespace purrwick::testing {
namespace {

std::uint32_t u32_at(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t u16_at(const std::vector<std::uint8_t>& b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

TEST(Chime, TheImageIsA45908ByteMonoWav) {
  auto wav = chime_wav();
  ASSERT_EQ(wav.size(), 45908u);
  EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
  EXPECT_EQ(u32_at(wav, 4), 45900u);
  EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32_at(wav, 16), 16u);
  EXPECT_EQ(u16_at(wav, 20), 1u);
  EXPECT_EQ(u16_at(wav, 22), 1u);
  EXPECT_EQ(u32_at(wav, 24), 44100u);
  EXPECT_EQ(u32_at(wav, 28), 88200u);
  EXPECT_EQ(u16_at(wav, 32), 2u);
  EXPECT_EQ(u16_at(wav, 34), 16u);
  EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
  EXPECT_EQ(u32_at(wav, 40), 45864u);

  // The data are the samples, little-endian, in playing order.
  auto samples = chime_samples();
  for (size_t i : {size_t{0}, size_t{100}, size_t{8820}, size_t{22931}}) {
    EXPECT_EQ(static_cast<std::int16_t>(u16_at(wav, 44 + 2 * i)), samples[i]) << i;
  }
}

TEST(Chime, TwoTonesEachStartingAtPhaseZeroWithAGentlePeak) {
  auto s = chime_samples();
  ASSERT_EQ(s.size(), 22932u);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[8820], 0);  // the second tone starts afresh
  int peak = 0;
  for (auto v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_LE(peak, 10300);
  EXPECT_GT(peak, 9000);  // about 0.31 of full scale after the fade-in
  // The first tone has decayed to about 0.12 of full scale by its end.
  int tail = 0;
  for (size_t i = 8700; i < 8820; ++i) tail = std::max(tail, std::abs(static_cast<int>(s[i])));
  EXPECT_NEAR(tail, 0.12 * 32767 * 0.98, 400);
}

TEST(Chime, SpawnHandsAFreshImageToADetachedThread) {
  Services app;
  auto sound = std::make_shared<FakeSound>();
  auto threads = std::make_shared<FakeThreads>();
  threads->hold = true;
  app.threads = threads;
  spawn_chime(app);  // no sound service: nothing starts
  EXPECT_TRUE(threads->held.empty());
  app.sound = sound;
  spawn_chime(app);
  spawn_chime(app);
  ASSERT_EQ(threads->held.size(), 2u);
  EXPECT_TRUE(sound->played().empty());  // nothing plays on the caller's thread
  EXPECT_EQ(threads->run_held(), 2);
  EXPECT_EQ(sound->played(), (std::vector<size_t>{45908, 45908}));
}

}  // namespace
}  // namespace purrwick::testing
