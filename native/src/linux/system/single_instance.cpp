#include "linux/system/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include "text/unicode.h"
#include "util/diagnostics.h"
#include "util/unique_fd.h"

namespace purrwick::linux_platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kTaken = "ok\n";
constexpr std::string_view kRefused = "refused\n";
// How long the running program gives one connection to bring its handover whole.
constexpr auto kReadTime = std::chrono::seconds(2);
// Connections served at once; more wait in the listen queue until one is done.
constexpr std::size_t kMaxConnections = 64;
constexpr int kBacklog = 16;
// Between two looks at a lock whose holder is not ready to answer.
constexpr auto kRetryPause = milliseconds(50);
constexpr const char* kLockName = "instance.lock";

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

int poll_timeout(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits for the events on one descriptor until the deadline; its revents, 0 when time ran out.
short wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, poll_timeout(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    return p.revents;
  }
}

// A folder of the user's own that nobody else may enter, made so when it is missing.
bool private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

bool users_own_private(const char* path) {
  struct stat st {};
  return path && path[0] == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
         st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
         peer.uid == ::geteuid();
}

// A short reply on a connection that must never hold up the one who sends it. False when the
// other end has gone (or would not take even that much).
bool send_now(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The socket's name: one per config folder, as several may share the runtime folder.
std::string socket_name(const std::string& config_folder) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : config_folder) hash = (hash ^ c) * 1099511628211ull;
  char name[40];
  std::snprintf(name, sizeof name, "instance-%016llx.socket",
                static_cast<unsigned long long>(hash));
  return name;
}

// What the holder writes into the lock file once it listens: its process, its display and
// its socket (none when it could not listen). The last line marks the record whole.
// A program that has begun to end says so in its record: later starts wait for it to go.
struct Holder {
  pid_t pid = 0;
  std::string display;
  std::string socket;
  bool quitting = false;
};

std::string holder_text(const Holder& holder) {
  std::string display = holder.display;
  std::replace(display.begin(), display.end(), '\n', '_');
  return "pid " + std::to_string(holder.pid) + "\ndisplay " + display + "\nsocket " +
         holder.socket + (holder.quitting ? "\nstate quitting" : "") + "\nend\n";
}

std::optional<Holder> read_holder(int fd) {
  char buffer[1024];
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  if (n <= 0) return std::nullopt;
  std::string_view text(buffer, static_cast<std::size_t>(n));
  if (!text.ends_with("\nend\n")) return std::nullopt;  // being written, or emptied
  Holder holder;
  bool has_pid = false, has_display = false, has_socket = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    const std::size_t space = line.find(' ');
    const std::string_view key = line.substr(0, space);
    const std::string_view value =
        space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (key == "pid") {
      holder.pid = static_cast<pid_t>(std::atol(std::string(value).c_str()));
      has_pid = holder.pid > 0;
    } else if (key == "display") {
      holder.display = value;
      has_display = true;
    } else if (key == "socket") {
      holder.socket = value;
      has_socket = true;
    } else if (key == "state") {
      holder.quitting = value == "quitting";
    }
  }
  if (!has_pid || !has_display || !has_socket) return std::nullopt;
  return holder;
}

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The second place of the holder's record, for when the lock file cannot take it (a folder
// that cannot be written, a full disk): beside the socket, in the user's private runtime folder.
std::string record_name(const std::string& config_folder) {
  std::string name = socket_name(config_folder);
  name.replace(name.size() - std::string_view(".socket").size(), std::string::npos, ".holder");
  return name;
}

// Writes the record whole under its name (a new file renamed over the old); the error, if any.
std::optional<std::string> write_record_file(const std::string& path, const std::string& record) {
  const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return errno_text(temp);
  const ssize_t n = ::write(fd.get(), record.data(), record.size());
  if (n != static_cast<ssize_t>(record.size())) {
    const std::string error = n < 0 ? errno_text(temp) : temp + ": a short write";
    ::unlink(temp.c_str());
    return error;
  }
  if (fd.close() != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string error = errno_text(path);
    ::unlink(temp.c_str());
    return error;
  }
  return std::nullopt;
}

std::optional<Holder> read_record_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::nullopt;
  return read_holder(fd.get());
}

}  // namespace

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

