#!/usr/bin/env python3
"""The shared-mime-info package: well formed, accepted by
update-mime-database, and mapping the two extensions (and nothing by
content) to the two types."""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NS = "{http://www.freedesktop.org/standards/shared-mime-info}"
ENCRYPTED = "application/x-korvessan-encrypted"
KEY = "application/x-korvessan-key"

# type -> (glob, case sensitive)
EXPECTED_GLOBS = {ENCRYPTED: ("*.kvp", False), KEY: ("*.kvk", True)}


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        fail("usage: mime_types_test.py korvessan.xml")
    source = sys.argv[1]
    try:
        root = ET.parse(source).getroot()
    except (OSError, ET.ParseError) as error:
        fail(f"{source}: {error}")
    if root.tag != NS + "mime-info":
        fail(f"{source}: the root element is {root.tag}, not mime-info")
    types = {t.get("type"): t for t in root.findall(NS + "mime-type")}
    if set(types) != set(EXPECTED_GLOBS):
        fail(f"{source}: declares {sorted(types)}, expected {sorted(EXPECTED_GLOBS)}")
    for name, element in types.items():
        if not element.findtext(NS + "comment"):
            fail(f"{source}: {name} has no comment")
        parents = [e.get("type") for e in element.findall(NS + "sub-class-of")]
        if parents != ["application/octet-stream"]:
            fail(f"{source}: {name} is a sub-class of {parents}, expected application/octet-stream")

    tool = shutil.which("update-mime-database")
    if tool is None:
        fail("update-mime-database is missing (Debian package shared-mime-info)")
    with tempfile.TemporaryDirectory() as data:
        # The database goes where a data directory's would, so that the tool
        # finds it on the search path and has nothing to remark.
        scratch = os.path.join(data, "mime")
        packages = os.path.join(scratch, "packages")
        os.makedirs(packages)
        shutil.copy(source, packages)
        env = dict(os.environ, XDG_DATA_HOME=data, XDG_DATA_DIRS=data)
        run = subprocess.run([tool, scratch], capture_output=True, text=True, env=env)
        if run.returncode != 0 or run.stderr.strip():
            fail(f"update-mime-database rejects {source} (status {run.returncode}): {run.stderr.strip()}")

        # globs2 lines: weight:type:pattern[:flags]
        found = {}
        with open(os.path.join(scratch, "globs2"), encoding="utf-8") as globs:
            for line in globs:
                if line.startswith("#"):
                    continue
                fields = line.rstrip("\n").split(":")
                if len(fields) >= 3:
                    flags = fields[3].split(",") if len(fields) > 3 else []
                    found.setdefault(fields[1], []).append((fields[2], "cs" in flags))
        # A case-sensitive glob is also listed without its flag, for readers
        # older than the flag.
        for name, (pattern, sensitive) in EXPECTED_GLOBS.items():
            globs = found.get(name, [])
            if {p for p, _ in globs} != {pattern} or any(cs for _, cs in globs) != sensitive:
                fail(f"{name}: globs {globs}, expected {pattern} (case-sensitive: {sensitive})")

        # No content rule: the formats have no signature to go by.
        with open(os.path.join(scratch, "magic"), "rb") as magic:
            if b"korvessan" in magic.read():
                fail("a magic rule claims files by content")
    print("ok: the two file types and their extensions")


main()
