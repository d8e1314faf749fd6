// One program per user and display. The first start takes a lock file and listens on a socket
// beside it, in a folder only the user can enter; a later start finds the lock taken, hands its
// command line over the socket to the program that holds it, and ends. The lock goes with the
// process that held it (a killed program leaves nothing that blocks the next start), and both
// ends check that the other one is the same user.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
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

// The user's private folder for these files: "purrwick" in $XDG_RUNTIME_DIR when that is a
// folder of the user's own that nobody else may enter, else /tmp/purrwick-UID, made 0700. An
// error when the folder cannot be made private (another user made it, or it is a link).
Result<std::string> instance_folder();

// The display as a file-name part: ":0", ":0.0" and "unix:0.0" name one display, so the screen
// is dropped; characters other than letters, digits and '-' become '_'. "none" without one.
std::string display_key(const char* display);

// The listening end, held by the one program for its life.
class InstanceServer {
 public:
  ~InstanceServer();  // stops answering and lets the lock go
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  // Starts answering later starts on a thread of its own. Each handover from the same user
  // that is well formed is acknowledged and its arguments go to the callback, on that thread;
  // anything else is refused and dropped. Once only.
  void serve(std::function<void(std::vector<std::string>)> on_arguments);

  const std::string& socket_path() const;

  struct Parts;
  explicit InstanceServer(std::shared_ptr<Parts> parts);

 private:
  std::shared_ptr<Parts> parts_;
};

struct InstanceClaim {
  enum class Outcome {
    First,       // this process is the program: `server` holds the lock
    HandedOver,  // the running program took the arguments; this one ends
    Unanswered,  // the lock is held, but its holder did not take the arguments in time
    Unchecked,   // no lock could be taken or tested (`error` says why): run on its own
  };
  Outcome outcome = Outcome::Unchecked;
  std::unique_ptr<InstanceServer> server;
  std::string error;
};

// Claims the program's place in the folder for the display, or hands the arguments to the
// program that has it, waiting up to `patience` for it to answer (it may be starting).
InstanceClaim claim_instance(const std::string& folder, const std::string& key,
                             const std::vector<std::string>& args,
                             std::chrono::milliseconds patience);

}  // namespace purrwick::linux_platform
