"""talver-services, and a redis-server for it, on 127.0.0.1 for the process tests and the
benchmark scripts: the API and relay on ports the system picks, a certificate made at start
into a folder of the caller's, every wait bounded.

    services = local_services.Services(binary, ["--threads", "4"], certs=certs_dir)
    ... services.url, services.ca, services.api_port, services.relay_port ...
    services.stop()

    redis, port = local_services.start_redis(work_dir)
    ...
    local_services.stop(redis)

Scripts import it after putting this folder on sys.path, found from their own location.
"""

import os
import re
import select
import shutil
import signal
import socket
import subprocess
import threading
import time

FIRST_LINE = re.compile(
    r"^talver-services: api ((https?)://127\.0\.0\.1:(\d+)) relay dtls 127\.0\.0\.1:(\d+)$")
LOOPBACK = ["--api", "127.0.0.1:0", "--relay", "127.0.0.1:0"]
START_SECONDS = 120  # the longest wait for the first line, on a loaded machine


class StartError(Exception):
    """A process did not start as it should."""


def free_port():
    """A TCP port on the loopback interface that nobody holds right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def stop(proc, sig=signal.SIGTERM, seconds=10):
    """Ends a process the caller started: `sig`, then SIGKILL after `seconds`; returns its
    exit status."""
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


class Services:
    """One talver-services process; its first line names its ports.

    `args` go after the loopback API and relay addresses (left out with loopback=False, for a
    config file that names them); with `certs` it makes and uses a local CA there
    (--self-signed); with `log` its standard error goes to that file, else nowhere."""

    def __init__(self, binary, args=(), certs=None, log=None, loopback=True,
                 seconds=START_SECONDS):
        command = ([binary] + (LOOPBACK if loopback else []) +
                   (["--self-signed", certs] if certs else []) + list(args))
        self.log_path = log
        self.log = open(log, "w", encoding="utf-8") if log else None
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE,
                                     stderr=self.log or subprocess.DEVNULL, text=True,
                                     encoding="utf-8")
        try:
            match = FIRST_LINE.match(self._first_line(seconds))
        except BaseException:
            self.stop()
            raise
        self.url, self.scheme = match[1], match[2]
        self.api_port, self.relay_port = int(match[3]), int(match[4])
        self.ca = os.path.join(certs, "ca.pem") if certs else None
        threading.Thread(target=self.proc.stdout.read, daemon=True).start()

    def _first_line(self, seconds):
        where = f" (log {self.log_path})" if self.log_path else ""
        ready, _, _ = select.select([self.proc.stdout], [], [], seconds)
        if not ready:
            raise StartError(f"talver-services printed no first line within {seconds} s{where}")
        line = self.proc.stdout.readline().rstrip("\n")
        if not FIRST_LINE.match(line):
            raise StartError(f"talver-services: unexpected first line {line!r}{where}")
        return line

    def log_text(self):
        """What the process has logged so far (with `log`), else an empty text."""
        if not self.log_path:
            return ""
        if self.log and not self.log.closed:
            self.log.flush()
        with open(self.log_path, encoding="utf-8") as f:
            return f.read()

    def stop(self, sig=signal.SIGTERM, seconds=10):
        """Ends the process (see stop()); returns its exit status."""
        code = stop(self.proc, sig, seconds)
        if self.log:
            self.log.close()
        return code


def start_redis(work_dir, attempts=5, port=None, durable=False, extra=()):
    """Starts a redis-server on a free loopback port (or `port`), its log in
    work_dir/redis.log; returns the process and its port once it answers PING. It keeps
    nothing on disk unless `durable`: then it keeps an append-only file in work_dir, as the
    services' README says a deployment should, and a restart there finds the tokens again."""
    redis = shutil.which("redis-server")
    if not redis:
        raise StartError("redis-server is not installed (scripts/install-deps installs it)")
    keep = (["--appendonly", "yes", "--appendfsync", "everysec"] if durable
            else ["--save", "", "--appendonly", "no"])
    for _ in range(attempts):
        chosen = port or free_port()
        with open(os.path.join(work_dir, "redis.log"), "a") as log:
            proc = subprocess.Popen([redis, "--port", str(chosen), "--bind", "127.0.0.1",
                                     "--dir", work_dir, "--protected-mode", "yes"] + keep +
                                    list(extra),
                                    stdout=log, stderr=subprocess.STDOUT)
        if _answers_ping(proc, chosen):
            return proc, chosen
        stop(proc)  # the port was taken in between, most likely: try another
    raise StartError("redis-server did not start")


def _answers_ping(proc, port, tries=100):
    for _ in range(tries):
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                s.sendall(b"PING\r\n")
                if s.recv(16).startswith((b"+PONG", b"-NOAUTH")):
                    return True
        except OSError:
            time.sleep(0.05)
    return False
