#!/usr/bin/env python3
"""Three talver-services processes on one Redis behind HAProxy (TCP mode, PROXY protocol v2
to each process), all on loopback: a lobby created through one process is listed and joined
through another, a relay allocation is served by a third, each process logs the client's own
address (the client connects from 127.0.0.3; the services see only HAProxy's 127.0.0.1, which
they trust), and HAProxy's health checks reach /healthz through the PROXY protocol.

Usage: balancer_test.py --services PATH --work-dir DIR
Exits 77 (skipped) when haproxy or redis-server is not installed.
"""

import argparse
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../testsupport"))
import local_services  # noqa: E402

CLIENT_ADDRESS = "127.0.0.3"  # the devices' source address; HAProxy connects from 127.0.0.1
QUERY = {"count": 5, "filters": [{"field": "availableSlots", "op": "GT", "value": "0"}],
         "order": [{"field": "created", "asc": True}]}
STARTED = []


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def start_haproxy(work_dir, backends):
    """Starts HAProxy in the foreground on a free loopback port; returns it and the port."""
    port = local_services.free_port()
    servers = "\n".join(
        f"    server s{i} 127.0.0.1:{b} send-proxy-v2 check check-send-proxy check-ssl verify none inter 300ms"
        for i, b in enumerate(backends))
    config = os.path.join(work_dir, "haproxy.cfg")
    with open(config, "w", encoding="utf-8") as f:
        f.write(f"""global
    log stderr format raw local0 notice
defaults
    mode tcp
    log global
    timeout connect 5s
    timeout client 30s
    timeout server 30s
frontend api
    bind 127.0.0.1:{port}
    default_backend services
backend services
    balance roundrobin
    option httpchk GET /healthz
{servers}
""")
    log = open(os.path.join(work_dir, "haproxy.log"), "w", encoding="utf-8")
    proc = subprocess.Popen([shutil.which("haproxy"), "-db", "-f", config], stdout=log,
                            stderr=subprocess.STDOUT)
    STARTED.append(proc)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return proc, port
        except OSError:
            time.sleep(0.05)
    raise Failure("haproxy did not start")


class Balanced:
    """Requests through HAProxy, each on a new TLS connection from CLIENT_ADDRESS."""

    def __init__(self, port, ca):
        self.port = port
        self.context = ssl.create_default_context(cafile=ca)

    def call(self, method, path, body=None, token=None):
        conn = http.client.HTTPSConnection("localhost", self.port, timeout=10,
                                           context=self.context,
                                           source_address=(CLIENT_ADDRESS, 0))
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = "Bearer " + token
        conn.request(method, path, body=json.dumps(body) if body is not None else None,
                     headers=headers)
        response = conn.getresponse()
        data = response.read()
        conn.close()
        return response.status, json.loads(data) if data.startswith(b"{") else data


def answered_by(processes, before):
    """Returns the index of the one process whose log grew by request lines since `before`."""
    grown = []
    for i, p in enumerate(processes):
        lines = [line for line in p.log_text().splitlines()[before[i]:]
                 if '"route"' in line and '"route":"/healthz"' not in line]
        if lines:
            grown.append(i)
    check(len(grown) == 1, f"one process answers a request, not {grown}")
    return grown[0]


def line_counts(processes):
    return [len(p.log_text().splitlines()) for p in processes]


def on_new_process(processes, used, request):
    """Makes `request` until a process not in `used` answers it (round robin: a few tries);
    returns its answer and the process."""
    for _ in range(6):
        before = line_counts(processes)
        answer = request()
        time.sleep(0.05)  # the log line is written right after the answer
        who = answered_by(processes, before)
        if who not in used:
            return answer, who
    raise Failure(f"no process but {used} answered")


def run(binary, work_dir):
    redis, redis_port = local_services.start_redis(work_dir)
    STARTED.append(redis)
    store = ["--store", f"redis://127.0.0.1:{redis_port}", "--trusted-proxy", "127.0.0.1/32"]
    certs = os.path.join(work_dir, "certs")
    processes = []
    for i in range(3):
        processes.append(local_services.Services(
            binary, store, certs=certs, log=os.path.join(work_dir, f"services{i}.log")))
    STARTED.extend(p.proc for p in processes)
    try:
        _, port = start_haproxy(work_dir, [p.api_port for p in processes])
        api = Balanced(port, os.path.join(certs, "ca.pem"))
        # HAProxy marks the servers up once their /healthz answers through the PROXY header.
        for _ in range(100):
            if all('"route":"/healthz"' in p.log_text() for p in processes):
                break
            time.sleep(0.1)
        check(all('"route":"/healthz"' in p.log_text() for p in processes),
              "HAProxy's health checks reached every process")

        status, host = api.call("POST", "/v1/auth/anonymous")
        check(status == 200, f"sign-in through the balancer: {status}")
        status, guest = api.call("POST", "/v1/auth/anonymous")
        check(status == 200, f"second sign-in: {status}")
        (status, lobby), created_on = on_new_process(processes, set(), lambda: api.call(
            "POST", "/v1/lobbies", {"name": "balanced", "maxPlayers": 2}, host["token"]))
        check(status == 201, f"lobby created: {status} {lobby}")

        (status, found), _ = on_new_process(processes, {created_on}, lambda: api.call(
            "POST", "/v1/lobbies/query", QUERY, guest["token"]))
        check(status == 200 and lobby["id"] in [r["id"] for r in found["results"]],
              f"the lobby is listed through another process: {found}")
        (status, joined), joined_on = on_new_process(processes, {created_on}, lambda: api.call(
            "POST", f"/v1/lobbies/{lobby['id']}/join", None, guest["token"]))
        check(status == 200 and guest["playerId"] in joined["players"],
              f"joined through another process: {status} {joined}")
        (status, allocation), allocated_on = on_new_process(
            processes, {created_on, joined_on},
            lambda: api.call("POST", "/v1/relay/allocations", {}, host["token"]))
        check(status == 201, f"allocation: {status} {allocation}")
        check(allocation["serverEndpoints"][0]["port"] == processes[allocated_on].relay_port,
              f"the allocation names the relay of the process that made it: {allocation}")
        for i, p in enumerate(processes):
            log = p.log_text()
            check(f'"addr":"{CLIENT_ADDRESS}"' in log,
                  f"process {i} logs the client's address from the PROXY header")
    finally:
        for p in processes:
            check(p.stop() == 0, "services exit status")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--services", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    for program in ["haproxy", "redis-server"]:
        if not shutil.which(program):
            print(f"balancer_test: skipped: {program} is not installed "
                  "(scripts/install-deps installs it)")
            return 77
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    try:
        run(args.services, args.work_dir)
    except (Failure, local_services.StartError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        for proc in STARTED:
            local_services.stop(proc)
    print("balancer_test: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
