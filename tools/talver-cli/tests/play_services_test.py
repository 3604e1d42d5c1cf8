#!/usr/bin/env python3
"""Two `talver-cli play --services` processes against a real talver-services on 127.0.0.1:
the host creates a lobby, the client joins the oldest listed one, and

  match  their bots play a whole match through the DTLS relay with 10 % loss injected on both
         sides; both end normally with the same db_hash;
  continue  the host continues a saved match (made by `talver-cli session`) through a continued
         lobby: its file reaches the client through the relay, both resume at the stored turn
         and play the match to its end with the same db_hash;
  outage the host's link is cut both ways for 12 s in the middle of the match (longer than the
         old 10 s limit of silence): it binds again at the relay and both play on to the end
         with the same db_hash;
  restart talver-services (memory store) is stopped with SIGTERM mid-match and started again on
         the same ports: it has lost the lobbies, the sign-ins and the relay allocation, so the
         host reserves a new allocation and publishes it in a lobby record of the match, the
         client finds it there, both bind again and play on to the end with the same db_hash;
  rejoin the client is killed (SIGKILL) mid-match and started again with --continue --rejoin:
         it binds again with the relay place kept beside its match file, proves the match key,
         and the host, still waiting, takes it back; both play on to an equal end;
  continue-rejoin  as rejoin, but the client is started again with a plain --continue: its
         relay place is fresh and names it the client, so it goes back into the match by itself;
  stale  the host is killed mid-match and its files of the match are made an hour old before it
         is started again with --continue: the place is past the resume window, so the host says
         so and opens a continued lobby instead, as a saved match without a place would;
  nobody both devices are killed mid-match and only the host is started again with --continue
         and a 20 s resume window: its place is fresh, so it goes back into the match, hears
         nobody for the rest of the window and then opens a continued lobby;
  kill   the host is killed in the middle of the match: the client, told a resume window of
         10 s, is back in the lobby with "Произошло отключение второго игрока." once the window
         has passed, and its match file passes SQLite's integrity check.
  sigterm talver-services is stopped (SIGTERM) in the middle of the match: both devices log the
         relay's closing word with its reason, "shutdown", and open their relay session again at
         once, without first taking the DTLS close for the reason.
  lostlobby the host's link is cut from its start for longer than talver-services keeps an
         unused allocation (told a short life here): the client that joined its lobby never
         reaches it, and the allocation is gone when the link returns. The host, refused by the
         relay, waits in a fresh lobby; a second client joins that one, and the two play the
         match to an equal end.

Usage: play_services_test.py --cli PATH --services PATH --work-dir DIR [--case match|continue|kill|
       outage|restart|rejoin|continue-rejoin|stale|nobody|sigterm|lostlobby]
Every process the test starts is stopped before it ends, also when a check fails. The test waits
for what the processes print, never for a fixed time; its bounds leave room for a loaded machine.
"""

import argparse
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../services/testsupport"))
import local_services  # noqa: E402
from local_services import stop  # noqa: E402

# The longest a match may take (--max-seconds); one takes some 15 s on an idle machine.
WAIT_SECONDS = 300
START_SECONDS = 120  # the longest wait for talver-services' first line or a match to start
DISCONNECT_SECONDS = 10  # the resume window the kill case gives: then the other device is gone
MOVES_BEFORE_KILL = 5  # the host's moves the client has taken when the host is killed
POLL = 0.05
RESTART_GAP_SECONDS = 3  # talver-services is down this long in the restart case
ALLOCATION_LIFE_SECONDS = 5  # an unused allocation's life in the lostlobby case
LOST_OUTAGE_SECONDS = 15  # the host's link is cut this long from its start in that case


def wait_for(path, found, seconds, what):
    """Waits until found(text of the file at path) holds, at most `seconds`."""
    deadline = time.time() + seconds
    while not found(open(path).read()):
        assert time.time() < deadline, f"{what} within {seconds} s"
        time.sleep(POLL)


def wait_mid_match(args):
    """Waits until the client has started its match and taken some of the host's moves."""
    wait_for(os.path.join(args.work_dir, "client.log"),
             lambda text: "\nmatch " in text and
             text.split("\nmatch ", 1)[1].count("Перемещение фишки") >= MOVES_BEFORE_KILL,
             START_SECONDS, "the client's match under way")


def sigterm_case(args, services):
    wait_mid_match(args)
    stop(services.proc)
    said = "relay: the relay closed the session: shutdown; opening the relay session again in"
    for role in ("host", "client"):
        path = os.path.join(args.work_dir, role + ".log")
        wait_for(path, lambda text: said in text, 30, f"the {role}'s note of the relay's closing")
        text = open(path).read()
        assert "DTLS session to the relay ended: closed by the relay" not in text, \
            f"the {role} took the DTLS close before the relay's word:\n" + text[-2000:]
    print("both devices read the relay's closing word first")
    print("play_services_test: ok")
    return 0


