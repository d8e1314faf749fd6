// A small world for the patrol's tests: a fake clock, host, desktop and accessibility tree, the
// shared state, and a watcher over them.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/shared.h"
#include "fakes/fake_accessibility.h"
#include "fakes/fake_services.h"
#include "patrol/watcher.h"

namespace purrwick::testing {

class PatrolWorld {
 public:
  PatrolWorld() {
    Config config;
    config.sites = {};
    config.bedtime.enabled = false;
    state = services.make_state(config, "/proc/purrwick-no-config");
  }

  // The watcher, made on first use with the desktop and two views of the tree.
  Watcher& watcher() {
    if (!watcher_) {
      auto desktop = std::make_unique<FakeDesktop>();
      desktop_ = desktop.get();
      desktop_->area = area;
      watcher_ = std::make_unique<Watcher>(
          app, state, std::move(desktop),
          with_address_client ? std::make_unique<FakeAccessibilityView>(tree) : nullptr,
          with_close_client ? std::make_unique<FakeAccessibilityView>(tree) : nullptr);
    }
    return *watcher_;
  }
  FakeDesktop& desktop() {
    watcher();
    return *desktop_;
  }

  // A top-level window of a process with the given image path.
  void window(WindowId id, std::string title, std::string image = "/usr/bin/gedit",
              std::optional<Rect> rect = Rect{100, 50, 900, 650}) {
    std::uint32_t pid = static_cast<std::uint32_t>(1000 + (id & 0xffff));
    // The watcher's desktop and the main thread's (act's) see the same windows.
    for (FakeDesktop* d : {&desktop(), &main_desktop}) {
      std::lock_guard l(d->m);
      d->windows[id] = FakeWindow{title, pid, rect};
      d->image_paths[pid] = image;
    }
  }
  void front(WindowId id) {
    for (FakeDesktop* d : {&desktop(), &main_desktop}) {
      std::lock_guard l(d->m);
      d->foreground = id;
    }
  }
  void retitle(WindowId id, std::string title) {
    for (FakeDesktop* d : {&desktop(), &main_desktop}) {
      std::lock_guard l(d->m);
      d->windows[id].title = title;
    }
  }

  // One tick after the sleep that precedes it.
  void tick(Millis after = Millis(1000)) {
    clock.advance(after);
    watcher().tick();
  }

  void sites(std::vector<Focus> list) { state->lock()->config.sites = std::move(list); }
  std::uint64_t used(const std::string& url) {
    auto s = state->lock();
    auto it = s->site_usage.find(url);
    return it == s->site_usage.end() ? 0 : it->second.used_seconds;
  }
  std::vector<EmittedEvent> events(const std::string& name) {
    std::vector<EmittedEvent> out;
    std::lock_guard l(host.m);
    for (const auto& e : host.events) {
      if (e.name == name) out.push_back(e);
    }
    return out;
  }

  FakeServices services;
  FakeClock& clock = services.clock;
  FakeHost& host = services.host;
  FakeDesktop& main_desktop = services.desktop;
  FakeAccessibility tree{clock};
  Services& app = services.app;
  SharedHandle state;
  WorkArea area{0, 0, 1920, 1040};
  bool with_address_client = true;
  bool with_close_client = true;
  int chimes() const { return services.sound->plays(); }

 private:
  FakeDesktop* desktop_ = nullptr;
  std::unique_ptr<Watcher> watcher_;
};

}  // namespace purrwick::testing
