#!/usr/bin/env python3
"""Two `talver` windows, offscreen or on an X display, play a whole match against each other through a real
talver-services on 127.0.0.1: the first creates a lobby as the Red Army, the second joins the
oldest listed one, both by clicking the lobby's items in the window, and the self-play bot of
each window plays through the window's input (clicks on its buttons, dialog answers and chips,
taps and drags on the map). Both end normally with the same db_hash, and the lobby steps and
the bots' moves, attacks, presses and answers all went through the windows.

Usage: bot_pair_test.py --talver PATH --services PATH --work-dir DIR [--size WxH]
                        [--platform offscreen|xcb]
Every process the test starts is stopped before it ends, also when a check fails.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../services/testsupport"))
import local_services  # noqa: E402
from local_services import stop  # noqa: E402

WAIT_SECONDS = 100


def check_window(name, proc, text, lobby_step):
    hashes = re.findall(r"^db_hash (\w+)$", text, re.M)
    summary = re.findall(r"^summary .*$", text, re.M)
    tail = "\n".join(text.splitlines()[-30:])
    assert proc.returncode == 0 and hashes and summary, f"{name} exited {proc.returncode}:\n{tail}"
    assert " result=ended " in summary[0], summary[0]
    assert "ERROR" not in text, f"{name} logged an error:\n{tail}"
    done = re.findall(r"^bot (\w+)", text, re.M)
    assert re.search(rf"^bot {lobby_step} frames=\d+ tries=\d+$", text, re.M), \
        f"{name}: no '{lobby_step}' clicked through the window:\n{tail}"
    for kind in ("move", "pass", "answer", "replacement"):
        assert kind in done, f"{name}: no '{kind}' made through the window"
    print(f"{name}: {summary[0]}")
    return hashes[0], done


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talver", required=True)
    parser.add_argument("--services", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--size", default="2340x1080")
    parser.add_argument("--platform", default="offscreen",
                        help="the Qt platform of the windows: offscreen, or xcb on DISPLAY")
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    certs = os.path.join(args.work_dir, "certs")
    env = dict(os.environ, QT_QPA_PLATFORM=args.platform)
    started = []
    try:
        services = local_services.Services(args.services, certs=certs)
        started.append(services.proc)
        common = ["--size", args.size, "--services", services.url, "--ca-file", services.ca,
                  "--bot", "--max-seconds", str(WAIT_SECONDS)]
        windows = {}
        steps = {"first": "create rkka", "second": "join first"}
        for name, seed, extra in (("first", 5, ["--create", "rkka"]),
                                  ("second", 6, ["--join-first"])):
            log = open(os.path.join(args.work_dir, name + ".log"), "w")
            proc = subprocess.Popen([args.talver, "--name", name, "--seed", str(seed),
                                     "--data-dir", os.path.join(args.work_dir, name)] +
                                    common + extra, stdout=log, stderr=subprocess.STDOUT, env=env)
            started.append(proc)
            windows[name] = (proc, log)
        results = {}
        for name, (proc, log) in windows.items():
            proc.wait(timeout=WAIT_SECONDS + 30)
            log.close()
            text = open(os.path.join(args.work_dir, name + ".log")).read()
            results[name] = check_window(name, proc, text, steps[name])
        assert results["first"][0] == results["second"][0], results
        both = results["first"][1] + results["second"][1]
        for kind in ("attack", "ready", "go"):
            assert kind in both, f"no '{kind}' made through either window"
    finally:
        for proc in reversed(started):
            stop(proc)
    print("bot_pair_test: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
