#!/usr/bin/env python3
"""`talver-cli replay` rebuilds a match from its order log and compares db_hash.

A short scripted match (an attack with fixed dice, a move, a pass) replays equal; a replay cut
short with --to, and a file changed behind the log's back, do not (exit 1); --dump prints both
devices before the line. A file of the older layout, without a log, continued once and played
on, replays from the log's opening upgrade row.

Usage: replay_test.py --cli PATH --work DIR
"""

import argparse
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys

LINE = re.compile(r"^replay orders=(\d+) db_hash=([0-9a-f]{64}) equal=(true|false)$", re.M)
STEM = "202304050903070"


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True, text=True, timeout=120)


def session(cli, data, script, *extra):
    path = os.path.join(data, "script.jsonl")
    os.makedirs(data, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(json.dumps(line) for line in script) + "\n")
    done = run(cli, "session", "--data-dir", os.path.join(data, "pair"), "--script", path, *extra)
    if done.returncode != 0:
        fail("session failed: " + done.stderr)
    return os.path.join(data, "pair", "host", STEM + ".db")


def replay(cli, path, *extra, expect_equal=True):
    done = run(cli, "replay", *extra, path)
    found = LINE.findall(done.stdout)
    if len(found) != 1:
        fail(f"replay {extra} printed no replay line: {done.stdout!r} {done.stderr!r}")
    orders, db_hash, equal = found[0]
    if (equal == "true") != expect_equal or (done.returncode == 0) != expect_equal:
        fail(f"replay {extra} of {path}: equal={equal} exit {done.returncode}, "
             f"expected equal={expect_equal}: {done.stderr}")
    return int(orders), db_hash, done.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    cli, work = args.cli, args.work
    shutil.rmtree(work, ignore_errors=True)

    played = session(cli, os.path.join(work, "new"), [
        {"on": "rkka", "tap": "token", "id": 200},
        {"on": "rkka", "answer": "yes"},
        {"advance_ms": 1100},
        {"on": "germany", "press": "btnReady"},
        {"advance_ms": 100},
        {"on": "rkka", "dice": [6, 5, 4, 3, 2, 1]},
        {"on": "rkka", "press": "btnGo"},
        {"advance_ms": 20000},
        {"on": "rkka", "tap": "token", "id": 102},
        {"on": "rkka", "tap": "hex", "hex": 33},
        {"advance_ms": 2000},
        {"on": "rkka", "press": "btnPass"},
        {"advance_ms": 1000},
    ])
    with sqlite3.connect(played) as db:
        logged = db.execute("SELECT op, side, dice FROM OrderLog ORDER BY seq").fetchall()
    battles = [row for row in logged if row[0] == "Battle"]
    if battles != [("Battle", "RKKA", "6,5,4,3,2,1")]:
        fail(f"the battle and its dice are not logged: {logged}")
    if logged[-1][:2] != ("ChangeStep", "RKKA"):
        fail(f"the log does not end with the Red Army's pass: {logged}")

    orders, _, out = replay(cli, played, "--dump")
    if orders != len(logged):
        fail(f"replayed {orders} orders of {len(logged)}")
    dump = json.loads(out.splitlines()[0])
    if set(dump) != {"host", "client"}:
        fail("--dump does not print both devices")
    cut, _, _ = replay(cli, played, "--to", "1", expect_equal=False)
    if cut != 1:
        fail(f"--to 1 replayed {cut} orders")

    changed = os.path.join(work, "changed", STEM + ".db")
    os.makedirs(os.path.dirname(changed))
    shutil.copy(played, changed)
    with sqlite3.connect(changed) as db:
        db.execute("UPDATE Tokens SET position = 30 WHERE id = 101")
    replay(cli, changed, expect_equal=False)

    # The older layout: no log. Continued once, it gains one opened by its upgrade.
    old = os.path.join(work, "old", STEM + ".db")
    os.makedirs(os.path.dirname(old))
    shutil.copy(played, old)
    with sqlite3.connect(old) as db:
        db.execute("DROP TABLE OrderLog")
        db.execute("PRAGMA user_version = 11")
    upgraded = session(cli, os.path.join(work, "upgraded"), [
        {"advance_ms": 500},
        {"on": "germany", "press": "btnPass"},
        {"advance_ms": 1000},
        {"on": "rkka", "press": "btnPass"},
        {"advance_ms": 1000},
    ], "--continue", old)
    with sqlite3.connect(upgraded) as db:
        ops = [row[0] for row in db.execute("SELECT op FROM OrderLog ORDER BY seq")]
    if len(ops) < 2 or ops[0] != "Upgrade":
        fail(f"the upgraded file's log does not open with its upgrade, then orders: {ops}")
    orders, _, _ = replay(cli, upgraded)
    if orders != len(ops) - 1:
        fail(f"the upgraded file replayed {orders} orders of {len(ops) - 1}")
    print(f"ok: {len(logged)} orders, upgraded file {len(ops) - 1} orders")


if __name__ == "__main__":
    main()
