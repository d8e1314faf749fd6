// One program per config folder, whatever the user's session or display. The program that
// writes config.json holds a lock on a file in that folder, where only the user makes files, and
// listens on a socket in the user's private runtime folder (beside the lock where there is
// none); into the lock file it writes where that socket is and which display it runs on. A
// later start finds the lock taken: on the same display it hands its command line over the
// socket and ends; on another one it ends at once, naming the display where the cat runs. The
// lock goes with the process that held it (a killed program leaves nothing that blocks the next
// start), and both ends of the socket check that the other one is the same user.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace purrwick::linux_platform {

// What a later start sends: its arguments, each ended by a NUL byte; an argument that is not
// UTF-8 goes with its bad sequences replaced, so that the message is always one the running
// program takes.
inline constexpr std::size_t kHandoverBytes = 64 * 1024;
inline constexpr std::size_t kHandoverArguments = 256;
std::string handover_message(const std::vector<std::string>& args);
// The arguments of a handover, or why it is not one: empty, longer than kHandoverBytes, more
// than kHandoverArguments arguments, the last one unfinished, or text that is not UTF-8.
Result<std::vector<std::string>> read_handover(std::string_view message);

// The user's private folder for the socket: "purrwick" in $XDG_RUNTIME_DIR, made 0700, when
// that is an absolute path to a folder of the user's own that nobody else may enter; none
// otherwise (then the socket goes beside the lock).
std::optional<std::string> runtime_folder();

// The display as a file-name part: ":0", ":0.0" and "unix:0.0" name one display, so the screen
// is dropped; characters other than letters, digits and '-' become '_'. "none" without one.
std::string display_key(const char* display);

// The listening end, held by the one program for its life.
class InstanceServer {
 public:
  ~InstanceServer();  // stops answering and lets the lock go
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts answering later starts on a thread of its own, each connection within a short
  // deadline of its own, none waiting for another. A handover from the same user that is well
  // formed is acknowledged and, once the acknowledgement has reached a start that is still
  // there, its arguments go to the callback, on that thread; anything else is refused. Once
  // only; nothing after stop_accepting.
  void serve(std::function<void(std::vector<std::string>)> on_arguments);

  // The program is ending: from now on no later start is taken (connections not yet answered
  // are closed unanswered). Later starts wait for the lock, which goes with this process, and
  // the first of them becomes the program. From any thread; again is nothing.
  void stop_accepting();

  const std::string& socket_path() const;

  struct Parts;
  explicit InstanceServer(std::shared_ptr<Parts> parts);

 private:
  std::shared_ptr<Parts> parts_;
};

// Where a start looks: the config folder (the lock's), the private runtime folder for the
// socket (none: beside the lock), and the display this start is on (DISPLAY; empty for none).
// config_anchor is the folder the user named for their configuration (XDG_CONFIG_HOME, else
// the home folder; when it is not above the config folder, the config folder's parent): from
// it down, no folder may be one that another user can change, and the config folder must be
// the user's own that only they can write, with no link on the way.
struct InstancePlace {
  std::string config_folder;
  std::optional<std::string> socket_folder;
  std::string display;
  std::string config_anchor;
};

struct InstanceClaim {
  enum class Outcome {
    First,         // this process is the program: `server` holds the lock
    HandedOver,    // the running program took the arguments; this one ends
    Unanswered,    // the lock is held, but its holder did not take the arguments (`error`)
    OtherDisplay,  // the program runs for this config folder on another display (`display`)
    Blocked,       // the lock's path holds something that is not the user's own file, or
                   // the config folder is one another user can change (`error`)
    Unchecked,     // the config folder takes no lock (`error` says why): run on its own
  };
  Outcome outcome = Outcome::Unchecked;
  std::unique_ptr<InstanceServer> server;
  std::string display;  // OtherDisplay: the running program's, as it was started there
  std::string error;    // First: what the user should know at once (later starts' view of it)
};

// A program that has begun to end is waited for until it has gone, up to `patience`; `say`
// is told once when that wait begins.
struct QuitWait {
  std::chrono::milliseconds patience = std::chrono::minutes(2);
  std::function<void(std::chrono::milliseconds patience)> say;
};

// Claims the program's place for the config folder, or hands the arguments to the program
// that has it, waiting up to `patience` for it to answer (it may be starting), and for one
// that is quitting as `quitting` says. The lock is the config folder's own (which needs no
// write access) and the lock file's; where this program listens goes into the lock file, or,
// where that cannot be written (a read-only folder, a full disk), beside the socket in the
// runtime folder, where later starts look too.
InstanceClaim claim_instance(const InstancePlace& place, const std::vector<std::string>& args,
                             std::chrono::milliseconds patience, const QuitWait& quitting = {});

}  // namespace purrwick::linux_platform
