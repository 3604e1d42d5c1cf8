#!/usr/bin/env python3
"""The talver-services HTTP API against real processes on 127.0.0.1 (random ports).

  memory    every route, field, access rule and error against the in-memory store, expiry
            with a 1 s lobby life, the lobby list query, rate limits, plain HTTP, SIGTERM;
  redis     the same suite against a redis-server this test starts on a free loopback port,
            then two services processes sharing it (create on one, list and join on the other;
            allocate on one, join by code through the other).

Usage: api_test.py --services PATH --work-dir DIR --case memory|redis
Every process the test starts is stopped before it ends, also when a check fails.
"""

import argparse
import base64
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../testsupport"))
import local_services  # noqa: E402

ISO_MS = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
STARTED = []  # every process started, stopped at the end whatever happens


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Services(local_services.Services):
    """One talver-services process with its log and certificates in the test's folder."""

    def __init__(self, binary, work_dir, name, args, loopback=True, self_signed=True):
        super().__init__(binary, args,
                         certs=os.path.join(work_dir, "certs") if self_signed else None,
                         log=os.path.join(work_dir, name + ".log"), loopback=loopback)
        STARTED.append(self.proc)

    def client(self):
        return Client(self)

    def log_text(self):
        self.log.flush()
        with open(self.log_path, encoding="utf-8") as f:
            return f.read()


class Client:
    """One keep-alive connection to a Services process, with an optional token."""

    def __init__(self, services):
        self.services = services
        self.token = None
        self.player = None
        self.conn = None

    def connect(self):
        if self.services.scheme == "https":
            context = ssl.create_default_context(cafile=self.services.ca)
            self.conn = http.client.HTTPSConnection("127.0.0.1", self.services.api_port,
                                                    context=context, timeout=10)
        else:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.services.api_port,
                                                   timeout=10)

    def call(self, method, path, body=None, raw=None, token="mine"):
        """Returns (status, parsed JSON or text or None)."""
        if self.conn is None:
            self.connect()
        headers = {}
        if token == "mine" and self.token:
            headers["Authorization"] = "Bearer " + self.token
        elif token not in (None, "mine"):
            headers["Authorization"] = token
        data = raw if raw is not None else (json.dumps(body) if body is not None else None)
        if data is not None:
            headers["Content-Type"] = "application/json"
        try:
            self.conn.request(method, path, body=data, headers=headers)
            response = self.conn.getresponse()
            text = response.read().decode("utf-8")
        except (http.client.HTTPException, ConnectionError, ssl.SSLError):
            self.conn.close()
            self.conn = None
            raise
        if response.getheader("Connection", "").lower() == "close":
            self.conn.close()
            self.conn = None
        kind = response.getheader("Content-Type", "")
        if kind.startswith("application/json"):
            return response.status, json.loads(text)
        return response.status, (text if text else None)

    def sign_in(self):
        status, body = self.call("POST", "/v1/auth/anonymous", token=None)
        check(status == 200, f"sign-in: {status} {body}")
        check(set(body) == {"token", "playerId", "expiresIn"}, f"sign-in fields: {body}")
        check(isinstance(body["expiresIn"], int) and body["expiresIn"] > 0, "expiresIn")
        self.token, self.player = body["token"], body["playerId"]
        return self

    def expect(self, method, path, status, body=None, raw=None, token="mine"):
        got, answer = self.call(method, path, body=body, raw=raw, token=token)
        check(got == status, f"{method} {path}: expected {status}, got {got} {answer}")
        if status >= 400:
            check(isinstance(answer, dict) and set(answer) == {"error"} and
                  answer["error"].get("code") == status and
                  isinstance(answer["error"].get("message"), str),
                  f"{method} {path}: error body {answer}")
        return answer


def raw_exchange(services, data):
    """Sends `data` on a fresh TLS connection and returns what comes back until it closes."""
    context = ssl.create_default_context(cafile=services.ca)
    with socket.create_connection(("127.0.0.1", services.api_port), timeout=10) as raw:
        with context.wrap_socket(raw, server_hostname="127.0.0.1") as conn:
            conn.sendall(data)
            answer = b""
            try:
                while chunk := conn.recv(65536):
                    answer += chunk
            except (ssl.SSLError, ConnectionError):
                pass
            return answer


def lobby_body(name, relay_code="", player="РККА"):
    return {"name": name, "maxPlayers": 2, "data": {
        "Player": {"value": player, "visibility": "public"},
        "Version": {"value": "0.1.0", "visibility": "public"},
        "IsContinue": {"value": "0", "visibility": "public"},
        "RelayCode": {"value": relay_code, "visibility": "member"}}}


