#!/usr/bin/python3
"""What a screen reader learns of a program over the accessibility bus.

Usage: atspi_probe.py PID

Finds the application of process PID on the AT-SPI bus, prints its whole
tree as one JSON line {"tree": ...} (each node's role, name, the names of
what labels it, its text), listens to the events that tell a
screen reader of a change (a name changed, text inserted or deleted), prints
{"ready": true}, then one JSON line {"event": ...} per event, until its
standard input closes.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = [
    "object:property-change:accessible-name",
    "object:text-changed:insert",
    "object:text-changed:delete",
]


def node(accessible, depth=0):
    if depth > 30:
        return {"role": "too deep"}
    states = accessible.get_state_set()
    entry = {
        "role": accessible.get_role_name(),
        "name": accessible.get_name() or "",
        "focusable": states.contains(Atspi.StateType.FOCUSABLE),
        "children": [],
    }
    labels = []
    for relation in accessible.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                target = relation.get_target(i)
                if target is not None:
                    labels.append(target.get_name() or "")
    if labels:
        entry["labelled_by"] = labels
    if "Text" in accessible.get_interfaces():
        count = Atspi.Text.get_character_count(accessible)
        entry["text"] = Atspi.Text.get_text(accessible, 0, count)
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            entry["children"].append(node(child, depth + 1))
    return entry


def find_application(pid, patience):
    desktop = Atspi.get_desktop(0)
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        for i in range(desktop.get_child_count()):
            application = desktop.get_child_at_index(i)
            if application is not None and application.get_process_id() == pid:
                return application
        time.sleep(0.1)
    return None


def print_line(value):
    sys.stdout.write(json.dumps(value, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def main():
    pid = int(sys.argv[1])
    application = find_application(pid, 60.0)
    if application is None:
        print_line({"error": "application %d not on the accessibility bus" % pid})
        return 1
    print_line({"tree": node(application)})

    def on_event(event):
        source = event.source
        data = event.any_data if isinstance(event.any_data, str) else None
        print_line({"event": {"type": event.type, "role": source.get_role_name(),
                              "name": source.get_name() or "", "text": data}})

    listener = Atspi.EventListener.new(on_event)
    for kind in EVENTS:
        listener.register(kind)
    print_line({"ready": True})

    def on_input(channel, condition):
        if condition & (GLib.IO_HUP | GLib.IO_ERR) or not channel.readline():
            Atspi.event_quit()
            return False
        return True

    channel = GLib.IOChannel.unix_new(sys.stdin.fileno())
    GLib.io_add_watch(channel, GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR, on_input)
    Atspi.event_main()
    return 0


if __name__ == "__main__":
    sys.exit(main())
