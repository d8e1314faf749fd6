/*
 * Plays a 16-bit PCM WAV image from memory and returns once the device has drained or playback has
 * failed. The image is parsed into a view of its format and samples, which is then written to a
 * device opened for this call alone. That view points into the caller's vector, so the vector must
 * stay unchanged during the call. Failures are not reported.
 */
#include "linux/system/alsa_sound.h"

#include <alsa/asoundlib.h>

#include <cstring>
#include <mutex>
#include <optional>
#include <span>

#include "util/c_handle.h"

namespace purrwick::linux_platform {

namespace {

void quiet(const char*, int, const char*, int, const char*, ...) {}

// Little-endian, as RIFF stores numbers. The top byte is widened first, since 128 or more shifted
// into bit 31 would not fit an int.
std::uint32_t u32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

struct Pcm16 {
  unsigned channels = 0;
  unsigned rate = 0;
  std::span<const std::uint8_t> data;
};

// The format and the samples of a 16-bit PCM WAV image; none for anything else.
std::optional<Pcm16> parse_wav(const std::vector<std::uint8_t>& wav) {
  if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
      std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
    return std::nullopt;
  }
  Pcm16 pcm;
  bool have_format = false;
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    const std::uint8_t* chunk = wav.data() + at;
    size_t size = u32(chunk + 4);
    size_t body = at + 8;
    // A chunk that claims more than is left is cut to the bytes present, so a truncated image
    // still plays.
    if (size > wav.size() - body) size = wav.size() - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      const std::uint8_t* f = wav.data() + body;
      // Tag 1 is plain PCM; the bits per sample stand at offset 14.
      if (u16(f) != 1 || u16(f + 14) != 16) return std::nullopt;
      pcm.channels = u16(f + 2);
      pcm.rate = u32(f + 4);
      have_format = pcm.channels > 0 && pcm.rate > 0;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return std::nullopt;
      pcm.data = std::span(wav.data() + body, size);
      return pcm;
    }
    // Chunks are padded to even length: a 5-byte body at 20 puts the next header at 26.
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

class AlsaSound final : public Sound {
 public:
  AlsaSound() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(quiet); });
  }

  void play_wav(const std::vector<std::uint8_t>& wav) override {
    auto pcm = parse_wav(wav);
    if (!pcm) return;
    snd_pcm_t* handle = nullptr;
    // Opened without blocking, so a busy device fails at once instead of waiting.
    if (snd_pcm_open(&handle, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return;
    const CHandle<snd_pcm_t, snd_pcm_close> device(handle);
    // Back to blocking, so that each write waits for room in the buffer.
    snd_pcm_nonblock(handle, 0);
    if (snd_pcm_set_params(handle, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED,
                           pcm->channels, pcm->rate, 1, 100000) == 0) {
      const size_t frame = 2 * pcm->channels;
      const std::uint8_t* at = pcm->data.data();
      // A trailing partial frame is dropped: 10 bytes of stereo make 2 frames of 4.
      auto frames_left = static_cast<snd_pcm_uframes_t>(pcm->data.size() / frame);
      int recoveries = 0;
      while (frames_left > 0) {
        snd_pcm_sframes_t written = snd_pcm_writei(handle, at, frames_left);
        if (written < 0) {
          // The count covers the whole playback and is not reset by a good write, so the fourth
          // error ends it.
          if (++recoveries > 3 || snd_pcm_recover(handle, static_cast<int>(written), 1) < 0) break;
          continue;
        }
        at += static_cast<size_t>(written) * frame;
        frames_left -= static_cast<snd_pcm_uframes_t>(written);
      }
      snd_pcm_drain(handle);
    }
  }
};

}  // namespace

std::shared_ptr<Sound> make_alsa_sound() { return std::make_shared<AlsaSound>(); }

}  // namespace purrwick::linux_platform
