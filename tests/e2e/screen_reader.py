#!/usr/bin/python3
"""Reads the running Ordalis over the accessibility bus, as a screen reader
does: every control has a name, the add button offers the press action and
pressing it adds a row, and the status line's new text arrives as a name
change.

usage: screen_reader.py <number of entries shown at start>
"""
import sys
import time

import pyatspi
from gi.repository import GLib

# Roles that only group others and need no name of their own.
CONTAINERS = {"filler", "panel", "scroll bar", "separator"}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def find_application(name, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                return application
        time.sleep(0.2)
    fail("no application %r on the accessibility bus" % name)


def walk(node, found):
    """Every object below node; a table's cells are left out."""
    found.append(node)
    if node.getRoleName() == "table":
        return
    for child in node:
        if child is not None:
            walk(child, found)


def main():
    entries = int(sys.argv[1])
    nodes = []
    walk(find_application("Ordalis"), nodes)
    named = {(node.getRoleName(), node.name): node for node in nodes}
    print("controls:", "; ".join("%s %r" % key for key in named))

    status_text = "Adressen: %d" % entries
    for role, name, described in [
        ("push button", "Eintrag hinzufügen", True),
        ("text", "Bearbeiten", True),
        ("text", "Suchen", True),
        ("push button", "Info", True),
        ("table", "Adressen", True),
        ("status bar", "Statuszeile", False),
        ("label", status_text, True),
    ]:
        node = named.get((role, name))
        if node is None:
            fail("no %s named %r" % (role, name))
        if described and not node.description:
            fail("the %s %r has no description" % (role, name))
    unnamed = [n.getRoleName() for n in nodes if n.getRoleName() not in CONTAINERS and not n.name]
    if unnamed:
        fail("objects without a name: " + ", ".join(unnamed))

    button = named[("push button", "Eintrag hinzufügen")]
    action = button.queryAction()
    actions = [action.getName(i).lower() for i in range(action.nActions)]
    if "press" not in actions:
        fail("the add button offers %s, not press" % actions)
    for button_name in ("Eintrag hinzufügen", "Info"):
        if named[("push button", button_name)].queryAction().nActions < 1:
            fail("the %s button offers no action" % button_name)

    table = named[("table", "Adressen")].queryTable()
    rows_before = table.nRows
    status = named[("label", status_text)]
    expected = "Adressen: %d   <>      - Kein Datum (Beispiel: 01.01.1900)" % (entries + 1)
    heard = []

    def on_name_change(event):
        if event.source.getRoleName() == "label" and event.source.parent.getRoleName() == "status bar":
            heard.append(event.source.name)

    def press():
        action.doAction(actions.index("press"))
        return False

    def until_heard(deadline=time.monotonic() + 10):
        if expected in heard or time.monotonic() > deadline:
            pyatspi.Registry.stop()
            return False
        return True

    pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")
    GLib.timeout_add(100, press)
    GLib.timeout_add(50, until_heard)
    pyatspi.Registry.start()

    print("heard:", heard)
    if expected not in heard:
        fail("the status line's new text was not announced; heard %r" % heard)
    if status.name != expected:
        fail("the status line reads %r, expected %r" % (status.name, expected))
    if table.nRows != rows_before + 1:
        fail("the table has %d rows after pressing, %d before" % (table.nRows, rows_before))
    print("screen reader: all checks passed")


main()
