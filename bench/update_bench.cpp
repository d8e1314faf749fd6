// What the update check costs while it gets no answer: the real thread body (real clock, real
// HTTPS client, the build's update host) for the first attempts of its retry schedule, with
// the CPU time of the whole process over that window and the time and CPU of each attempt.
// Run it where there is no network (bench/update.sh uses a network namespace of its own).
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>

#include "linux/system/curl_https.h"
#include "linux/system/system_clock.h"
#include "online/update_check.h"

namespace {

using namespace purrwick;
using Steady = std::chrono::steady_clock;

double process_cpu_ms() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Counts the attempts and ends the run after the second wait begins.
class Measured : public Https {
 public:
  explicit Measured(Https& real) : real_(real) {}
  HttpsResponse get(std::string_view host, std::string_view path) override {
    const auto start = Steady::now();
    const double cpu = thread_cpu_ms();
    HttpsResponse r = real_.get(host, path);
    std::printf("attempt %d: %s after %.0f ms, %.2f ms CPU\n", ++attempts,
                https_no_answer(r) ? "no answer" : "an answer",
                std::chrono::duration<double, std::milli>(Steady::now() - start).count(),
                thread_cpu_ms() - cpu);
    return r;
  }
  int attempts = 0;

 private:
  Https& real_;
};

// The real clock, except that the run ends instead of sleeping past the window.
class Window : public Clock {
 public:
  Window(Clock& real, Measured& https) : real_(real), https_(https) {}
  Instant now() const override { return real_.now(); }
  AwakeInstant awake_now() const override { return real_.awake_now(); }
  LocalTime local_now() const override { return real_.local_now(); }
  void sleep_for(Millis d) override {
    if (https_.attempts >= 2) throw Done{};
    real_.sleep_for(d);
  }
  struct Done {};

 private:
  Clock& real_;
  Measured& https_;
};

}  // namespace

int main() {
  linux_platform::SystemClock real_clock;
  linux_platform::CurlHttps curl;
  Measured https(curl);
  Window clock(real_clock, https);
  UpdateCheck check{clock, https, default_update_settings(), "3.0.0"};
  check.count_day = [] { return std::optional<std::string>("?v=3.0.0&first=0&days=2-7"); };
  const double cpu = process_cpu_ms();
  const auto start = Steady::now();
  try {
    check.run();
  } catch (const Window::Done&) {
  }
  const double wall = std::chrono::duration<double>(Steady::now() - start).count();
  const double used = process_cpu_ms() - cpu;
  std::printf("retrying without a network: %.1f ms CPU over %.0f s (%.4f %% of one core)\n", used,
              wall, used / (wall * 10));
  return 0;
}
