// The field tables of the state's own records (json/record.h): the trail entry and the session
// progress.
#pragma once

#include <array>

#include "core/actions.h"
#include "core/shared.h"
#include "json/record.h"
#include "core/snapshot_json.h"

namespace purrwick::json {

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

template <>
struct RecordTraits<SessionState> {
  static constexpr std::string_view name = "SessionState";
  static constexpr auto fields = std::to_array({
      field<&SessionState::running>("running", kRequired),
      field<&SessionState::remaining>("remaining", kRequired),
      field<&SessionState::total>("total", kRequired),
  });
};

}  // namespace purrwick::json
