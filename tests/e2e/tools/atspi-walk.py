#!/usr/bin/python3
"""Prints every accessible object of the named applications' windows, one JSON object a line, as a
screen reader finds them on the AT-SPI bus of the session bus in DBUS_SESSION_BUS_ADDRESS.

  atspi-walk.py APPLICATION...

Each line: {"app", "window" (its name), "role", "name", "focusable", "page", "keys"}. "page" tells
the pages of a tab widget apart (the path of the page within the window; "" outside any page), since
only one page of each shows at a time; "keys" are the key bindings of the object's actions.
"""
import json
import sys

import pyatspi


def key_bindings(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return sorted({action.getKeyBinding(i) for i in range(action.nActions)} - {""})


def walk(app, window, accessible, path, page):
    state = accessible.getState()
    print(json.dumps({
        "app": app.name,
        "window": window.name,
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "focusable": state.contains(pyatspi.STATE_FOCUSABLE),
        "page": page,
        "keys": key_bindings(accessible),
    }), flush=True)
    for index, child in enumerate(accessible):
        if child is None:
            continue
        child_path = path + "/" + str(index)
        on_page = child_path if accessible.getRole() == pyatspi.ROLE_LAYERED_PANE else page
        walk(app, window, child, child_path, on_page)


def main():
    wanted = set(sys.argv[1:])
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None or app.name not in wanted:
            continue
        for window in app:
            if window is not None and window.getState().contains(pyatspi.STATE_SHOWING):
                walk(app, window, window, "", "")


if __name__ == "__main__":
    main()