struct InstanceServer::Parts {
  UniqueFd folder;  // the config folder: carries the lock whatever the folder allows
  UniqueFd lock;    // instance.lock, also locked; read-only where the folder is
  bool lock_writable = false;
  bool record_in_lock = false;    // where the record went: the lock file, else `record_path`
  std::string record_path;        // in the runtime folder, when the lock file could not take it
  std::string lock_record_error;  // why the lock file could not
  std::string lock_path;
  Holder holder;
  UniqueFd listening;
  UniqueFd wake_read, wake_write;  // tells the serving thread to look at `stopping`
  std::string socket_path;
  std::thread thread;

  // Held while the serving thread acknowledges a handover, so that none is acknowledged once
  // the program has decided to end.
  std::mutex mutex;
  bool stopping = false;

  struct Connection {
    UniqueFd fd;
    Clock::time_point deadline;
    std::string message;
  };

  // Reads what has arrived; true once the connection is done with (answered, refused or gone).
  bool read_some(Connection& c, const std::function<void(std::vector<std::string>)>& on_arguments) {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::read(c.fd.get(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n < 0) return true;  // the start has gone
      if (n == 0) {
        finish(c, on_arguments);
        return true;
      }
      c.message.append(buffer, static_cast<std::size_t>(n));
      if (c.message.size() > kHandoverBytes) {
        // Said before the close, which the unread rest turns into a reset on the other end.
        (void)send_now(c.fd.get(), kRefused);
        return true;
      }
    }
  }

  void finish(Connection& c, const std::function<void(std::vector<std::string>)>& on_arguments) {
    auto args = read_handover(c.message);
    if (!args) {
      (void)send_now(c.fd.get(), kRefused);
      return;
    }
    {
      std::lock_guard hold(mutex);
      // An ending program takes nothing: the start, told nothing, waits for the lock.
      if (stopping) return;
      // A start that gave up waiting is no longer there to be told, and is not acted for.
      if (!send_now(c.fd.get(), kTaken)) return;
    }
    if (!on_arguments) return;
    try {
      on_arguments(std::move(*args));
    } catch (...) {
      // One bad handover costs only itself.
      diagnose_caught("a handed-over start");
    }
  }

  void run(const std::function<void(std::vector<std::string>)>& on_arguments) {
    std::vector<Connection> open;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard hold(mutex);
        if (stopping) break;
      }
      const auto now = Clock::now();
      auto next = now + std::chrono::hours(1);
      fds.clear();
      fds.push_back({wake_read.get(), POLLIN, 0});
      // A full table leaves the rest in the listen queue rather than turning one away.
      fds.push_back({open.size() < kMaxConnections ? listening.get() : -1, POLLIN, 0});
      for (const auto& c : open) {
        fds.push_back({c.fd.get(), POLLIN, 0});
        next = std::min(next, c.deadline);
      }
      if (::poll(fds.data(), fds.size(), poll_timeout(next)) < 0 && errno != EINTR) break;
      if (fds[0].revents) {
        char drained[16];
        (void)!::read(wake_read.get(), drained, sizeof drained);
        continue;
      }
      const auto after = Clock::now();
      std::vector<Connection> kept;
      for (std::size_t i = 0; i < open.size(); ++i) {
        Connection& c = open[i];
        if (fds[i + 2].revents && read_some(c, on_arguments)) continue;
        if (after >= c.deadline) {
          (void)send_now(c.fd.get(), kRefused);  // too slow to bring its handover
          continue;
        }
        kept.push_back(std::move(c));
      }
      open = std::move(kept);
      if (fds[1].revents) {
        UniqueFd client(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Another user's program gets nothing, not even a no.
        if (client && same_user(client.get()))
          open.push_back({std::move(client), after + kReadTime, {}});
      }
    }
    // Connections not yet answered close unanswered: their starts try again.
    open.clear();
    listening.reset();
  }

  // Writes the holder's record where later starts look: the lock file, else the runtime
  // folder. The error of each place that could not take it; none when one did.
  std::optional<std::string> write_record() {
    const std::string text = holder_text(holder);
    std::string& error = lock_record_error;
    if (lock_writable) {
      const ssize_t n =
          ::ftruncate(lock.get(), 0) == 0 ? ::pwrite(lock.get(), text.data(), text.size(), 0) : -1;
      if (n == static_cast<ssize_t>(text.size())) {
        record_in_lock = true;
        if (!record_path.empty()) ::unlink(record_path.c_str());  // an older program's
        return std::nullopt;
      }
      error = n < 0 ? errno_text(lock_path) : lock_path + ": a short write";
      (void)!::ftruncate(lock.get(), 0);  // no half record
    } else {
      error = lock_path + " cannot be written";
    }
    record_in_lock = false;
    if (record_path.empty()) return error;
    if (auto second = write_record_file(record_path, text)) return error + "; " + *second;
    return std::nullopt;
  }

  // The socket goes while the lock is still held, so that no newer program's socket is taken,
  // and the record says no more where to hand over, only that this program is ending.
  void stop() {
    std::lock_guard hold(mutex);
    if (stopping) return;
    stopping = true;
    if (!socket_path.empty()) ::unlink(socket_path.c_str());
    holder.socket.clear();
    holder.quitting = true;
    (void)write_record();
    if (thread.joinable()) {
      (void)!::write(wake_write.get(), "x", 1);
    } else {
      listening.reset();
    }
  }
};