def kill_case(args, players):
    client_path = os.path.join(args.work_dir, "client.log")
    wait_mid_match(args)
    host, _ = players["host"]
    host.kill()
    killed = time.time()
    notice = "notice Произошло отключение второго игрока."
    # The notice is timed as it is printed; the exit follows once the network has drained.
    wait_for(client_path, lambda text: notice in text, 60, "the client's notice")
    took = time.time() - killed
    client, log = players["client"]
    client.wait(timeout=60)
    log.close()
    text = open(client_path).read()
    assert took < DISCONNECT_SECONDS + 5, f"the client took {took:.1f} s to notice"
    assert " result=disconnected " in text, text[-1000:]
    files = [f for f in os.listdir(os.path.join(args.work_dir, "client")) if f.endswith(".db")]
    assert files, "the client has no match file"
    for name in files:
        db = sqlite3.connect(os.path.join(args.work_dir, "client", name))
        assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", name
        db.close()
    print(f"client back in the lobby {took:.1f} s after the host was killed")
    print("play_services_test: ok")
    return 0


def restart_services(args, services, certs, started):
    """Stops talver-services with SIGTERM once the client's match is under way and starts it
    again on the same ports with the same certificate; returns the new one."""
    wait_for(os.path.join(args.work_dir, "client.log"),
             lambda text: "\nmatch " in text and
             text.split("\nmatch ", 1)[1].count("Перемещение фишки") >= MOVES_BEFORE_KILL,
             START_SECONDS, "the client's match under way")
    services.stop()
    time.sleep(RESTART_GAP_SECONDS)  # both devices see the relay gone, not just a blip
    again = local_services.Services(
        args.services,
        ["--api", f"127.0.0.1:{services.api_port}", "--relay",
         f"127.0.0.1:{services.relay_port}", "--tls-cert", os.path.join(certs, "server.pem"),
         "--tls-key", os.path.join(certs, "server.key")],
        loopback=False, log=os.path.join(args.work_dir, "services-2.log"), seconds=START_SECONDS)
    started.append(again.proc)
    return again


def restart_player(args, players, common, role="client", rejoin=("--rejoin", "--role", "client"),
                   age_files=False):
    """Kills `role` once the client's match is under way and starts it again, after a few
    seconds, with --continue and `rejoin`; with `age_files` its files of the match are made an
    hour old first."""
    path = os.path.join(args.work_dir, role + ".log")
    wait_mid_match(args)
    # The match is named by the host's file (the client keeps its copy under another name).
    host_text = open(os.path.join(args.work_dir, "host.log")).read()
    stem = re.search(r"^match .* file=(\S+)$", host_text, re.M).group(1)
    proc, log = players[role]
    proc.kill()
    proc.wait()
    log.close()
    os.rename(path, os.path.join(args.work_dir, role + "-1.log"))
    time.sleep(RESTART_GAP_SECONDS)
    data = os.path.join(args.work_dir, role)
    if age_files:
        hour_ago = time.time() - 3600
        for name in os.listdir(data):
            os.utime(os.path.join(data, name), (hour_ago, hour_ago))
    log = open(path, "w")
    players[role] = (subprocess.Popen(
        [args.cli] + common + ["--continue", os.path.join(data, stem)] + list(rejoin) +
        ["--data-dir", data], stdout=log, stderr=subprocess.STDOUT), log)
    return players[role][0]


def stale_case(args, players, common, started):
    """The stale case, or with `nobody` the nobody case."""
    nobody = args.case == "nobody"
    if nobody:
        wait_mid_match(args)
        proc, log = players["client"]
        proc.kill()
        proc.wait()
        log.close()
    started.append(restart_player(args, players, common, "host",
                                  ("--resume-s", "20") if nobody else (), age_files=not nobody))
    path = os.path.join(args.work_dir, "host.log")
    said = ("Второй игрок не ответил через релей: продолжение через лобби" if nobody
            else "не продолжается через релей")
    wait_for(path, lambda text: said in text, START_SECONDS, "the host's note of the way back")
    wait_for(path, lambda text: "Открыто лобби продолжения партии" in text, START_SECONDS,
             "the host's continued lobby")
    text = open(path).read()
    went_back = "Хост возвращается в партию через релей" in text
    assert went_back == nobody, text[-2000:]
    print("the host opened a continued lobby " +
          ("after hearing nobody" if nobody else "without taking the stale place"))
    print("play_services_test: ok")
    return 0


