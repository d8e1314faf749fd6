/*
 * Renders two decaying sine tones into 16-bit samples, wraps them in a WAV image in memory and
 * hands that to the sound service. Nothing is cached: each playback runs the whole path again on a
 * short-lived thread. That thread holds its own shared pointer to the sound service, so the
 * service lives until playback has ended.
 */
#include "patrol/chime.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <system_error>
#include <thread>

namespace purrwick {

namespace {

constexpr float kRate = 44100.0f;
constexpr float kTwoPi = 6.2831855f;

struct Tone {
  float frequency;
  float seconds;
};
// Frequency in hertz and length in seconds: 0.20 s at 44100 samples a second gives 8820 samples,
// 0.32 s gives 14112.
constexpr Tone kTones[] = {{880.0f, 0.20f}, {1174.66f, 0.32f}};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
  out.insert(out.end(), tag.begin(), tag.end());
}

}  // namespace

std::vector<std::int16_t> chime_samples() {
  // Single-precision arithmetic throughout: the samples are defined by it.
  std::vector<std::int16_t> samples;
  for (const Tone& tone : kTones) {
    float product = tone.seconds * kRate;
    auto n = product > 0.0f ? static_cast<std::uint32_t>(product) : 0u;
    float omega = tone.frequency * kTwoPi;
    for (std::uint32_t k = 0; k < n; ++k) {
      float t = static_cast<float>(k) / kRate;
      // The 4 ms ramp, about 176 samples, starts each tone from silence; a sudden start would
      // click.
      float ramp = std::min(t / 0.004f, 1.0f);
      float envelope = std::exp(-5.0f * t) * ramp * 0.32f;
      float value = std::sin(t * omega) * envelope * 32767.0f;
      value = std::clamp(value, -32768.0f, 32767.0f);
      samples.push_back(static_cast<std::int16_t>(value));  // truncates toward zero
    }
  }
  return samples;
}

std::vector<std::uint8_t> chime_wav() {
  std::vector<std::int16_t> samples = chime_samples();
  auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> wav;
  wav.reserve(44 + data_bytes);
  put_tag(wav, "RIFF");
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes, hence 36.
  put_u32(wav, data_bytes + 36);
  put_tag(wav, "WAVE");
  put_tag(wav, "fmt ");
  put_u32(wav, 16);
  put_u16(wav, 1);  // PCM
  put_u16(wav, 1);  // mono
  put_u32(wav, 44100);
  put_u32(wav, 44100 * 2);
  put_u16(wav, 2);
  put_u16(wav, 16);
  put_tag(wav, "data");
  put_u32(wav, data_bytes);
  for (std::int16_t s : samples) put_u16(wav, static_cast<std::uint16_t>(s));
  return wav;
}

void play_chime(Sound& sound) { sound.play_wav(chime_wav()); }

void spawn_chime(Services& app) {
  std::shared_ptr<Sound> sound = app.sound;
  if (!sound) return;
  // No thread for the chime: it is skipped.
  (void)app.threads->start_short_lived([sound] { play_chime(*sound); });
}

}  // namespace purrwick
