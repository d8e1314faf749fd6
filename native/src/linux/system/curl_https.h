// HTTPS GET over libcurl: certificates always verified, redirects only to https (at most 10),
// no request headers beyond the host and the user agent (so no compression asked for or
// undone), 2048-byte reads with the body cap, and time limits for each phase and for the
// whole request.
#pragma once

#include <string>

#include "platform/https.h"

namespace purrwick::linux_platform {

struct CurlHttpsOptions {
  int port = 443;
  // A file of trusted certificate authorities in PEM form; empty: the system's store.
  std::string ca_file;
  long phase_limit_ms = 4000;   // name resolution and connection each; a stalled exchange
  long total_limit_ms = 20000;  // the whole request, so a trickling server cannot hold it
};

class CurlHttps final : public Https {
 public:
  explicit CurlHttps(CurlHttpsOptions options = {});
  HttpsResponse get(std::string_view host, std::string_view path) override;

 private:
  CurlHttpsOptions options_;
};

}  // namespace purrwick::linux_platform
