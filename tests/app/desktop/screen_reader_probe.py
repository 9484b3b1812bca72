#!/usr/bin/python3
"""What a screen reader finds in korvessan, through the accessibility bus.

Run by screen_reader_test with the program already showing its window on
the test's X server. It reads the file list's rows by the list's name,
selects FILE, presses the toolbar's Encrypt button, finds the passphrase
fields of the dialog by their names, fills them as a person would (a click
on each field, then typing, through xdotool) and presses OK. It prints one
JSON object with what it found; the test judges it.

usage: screen_reader_probe.py FILE PASSPHRASE
"""

import json
import subprocess
import sys
import time

import pyatspi
from gi.repository import Atspi

TIMEOUT = 30


def wait(probe, seconds=TIMEOUT):
    deadline = time.time() + seconds
    while True:
        found = probe()
        if found or time.time() >= deadline:
            return found
        time.sleep(0.2)


def find(node, wanted, depth=0):
    if node is None or depth > 16:
        return None
    try:
        if wanted(node):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), wanted, depth + 1)
            if found is not None:
                return found
    except Exception:  # a window closing while it is read
        return None
    return None


def program():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "korvessan":
            return application
    return None


def named(role, name):
    return lambda node: node.getRoleName() == role and node.name == name


def file_names(application):
    files = find(application, named("tree", "Files"))
    if files is None:
        return None
    table = files.queryTable()
    return [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]


def press(button):
    # A button that opens a modal window answers only once that closes:
    # the press is sent without waiting for its answer.
    Atspi.set_timeout(1000, -1)
    try:
        button.queryAction().doAction(0)
    except Exception:
        pass
    Atspi.set_timeout(25000, -1)


def main():
    file, passphrase = sys.argv[1], sys.argv[2]
    result = {}
    application = wait(program)
    if application is None:
        return result
    result["rowsBefore"] = wait(lambda: file_names(application))
    files = find(application, named("tree", "Files"))
    table = files.queryTable()
    for row in range(table.nRows):
        if table.getAccessibleAt(row, 0).name == file:
            result["selected"] = bool(table.addRowSelection(row))
    encrypt = find(application, named("push button", "Encrypt"))
    if encrypt is None:
        return result
    press(encrypt)
    dialog = wait(lambda: find(application, named("dialog", "Korvessan Encrypt with passphrase")))
    if dialog is None:
        return result
    result["dialogDescription"] = dialog.description
    result["fields"] = {}
    for name in ("Enter passphrase:", "Verify passphrase:"):
        field = find(dialog, named("password text", name))
        if field is None:
            continue
        box = field.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2),
                        "click", "1"], check=True, timeout=TIMEOUT)
        focused = wait(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), 10)
        subprocess.run(["xdotool", "type", "--delay", "20", passphrase], check=True, timeout=TIMEOUT)
        result["fields"][name] = {"focused": bool(focused)}
    ok = find(dialog, named("push button", "OK"))
    if ok is None:
        return result
    press(ok)
    encrypted = file.rsplit(".", 1)[0] + ".kvp"

    def listed():
        names = file_names(application)
        return names if names and encrypted in names else None

    result["rowsAfter"] = wait(listed) or file_names(application)
    return result


if __name__ == "__main__":
    print(json.dumps(main()))
