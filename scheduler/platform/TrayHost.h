#pragma once

namespace zeptora {

// Returns true when the desktop session names its D-Bus session bus (DBUS_SESSION_BUS_ADDRESS).
[[nodiscard]] bool sessionBusNamed();

// Returns true when the session bus has a StatusNotifierItem watcher with a host registered: the
// desktop then shows the icon over D-Bus (and Qt chooses that protocol) instead of an XEmbed tray.
[[nodiscard]] bool statusNotifierHostRegistered();

} // namespace zeptora
