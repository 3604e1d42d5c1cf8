"""A talver-services on 127.0.0.1 for a test: the memory store, a certificate made at start
into a folder of the test's, and the API and relay on ports the system picks.

    proc, url, ca = local_services.start(binary, certs_dir)
    ...
    local_services.stop(proc)
"""

import os
import re
import select
import signal
import subprocess

FIRST_LINE = re.compile(r"^talver-services: api (https://127\.0\.0\.1:(\d+)) relay dtls")
START_SECONDS = 120  # the longest wait for the first line, on a loaded machine


def start(binary, certs, seconds=START_SECONDS):
    """Starts the services; returns the process, the API's URL and the CA file to trust."""
    proc = subprocess.Popen([binary, "--self-signed", certs, "--api", "127.0.0.1:0",
                             "--relay", "127.0.0.1:0"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)
    try:
        ready, _, _ = select.select([proc.stdout], [], [], seconds)
        assert ready, f"talver-services printed no first line within {seconds} s"
        match = FIRST_LINE.match(proc.stdout.readline().strip())
        assert match, "talver-services printed no first line"
    except BaseException:
        stop(proc)
        raise
    return proc, match.group(1), os.path.join(certs, "ca.pem")


def stop(proc):
    """Ends a process the test started: SIGTERM, then SIGKILL after 10 s."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
