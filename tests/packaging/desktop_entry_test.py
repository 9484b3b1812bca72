#!/usr/bin/env python3
"""The desktop entry: desktop-file-validate accepts it without errors or
warnings, and it claims only the encrypted file type, which the MIME
package declares (the program decrypts the one file it is given, so a key
file must not open with it)."""

import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.freedesktop.org/standards/shared-mime-info}"


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_entry(path):
    """The keys of the [Desktop Entry] group."""
    keys = {}
    group = None
    with open(path, encoding="utf-8") as entry:
        for line in entry:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                keys[key] = value
    return keys


def main():
    if len(sys.argv) != 3:
        fail("usage: desktop_entry_test.py korvessan.desktop korvessan.xml")
    desktop, mime = sys.argv[1:]

    tool = shutil.which("desktop-file-validate")
    if tool is None:
        fail("desktop-file-validate is missing (Debian package desktop-file-utils)")
    run = subprocess.run([tool, desktop], capture_output=True, text=True)
    # Hints are suggestions; errors and warnings are faults.
    complaints = [l for l in (run.stdout + run.stderr).splitlines() if "error:" in l or "warning:" in l]
    if run.returncode != 0 or complaints:
        fail(f"desktop-file-validate (status {run.returncode}):\n" + "\n".join(complaints or [run.stdout]))

    keys = read_entry(desktop)
    declared = {t.get("type") for t in ET.parse(mime).getroot().findall(NS + "mime-type")}
    claimed = [t for t in keys.get("MimeType", "").split(";") if t]
    if claimed != ["application/x-korvessan-encrypted"]:
        fail(f"MimeType= lists {claimed}, expected only application/x-korvessan-encrypted")
    if not set(claimed) <= declared:
        fail(f"MimeType= lists {sorted(set(claimed) - declared)}, which {mime} does not declare")
    # One file at most: the program takes a single argument.
    exec_line = keys.get("Exec", "").split()
    if not exec_line or exec_line[0] != "korvessan" or exec_line[1:] != ["%f"]:
        fail(f"Exec={keys.get('Exec')}, expected the program with one file (%f)")
    print("ok: the desktop entry")


main()
