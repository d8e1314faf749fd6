#include "linux/system/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "text/unicode.h"

namespace purrwick::linux_platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTaken = "ok\n";
constexpr std::string_view kRefused = "refused\n";
// How long the running program waits for one handover to arrive whole.
constexpr auto kReadTime = std::chrono::seconds(2);

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// A folder of the user's own that nobody else may enter, made so when it is missing.
Status private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text(path.c_str()));
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(errno_text(path.c_str()));
  if (!S_ISDIR(st.st_mode)) return fail(path + " is not a folder");
  if (st.st_uid != ::geteuid()) return fail(path + " belongs to another user");
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    return fail(errno_text(path.c_str()));
  return {};
}

bool users_own_private(const char* path) {
  struct stat st {};
  return path && path[0] == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

// Reads until the other end has finished writing, for at most `limit` bytes and until the
// deadline. False when it did not finish in time or said more than the limit.
bool read_all(int fd, std::string& out, std::size_t limit, Clock::time_point deadline) {
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + static_cast<std::size_t>(n) > limit) return false;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

struct InstanceServer::Parts {
  int lock_fd = -1;
  int listen_fd = -1;
  int stop[2] = {-1, -1};
  std::string socket_path;
  std::thread thread;

  ~Parts() {
    for (int fd : {listen_fd, stop[0], stop[1], lock_fd}) {
      if (fd >= 0) ::close(fd);
    }
  }

  void answer(int client, const std::function<void(std::vector<std::string>)>& on_arguments) {
    if (!same_user(client)) return;  // another user's program gets nothing, not even a no
    std::string message;
    if (!read_all(client, message, kHandoverBytes, Clock::now() + kReadTime)) {
      write_all(client, kRefused);
      return;
    }
    auto args = read_handover(message);
    if (!args) {
      write_all(client, kRefused);
      return;
    }
    write_all(client, kTaken);
    if (on_arguments) on_arguments(std::move(*args));
  }

  static void run(std::shared_ptr<Parts> parts,
                  std::function<void(std::vector<std::string>)> on_arguments) {
    for (;;) {
      pollfd fds[2] = {{parts->listen_fd, POLLIN, 0}, {parts->stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      const int client = ::accept4(parts->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      try {
        parts->answer(client, on_arguments);
      } catch (...) {
        // One bad handover costs only itself.
      }
      ::close(client);
    }
  }
};

InstanceServer::InstanceServer(std::shared_ptr<Parts> parts) : parts_(std::move(parts)) {}

InstanceServer::~InstanceServer() {
  if (parts_->thread.joinable()) {
    (void)!::write(parts_->stop[1], "x", 1);
    parts_->thread.join();
  }
  // The socket goes while the lock is still held, so that no newer program's socket is taken.
  ::unlink(parts_->socket_path.c_str());
}

void InstanceServer::serve(std::function<void(std::vector<std::string>)> on_arguments) {
  if (parts_->thread.joinable() || parts_->listen_fd < 0 || parts_->stop[0] < 0) return;
  parts_->thread = std::thread(&Parts::run, parts_, std::move(on_arguments));
}

const std::string& InstanceServer::socket_path() const { return parts_->socket_path; }

std::string handover_message(const std::vector<std::string>& args) {
  std::string message;
  for (const auto& arg : args) {
    // An argument cannot hold a NUL byte; one that did would split into two, never into
    // "--settings" with something after it.
    message += is_valid_utf8(arg) ? arg : repair_utf8(arg);
    message += '\0';
  }
  return message;
}

Result<std::vector<std::string>> read_handover(std::string_view message) {
  if (message.empty()) return fail("an empty handover");
  if (message.size() > kHandoverBytes) return fail("a handover longer than its limit");
  if (message.back() != '\0') return fail("a handover whose last argument is unfinished");
  if (!is_valid_utf8(message)) return fail("a handover that is not UTF-8 text");
  std::vector<std::string> args;
  for (std::size_t at = 0; at < message.size();) {
    const std::size_t end = message.find('\0', at);
    if (args.size() == kHandoverArguments) return fail("a handover with too many arguments");
    args.emplace_back(message.substr(at, end - at));
    at = end + 1;
  }
  return args;
}

Result<std::string> instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (users_own_private(runtime)) {
    const std::string folder = std::string(runtime) + "/purrwick";
    // Room for the socket's name after it.
    if (folder.size() + 32 < sizeof(sockaddr_un::sun_path) && private_folder(folder)) return folder;
  }
  const std::string fallback = "/tmp/purrwick-" + std::to_string(::geteuid());
  if (auto s = private_folder(fallback); !s) return fail(s.error());
  return fallback;
}

std::string display_key(const char* display) {
  std::string name = display && *display ? display : "none";
  // The screen after the display number: "host:0.1" is the display "host:0".
  if (auto colon = name.rfind(':'); colon != std::string::npos) {
    if (auto dot = name.find('.', colon); dot != std::string::npos) name.resize(dot);
  }
  if (name.starts_with("unix:")) name.erase(0, 4);
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-';
    if (!plain) c = '_';
  }
  if (name.size() > 40) name.resize(40);
  return name;
}

namespace {

enum class Hand { Taken, Refused, NoAnswer, NotListening };

// One attempt to give the arguments to the program listening on the path.
Hand hand_over(const std::string& path, const std::string& message, Clock::time_point deadline) {
  auto address = address_of(path);
  if (!address) return Hand::NotListening;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Hand::NotListening;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return Hand::NotListening;
  if (!same_user(fd)) return Hand::Refused;
  write_all(fd, message);
  ::shutdown(fd, SHUT_WR);
  std::string reply;
  if (!read_all(fd, reply, 64, deadline)) return Hand::NoAnswer;
  return reply == kTaken ? Hand::Taken : Hand::Refused;
}

}  // namespace

InstanceClaim claim_instance(const std::string& folder, const std::string& key,
                             const std::vector<std::string>& args,
                             std::chrono::milliseconds patience) {
  InstanceClaim claim;
  const std::string lock_path = folder + "/instance-" + key + ".lock";
  const std::string socket_path = folder + "/instance-" + key + ".socket";
  if (!address_of(socket_path)) {
    claim.error = "the socket's path is too long: " + socket_path;
    return claim;
  }
  auto parts = std::make_shared<InstanceServer::Parts>();
  parts->socket_path = socket_path;
  parts->lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (parts->lock_fd < 0) {
    claim.error = errno_text(lock_path.c_str());
    return claim;
  }

  const std::string message = handover_message(args);
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (::flock(parts->lock_fd, LOCK_EX | LOCK_NB) == 0) break;  // ours: this is the program
    if (errno != EWOULDBLOCK && errno != EINTR) {
      claim.error = errno_text(lock_path.c_str());
      return claim;
    }
    switch (hand_over(socket_path, message, deadline)) {
      case Hand::Taken:
        claim.outcome = InstanceClaim::Outcome::HandedOver;
        return claim;
      case Hand::Refused:
        claim.outcome = InstanceClaim::Outcome::Unanswered;
        claim.error = "the running program refused the command line";
        return claim;
      case Hand::NoAnswer:
      case Hand::NotListening:
        break;  // still starting, or going away: ask again, or take its place
    }
    if (Clock::now() >= deadline) {
      claim.outcome = InstanceClaim::Outcome::Unanswered;
      claim.error = "the running program did not answer";
      return claim;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // The lock is ours, so a socket left at the path is a dead program's.
  ::unlink(socket_path.c_str());
  parts->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = address_of(socket_path);
  if (parts->listen_fd < 0 ||
      ::bind(parts->listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(parts->listen_fd, 16) != 0 || ::pipe2(parts->stop, O_CLOEXEC) != 0) {
    // Still the one program, only deaf: later starts are told that it did not answer.
    claim.error = errno_text(socket_path.c_str());
    if (parts->listen_fd >= 0) ::close(parts->listen_fd);
    parts->listen_fd = -1;
  }
  claim.outcome = InstanceClaim::Outcome::First;
  claim.server = std::make_unique<InstanceServer>(std::move(parts));
  return claim;
}

}  // namespace purrwick::linux_platform
