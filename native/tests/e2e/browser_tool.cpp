// The real browsers of the platform tests, for the end-to-end scripts and the benchmarks: the
// page server on 127.0.0.1 and Chromium or Firefox with the tests' flags and a fresh profile, driven by
// lines on standard input.
//
//   browser_tool            prints "server http://127.0.0.1:PORT", then reads lines:
//     chromium ARG...       starts a Chromium with these arguments (URLs or switches; "{server}"
//                           stands for the server's address) and prints "pid PID"
//     firefox ARG...        the same with a Firefox ESR
//     window URL            asks the browser started last for another window on that page and
//                           prints "opened" once the asking process has ended
//     private URL           the same with a private (incognito) window
//     stop                  stops the browsers started so far and prints "stopped"
//   End of input (or SIGTERM) stops every browser and the server.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linux/browser_harness.h"

namespace {

// A SIGTERM may be taken by any thread (the page server's among them), so it does not reliably
// interrupt the read of the commands: the handler writes to this pipe, which the read waits on
// beside standard input.
int term_pipe[2] = {-1, -1};

// The next line of standard input, or nothing at its end or on a SIGTERM.
bool next_line(std::string& pending, std::string& line) {
  for (;;) {
    if (auto end = pending.find('\n'); end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    pollfd fds[2] = {{0, POLLIN, 0}, {term_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents) return false;
    char buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A last line without its newline still counts.
      line = pending;
      pending.clear();
      return !line.empty();
    }
    pending.append(buf, static_cast<size_t>(n));
  }
}

std::string expand(std::string arg, const std::string& server) {
  const std::string key = "{server}";
  for (auto at = arg.find(key); at != std::string::npos; at = arg.find(key, at + server.size())) {
    arg.replace(at, key.size(), server);
  }
  return arg;
}

}  // namespace

int main() {
  using purrwick::testing::BrowserKind;
  using purrwick::testing::BrowserProcess;
  // A SIGTERM from the script's clean-up ends the read below, so the browsers still go.
  if (pipe2(term_pipe, O_CLOEXEC) != 0) return 1;
  struct sigaction on_term {};
  on_term.sa_handler = [](int) {
    int saved = errno;
    [[maybe_unused]] auto n = write(term_pipe[1], "x", 1);
    errno = saved;
  };
  sigaction(SIGTERM, &on_term, nullptr);
  signal(SIGPIPE, SIG_IGN);

  purrwick::testing::PageServer server;
  const std::string base = server.url("");
  std::cout << "server " << base << std::endl;
  std::vector<std::unique_ptr<BrowserProcess>> browsers;
  std::string pending, line;
  while (next_line(pending, line)) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "chromium" || verb == "firefox") {
      std::vector<std::string> args;
      for (std::string w; words >> w;) args.push_back(expand(w, base));
      browsers.push_back(std::make_unique<BrowserProcess>(
          verb == "chromium" ? BrowserKind::Chromium : BrowserKind::Firefox, args));
      std::cout << "pid " << browsers.back()->pid() << std::endl;
    } else if (verb == "window" || verb == "private") {
      std::string url;
      words >> url;
      if (browsers.empty() || url.empty()) {
        std::cout << "error: " << verb << " needs a browser and a page" << std::endl;
        continue;
      }
      browsers.back()->open(expand(url, base), verb == "private");
      std::cout << "opened" << std::endl;
    } else if (verb == "stop") {
      browsers.clear();
      std::cout << "stopped" << std::endl;
    } else if (!verb.empty()) {
      std::cout << "error: unknown verb " << verb << std::endl;
    }
  }
  browsers.clear();
  return 0;
}
