// The overlay's tap on WebKit's backing store (linux/backing_store_tap.h) on the WebKit this
// machine runs: it is on where it was proven, the test setting turns it off, and it still finds
// the store, holding the page's own pixels and the updates laid into it. When this test fails
// on a WebKit inside the fence, the overlay there would take and clear pixels it does not know:
// narrow the fence (kTapProvenOn) or mend the tap before anything else.
#include <gtest/gtest.h>
#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "linux/host/overlay/backing_store_tap.h"
#include "linux/system/gobject_ptr.h"

namespace purrwick::linux_platform {
namespace {

WebKitRelease running() { return {webkit_get_major_version(), webkit_get_minor_version()}; }

std::string release_text() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

TEST(BackingStoreTap, FitsTheReleasesItWasProvenOnAndNoOther) {
  struct Case {
    WebKitRelease release;
    const char* setting;
    bool fits;
  };
  const Case cases[] = {
      {{2, 50}, nullptr, true},  {{2, 50}, "", true},    {{2, 50}, "0", true},
      {{2, 50}, "1", false},     {{2, 50}, "yes", false}, {{2, 48}, nullptr, false},
      {{2, 52}, nullptr, false}, {{3, 50}, nullptr, false}, {{2, 40}, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.release.major) + "." + std::to_string(c.release.minor) + " " +
                 (c.setting ? c.setting : "(unset)"));
    EXPECT_EQ(tap_fits(c.release, c.setting), c.fits);
  }
}

// The machine's own WebKit: a new release under the program is the moment to prove the tap
// again (and widen the fence) or to let the view be composited for good.
TEST(BackingStoreTap, IsOnForTheWebKitThisMachineRuns) {
  EXPECT_TRUE(tap_fits(running(), nullptr))
      << "WebKitGTK " << release_text()
      << " is not a release the backing-store tap was proven on: the overlay composites its "
         "view here. Prove the tap on it (this test and the host's end-to-end drag) and add it "
         "to kTapProvenOn, or retire the tap.";
}

// The view's centre pixel in the store the tap finds, once it is `want` (premultiplied ARGB);
// what it last found otherwise.
struct Found {
  bool store = false;
  int width = 0, height = 0;
  std::uint32_t centre = 0;
};

Found wait_for_store(GtkWidget* view, std::uint32_t want) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::seconds(30);
  Found found;
  while (Clock::now() < until) {
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (cairo_surface_t* store = backing_store_of(view)) {
      cairo_surface_flush(store);
      found.store = true;
      found.width = cairo_image_surface_get_width(store);
      found.height = cairo_image_surface_get_height(store);
      const unsigned char* data = cairo_image_surface_get_data(store);
      const int stride = cairo_image_surface_get_stride(store);
      found.centre = *reinterpret_cast<const std::uint32_t*>(
          data + static_cast<std::ptrdiff_t>(found.height / 2) * stride + (found.width / 2) * 4);
      if (found.centre == want) return found;
    }
    g_usleep(20 * 1000);
  }
  return found;
}

TEST(BackingStoreTap, FindsTheStoreWithThePagesPixels) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  if (!backing_store_tap_enabled())
    GTEST_SKIP() << "the tap is off here (WebKitGTK " << release_text() << " or "
                 << kUnprovenSetting << "); IsOnForTheWebKitThisMachineRuns says which";

  GObjectPtr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings.get(), nullptr));
  gtk_widget_set_size_request(view, 240, 160);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<!doctype html><html><body style=\"margin:0;background:rgb(10,200,30)\"></body></html>",
      "about:blank");

  const Found first = wait_for_store(view, 0xff0ac81eu);
  EXPECT_TRUE(first.store) << "WebKitGTK " << release_text()
                           << ": the tap found no backing store for a view drawn without GL "
                              "compositing; the overlay would fall back to compositing";
  const int scale = gtk_widget_get_scale_factor(view);
  EXPECT_EQ(first.width, gtk_widget_get_allocated_width(view) * scale);
  EXPECT_EQ(first.height, gtk_widget_get_allocated_height(view) * scale);
  EXPECT_EQ(first.centre, 0xff0ac81eu) << "the surface the tap found does not hold the page";

  // An update of the page is laid into the same store.
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view),
                                      "document.body.style.background = 'rgb(200, 10, 30)'", -1,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  const Found updated = wait_for_store(view, 0xffc80a1eu);
  EXPECT_EQ(updated.centre, 0xffc80a1eu) << "the page's update did not reach the store found";

  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace purrwick::linux_platform
