#!/usr/bin/env python3
"""Two processors, one match: talver-cli built for another processor (run through its emulator)
and the build machine's own agree on everything that must be equal on both devices of a match.

- The same seeded self-play matches take the same course (orders and battles of each match).
- The told demo match on a host and a client says the same, line for line.
- Each match file of the demo is the same whichever wrote it and whichever reads it (dump-db,
  db_hash included).

Exits 77 (skipped) when the native talver-cli has not been built.

Usage: cross_processor_test.py --cli PATH --native-cli PATH --work-dir DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SKIPPED = 77
# A self-play line ends with the match's wall time, which differs between processors.
TIMING = re.compile(r", [0-9.]+ ms$")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(cli, *args):
    done = subprocess.run([cli, *args], capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        fail(f"{cli} {' '.join(args)} exited {done.returncode}:\n{done.stderr}")
    return done.stdout


def selfplay_course(cli):
    lines = run(cli, "selfplay", "--matches", "24", "--seed", "7", "--jobs", "4").splitlines()
    return [TIMING.sub("", line) for line in lines if line.startswith("match ")]


def expect_same(what, native, other):
    if native != other:
        for i, (a, b) in enumerate(zip(native, other)):
            if a != b:
                fail(f"{what} differs at line {i + 1}:\n  native: {a}\n  other:  {b}")
        fail(f"{what}: {len(native)} lines natively, {len(other)} on the other processor")


def demo(cli, data_dir):
    text = run(cli, "demo", "--data-dir", data_dir).replace(data_dir, "DIR")
    return text.splitlines()


def match_files(data_dir):
    found = []
    for root, _, files in os.walk(data_dir):
        found += [os.path.relpath(os.path.join(root, f), data_dir)
                  for f in files if f.endswith(".db")]
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--native-cli", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    if not os.access(args.native_cli, os.X_OK):
        print(f"skipped: no native talver-cli at {args.native_cli} (build the default preset)")
        sys.exit(SKIPPED)
    shutil.rmtree(args.work_dir, ignore_errors=True)
    clis = {"native": args.native_cli, "other": args.cli}

    expect_same("self-play", selfplay_course(args.native_cli), selfplay_course(args.cli))

    dirs = {name: os.path.join(args.work_dir, name) for name in clis}
    told = {name: demo(cli, dirs[name]) for name, cli in clis.items()}
    expect_same("demo", told["native"], told["other"])

    files = match_files(dirs["native"])
    if not files or files != match_files(dirs["other"]):
        fail(f"demo match files: {files} natively, {match_files(dirs['other'])} on the other")
    for f in files:
        dumps = {(writer, reader): run(cli, "dump-db", os.path.join(dirs[writer], f))
                 for writer in clis for reader, cli in clis.items()}
        if len(set(dumps.values())) != 1:
            differ = [f"written {w}, read {r}" for (w, r), d in dumps.items()
                      if d != dumps[("native", "native")]]
            fail(f"{f} differs from the native one when {', '.join(differ)}")
    print(f"passed: self-play, demo and {len(files)} match files alike on both processors")


if __name__ == "__main__":
    main()
