#!/usr/bin/python3
"""A StatusNotifierItem host for the tests, on the session bus of DBUS_SESSION_BUS_ADDRESS.

  sni-host.py watch        owns org.kde.StatusNotifierWatcher with a host registered, prints
                           "ready" once it does and then each item's service as it registers
  sni-host.py watch --without-host
                           the same with no host registered yet, as Plasma's watcher (kded5) is
                           before the panel comes
  sni-host.py menu         prints the first item's exported menu, one label a line, a submenu's
                           labels indented by two blanks ("&" left in, as the item sends them)
  sni-host.py click LABEL  sends the menu item LABEL a "clicked" event, as a host does on a click
  sni-host.py activate     calls the first item's Activate, as a host does on a left click
  sni-host.py contextmenu X Y
                           calls the first item's ContextMenu at (X, Y), as hosts that do not read
                           the exported menu do on a right click
  sni-host.py property NAME
                           prints the first item's property NAME (of the ToolTip its title)
  sni-host.py await-label TEXT
                           waits until the first item signals the label TEXT (XAyatanaNewLabel, as
                           GNOME's AppIndicator extension hears it); fails after 60 s
  sni-host.py items        prints the items the watcher on the bus (any panel's) holds, one a line
                           with the process id of its owner after a blank; fails when there is no watcher

The client commands speak to whichever watcher owns the name: this one or a real panel's.
"""
import sys

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPERTIES = "org.freedesktop.DBus.Properties"

# dbus-python's own introspection leaves properties out, and Qt looks for
# IsStatusNotifierHostRegistered there before it speaks StatusNotifierItem.
INTROSPECTION = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, with_host):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.with_host = with_host

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item may register by its object path alone; the sender's name is its service then.
        name = sender if service.startswith("/") else service
        self.items.append(name)
        print(name, flush=True)
        self.StatusNotifierItemRegistered(name)

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.with_host),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION


def watch(with_host):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(WATCHER, bus)
    watcher = Watcher(bus, with_host)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, watcher


def first_item(bus):
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES)
    if not items:
        sys.exit("no item registered")
    service = str(items[0])
    path = "/StatusNotifierItem"
    if "/" in service:
        service, path = service.split("/", 1)[0], "/" + service.split("/", 1)[1]
    return bus.get_object(service, path), service


def menu_layout(bus):
    item, service = first_item(bus)
    menu_path = item.Get(ITEM, "Menu", dbus_interface=PROPERTIES)
    menu = bus.get_object(service, menu_path)
    _, layout = menu.GetLayout(0, -1, [], dbus_interface=MENU)
    return menu, layout


def entries(layout, depth=0):
    for child in layout[2]:
        ident, props, _ = child
        if props.get("type") == "separator" or not props.get("visible", True):
            continue
        yield depth, int(ident), str(props.get("label", ""))
        yield from entries(child, depth + 1)


def await_label(text):
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    # A connection of its own: the shared one was made without a main loop.
    bus = dbus.SessionBus(mainloop=DBusGMainLoop(), private=True)
    _, service = first_item(bus)
    loop = GLib.MainLoop()
    said = []

    def heard(label, guide):
        if label == text:
            said.append(label)
            loop.quit()

    bus.add_signal_receiver(heard, signal_name="XAyatanaNewLabel", dbus_interface=ITEM, bus_name=service)
    GLib.timeout_add_seconds(60, loop.quit)
    loop.run()
    if not said:
        sys.exit("no label " + text)


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "watch":
        watch("--without-host" not in sys.argv[2:])
        return
    bus = dbus.SessionBus()
    if command == "menu":
        _, layout = menu_layout(bus)
        for depth, _, label in entries(layout):
            print("  " * depth + label)
    elif command == "click":
        menu, layout = menu_layout(bus)
        ids = [ident for _, ident, label in entries(layout) if label == sys.argv[2]]
        if not ids:
            sys.exit("no menu item " + sys.argv[2])
        menu.Event(ids[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0), dbus_interface=MENU)
    elif command == "activate":
        item, _ = first_item(bus)
        item.Activate(0, 0, dbus_interface=ITEM)
    elif command == "contextmenu":
        item, _ = first_item(bus)
        item.ContextMenu(dbus.Int32(int(sys.argv[2])), dbus.Int32(int(sys.argv[3])), dbus_interface=ITEM)
    elif command == "property":
        item, _ = first_item(bus)
        value = item.Get(ITEM, sys.argv[2], dbus_interface=PROPERTIES)
        print(value[2] if sys.argv[2] == "ToolTip" else value)
    elif command == "await-label":
        await_label(sys.argv[2])
    elif command == "items":
        watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
        daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        for item in watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPERTIES):
            service = str(item).split("/", 1)[0]
            try:
                pid = daemon.GetConnectionUnixProcessID(service, dbus_interface="org.freedesktop.DBus")
            except dbus.DBusException:
                pid = 0  # gone, not yet dropped by the watcher
            print(item, pid)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
