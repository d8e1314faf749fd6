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
#include <signal.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linux/browser_harness.h"

namespace {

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
  struct sigaction on_term {};
  on_term.sa_handler = [](int) {};
  sigaction(SIGTERM, &on_term, nullptr);
  signal(SIGPIPE, SIG_IGN);

  purrwick::testing::PageServer server;
  const std::string base = server.url("");
  std::cout << "server " << base << std::endl;
  std::vector<std::unique_ptr<BrowserProcess>> browsers;
  std::string line;
  while (std::getline(std::cin, line)) {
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
