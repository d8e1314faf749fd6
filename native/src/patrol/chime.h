// The chime: a short rising two-tone signal, synthesised afresh for every playback into a 16-bit
// mono PCM WAV image, played on a short-lived thread of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "core/services.h"
#include "platform/sound.h"

namespace purrwick {

// The samples of both tones, back to back.
std::vector<std::int16_t> chime_samples();
// The WAV image of the samples: a 44-byte header and the little-endian data.
std::vector<std::uint8_t> chime_wav();
// Synthesises the chime and plays it to its end.
void play_chime(Sound& sound);
// Plays the chime on a detached thread; nobody waits for it. Without a sound service, or when
// no thread can be started, the chime is skipped.
void spawn_chime(Services& app);

}  // namespace purrwick