InstanceServer::InstanceServer(std::shared_ptr<Parts> parts) : parts_(std::move(parts)) {}

InstanceServer::~InstanceServer() {
  parts_->stop();
  if (parts_->thread.joinable()) parts_->thread.join();
}

void InstanceServer::serve(std::function<void(std::vector<std::string>)> on_arguments) {
  std::lock_guard hold(parts_->mutex);
  if (parts_->stopping || parts_->thread.joinable() || !parts_->listening) return;
  parts_->thread = std::thread(
      [parts = parts_.get(), on_arguments = std::move(on_arguments)] { parts->run(on_arguments); });
}

void InstanceServer::stop_accepting() { parts_->stop(); }

const std::string& InstanceServer::socket_path() const { return parts_->socket_path; }

std::optional<std::string> runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!users_own_private(runtime)) return std::nullopt;
  const std::string folder = std::string(runtime) + "/purrwick";
  if (!private_folder(folder)) return std::nullopt;
  return folder;
}

std::string display_key(const char* display) {
  std::string name = display && *display ? display : "none";
  // The screen after the display number: "host:0.1" is the display "host:0".
  if (auto colon = name.rfind(':'); colon != std::string::npos) {
    if (auto dot = name.find('.', colon); dot != std::string::npos) name.resize(dot);
  }
  if (name.starts_with("unix:")) name.erase(0, 4);
  for (char& c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!plain) c = '_';
  }
  if (name.size() > 40) name.resize(40);
  return name;
}

