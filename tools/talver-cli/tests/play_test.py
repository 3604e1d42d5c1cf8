#!/usr/bin/env python3
"""Two `talver-cli play` processes on 127.0.0.1 playing a direct match with bots.

  lossy     a whole match with 20 % loss, 5 % duplication, 10 % reordering and 5 % of datagrams
            with a bit flipped on both sides' outgoing datagrams ends normally with the same
            database hash on both devices;
  continue  a saved match (made by `talver-cli session`, larger than 60000 bytes) is carried to
            the client, both devices resume at the stored turn, phase and side, play on to the
            end and agree;
  cut_save  a saved match left with a hot journal (a save cut off before its commit) is taken
            back to its last commit, without writing the file given, when `session --continue`
            and `play --continue` copy it; the match resumes from there;
  terms     a client told neither the host's name nor the date takes both from the host's
            match terms: both files agree and the client's records the host's name and stem;
  signal    SIGTERM to the host mid-match quits it as the quit button does: both devices print
            their summaries, the client hears of it at once and exits promptly (well before the
            10 s of silence);
  quits     eight matches at once, each left at another moment by SIGTERM to one device or by
            the client's --max-seconds: after every such quit both files are equal;
  outage    the host's link is cut both ways for 12 s (longer than the old 10 s limit of
            silence) in the middle of the match: both devices tell the link lost and restored,
            play on to the end and agree;
  refusals  a bad port, a port that is taken, a side that contradicts the saved match, a
            saved match that is not a game, a date that is no day of the calendar or outside
            2000 to 2099 and a malformed command line are refused with a
            message, before any match starts, and leave no match file behind.

Usage: play_test.py --cli PATH --work-dir DIR --case lossy|continue|cut_save|terms|signal|quits|
            refusals|outage
"""

import argparse
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import threading
import time

DATE = "05.04.2023 09:03:07"
FAULTS = ["--loss", "0.2", "--duplicate", "0.05", "--reorder", "0.1", "--corrupt", "0.05"]
PHASES = {0: "Movement", 1: "PrepareDefender", 2: "PrepareAggressor", 3: "Regen"}
SIDES = {0: "None", 1: "RKKA", 2: "Germany"}
WAIT_SECONDS = 150


