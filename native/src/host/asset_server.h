// Answering a page window's request from the page store: the bytes, their content type, and
// for mark-up the page policy with the host's script digests and the per-load style nonce.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/page_store.h"

namespace purrwick {

inline constexpr std::string_view kStyleNoncePlaceholder = "__STYLE_NONCE__";

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::string policy;  // the Content-Security-Policy; empty for everything but mark-up
};

// The content type that goes with a key's extension.
std::string content_type_for(std::string_view key);

// The base policy with the digests added to its script sources and, when given, the nonce to
// its style sources.
std::string page_policy(std::string_view base, const std::vector<std::string>& script_digests,
                        std::string_view style_nonce);

// A fresh random nonce for one load (base64 of 16 random bytes).
std::string new_style_nonce();

// Serves one request path. The nonce replaces every placeholder of mark-up that carries one
// and then joins its style sources; a key that is not in the store is answered 500 with
// "asset not found: " and the path.
AssetResponse serve_asset(const AssetTable& assets, std::string_view base_policy,
                          std::string_view path, std::string_view style_nonce);

}  // namespace purrwick