QUERY = {"count": 5, "filters": [{"field": "availableSlots", "op": "GT", "value": "0"}],
         "order": [{"field": "created", "asc": True}]}


def check_lobby(lobby, member):
    check(set(lobby) == {"id", "name", "maxPlayers", "availableSlots", "created", "hostId",
                         "players", "data"}, f"lobby fields: {lobby}")
    check(ISO_MS.match(lobby["created"]), f"created: {lobby['created']}")
    check(lobby["availableSlots"] == lobby["maxPlayers"] - len(lobby["players"]), "slots")
    check(("RelayCode" in lobby["data"]) == member,
          f"RelayCode shown to {'a member' if member else 'a non-member'}: {lobby['data']}")
    for entry in lobby["data"].values():
        check(set(entry) == {"value", "visibility"}, f"entry form: {entry}")


# ---- the suite, run against one process (or two sharing a store) ----

def suite_routes(a_services, b_services):
    """Lobby routes and their access rules. Host on a_services, the others on b_services."""
    host = a_services.client().sign_in()
    guest = b_services.client().sign_in()
    third = b_services.client().sign_in()

    lobby = host.expect("POST", "/v1/lobbies", 201, lobby_body("123 Anna"))
    check_lobby(lobby, member=True)
    check(lobby["hostId"] == host.player and lobby["players"] == [host.player], "host")
    check(lobby["name"] == "123 Anna" and lobby["maxPlayers"] == 2, "terms")
    check(lobby["data"]["Player"] == {"value": "РККА", "visibility": "public"}, "Player")
    check(lobby["data"]["RelayCode"] == {"value": "", "visibility": "member"}, "RelayCode")
    lid = lobby["id"]

    seen = guest.expect("GET", f"/v1/lobbies/{lid}", 200)
    check_lobby(seen, member=False)
    check(seen["data"]["Player"]["value"] == "РККА", "public entry shown")
    check_lobby(host.expect("GET", f"/v1/lobbies/{lid}", 200), member=True)
    listed = [r for r in third.expect("POST", "/v1/lobbies/query", 200, QUERY)["results"]
              if r["id"] == lid]
    check(len(listed) == 1, "the new lobby is listed")
    check_lobby(listed[0], member=False)

    for method, path in [("PATCH", f"/v1/lobbies/{lid}"), ("DELETE", f"/v1/lobbies/{lid}"),
                         ("POST", f"/v1/lobbies/{lid}/heartbeat")]:
        guest.expect(method, path, 403, {"data": {"RelayCode": {"value": "X",
                                                                "visibility": "member"}}})

    joined = guest.expect("POST", f"/v1/lobbies/{lid}/join", 200)
    check_lobby(joined, member=True)
    check(joined["players"] == [host.player, guest.player] and joined["availableSlots"] == 0,
          f"joined: {joined}")
    again = guest.expect("POST", f"/v1/lobbies/{lid}/join", 200)
    check(again["players"] == joined["players"], "a member joining again changes nothing")
    third.expect("POST", f"/v1/lobbies/{lid}/join", 409)
    check(all(r["id"] != lid for r in
              third.expect("POST", "/v1/lobbies/query", 200, QUERY)["results"]),
          "a full lobby is not listed")
    check_lobby(third.expect("GET", f"/v1/lobbies/{lid}", 200), member=False)

    patched = host.expect("PATCH", f"/v1/lobbies/{lid}", 200,
                          {"data": {"RelayCode": {"value": "ABCD2345", "visibility": "member"}}})
    check(patched["data"]["RelayCode"]["value"] == "ABCD2345", "patched")
    check(patched["data"]["Player"]["value"] == "РККА", "other entries kept")
    check(guest.expect("GET", f"/v1/lobbies/{lid}", 200)["data"]["RelayCode"]["value"] ==
          "ABCD2345", "a member reads the code")
    check_lobby(third.expect("GET", f"/v1/lobbies/{lid}", 200), member=False)
    guest.expect("PATCH", f"/v1/lobbies/{lid}", 403, {"data": {}})

    host.expect("POST", f"/v1/lobbies/{lid}/heartbeat", 204)
    guest.expect("DELETE", f"/v1/lobbies/{lid}", 403)
    host.expect("DELETE", f"/v1/lobbies/{lid}", 204)
    for client in (host, guest):
        client.expect("GET", f"/v1/lobbies/{lid}", 404)
    host.expect("POST", f"/v1/lobbies/{lid}/heartbeat", 404)
    host.expect("PATCH", f"/v1/lobbies/{lid}", 404, {"data": {}})
    host.expect("DELETE", f"/v1/lobbies/{lid}", 404)
    guest.expect("POST", f"/v1/lobbies/{lid}/join", 404)


