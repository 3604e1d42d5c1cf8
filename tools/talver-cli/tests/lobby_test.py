#!/usr/bin/env python3
"""`talver-cli lobby` against a real talver-services on 127.0.0.1 (ports picked by it): the open
lobbies are printed as the lobby screen captions them, oldest first, full lobbies left out; a
services address whose certificate is not trusted is refused.

Usage: lobby_test.py --cli PATH --services PATH --work-dir DIR
The services process is stopped before the test ends, also when a check fails.
"""

import argparse
import http.client
import json
import os
import shutil
import ssl
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../services/testsupport"))
import local_services  # noqa: E402


def request(port, ctx, method, path, token=None, body=None):
    conn = http.client.HTTPSConnection("127.0.0.1", port, context=ctx, timeout=10)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, body=json.dumps(body) if body is not None else None,
                 headers=headers)
    answer = conn.getresponse()
    data = answer.read()
    conn.close()
    return answer.status, json.loads(data) if data else None


def sign_in(port, ctx):
    status, answer = request(port, ctx, "POST", "/v1/auth/anonymous")
    assert status == 200, status
    return answer["token"]


def create(port, ctx, name, player, version, is_continue):
    token = sign_in(port, ctx)
    data = {"Player": {"value": player}, "Version": {"value": version},
            "IsContinue": {"value": is_continue}, "RelayCode": {"value": "", "visibility": "member"}}
    status, lobby = request(port, ctx, "POST", "/v1/lobbies", token,
                            {"name": name, "maxPlayers": 2, "data": data})
    assert status == 201, (status, lobby)
    return lobby


def shifted(created):
    """The lobby screen's date of a creation time: 6 hours later, local time."""
    import calendar
    stamp = calendar.timegm(time.strptime(created[:19], "%Y-%m-%dT%H:%M:%S")) + 6 * 3600
    return time.strftime("%d.%m.%Y %H:%M:%S", time.localtime(stamp))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--services", required=True)
    parser.add_argument("--work-dir", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    certs = os.path.join(args.work_dir, "certs")
    services = local_services.Services(args.services, certs=certs)
    url, ca = services.url, services.ca
    try:
        port = urllib.parse.urlsplit(url).port
        ctx = ssl.create_default_context(cafile=ca)

        first = create(port, ctx, "123 Анна", "РККА", "0.1.0", "0")
        time.sleep(0.01)
        second = create(port, ctx, "24.12.2026 10:00:00", "вермахт", "0.2.0", "1")
        time.sleep(0.01)
        full = create(port, ctx, "456 Полный", "РККА", "0.1.0", "0")
        status, _ = request(port, ctx, "POST", "/v1/lobbies/%s/join" % full["id"],
                            sign_in(port, ctx))
        assert status == 200, status

        out = subprocess.run([args.cli, "lobby", "--services", url, "--ca-file", ca],
                             capture_output=True, text=True, timeout=60)
        assert out.returncode == 0, out.stderr
        expected = (
            shifted(first["created"]) + "\t\t\t123 Анна\nверсия игрока: 0.1.0\t\t\t"
            "присоединиться и играть за вермахт\n"
            "Продолжить игру от 24.12.2026 10:00:00\t\tверсия игрока: 0.2.0\t\t"
            "присоединиться и играть за РККА\n")
        assert out.stdout == expected, repr(out.stdout)

        refused = subprocess.run([args.cli, "lobby", "--services", url], capture_output=True,
                                 text=True, timeout=60)
        assert refused.returncode == 1, refused.returncode
        assert refused.stdout == "" and refused.stderr.startswith("lobby: "), refused.stderr
    finally:
        services.stop()
    print("lobby_test: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
