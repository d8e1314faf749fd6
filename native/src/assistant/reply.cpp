/*
 * Builds chat replies, shortens text for the speech bubble and writes a reply as JSON. text_reply
 * and help_reply both end in string_reply, which derives the bubble from the title, so a caller
 * that wants another bubble sets it afterwards. Lengths are counted in characters, not bytes,
 * which keeps multi-byte text whole when it is cut.
 */
#include "assistant/reply.h"

#include <utility>

#include "json/writer.h"
#include "text/unicode.h"

namespace purrwick {

Reply text_reply(std::string_view title, std::vector<std::string> lines) {
  return string_reply(std::string(title), std::move(lines));
}

Reply string_reply(std::string title, std::vector<std::string> lines) {
  Reply r;
  // The bubble has to be made before the title is moved away on the next line.
  r.bubble = shorten(title, kBubbleChars);
  r.title = std::move(title);
  r.lines = std::move(lines);
  return r;
}

std::string shorten(std::string_view text, std::size_t limit) {
  if (char_count(text) <= limit) return std::string(text);
  // One place is reserved for the ellipsis, so a limit of 44 keeps at most 43 characters of text.
  // A limit of 0 keeps nothing and adds no ellipsis.
  std::size_t keep = limit == 0 ? 0 : limit - 1;
  // Byte offsets of the end of each kept character, so trailing white space can be dropped
  // without cutting inside a character.
  std::size_t pos = 0;
  std::size_t end = 0;  // end of the last kept character that is not white space
  for (std::size_t i = 0; i < keep && pos < text.size(); ++i) {
    char32_t c = next_char(text, pos);
    if (!is_white_space(c)) end = pos;
  }
  // Cutting "ab cdef" to 4 looks at "ab ", and end stays behind the "b", so the result is "ab…"
  // and not "ab …".
  std::string out(text.substr(0, end));
  if (limit > 0) out += "\u2026";
  return out;
}

Reply help_reply() {
  return text_reply(
      "Ask with a ? or tell me with a /",
      {
          "memory?  \u2014  which programs are using it, biggest first",
          "battery?  \u2014  level and time left",
          "weather?  \u2014  where you are, now and today's high and low; or weather in Chennai?",
          "disk?  \u2014  free space on each drive",
          "cpu?  \u2014  how busy the processor is, and by what",
          "uptime?  \u2014  time since the last restart",
          "internet?  \u2014  online or not",
          "time on youtube?  \u2014  today's minutes on a watched site",
          "what did I close?  \u2014  today's closed tabs",
          "timer?  \u2014  is a focus session running",
          "notes?  \u2014  how many, and the last one",
          "/timer 25  \u2014  start a focus session",
          "/snooze 30  \u2014  patrol off for a while",
          "/remind call Pell at 5pm  \u2014  a one-off reminder; the time can go anywhere",
          "/hide  \u2014  hide me (tray menu shows me again)",
          "/stop  \u2014  end the focus session",
          "/wake  \u2014  end a snooze early",
          "/settings  \u2014  open settings",
          "/quit  \u2014  quit Purrwick",
          "Anything else is saved as a note.",
      });
}

std::string reply_json(const Reply& reply) {
  json::Writer w;
  w.begin_object();
  w.key("title").value(reply.title);
  w.key("lines").begin_array();
  for (const std::string& line : reply.lines) w.value(line);
  w.end_array();
  w.key("bubble").value(reply.bubble);
  // Written for every reply, also when false, so a reader can count on the key being there.
  w.key("did").value(reply.did);
  w.end_object();
  return w.take();
}

}  // namespace purrwick
