// The field tables of the foreground snapshot and the bust payload (json/record.h), for code
// that embeds them in other JSON or reads them; most code needs only snapshot.h.
#pragma once

#include <array>

#include "json/record.h"
#include "core/snapshot.h"

namespace purrwick::json {

template <>
struct RecordTraits<Snapshot> {
  static constexpr std::string_view name = "Snapshot";
  static constexpr auto fields = std::to_array({
      field<&Snapshot::window>("hwnd", kRequired),
      field<&Snapshot::pid>("pid", kRequired),
      field<&Snapshot::proc>("proc", kRequired),
      field<&Snapshot::title>("title", kRequired),
      field<&Snapshot::url>("url", kRequired),
  });
};

template <>
struct RecordTraits<Point> {
  static constexpr std::string_view name = "Point";
  static constexpr auto fields = std::to_array({
      field<&Point::x>("x", kRequired),
      field<&Point::y>("y", kRequired),
  });
};

template <>
struct RecordTraits<Bust> {
  static constexpr std::string_view name = "Bust";
  static constexpr auto fields = std::to_array({
      field<&Bust::label>("label", kRequired),
      field<&Bust::target>("target", kRequired),
      field<&Bust::mode>("mode", kRequired),
      field<&Bust::countdown>("countdown", kRequired),
      field<&Bust::window_center_x>("windowCenterX", kRequired),
      field<&Bust::close_point>("closePoint", kRequired),
  });
};

}  // namespace purrwick::json
