#!/usr/bin/python3
# A stand-in for the desktop's notification service on a test's own session bus: it owns
# org.freedesktop.Notifications and writes each Notify call it takes to a file, one JSON
# object a line. The first line names the bus: {"bus": ADDRESS}.
# Usage: notification_service.py RECORD [--no-name | --started]
#   --no-name  only name the bus; a later "own" on standard input takes the name
#   --started  started by the bus on a first call: the bus is the starter's, and the
#              service ends with it rather than with its standard input
# Standard input: "release" lets go of the name, "own" takes it again; its end ends the
# service, and dbus-run-session ends the bus with it.
import json
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


def record(path, entry):
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


class Notifications(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, PATH)
        self.path = path
        self.last = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last += 1
        record(self.path, {"notify": {
            "app": str(app), "replaces": int(replaces), "icon": str(icon),
            "summary": str(summary), "body": str(body),
            "actions": [str(a) for a in actions],
            "hints": {str(k): str(v) for k, v in hints.items()},
            "timeout": int(timeout)}})
        return dbus.UInt32(self.last)

    @dbus.service.method(NAME, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NAME, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "linetick tests", "1", "1.2")

    @dbus.service.method(NAME, in_signature="u", out_signature="")
    def CloseNotification(self, _id):
        pass


def main():
    path = sys.argv[1]
    mode = sys.argv[2] if len(sys.argv) > 2 else ""
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.StarterBus() if mode == "--started" else dbus.SessionBus()
    loop = GLib.MainLoop()
    Notifications(bus, path)
    if mode != "--started":
        record(path, {"bus": os.environ["DBUS_SESSION_BUS_ADDRESS"]})

    def own():
        bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        record(path, {"owned": True})

    if mode != "--no-name":
        own()
    if mode == "--started":
        loop.run()
        return

    def command(source, condition):
        line = source.readline() if condition & GLib.IO_IN else ""
        if not line:
            loop.quit()
            return False
        if line.strip() == "release":
            bus.release_name(NAME)
            record(path, {"owned": False})
        elif line.strip() == "own":
            own()
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    loop.run()


if __name__ == "__main__":
    main()