def join_fresh_lobby(args, players, common):
    """Once the host has given up its lobby, starts a second client, which joins the fresh one;
    the first client, left waiting on the lost allocation, is stopped."""
    wait_for(os.path.join(args.work_dir, "host.log"), lambda text: "создаётся заново" in text,
             START_SECONDS, "the host's fresh lobby")
    proc, log = players["client"]
    stop(proc)
    log.close()
    os.rename(os.path.join(args.work_dir, "client.log"),
              os.path.join(args.work_dir, "client-1.log"))
    log = open(os.path.join(args.work_dir, "client.log"), "w")
    players["client"] = (subprocess.Popen(
        [args.cli] + common + ["--join-first", "--data-dir",
                               os.path.join(args.work_dir, "client-2")],
        stdout=log, stderr=subprocess.STDOUT), log)
    return players["client"][0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--services", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", default="match", choices=["match", "continue", "kill", "outage",
                                                           "restart", "rejoin", "continue-rejoin",
                                                           "stale", "nobody", "sigterm",
                                                           "lostlobby"])
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    certs = os.path.join(args.work_dir, "certs")
    started = []
    try:
        life = (["--allocation-expiry-s", str(ALLOCATION_LIFE_SECONDS)]
                if args.case == "lostlobby" else [])
        services = local_services.Services(args.services, life, certs=certs,
                                           seconds=START_SECONDS)
        started.append(services.proc)
        common = ["play", "--services", services.url, "--ca-file", services.ca, "--bot",
                  "--seed", "5", "--loss", "0.1", "--speed", "20", "--max-seconds",
                  str(WAIT_SECONDS)]
        host_extra = ["--create", "rkka"]
        if args.case == "continue":
            sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
            from play_test import saved_match
            host_extra = ["--continue", saved_match(args.cli, args.work_dir)]
        if args.case == "outage":
            host_extra += ["--outage-at", "6", "--outage-s", "12"]
        if args.case == "lostlobby":
            host_extra += ["--outage-at", "0", "--outage-s", str(LOST_OUTAGE_SECONDS)]
        players = {}
        client_extra = ["--join-first"]
        if args.case == "kill":
            client_extra += ["--resume-s", str(DISCONNECT_SECONDS)]
        for role, extra in (("host", host_extra), ("client", client_extra)):
            log = open(os.path.join(args.work_dir, role + ".log"), "w")
            proc = subprocess.Popen([args.cli] + common + extra +
                                    ["--data-dir", os.path.join(args.work_dir, role)],
                                    stdout=log, stderr=subprocess.STDOUT)
            started.append(proc)
            players[role] = (proc, log)
        if args.case == "kill":
            return kill_case(args, players)
        if args.case == "restart":
            services = restart_services(args, services, certs, started)
        if args.case == "rejoin":
            started.append(restart_player(args, players, common))
        if args.case == "continue-rejoin":
            started.append(restart_player(args, players, common, rejoin=()))
        if args.case in ("stale", "nobody"):
            return stale_case(args, players, common, started)
        if args.case == "sigterm":
            return sigterm_case(args, services)
        if args.case == "lostlobby":
            started.append(join_fresh_lobby(args, players, common))
        for role, (proc, log) in players.items():
            proc.wait(timeout=WAIT_SECONDS + 30)
            log.close()
        results = {}
        for role, (proc, _) in players.items():
            text = open(os.path.join(args.work_dir, role + ".log")).read()
            hashes = re.findall(r"^db_hash (\w+)$", text, re.M)
            summary = re.findall(r"^summary .*$", text, re.M)
            assert proc.returncode == 0 and hashes and summary, \
                f"{role} exited {proc.returncode}:\n" + "\n".join(text.splitlines()[-30:])
            assert " result=ended " in summary[0], summary[0]
            assert " errors=0 " in summary[0], summary[0]
            lost = int(re.search(r"injected_loss=(\d+)", summary[0]).group(1))
            assert lost > 0, f"{role}: no loss was injected"
            results[role] = hashes[0]
            print(f"{role}: {summary[0]}")
        assert results["host"] == results["client"], results
        client_log = open(os.path.join(args.work_dir, "client.log")).read()
        rejoined = args.case in ("rejoin", "continue-rejoin")
        first_log = client_log if not rejoined else open(
            os.path.join(args.work_dir, "client-1.log")).read()
        assert re.search(r"^joined_to_match_ms \d+$", first_log, re.M), "no join line"
        if args.case == "outage":
            host_log = open(os.path.join(args.work_dir, "host.log")).read()
            assert re.search(r" outage_cut=[1-9]", host_log), "the outage cut nothing"
            assert "binding again on a new session" in host_log, "the host did not bind again"
            assert "Связь со вторым игроком восстановлена" in host_log, "no resumed link"
        if rejoined:
            host_log = open(os.path.join(args.work_dir, "host.log")).read()
            assert "Второй игрок вернулся в партию." in host_log, "the host did not take it back"
        if args.case == "continue-rejoin":
            assert "Клиент возвращается в партию через релей" in client_log, "no rejoin"
        if args.case == "restart":
            host_log = open(os.path.join(args.work_dir, "host.log")).read()
            assert "Хост переходит на новое размещение релея" in host_log, "no new allocation"
            assert "переходит на её размещение" in client_log, "the client did not rebind"
        if args.case == "lostlobby":
            host_log = open(os.path.join(args.work_dir, "host.log")).read()
            assert "unknown_allocation" in host_log, "the relay never refused the allocation"
            assert host_log.count("создаётся заново") == 1, "not one fresh lobby"
        if args.case == "continue":
            resumed = re.search(r"^match .*\bturn=(\d+)", client_log, re.M)
            assert resumed and resumed.group(1) == "2", "the client did not resume at turn 2"
    finally:
        for proc in reversed(started):
            stop(proc)
    print("play_services_test: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
