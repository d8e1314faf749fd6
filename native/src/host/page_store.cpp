/*
 * Looks up compressed pages by key and unpacks them on request. Reading goes through the lookup,
 * so an unknown key and a failed decompression both come back as none.
 */
#include "host/page_store.h"

#include <brotli/decode.h>

#include "host/asset_index.h"

namespace purrwick {

const AssetEntry* AssetTable::find(std::string_view key) const {
  if (index_.empty()) return nullptr;
  // The mask works as a modulo just when the index size is a power of two. One slot is tried, with
  // no probing, so stored keys must not share a slot.
  const std::size_t slot = asset_hash(key, seed_) & (index_.size() - 1);
  const std::int16_t at = index_[slot];
  if (at < 0 || static_cast<std::size_t>(at) >= entries_.size()) return nullptr;
  const AssetEntry& entry = entries_[static_cast<std::size_t>(at)];
  // An unknown key can hash to an occupied slot, hence the comparison.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
  const AssetEntry* entry = find(key);
  if (!entry) return std::nullopt;
  std::string out(entry->plain_size, '\0');
  std::size_t decoded = out.size();
  // A stream longer than its recorded size fails for want of room; a shorter one is caught by
  // the count.
  if (BrotliDecoderDecompress(entry->data.size(), entry->data.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry->plain_size) {
    return std::nullopt;
  }
  return out;
}

std::vector<std::string> AssetTable::script_digests(std::string_view) const {
  std::vector<std::string> out;
  out.reserve(scripts_.size());
  for (const auto& s : scripts_) out.emplace_back(s.digest);
  return out;
}

}  // namespace purrwick
