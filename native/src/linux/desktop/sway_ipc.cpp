#include "linux/desktop/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <optional>
#include <string>

#include "util/unique_fd.h"

namespace purrwick::linux_platform {
namespace {

// Every message either way: the magic, the payload's length and the message type, the two
// numbers in the machine's own byte order.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetWorkspaces = 1;
constexpr std::size_t kHeader = sizeof kMagic + 2 * sizeof(std::uint32_t);
// Sway answers at once; a compositor that hangs must not hang the program's main loop with it.
constexpr int kWaitMs = 250;

bool wait_for(int fd, short events) {
  pollfd p{fd, events, 0};
  int n;
  do n = poll(&p, 1, kWaitMs);
  while (n < 0 && errno == EINTR);
  return n == 1 && (p.revents & events);
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    if (!wait_for(fd, POLLOUT)) return false;
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    if (!wait_for(fd, POLLIN)) return false;
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Sends one message and returns sway's answer, parsed; a discarded value when the socket cannot
// be reached in time or the answer is not JSON.
nlohmann::json ask(std::uint32_t type, const std::string& payload) {
  const auto none = nlohmann::json::value_t::discarded;
  const char* path = std::getenv("SWAYSOCK");
  if (!path || !*path) return none;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof addr.sun_path) return none;
  std::strcpy(addr.sun_path, path);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return none;
  if (connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
      !(errno == EINPROGRESS && wait_for(fd.get(), POLLOUT))) {
    return none;
  }
  std::string message(kMagic, sizeof kMagic);
  const std::uint32_t numbers[2] = {static_cast<std::uint32_t>(payload.size()), type};
  message.append(reinterpret_cast<const char*>(numbers), sizeof numbers);
  message += payload;
  if (!write_all(fd.get(), message.data(), message.size())) return none;
  char header[kHeader];
  if (!read_all(fd.get(), header, sizeof header)) return none;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return none;
  std::uint32_t length = 0;
  std::memcpy(&length, header + sizeof kMagic, sizeof length);
  if (length > (1u << 20)) return none;
  std::string reply(length, '\0');
  if (!read_all(fd.get(), reply.data(), reply.size())) return none;
  return nlohmann::json::parse(reply, nullptr, false);
}

// Runs one command; true when sway answers that every part of it succeeded.
bool run_command(const std::string& command) {
  // One result object for each command of the line.
  const auto results = ask(kRunCommand, command);
  if (!results.is_array() || results.empty()) return false;
  for (const auto& r : results) {
    if (!r.is_object()) return false;
    auto success = r.find("success");
    if (success == r.end() || *success != true) return false;
  }
  return true;
}

std::optional<Rect> rect_of(const nlohmann::json& j) {
  if (!j.is_object()) return std::nullopt;
  auto number = [&](const char* key) -> std::optional<std::int32_t> {
    auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return static_cast<std::int32_t>(it->get<std::int64_t>());
  };
  auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
  if (!x || !y || !w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  return Rect{*x, *y, *x + *w, *y + *h};
}

}  // namespace

bool under_sway() {
  const char* path = std::getenv("SWAYSOCK");
  return path && *path;
}

bool sway_move_window(unsigned long xid, int x, int y) {
  // The X11 window's id names it among sway's windows; "absolute" positions are those of the
  // whole layout, which XWayland's screen spans.
  return run_command("[id=" + std::to_string(xid) + "] move absolute position " +
                     std::to_string(x) + " " + std::to_string(y));
}

std::optional<Rect> sway_usable_area(const Rect& monitor) {
  if (!under_sway()) return std::nullopt;
  const auto workspaces = ask(kGetWorkspaces, "");
  if (!workspaces.is_array()) return std::nullopt;
  // Each visible workspace's rect is its output less the bars and panels sway keeps room for;
  // the one that covers most of the monitor is the monitor's.
  std::optional<Rect> best;
  long long best_cover = 0;
  for (const auto& w : workspaces) {
    if (!w.is_object() || w.value("visible", false) != true) continue;
    auto r = rect_of(w.value("rect", nlohmann::json()));
    if (!r) continue;
    const Rect cut{std::max(r->left, monitor.left), std::max(r->top, monitor.top),
                   std::min(r->right, monitor.right), std::min(r->bottom, monitor.bottom)};
    if (cut.right <= cut.left || cut.bottom <= cut.top) continue;
    const long long cover = static_cast<long long>(cut.right - cut.left) * (cut.bottom - cut.top);
    if (cover > best_cover) {
      best_cover = cover;
      best = cut;
    }
  }
  return best;
}

}  // namespace purrwick::linux_platform
