// The field tables of the shell's own records (json/record.h): the trail entry, the session
// progress and the status reply.
#pragma once

#include <array>

#include "app/actions.h"
#include "app/command_bodies.h"
#include "app/shared.h"
#include "json/record.h"
#include "patrol/snapshot_json.h"

namespace purrwick::json {

// Each entry ties a member to its JSON key. The key is a separate string, so renaming the C++
// member leaves the JSON unchanged, while changing the string changes what readers of the JSON
// see.
template <>
struct RecordTraits<TrailEntry> {
  static constexpr std::string_view name = "TrailEntry";
  static constexpr auto fields = std::to_array({
      field<&TrailEntry::event>("event", kRequired),
      field<&TrailEntry::rule>("rule", kRequired),
      field<&TrailEntry::detail>("detail", kRequired),
      field<&TrailEntry::at>("at", kRequired),
  });
};

// A full specialisation has to be declared before the first use that would instantiate the traits
// for this type, so code converting the record must include its table first.
template <>
struct RecordTraits<SessionState> {
  static constexpr std::string_view name = "SessionState";
  static constexpr auto fields = std::to_array({
      field<&SessionState::running>("running", kRequired),
      field<&SessionState::remaining>("remaining", kRequired),
      field<&SessionState::total>("total", kRequired),
  });
};

template <>
struct RecordTraits<StatusReply> {
  // std::to_array takes the length from the list, so a new field needs one more entry and no
  // count. Key and member can differ in spelling: snooze_seconds_left is written as
  // snoozeSecondsLeft.
  static constexpr std::string_view name = "StatusReply";
  static constexpr auto fields = std::to_array({
      field<&StatusReply::enabled>("enabled", kRequired),
      field<&StatusReply::mode>("mode", kRequired),
      field<&StatusReply::snoozing>("snoozing", kRequired),
      field<&StatusReply::snooze_seconds_left>("snoozeSecondsLeft", kRequired),
      field<&StatusReply::foreground>("foreground", kRequired),
      field<&StatusReply::matched>("matched", kRequired),
      field<&StatusReply::remaining>("remaining", kRequired),
      field<&StatusReply::notes>("notes", kRequired),
      field<&StatusReply::trail>("trail", kRequired),
      field<&StatusReply::session>("session", kRequired),
  });
};

}  // namespace purrwick::json