def suite_moves(a_services, b_services):
    """Creating or joining a lobby takes the player out of the lobby it was in."""
    host = a_services.client().sign_in()
    guest = b_services.client().sign_in()
    first = host.expect("POST", "/v1/lobbies", 201, lobby_body("first"))["id"]
    second = host.expect("POST", "/v1/lobbies", 201, lobby_body("second"))["id"]
    guest.expect("GET", f"/v1/lobbies/{first}", 404)  # a host leaving closes its lobby
    guest.expect("POST", f"/v1/lobbies/{second}/join", 200)
    third = guest.expect("POST", "/v1/lobbies", 201, lobby_body("third"))["id"]
    left = host.expect("GET", f"/v1/lobbies/{second}", 200)
    check(left["players"] == [host.player] and left["availableSlots"] == 1,
          f"the guest left the second lobby: {left}")
    other = a_services.client().sign_in()
    other.expect("POST", f"/v1/lobbies/{third}/join", 200)
    other.expect("POST", f"/v1/lobbies/{second}/join", 200)
    check(guest.expect("GET", f"/v1/lobbies/{third}", 200)["players"] == [guest.player],
          "joining another lobby left the first")
    for client, lid in ((host, second), (guest, third)):
        client.expect("DELETE", f"/v1/lobbies/{lid}", 204)


def suite_query(a_services, b_services):
    """At most 5, only with free places, oldest first; filters and orders are checked."""
    hosts = [a_services.client().sign_in() for _ in range(7)]
    ids = []
    for i, host in enumerate(hosts):
        ids.append(host.expect("POST", "/v1/lobbies", 201, lobby_body(f"{100 + i} q"))["id"])
        time.sleep(0.003)  # distinct creation milliseconds
    filler = b_services.client().sign_in()
    filler.expect("POST", f"/v1/lobbies/{ids[1]}/join", 200)
    reader = b_services.client().sign_in()
    results = reader.expect("POST", "/v1/lobbies/query", 200, QUERY)["results"]
    mine = [r["id"] for r in results if r["id"] in ids]
    check(len(results) <= 5, f"at most 5: {len(results)}")
    check(all(r["availableSlots"] > 0 for r in results), "free places only")
    check([r["created"] for r in results] == sorted(r["created"] for r in results),
          "oldest first")
    check(ids[1] not in mine, "the full lobby is left out")
    everything = reader.expect("POST", "/v1/lobbies/query", 200,
                               dict(QUERY, count=100))["results"]
    listed = [r["id"] for r in everything if r["id"] in ids]
    check(listed == [i for i in ids if i != ids[1]], f"order of all: {listed} vs {ids}")
    newest = reader.expect("POST", "/v1/lobbies/query", 200, {
        "count": 1, "order": [{"field": "created", "asc": False}]})["results"]
    check(len(newest) == 1 and newest[0]["id"] == ids[-1], "newest first when asked")
    named = reader.expect("POST", "/v1/lobbies/query", 200, {
        "count": 10, "filters": [{"field": "name", "op": "EQ", "value": "103 q"},
                                 {"field": "data.IsContinue", "op": "EQ", "value": "0"}]})
    check([r["id"] for r in named["results"]] == [ids[3]], f"filter by name: {named}")
    hidden = reader.expect("POST", "/v1/lobbies/query", 200, {
        "count": 10, "filters": [{"field": "data.RelayCode", "op": "EQ", "value": ""}]})
    check(hidden["results"] == [], "member-only entries cannot be probed through filters")
    for bad in [{"count": 0}, {"count": 101}, {"count": "5"},
                {"filters": [{"field": "colour", "op": "EQ", "value": "1"}]},
                {"filters": [{"field": "availableSlots", "op": "XX", "value": "1"}]},
                {"filters": [{"field": "availableSlots", "op": "GT", "value": "one"}]},
                {"filters": "all"}, {"order": [{"field": "created", "asc": "yes"}]}]:
        reader.expect("POST", "/v1/lobbies/query", 400, bad)
    for host, lid in zip(hosts, ids):
        host.expect("DELETE", f"/v1/lobbies/{lid}", 204)


