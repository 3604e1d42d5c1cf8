#!/usr/bin/env python3
"""Trials of matches that lose their link: pairs of `talver-cli play` bots on 127.0.0.1, run
several at once, each with an outage (--outage-at S --outage-s N on one device, which cuts its
link both ways) or heavy faults on both sides. Every trial must play on to the end of the match
with the same db_hash on both devices. Prints one line per trial and, per kind, the count of
equal ends and the median time from the link's return to the first device's note that the other
was heard again.

With --services the matches go through the lobby and the relay of a talver-services of their
own (one per trial, so that trials run at once never join each other's lobbies).

With --restarts N (and --services) the talver-services of each trial, on its memory store, is
stopped with SIGTERM mid-match and started again on the same ports after --restart-gap s: it has
lost the lobbies and the relay allocation, which the devices make again through the lobby.
With --restart-store redis it keeps them in a redis-server of the trial's own instead, so the
devices carry on with what they had.

Usage: resume_trials.py --cli PATH --work-dir DIR [--outages 5,20,60,110] [--trials N]
                        [--heavy N] [--jobs N] [--speed N] [--services PATH]
                        [--restarts N [--restart-gap S] [--restart-store memory|redis]]
"""

import argparse
import os
import re
import socket
import statistics
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "services", "testsupport"))
import local_services  # noqa: E402

DATE = "05.04.2023 09:03:07"
HEAVY = ["--loss", "0.4", "--reorder", "0.3", "--duplicate", "0.2", "--corrupt", "0.1",
         "--jitter-ms", "50"]
