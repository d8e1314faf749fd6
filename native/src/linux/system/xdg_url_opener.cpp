#include "linux/system/xdg_url_opener.h"

#include "linux/system/webkit_env.h"
#include "util/diagnostics.h"

#include <spawn.h>
#include <cerrno>
#include <sys/wait.h>

#include <thread>
#include <vector>

namespace purrwick::linux_platform {

bool XdgUrlOpener::open(const std::string& url) {
  std::string program = program_;
  std::string link = url;
  std::vector<char*> argv{program.data(), link.data(), nullptr};
  // The browser a link starts is the user's: none of the settings meant for WebKit's processes.
  std::vector<std::string> env = user_environment();
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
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
    diagnose_caught("the link opener");
  }
  return true;
}

}  // namespace purrwick::linux_platform