def free_port():
    """A UDP port on the loopback interface that nobody holds right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Player:
    """One talver-cli play process whose output is collected as it comes."""

    def __init__(self, cli, role, args, log_path):
        self.role = role
        self.lines = []
        self.log = open(log_path, "w", encoding="utf-8")
        self.proc = subprocess.Popen([cli, "play", "--role", role] + args,
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, encoding="utf-8", errors="replace")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line.rstrip("\n"))
            self.log.write(line)
            self.log.flush()

    def wait_for(self, pattern, seconds):
        end = time.time() + seconds
        while time.time() < end:
            if any(pattern in line for line in list(self.lines)):
                return True
            if self.proc.poll() is not None and not self.reader.is_alive():
                return False
            time.sleep(0.05)
        return False

    def finish(self):
        try:
            code = self.proc.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            code = self.proc.wait()
            fail(f"{self.role} did not end within {WAIT_SECONDS} s")
        self.reader.join(timeout=10)
        self.log.close()
        return code

    def value(self, prefix):
        for line in self.lines:
            if line.startswith(prefix):
                return line[len(prefix):]
        return None

    def fields(self, prefix):
        text = self.value(prefix + " ")
        if text is None:
            fail(f"{self.role} printed no '{prefix}' line")
        return dict(re.findall(r"(\w+)=(\S+)", text))


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def play_pair(cli, work, host_args, client_args, common):
    port = str(free_port())
    host = Player(cli, "host", ["--port", port, "--data-dir", os.path.join(work, "host")]
                  + host_args + common, os.path.join(work, "host.log"))
    if not host.wait_for("Хост ждёт клиента", 30):
        host.proc.kill()
        fail("the host did not start: " + "\n".join(host.lines[-20:]))
    client = Player(cli, "client", ["--port", port, "--data-dir", os.path.join(work, "client")]
                    + client_args + common, os.path.join(work, "client.log"))
    codes = (host.finish(), client.finish())
    for player, code in zip((host, client), codes):
        summary = player.value("summary ")
        print(f"{player.role}: exit {code}; {summary}")
        if code != 0:
            fail(f"{player.role} exited {code}:\n" + "\n".join(player.lines[-30:]))
        if player.fields("summary").get("result") != "ended":
            fail(f"{player.role} did not end the match normally")
    host_hash, client_hash = host.value("db_hash "), client.value("db_hash ")
    if not host_hash or host_hash != client_hash:
        fail(f"db_hash differs: host {host_hash}, client {client_hash}")
    print(f"db_hash {host_hash} on both devices")
    return host, client


def lossy_case(cli, work):
    common = ["--bot", "--seed", "5", "--date", DATE, "--speed", "4", "--max-seconds", "110"]
    host, client = play_pair(cli, work, ["--side", "rkka"],
                             ["--side", "germany", "--host-name", "Хост"], common + FAULTS)
    for player, other in ((host, client), (client, host)):
        summary = player.fields("summary")
        if int(summary["injected_loss"]) == 0 or int(summary["retransmits"]) == 0:
            fail(f"{player.role}: no loss was injected or nothing was sent again")
        # Damaged datagrams are dropped and sent again, so the matches never split.
        if summary.get("repairs") != "0" or summary.get("refused_by_rules") != "0":
            fail(f"{player.role}: the matches split on a damaged link: {summary}")
        refused = player.fields("datagrams_refused")
        if int(other.fields("datagrams_refused")["injected_damage"]) == 0:
            fail(f"{other.role}: no datagram was damaged")
        if int(refused["bad_crc"]) == 0 or int(refused["malformed"]) != 0:
            fail(f"{player.role}: damaged datagrams were not refused by their check value: "
                 f"{refused}")


def outage_case(cli, work):
    common = ["--bot", "--seed", "9", "--date", DATE, "--speed", "8", "--max-seconds", "150"]
    host, client = play_pair(cli, work, ["--side", "rkka", "--outage-at", "4", "--outage-s", "12"],
                             ["--side", "germany", "--host-name", "Хост"], common)
    if int(host.fields("summary")["outage_cut"]) == 0:
        fail("the outage cut nothing")
    for player in (host, client):
        for line in ("Связь со вторым игроком потеряна", "Связь со вторым игроком восстановлена"):
            if not any(line in text for text in player.lines):
                fail(f"{player.role} did not log '{line}'")


def signal_case(cli, work):
    port = str(free_port())
    common = ["--bot", "--seed", "3", "--date", DATE, "--speed", "2", "--max-seconds", "110",
              "--port", port]
    host = Player(cli, "host", ["--side", "rkka", "--data-dir", os.path.join(work, "host")]
                  + common, os.path.join(work, "host.log"))
    if not host.wait_for("Хост ждёт клиента", 30):
        host.proc.kill()
        fail("the host did not start: " + "\n".join(host.lines[-20:]))
    client = Player(cli, "client", ["--side", "germany", "--host-name", "Хост", "--data-dir",
                                    os.path.join(work, "client")] + common,
                    os.path.join(work, "client.log"))
    for player in (host, client):
        if not player.wait_for("match side=", 30):
            host.proc.kill()
            client.proc.kill()
            fail(f"{player.role}: the match did not start")
    time.sleep(1.5)  # some orders cross
    host.proc.send_signal(signal.SIGTERM)
    sent = time.time()
    try:
        client.proc.wait(timeout=7)
    except subprocess.TimeoutExpired:
        host.proc.kill()
        client.proc.kill()
        fail("the client did not notice the host quitting within 7 s")
    waited = time.time() - sent
    codes = {"host": host.finish(), "client": client.finish()}
    print(f"client exited {waited:.1f} s after the host's SIGTERM; exit codes {codes}")
    if codes["host"] != 128 + signal.SIGTERM:
        fail(f"host exited {codes['host']}, expected {128 + signal.SIGTERM}")
    for player, result in ((host, "quit"), (client, "disconnected")):
        summary = player.fields("summary")
        player.fields("datagrams_refused")
        if summary["result"] != result:
            fail(f"{player.role} ended with result={summary['result']}, expected {result}")
        if int(summary["errors"]) != 0:
            fail(f"{player.role} logged errors:\n" + "\n".join(player.lines[-30:]))
    if not any("вышел из игры" in line for line in client.lines):
        fail("the client was not told that the other player quit")
    if host.value("db_hash ") != client.value("db_hash "):
        fail(f"db_hash differs after the quit: host {host.value('db_hash ')}, "
             f"client {client.value('db_hash ')}")


def quit_once(cli, work, index, results):
    """One match at high speed, left by the client's --max-seconds or by SIGTERM to one device
    after a chosen time; records the two hashes and what each device told."""
    port = str(free_port())
    run = os.path.join(work, f"quit{index}")
    common = ["--bot", "--seed", "967587", "--speed", "16", "--date", DATE, "--port", port]
    by_signal = index % 2 == 1
    client_seconds = "60" if by_signal else str(5 + index // 2)
    host = Player(cli, "host", ["--side", "rkka", "--data-dir", os.path.join(run, "host"),
                                "--max-seconds", "60"] + common,
                  os.path.join(run + ".host.log"))
    if not host.wait_for("Хост ждёт клиента", 30):
        host.proc.kill()
        results[index] = f"the host did not start: {host.lines[-5:]}"
        return
    client = Player(cli, "client", ["--side", "germany", "--host-name", "Хост", "--data-dir",
                                    os.path.join(run, "client"), "--max-seconds",
                                    client_seconds] + common,
                    os.path.join(run + ".client.log"))
    how = f"client --max-seconds {client_seconds}"
    if by_signal:
        quitter = (host, client)[index // 2 % 2]
        seconds = 2.3 + 1.1 * index
        how = f"SIGTERM to the {quitter.role} after {seconds:.1f} s"
        if client.wait_for("match side=", 30):
            time.sleep(seconds)
            quitter.proc.send_signal(signal.SIGTERM)
    host.finish()
    client.finish()
    hashes = (host.value("db_hash "), client.value("db_hash "))
    summaries = [p.value("summary ") for p in (host, client)]
    results[index] = (how, hashes, summaries)


def quits_case(cli, work):
    results = {}
    threads = [threading.Thread(target=quit_once, args=(cli, work, i, results)) for i in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    differ = []
    for index in sorted(results):
        result = results[index]
        if isinstance(result, str):
            fail(f"quit {index}: {result}")
        how, (host_hash, client_hash), summaries = result
        print(f"quit {index}: {how}: host {host_hash}, client {client_hash}")
        for summary in summaries:
            if summary is None:
                fail(f"quit {index}: a device printed no summary")
            if " errors=0 " not in summary:
                fail(f"quit {index}: errors were logged: {summary}")
        if not host_hash or host_hash != client_hash:
            differ.append(f"quit {index} ({how}): {summaries}")
    if differ:
        fail("the files differ after a clean quit:\n" + "\n".join(differ))


def saved_match(cli, work):
    """A match saved in the Wehrmacht's movement phase of turn 2, the Wehrmacht on the host."""
    script = os.path.join(work, "script.jsonl")
    with open(script, "w", encoding="utf-8") as out:
        out.write("\n".join([
            '{"on":"rkka","tap":"token","id":101}',
            '{"on":"rkka","tap":"hex","hex":31}',
            '{"advance_ms":2000}',
            '{"on":"rkka","press":"btnPass"}',
            '{"advance_ms":500}',
            '{"on":"germany","press":"btnPass"}',
            '{"advance_ms":500}',
            '{"on":"germany","press":"btnRegen"}',
            '{"advance_ms":500}',
            '{"on":"rkka","press":"btnRegen"}',
            '{"advance_ms":2000}',
            '{"on":"rkka","answer":"yes"}',
            '{"on":"germany","answer":"yes"}',
            '{"advance_ms":1000}',
            '{"on":"rkka","press":"btnPass"}',
            '{"advance_ms":1000}',
        ]) + "\n")
    pair_dir = os.path.join(work, "pair")
    done = subprocess.run([cli, "session", "--data-dir", pair_dir, "--host-side", "germany",
                           "--date", DATE, "--script", script],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail("session failed: " + done.stderr)
    saved = os.path.join(work, "202304050903071.db")
    shutil.copy(os.path.join(pair_dir, "host", "202304050903071.db"), saved)
    return saved


def continue_case(cli, work):
    saved = saved_match(cli, work)
    size = os.path.getsize(saved)
    if size <= 60000:
        fail(f"the saved match has {size} bytes, not more than 60000")
    with sqlite3.connect(saved) as db:
        params = dict(db.execute("SELECT * FROM Game"))
    stored = {"turn": params["Turn"], "phase": PHASES[int(params["Phase"])],
              "active": SIDES[int(params["ActiveSide"])]}
    print(f"saved match: {size} bytes, {stored}")
    if stored["turn"] != "2":
        fail(f"the script did not reach turn 2: {stored}")
    common = ["--bot", "--seed", "9", "--turns", "5", "--speed", "4", "--max-seconds", "110"] + FAULTS
    host, client = play_pair(cli, work, ["--continue", saved],
                             ["--continue", os.path.basename(saved)], common)
    for player, side, file in ((host, "germany", "202304050903071.db"),
                               (client, "rkka", "second.db")):
        match = player.fields("match")
        resumed = {key: match[key] for key in stored}
        if resumed != stored or match["side"] != side or match["file"] != file:
            fail(f"{player.role} resumed at {match}, expected {stored} as {side} on {file}")
    received = os.path.getsize(os.path.join(work, "client", "second.db"))
    print(f"client's copy now {received} bytes")


def cut_off_save(saved, work):
    """The saved file as a process killed in the middle of a big save leaves it: the changed
    pages already in the file (a one-page cache spills them) and the hot journal beside it."""
    cut_dir = os.path.join(work, "cut")
    os.makedirs(cut_dir)
    cut = os.path.join(cut_dir, os.path.basename(saved))
    db = sqlite3.connect(saved, isolation_level=None)
    db.execute("PRAGMA cache_size = 1")
    db.execute("BEGIN")
    db.execute("UPDATE Hexes SET owner = 'RKKA', honor = honor + 1")
    db.execute("UPDATE Tokens SET position = NULL, info = 'cut'")
    shutil.copy(saved, cut)
    shutil.copy(saved + "-journal", cut + "-journal")
    db.execute("ROLLBACK")
    db.close()
    return cut


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def cut_save_case(cli, work):
    saved = saved_match(cli, work)
    with sqlite3.connect(saved) as db:
        positions = db.execute("SELECT id, position FROM Tokens ORDER BY id").fetchall()
    cut = cut_off_save(saved, work)
    untouched = (file_bytes(cut), file_bytes(cut + "-journal"))

    done = subprocess.run([cli, "session", "--data-dir", os.path.join(work, "again"),
                           "--continue", cut], input='{"advance_ms":1000}\n',
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail(f"session --continue of a cut-off save: exit {done.returncode}: {done.stderr}")
    copy = os.path.join(work, "again", "host", os.path.basename(saved))
    with sqlite3.connect(copy) as db:
        if db.execute("SELECT id, position FROM Tokens ORDER BY id").fetchall() != positions:
            fail("session --continue did not take the cut-off save back to its last commit")

    common = ["--bot", "--seed", "3", "--turns", "5", "--speed", "4", "--max-seconds", "110"]
    host, _ = play_pair(cli, work, ["--continue", cut],
                        ["--continue", os.path.basename(cut)], common)
    if host.fields("match")["turn"] != "2":
        fail(f"play resumed at {host.fields('match')}, not at the saved turn 2")
    if (file_bytes(cut), file_bytes(cut + "-journal")) != untouched:
        fail("the cut-off save given was written")


def terms_case(cli, work):
    common = ["--bot", "--seed", "3", "--turns", "5", "--speed", "4", "--max-seconds", "110"]
    host, client = play_pair(cli, work, ["--side", "germany", "--name", "Анна"],
                             ["--side", "rkka"], common)
    host_file = host.fields("match")["file"]
    with sqlite3.connect(os.path.join(work, "client", "second.db")) as db:
        params = dict(db.execute("SELECT * FROM Game"))
    if params.get("HostName") != "Анна" or params.get("DBHost") + ".db" != host_file:
        fail(f"the client's match records {params.get('HostName')}, {params.get('DBHost')}; "
             f"the host's file is {host_file}")
    if any("отличаются от условий хоста" in line for line in client.lines):
        fail("the client reported a difference from the host's terms")


def refusals_case(cli, work):
    port = free_port()
    held = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    held.bind(("127.0.0.1", port))
    saved = os.path.join(work, "202304050903071.db")
    open(saved, "wb").close()
    cases = [
        (["--role", "host", "--side", "rkka", "--port", "70000"], 1,
         "Неверный порт прямого подключения: 70000"),
        (["--role", "client", "--side", "rkka", "--port", "12ab"], 1,
         "Неверный порт прямого подключения: 12ab"),
        (["--role", "host", "--side", "rkka", "--port", str(port)], 1,
         f"Не удалось запустить сервер на 127.0.0.1:{port}."),
        (["--role", "host", "--side", "rkka", "--continue", saved], 2,
         "--side contradicts the saved match"),
        (["--role", "host", "--continue", os.path.join(work, "match.db")], 2,
         "--continue names a saved match"),
        (["--role", "host", "--continue", saved], 1, "play: сохранённая партия отклонена"),
        (["--role", "host", "--side", "rkka", "--date", "31.02.2023 10:00:00"], 1,
         "play: партия не началась: неверная дата «31.02.2023 10:00:00»: такого дня нет"),
        (["--role", "client", "--side", "rkka", "--date", "01.01.0001 00:00:00"], 1,
         "play: партия не началась: неверная дата «01.01.0001 00:00:00»: год должен быть от 2000"),
        (["--role", "observer", "--side", "rkka"], 2, "--role is host or client"),
        (["--role", "host"], 2, "missing --side"),
        (["--role", "host", "--side", "rkka", "--loss", "1.5"], 2, "--loss takes a number"),
    ]
    for args, code, text in cases:
        done = subprocess.run([cli, "play", "--data-dir", os.path.join(work, "dev")] + args,
                              capture_output=True, text=True, timeout=60)
        out = done.stdout + done.stderr
        if done.returncode != code or text not in out:
            fail(f"{args}: exit {done.returncode}, expected {code} with '{text}':\n{out}")
        if "match side=" in out:
            fail(f"{args}: a match started")
        left = [name for _, _, names in os.walk(os.path.join(work, "dev")) for name in names
                if ".db" in name]
        if left:
            fail(f"{args}: a refused start left {left}")
    held.close()
    # A client continuing a match whose host never answers gives up after 10 s.
    started = time.time()
    done = subprocess.run([cli, "play", "--role", "client", "--port", str(port), "--continue",
                           saved, "--data-dir", os.path.join(work, "alone")],
                          capture_output=True, text=True, timeout=60)
    waited = time.time() - started
    if done.returncode != 1 or "result=disconnected" not in done.stdout or waited < 10:
        fail(f"a client without a host: exit {done.returncode} after {waited:.1f} s:\n"
             + done.stdout + done.stderr)
    if "notice Произошло отключение второго игрока." not in done.stdout:
        fail("a client without a host: no notice of the disconnection:\n" + done.stdout)


def two_programs_case(cli, work):
    """A second host on the same data folder and date while the match plays there: it is told
    the match is open elsewhere and exits non-zero; the live file is neither set aside nor
    written, and the first match ends with equal files."""
    common = ["--bot", "--seed", "7", "--date", DATE, "--speed", "4", "--max-seconds", "110"]
    port = str(free_port())
    host = Player(cli, "host", ["--port", port, "--data-dir", os.path.join(work, "host"),
                                "--side", "rkka"] + common, os.path.join(work, "host.log"))
    if not host.wait_for("Хост ждёт клиента", 30):
        host.proc.kill()
        fail("the host did not start: " + "\n".join(host.lines[-20:]))
    client = Player(cli, "client", ["--port", port, "--data-dir", os.path.join(work, "client"),
                                    "--side", "germany"] + common,
                    os.path.join(work, "client.log"))
    if not host.wait_for("match side=", 30):
        fail("the first match did not start: " + "\n".join(host.lines[-20:]))
    other_port = str(free_port())
    second = Player(cli, "host", ["--port", other_port, "--data-dir", os.path.join(work, "host"),
                                  "--side", "rkka", "--max-seconds", "30"] + common[:-2],
                    os.path.join(work, "second-host.log"))
    if not second.wait_for("Хост ждёт клиента", 30):
        second.proc.kill()
        fail("the second host did not start: " + "\n".join(second.lines[-20:]))
    joiner = Player(cli, "client", ["--port", other_port, "--data-dir",
                                    os.path.join(work, "joiner"), "--side", "germany",
                                    "--max-seconds", "30"] + common[:-2],
                    os.path.join(work, "joiner.log"))
    second_code, joiner_code = second.finish(), joiner.finish()
    told = [line for line in second.lines if "уже открыта в другой программе" in line]
    if second_code == 0 or not told:
        fail(f"the second host exited {second_code} without being told the match is open "
             "elsewhere:\n" + "\n".join(second.lines[-20:]))
    if any("match side=" in line for line in second.lines):
        fail("the second host started a match")
    if joiner_code == 0:
        fail("the second host's client ended normally")
    print(f"second host: exit {second_code}; {told[0]}")
    codes = (host.finish(), client.finish())
    for player, code in zip((host, client), codes):
        if code != 0 or player.fields("summary").get("result") != "ended":
            fail(f"{player.role} of the first match exited {code}:\n"
                 + "\n".join(player.lines[-30:]))
    if host.value("db_hash ") != client.value("db_hash "):
        fail("the first match ended on different files")
    broken = [name for name in os.listdir(os.path.join(work, "host")) if ".broken" in name]
    if broken:
        fail(f"files set aside: {broken}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case",
                        choices=["lossy", "continue", "cut_save", "terms", "signal", "quits",
                                 "refusals", "two_programs", "outage"],
                        required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    started = time.time()
    cases = {"lossy": lossy_case, "continue": continue_case, "cut_save": cut_save_case,
             "terms": terms_case, "signal": signal_case, "quits": quits_case,
             "refusals": refusals_case, "two_programs": two_programs_case,
             "outage": outage_case}
    cases[args.case](args.cli, args.work_dir)
    print(f"passed in {time.time() - started:.1f} s")


if __name__ == "__main__":
    main()
