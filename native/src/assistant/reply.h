// The chat's answer to one line: a title, further lines, the short form the cat says in its
// speech bubble, and whether the line was carried out (an order done or a note stored).
//
//   Reply r = string_reply(fmt::format("Focus session started, {} min", 25));
//   r.did = true;                       // an order that was carried out
//   std::string json = reply_json(r);   // {"title":..,"lines":[..],"bubble":..,"did":..}
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace purrwick {

inline constexpr std::size_t kBubbleChars = 44;

struct Reply {
  std::string title;
  std::vector<std::string> lines;
  std::string bubble;  // the title shortened to kBubbleChars, unless set to a fixed word
  bool did = false;
  bool operator==(const Reply&) const = default;
};

// A reply with the bubble made from the title; `did` false.
Reply text_reply(std::string_view title, std::vector<std::string> lines = {});
Reply string_reply(std::string title, std::vector<std::string> lines = {});

// At most `limit` characters: the text itself when it fits, else its first limit - 1
// characters without trailing white space and "…".
std::string shorten(std::string_view text, std::size_t limit);

// The fixed help answer: what the chat understands, one line each.
Reply help_reply();

// Keys title, lines, bubble, did in this order; texts always valid UTF-8.
std::string reply_json(const Reply& reply);

}  // namespace purrwick
