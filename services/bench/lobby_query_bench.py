#!/usr/bin/env python3
"""Lobby queries a second through talver-services, against nginx serving a static JSON answer
of the same size on the same machine, both measured with wrk in one run.

  lobby_query_bench.py --services PATH [--seconds 5] [--threads 2] [--connections 32]
                       [--workers 1] [--store memory|redis://HOST:PORT] [--tls]

Both servers speak plain HTTP on 127.0.0.1 (with --tls both HTTPS, with the same self-signed
certificate) and get the same number of workers (API threads, nginx worker processes); both
write one log line per request to a file. Prints one line per server and the summary line
`LobbyQuery rate_per_s=... nginx_rate_per_s=... ratio_to_nginx=...`.
"""

import argparse
import http.client
import json
import ssl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../testsupport"))
import local_services  # noqa: E402

QUERY = {"count": 5, "filters": [{"field": "availableSlots", "op": "GT", "value": "0"}],
         "order": [{"field": "created", "asc": True}]}


TLS = False  # set by --tls: the setup calls speak HTTPS too


def call(port, method, path, body=None, token=None):
    if TLS:
        conn = http.client.HTTPSConnection("127.0.0.1", port, timeout=10,
                                           context=ssl._create_unverified_context())
    else:
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    conn.request(method, path, body=json.dumps(body) if body is not None else None,
                 headers=headers)
    response = conn.getresponse()
    data = response.read()
    conn.close()
    return response.status, data


def wrk(args, url, script_dir, lua):
    script = os.path.join(script_dir, "request.lua")
    with open(script, "w") as f:
        f.write(lua)
    out = subprocess.run(["wrk", "-t", str(args.threads), "-c", str(args.connections),
                          "-d", f"{args.seconds}s", "-s", script, url],
                         capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out)[1])
    errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, int(errors[1]) if errors else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--services", required=True)
    parser.add_argument("--seconds", type=int, default=5)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--connections", type=int, default=32)
    parser.add_argument("--workers", type=int, default=1)
    parser.add_argument("--store", default="memory")
    parser.add_argument("--tls", action="store_true")
    args = parser.parse_args()
    global TLS
    TLS = args.tls
    scheme = "https" if args.tls else "http"
    for tool in ("wrk", "nginx"):
        if not shutil.which(tool) and not os.path.exists("/usr/sbin/nginx"):
            sys.exit(f"{tool} is not installed (scripts/install-deps installs it)")
    work = tempfile.mkdtemp(prefix="talver-lobby-bench-")
    os.chmod(work, 0o755)  # nginx's workers drop to an unprivileged user and read from here
    procs = []
    try:
        certs = os.path.join(work, "certs")
        services = local_services.Services(
            args.services, ([] if args.tls else ["--plain-http"]) +
            ["--store", args.store, "--threads", str(args.workers),
             "--rate-per-address", "1000000", "--rate-per-token", "1000000",
             "--lobby-expiry-s", "3600"],
            certs=certs if args.tls else None, log=os.path.join(work, "services.log"))
        procs.append(services.proc)
        api_port = services.api_port
        token = None
        for i in range(8):
            status, data = call(api_port, "POST", "/v1/auth/anonymous")
            token = json.loads(data)["token"]
            call(api_port, "POST", "/v1/lobbies", {
                "name": f"{100 + i} Bench", "maxPlayers": 2,
                "data": {"Player": {"value": "РККА", "visibility": "public"},
                         "Version": {"value": "0.1.0", "visibility": "public"},
                         "IsContinue": {"value": "0", "visibility": "public"},
                         "RelayCode": {"value": "", "visibility": "member"}}}, token)
        status, answer = call(api_port, "POST", "/v1/lobbies/query", QUERY, token)
        assert status == 200 and len(json.loads(answer)["results"]) == 5, answer

        root = os.path.join(work, "www")
        os.makedirs(root)
        with open(os.path.join(root, "query.json"), "wb") as f:
            f.write(answer)
        nginx_port = local_services.free_port()
        conf = os.path.join(work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off;
worker_processes {args.workers};
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 1024; }}
http {{
  access_log {work}/access.log;  # one line per request, as talver-services logs
  keepalive_requests 1000000;
  client_body_temp_path {work}/body; proxy_temp_path {work}/proxy;
  fastcgi_temp_path {work}/fcgi; uwsgi_temp_path {work}/uwsgi; scgi_temp_path {work}/scgi;
  server {{
    listen 127.0.0.1:{nginx_port}{" ssl" if args.tls else ""};
    {f"ssl_certificate {certs}/server.pem; ssl_certificate_key {certs}/server.key;"
     if args.tls else ""}
    root {root};
    location / {{ default_type application/json; }}
  }}
}}
""")
        nginx = subprocess.Popen(["/usr/sbin/nginx", "-c", conf, "-p", work],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(nginx)
        for _ in range(100):
            try:
                if call(nginx_port, "GET", "/query.json")[0] == 200:
                    break
            except OSError:
                time.sleep(0.05)

        body = json.dumps(QUERY).replace('"', '\\"')
        services_rate, services_errors = wrk(args, f"{scheme}://127.0.0.1:{api_port}/v1/lobbies/query",
                                             work, f"""
wrk.method = "POST"
wrk.body = "{body}"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Authorization"] = "Bearer {token}"
""")
        nginx_rate, nginx_errors = wrk(args, f"{scheme}://127.0.0.1:{nginx_port}/query.json", work,
                                       "wrk.method = \"GET\"\n")
        print(f"talver-services: {services_rate:.0f} queries/s ({services_errors} non-2xx), "
              f"answer {len(answer)} bytes, {args.workers} worker(s), store {args.store}, "
              f"{scheme}")
        print(f"nginx static:    {nginx_rate:.0f} requests/s ({nginx_errors} non-2xx)")
        print(f"LobbyQuery rate_per_s={services_rate:.0f} nginx_rate_per_s={nginx_rate:.0f} "
              f"ratio_to_nginx={services_rate / nginx_rate:.3f}")
        return 0 if services_errors == 0 and nginx_errors == 0 else 1
    finally:
        for proc in procs:
            local_services.stop(proc)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