namespace {

enum class Hand { Taken, Refused, NoAnswer, NotListening };

// One attempt to give the arguments to the program listening on the path, never waiting past
// the deadline: not for the connection (a program that is stopped, or whose queue is full),
// not for the message to go, not for the answer.
Hand hand_over(const std::string& path, std::string_view message, Clock::time_point deadline) {
  auto address = address_of(path);
  if (!address) return Hand::NotListening;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return Hand::NotListening;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    // A full queue says EAGAIN here, where a network socket would be in progress.
    if (errno != EINPROGRESS) return Hand::NotListening;
    if (!(wait_for(fd.get(), POLLOUT, deadline) & POLLOUT)) return Hand::NoAnswer;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return Hand::NotListening;
  }
  if (!same_user(fd.get())) return Hand::Refused;
  while (!message.empty()) {
    const ssize_t n = ::send(fd.get(), message.data(), message.size(), MSG_NOSIGNAL);
    if (n > 0) {
      message.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_for(fd.get(), POLLOUT, deadline)) return Hand::NoAnswer;
      continue;
    }
    break;  // the program closed its end: what it said before that is its answer
  }
  ::shutdown(fd.get(), SHUT_WR);
  std::string reply;
  char buffer[64];
  for (;;) {
    if (!wait_for(fd.get(), POLLIN, deadline)) return Hand::NoAnswer;
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n > 0) reply.append(buffer, static_cast<std::size_t>(n));
    if (const auto end = reply.find('\n'); end != std::string::npos) {
      return std::string_view(reply).substr(0, end + 1) == kTaken ? Hand::Taken : Hand::Refused;
    }
    // Closed without a word: the program is ending (or was never there). Its lock says which.
    if (n <= 0) return Hand::NotListening;
    if (reply.size() > 64) return Hand::Refused;
  }
}

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Whether the folder may hold the user's config folder: nobody but the user (or root) can
// replace what is in it. A shared folder with the sticky bit (/tmp) lets each user remove only
// their own entries, so it may.
std::optional<std::string> unsafe_holder(const std::string& path, const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return path + " belongs to another user";
  if ((st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0)
    return path + " can be changed by other users (mode " + mode_text(st.st_mode) + ")";
  return std::nullopt;
}

struct FolderOpened {
  UniqueFd fd;
  InstanceClaim::Outcome refused = InstanceClaim::Outcome::First;  // else why there is no fd
  std::string error;
};

// Opens the config folder from the folder the user named for it (their home or
// XDG_CONFIG_HOME, followed as they set it) down, making what is missing and following only the
// user's own links below it: each folder on the way must be one only the user can change, and
// the config folder itself the user's own folder that nobody else may write.
FolderOpened open_config_folder(const std::string& anchor_given, const std::string& folder) {
  FolderOpened opened;
  const auto refuse = [&](InstanceClaim::Outcome outcome, std::string error) {
    opened.fd.reset();
    opened.refused = outcome;
    opened.error = std::move(error);
    return std::move(opened);
  };
  namespace fs = std::filesystem;
  const fs::path target = fs::path(folder).lexically_normal();
  fs::path anchor = fs::path(anchor_given).lexically_normal();
  fs::path below = anchor.empty() ? fs::path() : target.lexically_relative(anchor);
  if (anchor.empty() || below.empty() || *below.begin() == ".." || below == ".") {
    anchor = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    below = target.filename();
  }
  std::error_code ec;
  fs::create_directories(anchor, ec);  // the user's own setting: links in it are theirs
  // Passing through needs no right to list a folder: only the config folder is opened to read.
  opened.fd.reset(::open(anchor.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!opened.fd) return refuse(InstanceClaim::Outcome::Unchecked, errno_text(anchor.string()));
  fs::path at = anchor;
  struct stat st {};
  if (::fstat(opened.fd.get(), &st) != 0)
    return refuse(InstanceClaim::Outcome::Unchecked, errno_text(at.string()));
  for (auto part = below.begin(); part != below.end(); ++part) {
    if (auto unsafe = unsafe_holder(at.string(), st))
      return refuse(InstanceClaim::Outcome::Blocked, *unsafe);
    at /= *part;
    const char* name = part->c_str();
    const int flags =
        (std::next(part) == below.end() ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd next(::openat(opened.fd.get(), name, flags));
    if (!next && errno == ENOENT) {
      if (::mkdirat(opened.fd.get(), name, 0700) != 0 && errno != EEXIST)
        return refuse(InstanceClaim::Outcome::Unchecked, errno_text(at.string()));
      next.reset(::openat(opened.fd.get(), name, flags));
    }
    if (!next && (errno == ELOOP || errno == ENOTDIR)) {
      struct stat entry {};
      const bool link = ::fstatat(opened.fd.get(), name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(entry.st_mode);
      // A link the user made (a dotfile manager's ~/.config, say) in a folder only they can
      // change is theirs to follow; where it leads is checked as any folder on the way. One
      // that another user made, in a shared sticky folder, is not.
      if (link && entry.st_uid == ::geteuid()) {
        next.reset(::openat(opened.fd.get(), name, flags & ~O_NOFOLLOW));
        if (!next && errno != ENOTDIR)
          return refuse(InstanceClaim::Outcome::Unchecked, errno_text(at.string()));
      }
      if (!next)
        return refuse(InstanceClaim::Outcome::Blocked,
                      at.string() + (link ? " is another user's link" : " is not a folder") +
                          ", where only a folder of this user's own may stand");
    }
    if (!next) return refuse(InstanceClaim::Outcome::Unchecked, errno_text(at.string()));
    opened.fd = std::move(next);
    if (::fstat(opened.fd.get(), &st) != 0)
      return refuse(InstanceClaim::Outcome::Unchecked, errno_text(at.string()));
  }
  if (st.st_uid != ::geteuid())
    return refuse(InstanceClaim::Outcome::Blocked, at.string() + " belongs to another user");
  if ((st.st_mode & 022) != 0) {
    return refuse(
        InstanceClaim::Outcome::Blocked,
        at.string() + " can be written by other users (mode " + mode_text(st.st_mode) + ")");
  }
  return opened;
}

// Opens (making it when missing) the lock file in the config folder: a plain file of the
// user's own, which nobody else can have made there; read-only where the folder or the file
// cannot be written, and none where it cannot be made (the folder's own lock stands then).
InstanceClaim open_lock(const std::string& folder, InstanceServer::Parts& parts) {
  InstanceClaim claim;
  const std::string path = folder + "/" + kLockName;
  const int dir = parts.folder.get();
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  parts.lock.reset(::openat(dir, kLockName, O_RDWR | O_CREAT | flags, 0600));
  parts.lock_writable = static_cast<bool>(parts.lock);
  if (!parts.lock && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    parts.lock.reset(::openat(dir, kLockName, O_RDONLY | flags));
    if (!parts.lock && errno == ENOENT) {
      claim.outcome = InstanceClaim::Outcome::First;  // the folder's lock alone
      return claim;
    }
  }
  struct stat st {};
  if (!parts.lock) {
    const int error = errno;
    if (::fstatat(dir, kLockName, &st, AT_SYMLINK_NOFOLLOW) == 0 || error == ELOOP) {
      claim.outcome = InstanceClaim::Outcome::Blocked;
      claim.error = path + " is not a file of this user's own: " + std::strerror(error);
      return claim;
    }
    // Nothing can be made in the folder (no room for one more file): the folder's lock stands.
    claim.outcome = InstanceClaim::Outcome::First;
    return claim;
  }
  if (::fstat(parts.lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    parts.lock.reset();
    claim.outcome = InstanceClaim::Outcome::Blocked;
    claim.error = path + " is not a file of this user's own";
    return claim;
  }
  claim.outcome = InstanceClaim::Outcome::First;
  return claim;
}

enum class Take { Ours, Held, Failed };

// Takes both locks, the folder's and the lock file's, without waiting: one program at a time
// holds them, whichever of the two a folder lets it take (a folder's lock needs no write
// access; some network file systems lock only files open for writing).
Take take_locks(InstanceServer::Parts& parts, std::string& error) {
  bool folder_locked = false;
  int folder_error = 0;
  if (::flock(parts.folder.get(), LOCK_EX | LOCK_NB) == 0) {
    folder_locked = true;
  } else if (errno == EWOULDBLOCK || errno == EINTR) {
    return Take::Held;
  } else {
    folder_error = errno;
  }
  if (parts.lock) {
    if (::flock(parts.lock.get(), LOCK_EX | LOCK_NB) == 0) return Take::Ours;
    const int file_error = errno;
    if (file_error == EWOULDBLOCK || file_error == EINTR) {
      if (folder_locked) ::flock(parts.folder.get(), LOCK_UN);
      return Take::Held;
    }
    if (folder_locked) return Take::Ours;  // the file takes no lock here: the folder's stands
    errno = file_error;
    error = errno_text(kLockName);
    return Take::Failed;
  }
  if (folder_locked) return Take::Ours;
  errno = folder_error;
  error = errno_text("the config folder");
  return Take::Failed;
}

// The record of the program that holds the lock, read where it writes it: the lock file, else
// the runtime folder. Only a whole record of a live process counts.
std::optional<Holder> find_holder(const InstanceServer::Parts& parts) {
  if (parts.lock) {
    if (auto holder = read_holder(parts.lock.get()); holder && alive(holder->pid)) return holder;
  }
  if (!parts.record_path.empty()) {
    if (auto holder = read_record_file(parts.record_path); holder && alive(holder->pid))
      return holder;
  }
  return std::nullopt;
}

}  // namespace

InstanceClaim claim_instance(const InstancePlace& place, const std::vector<std::string>& args,
                             std::chrono::milliseconds patience, const QuitWait& quitting) {
  auto parts = std::make_shared<InstanceServer::Parts>();
  FolderOpened folder = open_config_folder(place.config_anchor, place.config_folder);
  if (!folder.fd) {
    InstanceClaim claim;
    claim.outcome = folder.refused;
    claim.error = std::move(folder.error);
    return claim;
  }
  parts->folder = std::move(folder.fd);
  InstanceClaim claim = open_lock(place.config_folder, *parts);
  if (claim.outcome != InstanceClaim::Outcome::First) return claim;
  if (place.socket_folder)
    parts->record_path = *place.socket_folder + "/" + record_name(place.config_folder);

  const std::string lock_path = place.config_folder + "/" + kLockName;
  const std::string message = handover_message(args);
  const std::string own_display = display_key(place.display.c_str());
  auto deadline = Clock::now() + patience;
  bool waiting_for_quit = false;  // then until quitting_deadline
  Clock::time_point quitting_deadline{};
  for (;;) {
    std::string error;
    const Take took = take_locks(*parts, error);
    if (took == Take::Ours) break;  // this is the program
    if (took == Take::Failed) {
      claim.outcome = InstanceClaim::Outcome::Unchecked;
      claim.error = place.config_folder + ": " + error;
      return claim;
    }
    // Without a whole record of a live holder, the holder is starting or ending: wait.
    std::optional<Holder> holder = find_holder(*parts);
    if (holder && holder->quitting) {
      // It is on its way out: wait for it to go, as long as it takes within reason.
      if (!waiting_for_quit) {
        waiting_for_quit = true;
        quitting_deadline = Clock::now() + quitting.patience;
        if (quitting.say) quitting.say(quitting.patience);
      }
      if (Clock::now() >= quitting_deadline) {
        claim.outcome = InstanceClaim::Outcome::Unanswered;
        claim.error = "the running program is quitting and has still not ended";
        return claim;
      }
    } else if (holder) {
      if (waiting_for_quit) {
        // Another start took the place of the one that went: it is given the whole patience.
        waiting_for_quit = false;
        deadline = Clock::now() + patience;
      }
      if (display_key(holder->display.c_str()) != own_display) {
        claim.outcome = InstanceClaim::Outcome::OtherDisplay;
        claim.display = holder->display;
        return claim;
      }
      if (holder->socket.empty()) {
        claim.outcome = InstanceClaim::Outcome::Unanswered;
        claim.error = "the running program takes no command lines";
        return claim;
      }
      switch (hand_over(holder->socket, message, deadline)) {
        case Hand::Taken:
          claim.outcome = InstanceClaim::Outcome::HandedOver;
          return claim;
        case Hand::Refused:
          claim.outcome = InstanceClaim::Outcome::Unanswered;
          claim.error = "the running program refused the command line";
          return claim;
        case Hand::NoAnswer:
        case Hand::NotListening:
          break;  // still starting, stopped or going away: ask again, or take its place
      }
    }
    const auto until = waiting_for_quit ? quitting_deadline : deadline;
    if (!waiting_for_quit && Clock::now() >= deadline) {
      claim.outcome = InstanceClaim::Outcome::Unanswered;
      claim.error = "the running program did not answer";
      return claim;
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(
        kRetryPause, std::max<Clock::duration>(until - Clock::now(), {})));
  }

  // The lock is ours: what the records say is a dead program's, and so is a socket at the path.
  std::string socket_path;
  for (const std::string& where : {place.socket_folder.value_or(""), place.config_folder}) {
    if (where.empty()) continue;
    socket_path = where + "/" + socket_name(place.config_folder);
    if (address_of(socket_path)) break;
    socket_path.clear();
  }
  std::string deaf;
  if (socket_path.empty()) {
    deaf = "no socket path short enough in " + place.config_folder;
  } else {
    ::unlink(socket_path.c_str());
    parts->listening.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const auto address = address_of(socket_path);
    int wake[2] = {-1, -1};
    if (!parts->listening ||
        ::bind(parts->listening.get(), reinterpret_cast<const sockaddr*>(&*address),
               sizeof *address) != 0 ||
        ::listen(parts->listening.get(), kBacklog) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
      // Still the one program, only deaf: later starts are told so.
      deaf = errno_text(socket_path);
      parts->listening.reset();
      socket_path.clear();
    } else {
      parts->wake_read.reset(wake[0]);
      parts->wake_write.reset(wake[1]);
      parts->socket_path = socket_path;
    }
  }
  parts->holder = {::getpid(), place.display, socket_path, false};
  parts->lock_path = lock_path;
  const std::optional<std::string> unrecorded = parts->write_record();
  if (!deaf.empty()) {
    claim.error = "later starts will not reach this one: " + deaf;
  } else if (unrecorded) {
    claim.error =
        "later starts will not find this one, as where it listens could not be "
        "written down: " +
        *unrecorded;
  } else if (!parts->record_in_lock) {
    claim.error = "where this one listens is kept in " + parts->record_path + " instead (" +
                  parts->lock_record_error + "); later starts find it there";
  }
  claim.outcome = InstanceClaim::Outcome::First;
  claim.server = std::make_unique<InstanceServer>(std::move(parts));
  return claim;
}

}  // namespace purrwick::linux_platform
