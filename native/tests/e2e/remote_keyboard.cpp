// A keyboard for a headless GNOME compositor, which has no input device of its own and offers
// no virtual-keyboard protocol: a session of its remote-desktop service on the session bus,
// whose keys mutter takes as typed on a keyboard of the seat. The session lives as long as
// this process (mutter ends it when its caller leaves the bus), so a script keeps it running.
//
//   remote_keyboard     prints "ready" once the session has started, then reads lines:
//     KEY[+KEY...]      presses the keys in order and lets them go in reverse, X keysym names
//                       ("ctrl+Page_Down", "Escape"), and prints "ok" (or "error: ...")
//   End of input stops the session.
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";

GVariant* call(GDBusConnection* bus, const std::string& path, const char* interface,
               const char* method, GVariant* args, GError** error) {
  return g_dbus_connection_call_sync(bus, kService, path.c_str(), interface, method, args, nullptr,
                                     G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error);
}

KeySym keysym_of(const std::string& name) {
  if (name == "ctrl") return XStringToKeysym("Control_L");
  if (name == "shift") return XStringToKeysym("Shift_L");
  if (name == "alt") return XStringToKeysym("Alt_L");
  return XStringToKeysym(name.c_str());
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::cout << "error: no session bus: " << error->message << std::endl;
    return 1;
  }
  GVariant* created =
      call(bus, "/org/gnome/Mutter/RemoteDesktop", kService, "CreateSession", nullptr, &error);
  if (!created) {
    std::cout << "error: no remote-desktop session: " << error->message << std::endl;
    return 1;
  }
  const char* session_path = nullptr;
  g_variant_get(created, "(&o)", &session_path);
  const std::string session = session_path;
  g_variant_unref(created);
  const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
  GVariant* started = call(bus, session, kSession, "Start", nullptr, &error);
  if (!started) {
    std::cout << "error: the session did not start: " << error->message << std::endl;
    return 1;
  }
  g_variant_unref(started);
  std::cout << "ready" << std::endl;

  auto key = [&](KeySym sym, bool down) {
    GVariant* r = call(bus, session, kSession, "NotifyKeyboardKeysym",
                       g_variant_new("(ub)", static_cast<guint32>(sym), down), &error);
    if (r) g_variant_unref(r);
    return r != nullptr;
  };
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    std::vector<KeySym> chord;
    std::istringstream parts(line);
    std::string name;
    bool known = true;
    while (std::getline(parts, name, '+')) {
      KeySym sym = keysym_of(name);
      if (sym == NoSymbol) known = false;
      chord.push_back(sym);
    }
    if (!known) {
      std::cout << "error: unknown key in " << line << std::endl;
      continue;
    }
    bool sent = true;
    for (KeySym sym : chord) sent = key(sym, true) && sent;
    for (auto it = chord.rbegin(); it != chord.rend(); ++it) sent = key(*it, false) && sent;
    if (sent) {
      std::cout << "ok" << std::endl;
    } else {
      std::cout << "error: " << (error ? error->message : "no answer") << std::endl;
      g_clear_error(&error);
    }
  }
  GVariant* stopped = call(bus, session, kSession, "Stop", nullptr, nullptr);
  if (stopped) g_variant_unref(stopped);
  g_object_unref(bus);
  return 0;
}
