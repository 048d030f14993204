#!/usr/bin/python3
"""Takes a name on the session bus and answers OpenSetup under it, as any program may that gets
to a running Zeptora's name first.

  squat-name.py NAME    prints "ready" once it owns NAME, then "asked" for each OpenSetup call
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


class Setup(dbus.service.Object):
    @dbus.service.method("org.zeptora.Zeptora.Setup")
    def OpenSetup(self):
        print("asked", flush=True)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
name = dbus.service.BusName(sys.argv[1], bus, do_not_queue=True)
Setup(bus, "/Setup")
print("ready", flush=True)
GLib.MainLoop().run()