def suite_relay(a_services, b_services):
    """Allocations on a_services; the join by code through b_services."""
    host = a_services.client().sign_in()
    guest = b_services.client().sign_in()
    third = b_services.client().sign_in()
    alloc = host.expect("POST", "/v1/relay/allocations", 201, {"maxConnections": 2})
    for field in ("allocationId", "serverEndpoints", "allocationIdBytes", "key",
                  "connectionData"):
        check(field in alloc, f"allocation field {field}: {alloc}")
    endpoint = [e for e in alloc["serverEndpoints"] if e["connectionType"] == "dtls"]
    check(endpoint == [{"connectionType": "dtls", "host": "127.0.0.1",
                        "port": a_services.relay_port}], f"endpoints: {alloc}")
    check(len(base64.b64decode(alloc["allocationIdBytes"], validate=True)) == 16, "id bytes")
    check(len(base64.b64decode(alloc["key"], validate=True)) == 32, "key")
    check(len(base64.b64decode(alloc["connectionData"], validate=True)) == 16, "conn data")
    aid = alloc["allocationId"]
    path = f"/v1/relay/allocations/{aid}/joincode"
    guest.expect("GET", path, 403)
    code = host.expect("GET", path, 200)["joinCode"]
    check(isinstance(code, str) and re.match(r"^[A-Z2-9]{8}$", code), f"join code {code!r}")
    check(host.expect("GET", path, 200)["joinCode"] == code, "the code stays the same")
    host.expect("GET", "/v1/relay/allocations/nosuch/joincode", 404)
    joined = guest.expect("POST", "/v1/relay/join", 200, {"joinCode": code})
    check(joined["allocationId"] == aid and
          joined["allocationIdBytes"] == alloc["allocationIdBytes"] and
          joined["hostConnectionData"] == alloc["connectionData"] and
          joined["serverEndpoints"] == alloc["serverEndpoints"], f"joined: {joined}")
    check(joined["key"] != alloc["key"] and joined["connectionData"] != alloc["connectionData"],
          "the client has its own key and connection data")
    third.expect("POST", "/v1/relay/join", 404, {"joinCode": code})
    guest.expect("POST", "/v1/relay/join", 404, {"joinCode": code})
    third.expect("POST", "/v1/relay/join", 404, {"joinCode": "AAAAAAAA"})
    third.expect("POST", "/v1/relay/join", 400, {"code": code})
    host.expect("POST", "/v1/relay/allocations", 400, {"maxConnections": 3})
    host.expect("POST", "/v1/relay/allocations", 400, raw="[")


