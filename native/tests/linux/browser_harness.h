// Real browsers for the platform tests: a tiny HTTP server on 127.0.0.1 and Chromium or Firefox
// ESR started with a fresh profile in the desktop session's scratch folder, stopped by their
// own process group when the test ends.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "patrol/browser.h"

namespace purrwick::testing {

// Serves every path with a page titled "Watched {path}" (the query left out, so that pages
// told apart only by their address can share a title) that carries a field of its own named
// "Email address", the trap an address search must not fall into. A page asked for with
// "next=NAME" in its query (letters only) goes on to /NAME by itself 10 s after it loaded, as a
// window whose user follows a link. One asked for with "retitle" in its query puts an unread
// count before its title and raises it every 300 ms, as a chat or mail page does.
class PageServer {
 public:
  PageServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 16);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (pipe2(stop_, O_CLOEXEC) != 0) std::abort();
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    (void)!write(stop_[1], "x", 1);
    thread_.join();
    close(fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      close(client);
    }
  }
  static std::string next_script(const std::string& path) {
    auto at = path.find("next=");
    if (at == std::string::npos || path.find('?') > at) return "";
    std::string name;
    for (auto i = at + 5; i < path.size() && std::isalpha(static_cast<unsigned char>(path[i]));
         ++i) {
      name += path[i];
    }
    if (name.empty()) return "";
    return "<script>setTimeout(() => location.assign('/" + name + "'), 10000);</script>";
  }
  static std::string retitle_script(const std::string& path) {
    auto query = path.find('?');
    if (query == std::string::npos || path.find("retitle", query) == std::string::npos) return "";
    return "<script>let unread = 3; setInterval(() => { document.title = '(' + unread++ + ') ' + "
           "document.title.replace(/^\\(\\d+\\) /, ''); }, 300);</script>";
  }
  static void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string path = "/";
    if (auto sp = request.find(' '); sp != std::string::npos) {
      auto end = request.find(' ', sp + 1);
      path = request.substr(sp + 1, end - sp - 1);
    }
    std::string body;
    int status = 200;
    if (path == "/favicon.ico") {
      status = 404;
    } else {
      body = "<!doctype html><meta charset=utf-8><title>Watched " + path.substr(0, path.find('?')) +
             "</title><h1>Watched page</h1><form><label>Email address "
             "<input name=email value=\"me@example.org\"></label></form>" +
             next_script(path) + retitle_script(path);
    }
    std::string response = "HTTP/1.1 " + std::to_string(status) +
                           (status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    (void)!write(client, response.data(), response.size());
  }

  int fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

enum class BrowserKind { Chromium, Firefox };

// A browser on its own fresh profile, in a process group of its own.
class BrowserProcess {
 public:
  BrowserProcess(BrowserKind kind, const std::vector<std::string>& urls) {
    const char* scratch = std::getenv("PURRWICK_DESKTOP_DIR");
    std::filesystem::path base = scratch ? scratch : std::filesystem::temp_directory_path();
    profile_ = base / ("profile-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::create_directories(profile_);
    std::vector<std::string> args;
    if (kind == BrowserKind::Chromium) {
      args = {"/usr/bin/chromium",
              "--no-sandbox",
              "--disable-gpu",
              "--disable-background-networking",
              "--disable-component-update",
              "--disable-sync",
              "--no-first-run",
              "--no-default-browser-check",
              "--password-store=basic",
              "--user-data-dir=" + profile_.string()};
    } else {
      std::ofstream prefs(profile_ / "user.js");
      for (const char* pref : {
               "browser.shell.checkDefaultBrowser\", false",
               "browser.startup.homepage_override.mstone\", \"ignore\"",
               "datareporting.policy.dataSubmissionEnabled\", false",
               "toolkit.telemetry.reportingpolicy.firstRun\", false",
               "browser.aboutwelcome.enabled\", false",
               "app.update.enabled\", false",
               "app.normandy.enabled\", false",
               "network.captive-portal-service.enabled\", false",
               "network.connectivity-service.enabled\", false",
               "browser.safebrowsing.update.enabled\", false",
               "browser.tabs.warnOnClose\", false",
               "extensions.update.enabled\", false",
           }) {
        prefs << "user_pref(\"" << pref << ");\n";
      }
      // A new instance that still listens, so that open() can reach it.
      args = {"/usr/bin/firefox-esr", "--new-instance", "--profile", profile_.string()};
    }
    kind_ = kind;
    for (const auto& u : urls) args.push_back(u);
    pid_ = spawn(args, 0);
    group_ = pid_;
  }

  // Asks the running browser for another window on the page: a plain one or a private one.
  // The asking process hands the request over and ends; the window belongs to the first.
  void open(const std::string& url, bool private_window) {
    std::vector<std::string> args;
    if (kind_ == BrowserKind::Chromium) {
      args = {"/usr/bin/chromium", "--no-sandbox", "--user-data-dir=" + profile_.string(),
              private_window ? "--incognito" : "--new-window", url};
    } else {
      args = {"/usr/bin/firefox-esr", "--profile", profile_.string(),
              private_window ? "--private-window" : "--new-window", url};
    }
    pid_t asker = spawn(args, group_);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(asker, nullptr, WNOHANG) != asker) {
      if (std::chrono::steady_clock::now() > end) {
        kill(asker, SIGKILL);
        waitpid(asker, nullptr, 0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~BrowserProcess() {
    if (pid_ <= 0) return;
    kill(-group_, SIGTERM);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool reaped = false;
    while (!reaped && std::chrono::steady_clock::now() < end) {
      reaped = waitpid(pid_, nullptr, WNOHANG) == pid_;
      if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Whatever of the group is left (helper processes) goes too.
    kill(-group_, SIGKILL);
    if (!reaped) waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
  }
  pid_t pid() const { return pid_; }
  bool running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  // Starts the program in the process group `group` (0: a new one of its own).
  static pid_t spawn(std::vector<std::string> args, pid_t group) {
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, group);
      int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(pid, group == 0 ? pid : group);
    return pid;
  }

  BrowserKind kind_ = BrowserKind::Chromium;
  static int& counter() {
    static int n = 0;
    return n;
  }
  pid_t pid_ = -1;
  pid_t group_ = -1;
  std::filesystem::path profile_;
};

// The window's selected tab as the product finds it, with its name and rectangle read right
// after. None when the search or either read came back empty: a browser busy on a loaded
// machine can let a single request run out of its time, and then the caller asks again.
struct SelectedTab {
  ElementRef element;
  std::string name;
  Rect rect;
};

inline std::optional<SelectedTab> read_selected_tab(Accessibility& ax, Clock& clock,
                                                    WindowId window) {
  auto tab = find_selected_tab(&ax, clock, window);
  if (!tab) return std::nullopt;
  auto name = ax.name(*tab);
  auto rect = ax.bounding_rect(*tab);
  if (!name || !rect) return std::nullopt;
  return SelectedTab{*tab, *name, *rect};
}

}  // namespace purrwick::testing
