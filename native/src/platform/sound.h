// Sound output: plays a WAV image held in memory to its end. Blocking; callers run it on a
// short-lived thread of its own. Safe to call from several threads at once.
#pragma once

#include <cstdint>
#include <vector>

namespace purrwick {

class Sound {
 public:
  virtual ~Sound() = default;
  // Plays a 16-bit PCM WAV image; returns once it has been played or has failed. Failures
  // (no device, no sound server, a malformed image) are silent.
  virtual void play_wav(const std::vector<std::uint8_t>& wav) = 0;
};

}  // namespace purrwick
