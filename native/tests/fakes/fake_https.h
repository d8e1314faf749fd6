// An HTTPS client for tests: answers each request from a handler (by default from a table of
// paths) and records every request it was asked for. Safe from several threads.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/https.h"

namespace purrwick::testing {

class FakeHttps : public Https {
 public:
  struct Request {
    std::string host;
    std::string path;
    bool operator==(const Request&) const = default;
  };

  HttpsResponse get(std::string_view host, std::string_view path) override {
    std::function<HttpsResponse(const Request&)> h;
    Request request{std::string(host), std::string(path)};
    {
      std::lock_guard l(m_);
      requests_.push_back(request);
      h = handler;
      if (!h) {
        auto it = answers.find(request.path);
        return it == answers.end() ? HttpsResponse{NoAnswer{}} : it->second;
      }
    }
    return h(request);
  }

  std::vector<Request> requests() const {
    std::lock_guard l(m_);
    return requests_;
  }
  std::vector<std::string> paths() const {
    std::lock_guard l(m_);
    std::vector<std::string> out;
    for (const auto& r : requests_) out.push_back(r.path);
    return out;
  }
  void clear_requests() {
    std::lock_guard l(m_);
    requests_.clear();
  }

  // Set before use (not while requests run).
  std::map<std::string, HttpsResponse> answers;  // by path; anything else: no answer
  std::function<HttpsResponse(const Request&)> handler;

 private:
  mutable std::mutex m_;
  std::vector<Request> requests_;
};

}  // namespace purrwick::testing
