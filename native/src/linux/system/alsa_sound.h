// Sound through ALSA's "default" device (PipeWire or PulseAudio behind it on a desktop). Each
// playback opens the device for itself, so several chimes may overlap; without a device or a
// sound server a playback fails quickly and silently.
#pragma once

#include <memory>

#include "platform/sound.h"

namespace purrwick::linux_platform {

std::shared_ptr<Sound> make_alsa_sound();

}  // namespace purrwick::linux_platform
