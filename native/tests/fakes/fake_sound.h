// A sound output for tests: records the size of every image it is asked to play, from any
// thread, and plays nothing.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/sound.h"

namespace purrwick::testing {

class FakeSound : public Sound {
 public:
  void play_wav(const std::vector<std::uint8_t>& wav) override {
    std::lock_guard l(m_);
    sizes_.push_back(wav.size());
  }
  // The sizes of the images played so far, oldest first.
  std::vector<std::size_t> played() const {
    std::lock_guard l(m_);
    return sizes_;
  }
  int plays() const {
    std::lock_guard l(m_);
    return static_cast<int>(sizes_.size());
  }

 private:
  mutable std::mutex m_;
  std::vector<std::size_t> sizes_;
};

}  // namespace purrwick::testing
