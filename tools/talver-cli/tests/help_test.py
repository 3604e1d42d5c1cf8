#!/usr/bin/env python3
"""`talver-cli help` names every option each command accepts, and each is accepted.

For every command the help lists, each option of its usage line is given (with a value unless
the usage shows none) ahead of an option no command has: the command must refuse that last one
as unknown, so the named option itself was accepted, and print the same usage line as the help.

Usage: help_test.py --cli PATH
"""

import argparse
import re
import subprocess
import sys

BOGUS = "--no-such-option"
# An option in a usage line: "--name", "--name VALUE" or "--name \"VALUE WITH SPACES\"".
OPTION = re.compile(r'--([a-z][a-z0-9-]*)(?: ("[^"]*"|[^\s\]]+))?')


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def commands(cli):
    done = subprocess.run([cli, "help"], capture_output=True, text=True, timeout=30)
    if done.returncode != 0:
        fail(f"help exited {done.returncode}: {done.stderr}")
    found = re.findall(r"^  (\S+) ?(.*)$", done.stdout, re.M)
    if not found:
        fail("help lists no command:\n" + done.stdout)
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    args = parser.parse_args()
    checked = 0
    for name, usage in commands(args.cli):
        for option, value in OPTION.findall(usage) + [("", "")]:
            given = ([f"--{option}"] + (["1"] if value else [])) if option else []
            done = subprocess.run([args.cli, name] + given + [BOGUS, "1"], capture_output=True,
                                  text=True, timeout=30)
            out = done.stdout + done.stderr
            if done.returncode != 2 or f"unknown option {BOGUS}" not in out:
                fail(f"{name} {' '.join(given)}: exit {done.returncode}, not refusing {BOGUS}:\n"
                     + out)
            if f"usage: talver-cli {name} {usage}".rstrip() not in out:
                fail(f"{name}: the usage printed differs from the help's '{usage}':\n{out}")
            checked += 1
    print(f"passed: {checked} command lines")


if __name__ == "__main__":
    main()
