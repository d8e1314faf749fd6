#!/usr/bin/env python3
"""A stand-in for the desktop location service on a private D-Bus, for the locator's tests.

Usage: fake_geoclue.py BUS_ADDRESS MODE, MODE being "fix" (a position soon after Start),
"refuse" (Start fails, as when the user's agent says no), "silent" (never a position) or
"far" (a position out of range), or one that answers a call with a reply of the wrong type:
"odd-client" (GetClient), "odd-start" (Start) or "odd-location" (the location's Get). Prints
"ready" once it owns its name.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

address, mode = sys.argv[1], sys.argv[2]
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
PROPS = "org.freedesktop.DBus.Properties"
CLIENT = "org.freedesktop.GeoClue2.Client"
LOCATION = "org.freedesktop.GeoClue2.Location"


class Location(dbus.service.Object):
    def __init__(self, path, lat, lon):
        super().__init__(bus, path)
        self.values = {"Latitude": dbus.Double(lat), "Longitude": dbus.Double(lon),
                       "Accuracy": dbus.Double(5000.0)}

    if mode == "odd-location":
        @dbus.service.method(PROPS, in_signature="ss", out_signature="d")
        def Get(self, interface, name):
            return self.values[name]
    else:
        @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            return self.values[name]


class Client(dbus.service.Object):
    def __init__(self, path):
        super().__init__(bus, path)
        self.props = {}

    @dbus.service.method(PROPS, in_signature="ssv")
    def Set(self, interface, name, value):
        self.props[name] = value

    @dbus.service.method(CLIENT, out_signature="s" if mode == "odd-start" else "")
    def Start(self):
        if mode == "refuse":
            raise dbus.exceptions.DBusException("not allowed",
                                                name="org.freedesktop.DBus.Error.AccessDenied")
        if self.props.get("DesktopId") != "purrwick":
            raise dbus.exceptions.DBusException("no desktop id",
                                                name="org.freedesktop.DBus.Error.AccessDenied")
        if mode in ("fix", "far", "odd-start", "odd-location"):
            lat, lon = (91.0, 0.0) if mode == "far" else (13.0827, 80.2707)
            Location("/org/freedesktop/GeoClue2/Location/1", lat, lon)
            GLib.timeout_add(50, lambda: self.LocationUpdated(
                "/", "/org/freedesktop/GeoClue2/Location/1") and False)
        if mode == "odd-start":
            return "started"

    @dbus.service.method(CLIENT)
    def Stop(self):
        pass

    @dbus.service.signal(CLIENT, signature="oo")
    def LocationUpdated(self, old, new):
        pass


class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.GeoClue2.Manager",
                         out_signature="s" if mode == "odd-client" else "o")
    def GetClient(self):
        return "/org/freedesktop/GeoClue2/Client/1"


name = dbus.service.BusName("org.freedesktop.GeoClue2", bus)
Manager(bus, "/org/freedesktop/GeoClue2/Manager")
Client("/org/freedesktop/GeoClue2/Client/1")
print("ready", flush=True)
GLib.MainLoop().run()
