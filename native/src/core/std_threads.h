// The real thread service: each body on a detached std::thread of its own.
#pragma once

#include "platform/threads.h"

namespace purrwick {

class StdThreads final : public Threads {
 public:
  Status start_long_lived(std::function<void()> body) override;
  Status start_short_lived(std::function<void()> work) override;
};

}  // namespace purrwick
