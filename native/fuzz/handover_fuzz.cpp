// libFuzzer target for the handover of a second start's command line: any message the socket
// brings is its arguments or a refusal, and the arguments read are the ones a start would have
// sent to say the same.
#include <string>
#include <vector>

#include "app/startup.h"
#include "fuzz_check.h"
#include "linux/system/single_instance.h"
#include "text/unicode.h"

using purrwick::fuzz::require;
namespace li = purrwick::linux_platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view message = purrwick::fuzz::as_text(data, size);
  auto args = li::read_handover(message);
  if (args) {
    require(!args->empty() && args->size() <= li::kHandoverArguments, "a handover's count");
    for (const std::string& a : *args) {
      require(a.find('\0') == std::string::npos, "an argument holding a NUL");
      require(purrwick::is_valid_utf8(a), "an argument that is not UTF-8");
    }
    require(li::handover_message(*args) == message, "a handover that reads back differently");
    (void)purrwick::wants_settings_window(*args);
  } else {
    require(!args.error().empty(), "a refused handover without a reason");
  }
  // The other way: any command line, split at NUL bytes, is sent as one that reads back to it
  // (bad UTF-8 repaired) when it is within the limits.
  std::vector<std::string> line;
  for (std::size_t at = 0; at <= message.size() && line.size() <= li::kHandoverArguments;) {
    std::size_t end = message.find('\0', at);
    if (end == std::string_view::npos) end = message.size();
    line.emplace_back(message.substr(at, end - at));
    at = end + 1;
  }
  if (line.size() <= li::kHandoverArguments) {
    const std::string sent = li::handover_message(line);
    if (sent.size() <= li::kHandoverBytes) {
      auto back = li::read_handover(sent);
      require(back.ok(), "a start's own message refused");
      require(back->size() == line.size(), "a start's arguments miscounted");
      for (std::size_t i = 0; i < line.size(); ++i) {
        if (purrwick::is_valid_utf8(line[i])) require((*back)[i] == line[i], "an argument changed");
      }
    }
  }
  return 0;
}
