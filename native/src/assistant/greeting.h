// The name the cat greets the user by when none is configured, derived from the account name.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace purrwick {

// The longest run of letters in the account name (the last of equally long ones, length in
// UTF-8 bytes), its first letter upper-cased and the rest lower-cased; "there" when the name is
// missing, not valid UTF-8 or holds no letter.
std::string account_greeting_name(const std::optional<std::string>& account_name);
std::string account_greeting_name(Machine& machine);

}  // namespace purrwick
