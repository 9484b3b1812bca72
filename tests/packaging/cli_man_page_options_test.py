#!/usr/bin/env python3
"""korvessan-cli(1) and the program's --help agree: every command has its
subsection, and each subsection lists exactly the options (short and long
names, paired alike) that the command's --help lists. -h/--help, which
every command has, is described once under OPTIONS with --version."""

import re
import subprocess
import sys


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run_help(binary, *command):
    run = subprocess.run([binary, *command, "--help"], capture_output=True, text=True)
    if run.returncode != 0:
        fail(f"{' '.join(['korvessan-cli', *command])} --help exits with {run.returncode}: {run.stderr}")
    return run.stdout


def section(text, title):
    """The lines of a --help section ("Options:", "Subcommands:")."""
    lines, inside = [], False
    for line in text.splitlines():
        if line == title:
            inside = True
        elif inside and line and not line.startswith(" "):
            break
        elif inside:
            lines.append(line)
    return lines


# "  -m,--method METHOD ...", "  --no-wipe Excludes: ...", "  -y,--yes ..."
HELP_OPTION = re.compile(r"^  (?:(-[A-Za-z0-9]),)?(--[a-z][a-z0-9-]*)\b")


def help_options(text):
    """{long name: short name or None} of the Options section."""
    options = {}
    for line in section(text, "Options:"):
        match = HELP_OPTION.match(line)
        if match:
            options[match.group(2)] = match.group(1)
    return options


def help_commands(text):
    return [line.split()[0] for line in section(text, "Subcommands:") if line.strip()]


def plain(troff):
    """A troff line as text: fonts dropped, escaped hyphens made plain."""
    text = re.sub(r"\\f[BIRP]", "", troff).replace("\\-", "-")
    if text.startswith("."):
        text = re.sub(r"^\.[A-Z]+\s*", "", text)
    return text.replace('"', "")


# The tag of an option item: "-m, --method METHOD", "--no-wipe", "-y, --yes".
TAG_OPTION = re.compile(r"^\s*(?:(-[A-Za-z0-9])\s*,\s*)?(--[a-z][a-z0-9-]*)\b")


def man_sections(path):
    """{subsection or section name: {long: short}} from the .TP items."""
    sections, current = {}, None
    with open(path, encoding="utf-8") as page:
        lines = page.read().splitlines()
    for at, line in enumerate(lines):
        if line.startswith(".SH ") or line.startswith(".SS "):
            words = plain(line).split()
            current = words[0] if words else ""
            sections.setdefault(current, {})
        elif line == ".TP" and current is not None and at + 1 < len(lines):
            match = TAG_OPTION.match(plain(lines[at + 1]))
            if match:
                if match.group(2) in sections[current]:
                    fail(f"{path}: {match.group(2)} is described twice under {current}")
                sections[current][match.group(2)] = match.group(1)
    return sections


def compare(where, from_help, from_man):
    missing = sorted(set(from_help) - set(from_man))
    unknown = sorted(set(from_man) - set(from_help))
    if missing:
        fail(f"{where}: the manual page lacks {missing}")
    if unknown:
        fail(f"{where}: the manual page describes {unknown}, which --help does not list")
    for name, short in from_help.items():
        if from_man[name] != short:
            fail(f"{where}: {name} has the short name {short} in --help but {from_man[name]} in the page")


def main():
    if len(sys.argv) != 3:
        fail("usage: cli_man_page_options_test.py KORVESSAN-CLI korvessan-cli.1")
    binary, page = sys.argv[1:]
    top = run_help(binary)
    commands = help_commands(top)
    if not commands:
        fail("korvessan-cli --help lists no commands")
    man = man_sections(page)

    compare("OPTIONS", help_options(top), man.get("OPTIONS", {}))
    for command in commands:
        if command not in man:
            fail(f"{page} has no subsection for {command}")
        options = help_options(run_help(binary, command))
        if options.pop("--help", "") != "-h":
            fail(f"korvessan-cli {command} --help does not list -h,--help")
        compare(command, options, man[command])
    print(f"ok: {len(commands)} commands agree with {page}")


main()
