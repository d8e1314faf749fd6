// The page store's lookup: a seeded hash that the build-time generator chose so that every key
// falls into a slot of its own, which makes a lookup one hash, one slot and one comparison.
// Shared by the generator and the program, so both compute the same slot.
#pragma once

#include <cstdint>
#include <string_view>

namespace purrwick {

// FNV-1a over the key's bytes, started from the seed.
constexpr std::uint32_t asset_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t h = 2166136261u ^ seed;
  for (char c : key) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  // Mix the high bits down: slots are taken from the low bits.
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return h;
}

}  // namespace purrwick
