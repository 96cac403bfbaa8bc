#!/usr/bin/python3
"""Reads the running Ordalis over the accessibility bus, as a screen reader
does, for a test that drives it with the keyboard.

usage: window_reader.py status
         prints the status line's text
       window_reader.py wait-status PATTERN [SECONDS]
         waits until the status line's text matches the regular expression
         PATTERN (searched from its start) and prints it; exits 1 with the
         last text seen when it does not within SECONDS (default 30)
       window_reader.py cell ROW COLUMN
         prints the text of the address grid's cell, counted as the file
         counts them: row 1 the first entry, column 1 its name (the
         header row and the numbers are headers, not cells, to a screen
         reader)
"""
import re
import sys
import time

import pyatspi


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


def find(node, test):
    """The first object below node that passes test; a table's cells are
    left out (a grid exposes every one of them)."""
    if test(node):
        return node
    if node.getRoleName() == "table":
        return None
    for child in node:
        if child is not None:
            found = find(child, test)
            if found is not None:
                return found
    return None


def status_label(application):
    label = find(application, lambda n: n.getRoleName() == "label" and n.parent is not None
                 and n.parent.getRoleName() == "status bar")
    if label is None:
        fail("no label in the status line")
    return label


def main():
    if len(sys.argv) < 2:
        fail(__doc__)
    application = find_application("Ordalis")
    command = sys.argv[1]
    if command == "status":
        print(status_label(application).name)
    elif command == "wait-status":
        pattern = re.compile(sys.argv[2])
        seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30
        label = status_label(application)
        end = time.monotonic() + seconds
        text = label.name
        while not pattern.match(text):
            if time.monotonic() > end:
                fail("the status line says %r, not %r" % (text, sys.argv[2]))
            time.sleep(0.1)
            text = label.name
        print(text)
    elif command == "cell":
        grid = find(application, lambda n: n.getRoleName() == "table" and n.name == "Adressen")
        if grid is None:
            fail("no table named 'Adressen'")
        cell = grid.queryTable().getAccessibleAt(int(sys.argv[2]) - 1, int(sys.argv[3]) - 1)
        if cell is None:
            fail("no cell %s, %s" % (sys.argv[2], sys.argv[3]))
        print(cell.name)
    else:
        fail(__doc__)


main()