def suite_races(a_services, b_services):
    """Joins racing through both processes: one place, one winner; one code, one client."""
    host = a_services.client().sign_in()
    racers = [(a_services if i % 2 else b_services).client().sign_in() for i in range(8)]
    for client in racers:
        client.connect()
    lid = host.expect("POST", "/v1/lobbies", 201, lobby_body("race"))["id"]
    alloc = host.expect("POST", "/v1/relay/allocations", 201, {})
    code = host.expect("GET", f"/v1/relay/allocations/{alloc['allocationId']}/joincode",
                       200)["joinCode"]
    for method, path, body, winner_status, loser_status in [
            ("POST", f"/v1/lobbies/{lid}/join", None, 200, 409),
            ("POST", "/v1/relay/join", {"joinCode": code}, 200, 404)]:
        results = [None] * len(racers)
        start = threading.Barrier(len(racers))

        def race(i):
            start.wait()
            results[i] = racers[i].call(method, path, body)[0]

        threads = [threading.Thread(target=race, args=(i,)) for i in range(len(racers))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        check(sorted(results) == sorted([winner_status] + [loser_status] * (len(racers) - 1)),
              f"{path}: one winner, got {results}")
    players = host.expect("GET", f"/v1/lobbies/{lid}", 200)["players"]
    check(len(players) == 2, f"the lobby holds two players: {players}")
    host.expect("DELETE", f"/v1/lobbies/{lid}", 204)


def suite_errors(services):
    client = services.client().sign_in()
    status, text = client.call("GET", "/healthz", token=None)
    check(status == 200 and text.strip() == "ok", f"healthz: {status} {text!r}")
    client.expect("GET", "/v1/lobbies/x", 401, token=None)
    client.expect("POST", "/v1/lobbies/query", 401, QUERY, token="Bearer forged")
    client.expect("POST", "/v1/lobbies/query", 401, QUERY, token="Basic " + client.token)
    client.expect("POST", "/v1/relay/allocations", 401, {}, token=None)
    client.expect("POST", "/v1/lobbies", 400, raw="{not json")
    client.expect("POST", "/v1/lobbies", 400, raw="[1,2]")
    client.expect("POST", "/v1/lobbies", 400, raw="\xff\xfe")
    for bad in [{"maxPlayers": 2}, {"name": "", "maxPlayers": 2}, {"name": "x"},
                {"name": "x", "maxPlayers": 0}, {"name": "x", "maxPlayers": "2"},
                {"name": "x", "maxPlayers": 2, "data": []},
                {"name": "x", "maxPlayers": 2, "data": {"K": "v"}},
                {"name": "x", "maxPlayers": 2, "data": {"K": {"value": 1}}},
                {"name": "x", "maxPlayers": 2,
                 "data": {"K": {"value": "v", "visibility": "secret"}}},
                {"name": "x", "maxPlayers": 2,
                 "data": {f"K{i}": {"value": ""} for i in range(17)}}]:
        client.expect("POST", "/v1/lobbies", 400, bad)
    client.expect("POST", "/v1/lobbies", 413, raw="x" * (64 * 1024 + 1))
    client.expect("POST", "/v1/lobbies", 400, raw=json.dumps(
        {"name": "n", "maxPlayers": 2, "pad": "x" * (64 * 1024 - 60)}).replace("2", "\"2\"", 1))
    check(raw_exchange(services, b"GET /healthz HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n")
          .startswith(b"HTTP/1.1 400"), "malformed HTTP is answered 400")
    check(raw_exchange(services, b"GET /healthz HTTP/1.1\r\nX: " + b"y" * 20000 + b"\r\n\r\n")
          .startswith(b"HTTP/1.1 431"), "an oversized header is answered 431")
    client.expect("GET", "/v1/nothing", 404)
    client.expect("GET", "/", 404)
    client.expect("PUT", "/v1/lobbies/query", 405)
    client.expect("GET", "/v1/auth/anonymous", 405)
    status, text = client.call("GET", "/metrics", token=None)
    check(status == 200, "metrics")
    for name in ["talver_http_requests_total", "talver_lobbies", "talver_allocations",
                 "talver_refusals_total", "talver_relay_sessions", "talver_tokens",
                 "talver_store_up 1", "talver_store_latency_seconds", "talver_http_connections",
                 "talver_http_handshakes", "process_cpu_seconds_total",
                 "process_resident_memory_bytes", "process_open_fds",
                 'cause="body_too_large"', 'cause="bad_token"', 'status="413"']:
        check(name in text, f"/metrics lacks {name}")
    log = services.log_text()
    check(client.token not in log, "a token reached the log")
    check('"route":"/v1/lobbies/{id}"' in log and '"status":401' in log, "request log lines")


def suite_expiry(services):
    """A lobby lives 1 s after its last heartbeat; heartbeats keep it."""
    host = services.client().sign_in()
    reader = services.client().sign_in()
    lid = host.expect("POST", "/v1/lobbies", 201, lobby_body("short"))["id"]
    for _ in range(3):
        time.sleep(0.5)
        host.expect("POST", f"/v1/lobbies/{lid}/heartbeat", 204)
    reader.expect("GET", f"/v1/lobbies/{lid}", 200)
    time.sleep(1.3)
    reader.expect("GET", f"/v1/lobbies/{lid}", 404)
    host.expect("POST", f"/v1/lobbies/{lid}/heartbeat", 404)
    check(all(r["id"] != lid for r in
              reader.expect("POST", "/v1/lobbies/query", 200, QUERY)["results"]),
          "an expired lobby is not listed")


def suite_rate_limits(binary, work_dir, store_args):
    services = Services(binary, work_dir, "limits",
                        store_args + ["--rate-per-address", "5", "--rate-per-token", "1000"])
    try:
        client = services.client()
        statuses = [client.call("GET", "/v1/nothing", token=None)[0] for _ in range(30)]
        check(429 in statuses and statuses[0] == 404, f"per address: {statuses}")
        check(client.call("GET", "/v1/nothing", token=None)[0] in (404, 429), "still serving")
        time.sleep(1.1)
        check(client.call("GET", "/v1/nothing", token=None)[0] == 404, "the bucket refills")
    finally:
        check(services.stop() == 0, "limits process exit status")
    services = Services(binary, work_dir, "token-limits",
                        store_args + ["--rate-per-address", "1000", "--rate-per-token", "5"])
    try:
        client = services.client().sign_in()
        statuses = [client.call("POST", "/v1/lobbies/query", QUERY)[0] for _ in range(30)]
        check(429 in statuses and statuses[0] == 200, f"per token: {statuses}")
        other = services.client().sign_in()
        other.expect("POST", "/v1/lobbies/query", 200, QUERY)
        check("rate_limited_token" in other.call("GET", "/metrics", token=None)[1],
              "429s are counted")
    finally:
        check(services.stop() == 0, "token-limits process exit status")


def suite_shared_rate_limits(binary, work_dir, store_args):
    """With Redis the address's budget holds across processes: two processes together allow
    what one does."""
    limits = store_args + ["--rate-per-address", "5", "--rate-per-token", "1000"]
    one = Services(binary, work_dir, "shared-limits-one", limits)
    two = Services(binary, work_dir, "shared-limits-two", limits)
    try:
        clients = [one.client(), two.client()]
        for client in clients:
            client.call("GET", "/healthz", token=None)  # connected: no handshake in the window
        time.sleep(1.02 - time.time() % 1)  # the budget's window is the wall clock's second
        first = [clients[0].call("GET", "/v1/nothing", token=None)[0] for _ in range(6)]
        then = [clients[1].call("GET", "/v1/nothing", token=None)[0] for _ in range(3)]
        check(first.count(404) == 5 and then == [429, 429, 429],
              f"the limit holds across processes: {first} then {then}")
    finally:
        check(one.stop() == 0 and two.stop() == 0, "shared-limits processes exit status")


def suite_connections(binary, work_dir, store_args):
    """Connections over the cap are closed at once; a failed TLS handshake is counted."""
    services = Services(binary, work_dir, "connections", store_args + ["--max-connections", "2"])
    try:
        held = [services.client(), services.client()]
        for client in held:
            check(client.call("GET", "/healthz", token=None)[0] == 200, "within the cap")
        extra = services.client()
        try:
            status = extra.call("GET", "/healthz", token=None)[0]
        except (OSError, http.client.HTTPException):
            status = None
        check(status is None, f"a third connection is refused, got {status}")
        held[0].conn.close()
        held[1].conn.close()

        def call_when_free(path):  # the server notices closed connections as it reads them
            for _ in range(100):
                try:
                    return services.client().call("GET", path, token=None)
                except (OSError, http.client.HTTPException):
                    time.sleep(0.05)
            raise Failure("no connection admitted after the others closed")

        call_when_free("/healthz")
        with socket.create_connection(("127.0.0.1", services.api_port), timeout=10) as raw:
            raw.sendall(b"GET / HTTP/1.1\r\n\r\n")  # not TLS: refused in the handshake
            try:
                raw.recv(100)
            except OSError:
                pass
        status, text = call_when_free("/metrics")
        check(text and 'cause="too_many_connections"' in text and
              'cause="tls_handshake_failed"' in text, "connection refusals are counted")
    finally:
        check(services.stop() == 0, "connections process exit status")


def suite_idle_connections(binary, work_dir, store_args):
    """Connections that send nothing hold no more than their address's share, and only until
    the first request's deadline; the refusals are counted and logged."""
    services = Services(binary, work_dir, "idle", store_args + [
        "--max-connections-per-address", "2", "--request-timeout-s", "1"])
    try:
        idle = [socket.create_connection(("127.0.0.1", services.api_port), timeout=10)
                for _ in range(2)]
        time.sleep(0.2)  # accepted before the next one comes
        try:
            status = services.client().call("GET", "/healthz", token=None)[0]
        except (OSError, http.client.HTTPException):
            status = None
        check(status is None, f"a third connection from the address is refused, got {status}")
        for sock in idle:
            sock.settimeout(5)
            try:
                check(sock.recv(100) == b"", "an idle connection is closed at its deadline")
            except ConnectionResetError:
                pass
            sock.close()
        for _ in range(100):
            try:
                status, text = services.client().call("GET", "/metrics", token=None)
                break
            except (OSError, http.client.HTTPException):
                time.sleep(0.05)
        check('cause="too_many_from_address"' in text and 'cause="request_timeout"' in text,
              "per-address and deadline refusals are counted")
        log = services.log_text()
        check('"event":"connection_refused","cause":"too_many_from_address"' in log and
              '"cause":"request_timeout"' in log, f"connection refusals are logged: {log}")
    finally:
        check(services.stop() == 0, "idle process exit status")


def suite_process(binary, work_dir, store_args):
    """Plain HTTP on loopback only; SIGTERM ends the process cleanly mid-connection."""
    plain = Services(binary, work_dir, "plain", store_args + ["--plain-http"])
    check(plain.scheme == "http", "plain scheme")
    client = plain.client().sign_in()
    client.expect("POST", "/v1/lobbies/query", 200, QUERY)  # an idle keep-alive connection
    # A request in flight at SIGTERM: its headers are in, its body comes after the signal.
    busy = socket.create_connection(("127.0.0.1", plain.api_port), timeout=10)
    busy.sendall(b"POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{")
    time.sleep(0.2)  # the headers are read
    start = time.time()
    plain.proc.send_signal(signal.SIGTERM)
    time.sleep(0.2)  # the server is stopping
    busy.sendall(b"}")
    answer = b""
    while chunk := busy.recv(65536):
        answer += chunk
    busy.close()
    check(answer.startswith(b"HTTP/1.1 200") and b"Connection: close" in answer,
          f"a request in flight at SIGTERM is answered with Connection: close: {answer[:200]!r}")
    try:
        plain.proc.wait(timeout=10)  # it goes by itself: a second signal could come too late
    except subprocess.TimeoutExpired:
        pass
    check(plain.stop() == 0, "exit status after SIGTERM")
    check(time.time() - start < 4, "SIGTERM with an idle connection ends promptly")
    named = Services(binary, work_dir, "relay-host",
                     store_args + ["--relay-host", "localhost", "--threads", "4"])
    try:
        host = named.client().sign_in()
        alloc = host.expect("POST", "/v1/relay/allocations", 201, {})
        check(alloc["serverEndpoints"] == [{"connectionType": "dtls", "host": "localhost",
                                            "port": named.relay_port}],
              f"--relay-host names the endpoint: {alloc}")
        check(alloc["maxConnections"] == 2, "two connections by default")
    finally:
        check(named.stop() == 0, "relay-host process exit status")
    refused = subprocess.run([binary, "--api", "0.0.0.0:0", "--plain-http"],
                             capture_output=True, text=True, timeout=10)
    check(refused.returncode != 0 and "loopback" in refused.stderr, "plain HTTP off loopback")
    refused = subprocess.run([binary, "--lobby-expiry-s", "zero"], capture_output=True,
                             text=True, timeout=10)
    check(refused.returncode == 2 and "--lobby-expiry-s" in refused.stderr, "bad flag")
    config = os.path.join(work_dir, "services.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write("# a config file\napi = 127.0.0.1:0\nrelay = 127.0.0.1:0\nplain-http\n")
    from_file = Services(binary, work_dir, "config", ["--config", config] + store_args,
                         loopback=False, self_signed=False)
    check(from_file.scheme == "http", f"config file: {from_file.url}")
    check(from_file.stop() == 0, "config process exit status")


def run_suite(binary, work_dir, store_args, a, b):
    suite_routes(a, b)
    suite_moves(a, b)
    suite_query(a, b)
    suite_relay(a, b)
    suite_races(a, b)
    suite_errors(a)


def case_memory(binary, work_dir):
    services = Services(binary, work_dir, "memory", ["--threads", "4"])  # races are real
    try:
        run_suite(binary, work_dir, [], services, services)
    finally:
        check(services.stop() == 0, "memory process exit status")
    short = Services(binary, work_dir, "expiry", ["--lobby-expiry-s", "1"])
    try:
        suite_expiry(short)
    finally:
        short.stop()
    suite_rate_limits(binary, work_dir, [])
    suite_connections(binary, work_dir, [])
    suite_idle_connections(binary, work_dir, [])
    suite_process(binary, work_dir, [])


def health_becomes(client, status, tries=100):
    """Returns whether /healthz answers `status` within `tries` polls, each answered at once."""
    for _ in range(tries):
        start = time.time()
        got = client.call("GET", "/healthz", token=None)[0]
        check(time.time() - start < 1, "/healthz answers at once")
        if got == status:
            return True
        time.sleep(0.05)
    return False


def suite_stalled_redis(binary, work_dir, store, redis):
    """A stopped Redis (SIGSTOP) fails the health check at once, not after a store timeout;
    it passes again once Redis goes on."""
    services = Services(binary, work_dir, "redis-stalled", store)
    client = services.client()
    try:
        check(health_becomes(client, 200), "healthz with Redis")
        redis.send_signal(signal.SIGSTOP)
        try:
            check(health_becomes(client, 503), "healthz fails while Redis is stopped")
        finally:
            redis.send_signal(signal.SIGCONT)
        check(health_becomes(client, 200), "healthz passes once Redis goes on")
    finally:
        check(services.stop() == 0, "redis-stalled process exit status")


def suite_restarted_redis(binary, work_dir):
    """After a restart of a durable Redis the first request on a connection made before it is
    answered, and the token signed in before it still holds."""
    durable_dir = os.path.join(work_dir, "durable")
    os.makedirs(durable_dir, exist_ok=True)
    redis, port = local_services.start_redis(durable_dir, durable=True)
    STARTED.append(redis)
    store = ["--store", f"redis://127.0.0.1:{port}"]
    services = Services(binary, work_dir, "redis-restart", store)
    try:
        client = services.client().sign_in()
        client.expect("POST", "/v1/lobbies/query", 200, QUERY)
        local_services.stop(redis)  # SIGTERM: Redis writes its append-only file out
        redis, _ = local_services.start_redis(durable_dir, durable=True, port=port)
        STARTED.append(redis)
        client.expect("POST", "/v1/lobbies/query", 200, QUERY)
    finally:
        check(services.stop() == 0, "redis-restart process exit status")
        local_services.stop(redis)


def suite_redis_password(binary, work_dir):
    """A Redis that needs a password is reached with redis://:PASSWORD@HOST:PORT; a wrong one
    stops the start, and the password is never written out."""
    secret_dir = os.path.join(work_dir, "secret")
    os.makedirs(secret_dir, exist_ok=True)
    password = "pw-" + os.urandom(8).hex()
    redis, port = local_services.start_redis(secret_dir, extra=["--requirepass", password])
    STARTED.append(redis)
    try:
        services = Services(binary, work_dir, "redis-password",
                            ["--store", f"redis://:{password}@127.0.0.1:{port}"])
        try:
            services.client().sign_in().expect("POST", "/v1/lobbies/query", 200, QUERY)
            check(password not in services.log_text(), "the Redis password reached the log")
        finally:
            check(services.stop() == 0, "redis-password process exit status")
        refused = subprocess.run([binary, "--api", "127.0.0.1:0", "--relay", "127.0.0.1:0",
                                  "--plain-http", "--store",
                                  f"redis://:wrong-{password}@127.0.0.1:{port}"],
                                 capture_output=True, text=True, timeout=20)
        check(refused.returncode == 1 and "refused the sign-in" in refused.stderr and
              password not in refused.stderr, f"a wrong Redis password: {refused.stderr!r}")
    finally:
        local_services.stop(redis)


def case_redis(binary, work_dir):
    redis, port = local_services.start_redis(work_dir)
    STARTED.append(redis)
    store = ["--store", f"redis://127.0.0.1:{port}"]
    try:
        one = Services(binary, work_dir, "redis-one", store)
        two = Services(binary, work_dir, "redis-two", store)
        try:
            run_suite(binary, work_dir, store, one, one)
            run_suite(binary, work_dir, store, one, two)  # create on one, join on the other
        finally:
            check(one.stop() == 0 and two.stop() == 0, "redis processes exit status")
        short = Services(binary, work_dir, "redis-expiry", store + ["--lobby-expiry-s", "1"])
        try:
            suite_expiry(short)
        finally:
            short.stop()
        suite_rate_limits(binary, work_dir, store)
        suite_shared_rate_limits(binary, work_dir, store)
        suite_process(binary, work_dir, store)
        suite_restarted_redis(binary, work_dir)
        suite_redis_password(binary, work_dir)
        suite_stalled_redis(binary, work_dir, store, redis)
        # With its Redis gone a running service answers 503 and its health check fails.
        orphan = Services(binary, work_dir, "redis-gone", store)
        client = orphan.client()
        client.sign_in()
        local_services.stop(redis)
        try:
            client.expect("POST", "/v1/auth/anonymous", 503, token=None)
            client.expect("POST", "/v1/lobbies/query", 503, QUERY)
            check(health_becomes(client, 503), "healthz fails without Redis")
            status, text = client.call("GET", "/metrics", token=None)
            check(status == 200 and 'cause="store_unavailable"' in text, "metrics without Redis")
        finally:
            check(orphan.stop() == 0, "redis-gone process exit status")
    finally:
        local_services.stop(redis)
    refused = subprocess.run([binary, "--api", "127.0.0.1:0", "--relay", "127.0.0.1:0",
                              "--plain-http"] + store, capture_output=True, text=True,
                             timeout=20)
    check(refused.returncode == 1 and "Redis" in refused.stderr,
          f"start without Redis: {refused.returncode} {refused.stderr!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--services", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--case", required=True, choices=["memory", "redis"])
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    try:
        {"memory": case_memory, "redis": case_redis}[args.case](args.services, args.work_dir)
    except (Failure, local_services.StartError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        for proc in STARTED:
            local_services.stop(proc, signal.SIGKILL if proc.poll() is None else signal.SIGTERM)
    print(f"api_test {args.case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