RESUMED = "Связь со вторым игроком восстановлена"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Player:
    def __init__(self, cli, role, args, log_path):
        self.lines = []  # (time, line)
        self.started = time.time()
        self.log = open(log_path, "w", encoding="utf-8")
        command = [cli, "play"] + (["--role", role] if role else []) + args
        self.proc = subprocess.Popen(command,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, encoding="utf-8", errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append((time.time(), line.rstrip("\n")))
            self.log.write(line)
            self.log.flush()

    def wait_for(self, pattern, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if any(pattern in line for _, line in list(self.lines)):
                return True
            if self.proc.poll() is not None and not self.reader.is_alive():
                return False
            time.sleep(0.05)
        return False

    def finish(self, seconds):
        try:
            self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=10)
        self.log.close()

    def value(self, prefix):
        for _, line in self.lines:
            if line.startswith(prefix):
                return line[len(prefix):]
        return None

    def first(self, pattern):
        for at, line in self.lines:
            if pattern in line:
                return at
        return None


def trial(cli, work, name, seed, speed, host_extra, both_extra, outage_end, max_seconds,
          services_bin=None):
    """Runs one match; returns (equal end, resume seconds or None, text). A trial whose outage
    cut nothing (the match was over before it) counts as failed: it proved nothing."""
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    common = ["--bot", "--seed", str(seed), "--date", DATE, "--speed", str(speed),
              "--max-seconds", str(max_seconds)] + both_extra
    services = None
    if services_bin:
        services = local_services.Services(services_bin, certs=os.path.join(folder, "certs"),
                                           log=os.path.join(folder, "services.log"))
        lobby = ["--services", services.url, "--ca-file", services.ca]
        host_args = lobby + ["--create", "rkka"]
        client_args = lobby + ["--join-first"]
        host_role = client_role = None
    else:
        port = str(free_port())
        host_args = ["--side", "rkka", "--port", port]
        client_args = ["--side", "germany", "--host-name", "Хост", "--port", port]
        host_role, client_role = "host", "client"
    try:
        host = Player(cli, host_role, host_args + ["--data-dir", os.path.join(folder, "host")]
                      + common + host_extra, os.path.join(folder, "host.log"))
        if not services and not host.wait_for("Хост ждёт клиента", 30):
            host.proc.kill()
            return False, None, "host did not start"
        client = Player(cli, client_role, client_args +
                        ["--data-dir", os.path.join(folder, "client")] + common,
                        os.path.join(folder, "client.log"))
        host.finish(max_seconds + 30)
        client.finish(30)
    finally:
        if services:
            services.stop()
    results = []
    for p in (host, client):
        summary = p.value("summary ") or ""
        m = re.search(r"result=(\w+)", summary)
        results.append(m.group(1) if m else "none")
    hashes = (host.value("db_hash "), client.value("db_hash "))
    ok = results == ["ended", "ended"] and hashes[0] is not None and hashes[0] == hashes[1]
    cut = re.search(r"outage_cut=(\d+)", host.value("summary ") or "")
    if outage_end is not None and (not cut or int(cut.group(1)) == 0):
        return False, None, f"results={results}: the outage cut nothing"
    resume = None
    if outage_end is not None:
        heard = [t for t in (host.first(RESUMED), client.first(RESUMED)) if t is not None]
        if heard:
            resume = max(0.0, min(heard) - (host.started + outage_end))
    return ok, resume, f"results={results} equal={hashes[0] == hashes[1]}"


def restart_trial(cli, work, name, seed, speed, services_bin, gap, max_seconds=300,
                  store="memory"):
    """One match through the relay whose talver-services is stopped (SIGTERM) once both devices
    play and started again `gap` s later on the same ports and certificate; returns (equal end,
    seconds from the restart to the first device hearing the other again, text)."""
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    certs = os.path.join(folder, "certs")
    redis = None
    store_args = []
    if store == "redis":
        redis, redis_port = local_services.start_redis(folder)
        store_args = ["--store", f"redis://127.0.0.1:{redis_port}"]
    services = local_services.Services(services_bin, store_args, certs=certs,
                                       log=os.path.join(folder, "services.log"))
    started = [services]
    common = ["--bot", "--seed", str(seed), "--speed", str(speed), "--max-seconds",
              str(max_seconds), "--services", services.url, "--ca-file", services.ca]
    players = {}
    try:
        players["host"] = Player(cli, None, common + ["--create", "rkka", "--data-dir",
                                                      os.path.join(folder, "host")],
                                 os.path.join(folder, "host.log"))
        players["client"] = Player(cli, None, common + ["--join-first", "--data-dir",
                                                        os.path.join(folder, "client")],
                                   os.path.join(folder, "client.log"))
        if not all(p.wait_for("match side=", 60) for p in players.values()):
            return False, None, "the match did not start"
        time.sleep(2 + seed % 5)
        services.stop()
        time.sleep(gap)
        restarted = time.time()
        services = local_services.Services(
            services_bin, ["--api", f"127.0.0.1:{services.api_port}", "--relay",
                           f"127.0.0.1:{services.relay_port}",
                           "--tls-cert", os.path.join(certs, "server.pem"),
                           "--tls-key", os.path.join(certs, "server.key")] + store_args,
            loopback=False, log=os.path.join(folder, "services-2.log"))
        started.append(services)
        players["host"].finish(max_seconds + 30)
        players["client"].finish(30)
    finally:
        for p in players.values():
            if p.proc.poll() is None:
                p.proc.kill()
        for s in started:
            s.stop()
        if redis:
            local_services.stop(redis)
    results = []
    for role in ("host", "client"):
        m = re.search(r"result=(\w+)", players[role].value("summary ") or "")
        results.append(m.group(1) if m else "none")
    hashes = (players["host"].value("db_hash "), players["client"].value("db_hash "))
    ok = results == ["ended", "ended"] and hashes[0] is not None and hashes[0] == hashes[1]
    rebound = all(players[r].first(RESUMED) for r in ("host", "client"))
    heard = [t for t in (players[r].first(RESUMED) for r in ("host", "client")) if t]
    back = (min(heard) - restarted) if heard else None
    return ok and rebound, back, f"results={results} equal={hashes[0] == hashes[1]}"


def kill_trial(cli, work, name, seed, speed, wait_s, victim="client", max_seconds=300,
               services_bin=None, plain=False):
    """One device's program (`victim`) is killed (SIGKILL) mid-match and started again after
    `wait_s` with --continue (the host from a copy of its saved match, as from its saved
    games); returns (equal end, seconds from the restart to the match shown again, text).
    With `services_bin` the match goes through the lobby and relay of a talver-services of
    its own, and the victim comes back with --rejoin through the relay (with `plain`, with
    --continue alone, which finds its way back from the kept relay place)."""
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    dirs = {role: os.path.join(folder, role) for role in ("host", "client")}
    services = None
    if services_bin:
        services = local_services.Services(services_bin, certs=os.path.join(folder, "certs"),
                                           log=os.path.join(folder, "services.log"))
        common = ["--bot", "--seed", str(seed), "--speed", str(speed), "--max-seconds",
                  str(max_seconds), "--services", services.url, "--ca-file", services.ca]
        args = {"host": ["--create", "rkka"], "client": ["--join-first"]}
        roles = {"host": None, "client": None}
    else:
        port = str(free_port())
        common = ["--bot", "--seed", str(seed), "--date", DATE, "--speed", str(speed),
                  "--max-seconds", str(max_seconds), "--port", port]
        args = {"host": ["--side", "rkka"],
                "client": ["--side", "germany", "--host-name", "Хост"]}
        roles = {"host": "host", "client": "client"}
    try:
        return _kill_trial(cli, folder, dirs, common, args, roles, seed, wait_s, victim,
                           max_seconds, services is not None, plain)
    finally:
        if services:
            services.stop()


def _kill_trial(cli, folder, dirs, common, args, roles, seed, wait_s, victim, max_seconds,
                relay, plain=False):
    import shutil
    players = {"host": Player(cli, roles["host"], args["host"] + ["--data-dir", dirs["host"]] +
                              common, os.path.join(folder, "host-1.log"))}
    if not relay and not players["host"].wait_for("Хост ждёт клиента", 30):
        players["host"].proc.kill()
        return False, None, "host did not start"
    players["client"] = Player(cli, roles["client"], args["client"] +
                               ["--data-dir", dirs["client"]] + common,
                               os.path.join(folder, "client-1.log"))
    if not all(p.wait_for("match side=", 60) for p in players.values()):
        for p in players.values():
            p.proc.kill()
        return False, None, "the match did not start"
    stem = [line for _, line in players["host"].lines if line.startswith("match ")][0]
    stem = re.search(r"file=(\S+)", stem).group(1)
    time.sleep(2 + seed % 5)
    players[victim].proc.kill()
    players[victim].finish(10)
    time.sleep(wait_s)
    saved = os.path.join(dirs["host"], stem)
    if victim == "host":
        os.makedirs(os.path.join(folder, "saved"), exist_ok=True)
        saved = os.path.join(folder, "saved", stem)
        shutil.copyfile(os.path.join(dirs["host"], stem), saved)
    restarted = time.time()
    back = ["--continue", saved, "--data-dir", dirs[victim]]
    if relay and not plain:
        back += ["--rejoin", "--role", victim]
    players[victim] = Player(cli, None if relay else victim, back + common,
                             os.path.join(folder, victim + ".log"))
    other = players["client" if victim == "host" else "host"]
    players[victim].wait_for("match side=", 60)
    shown = players[victim].first("match side=")
    players["host"].finish(max_seconds + 30)
    players["client"].finish(30)
    other.finish(5)
    results = []
    for role in ("host", "client"):
        m = re.search(r"result=(\w+)", players[role].value("summary ") or "")
        results.append(m.group(1) if m else "none")
    hashes = (players["host"].value("db_hash "), players["client"].value("db_hash "))
    ok = results == ["ended", "ended"] and hashes[0] is not None and hashes[0] == hashes[1]
    return ok, (shown - restarted) if shown else None, f"results={results}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--outages", default="5,20,60,110")
    parser.add_argument("--trials", type=int, default=20)
    parser.add_argument("--heavy", type=int, default=0)
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--speed", type=int, default=4)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--heavy-seconds", type=int, default=1500,
                        help="longest run of a heavy-fault match (it is slow, not broken)")
    parser.add_argument("--services", help="talver-services binary: play through its relay")
    parser.add_argument("--kills", type=int, default=0,
                        help="trials of a client killed and started again with --continue")
    parser.add_argument("--kill-wait", type=float, default=10)
    parser.add_argument("--kill-victim", choices=["client", "host"], default="client")
    parser.add_argument("--kill-plain", action="store_true",
                        help="with --services, the victim comes back with --continue alone")
    parser.add_argument("--restarts", type=int, default=0,
                        help="trials of talver-services (memory store) restarted mid-match")
    parser.add_argument("--restart-gap", type=float, default=5,
                        help="seconds talver-services is down in a restart trial")
    parser.add_argument("--restart-store", choices=["memory", "redis"], default="memory",
                        help="where the restarted talver-services keeps lobbies and allocations")
    args = parser.parse_args()
    jobs = []
    rng = __import__("random").Random(args.seed)
    route = "relay-" if args.services else "direct-"
    kill_route = "relay-" if args.services else ""
    for length in [int(x) for x in args.outages.split(",") if x]:
        for k in range(args.trials):
            # Within the shortest match (about 19 s at --speed 4), after its start.
            at = round(rng.uniform(3, 12), 1)
            extra = ["--outage-at", str(at), "--outage-s", str(length)]
            jobs.append((f"{route}outage{length}", f"{route}outage{length}-{k}", 100 + k, extra, [],
                         at + length, 300 + length))
    for k in range(args.heavy):
        jobs.append((f"{route}heavy", f"{route}heavy-{k}", 200 + k, [], HEAVY, None,
                     args.heavy_seconds))
    kinds = {}
    if args.kills:
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(kill_trial, args.cli, args.work_dir,
                                   f"{kill_route}kill-{args.kill_victim}-{k}", 300 + k, args.speed,
                                   args.kill_wait, args.kill_victim, 300, args.services,
                                   args.kill_plain)
                       for k in range(args.kills)]
            for k, future in enumerate(futures):
                ok, back, text = future.result()
                print(f"{kill_route}kill-{args.kill_victim}-{k}: {'equal end' if ok else 'FAILED'} "
                      f"resume_s={back} {text}", flush=True)
                kinds.setdefault(f"{kill_route}kill-{args.kill_victim}", []).append((ok, back))
    if args.restarts:
        if not args.services:
            parser.error("--restarts needs --services")
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            futures = [pool.submit(restart_trial, args.cli, args.work_dir, f"restart-{k}",
                                   400 + k, args.speed, args.services, args.restart_gap, 300,
                                   args.restart_store)
                       for k in range(args.restarts)]
            for k, future in enumerate(futures):
                ok, back, text = future.result()
                print(f"restart-{k}: {'equal end' if ok else 'FAILED'} resume_s={back} {text}",
                      flush=True)
                kinds.setdefault("relay-restart", []).append((ok, back))
    with ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [(job, pool.submit(trial, args.cli, args.work_dir, job[1], job[2], args.speed,
                                     job[3], job[4], job[5], job[6], args.services))
                   for job in jobs]
        for job, future in futures:
            ok, resume, text = future.result()
            print(f"{job[1]}: {'equal end' if ok else 'FAILED'} resume_s={resume} {text}",
                  flush=True)
            kinds.setdefault(job[0], []).append((ok, resume))
    for kind, rows in kinds.items():
        resumes = [r for _, r in rows if r is not None]
        median = f"{statistics.median(resumes):.2f}" if resumes else "n/a"
        print(f"{kind}: {sum(ok for ok, _ in rows)} of {len(rows)} equal ends; median resume "
              f"{median} s over {len(resumes)} noticed drops", flush=True)
    return 0 if all(ok for rows in kinds.values() for ok, _ in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
