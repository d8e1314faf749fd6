#include "linux/xdg_url_opener.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

namespace purrwick::linux_platform {

bool XdgUrlOpener::open(const std::string& url) {
  std::string program = program_;
  std::string link = url;
  std::vector<char*> argv{program.data(), link.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  // Reaped in the background so that it leaves no zombie; nobody waits for the browser.
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // Without a thread the child is reaped when the program ends.
  }
  return true;
}

}  // namespace purrwick::linux_platform
