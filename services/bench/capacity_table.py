#!/usr/bin/env python3
"""The services' capacity table, every figure measured beside its yardstick in one run, the
kinds of run alternating `--rounds` times (five by default) so that the spread shows how busy
the machine was:

  lobby queries/s, memory store, against nginx serving the same JSON (both over TLS, both
      logging a line per request): lobby_query_bench.py --tls
  the same with the Redis store (a redis-server this script starts on a free loopback port)
  relay round trip against a trivial UDP forwarder and against coturn (talver_services_bench
      RawUdpForwarderRoundTrip, RelayRoundTrip, CoturnRoundTrip)
  memory per relay allocation, 10 000 held (RelayConcurrentAllocations/10000, once; with
      --allocations N another N)

  capacity_table.py --build build/default [--rounds 5] [--seconds 3]

Prints the machine (CPU model, cores, load) and a Markdown table: median and min-max.
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../testsupport"))
import local_services  # noqa: E402


def lobby_ratio(services, store, seconds):
    out = subprocess.run([sys.executable, os.path.join(HERE, "lobby_query_bench.py"),
                          "--services", services, "--store", store, "--tls",
                          "--seconds", str(seconds)],
                         capture_output=True, text=True, check=True).stdout
    return float(re.search(r"ratio_to_nginx=([\d.]+)", out)[1])


def relay_ratios(bench):
    out = subprocess.run([bench, "--benchmark_filter=^(RawUdpForwarderRoundTrip|RelayRoundTrip|"
                          "CoturnRoundTrip)/", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    runs = {b["name"].split("/")[0]: b for b in json.loads(out)["benchmarks"]}
    return (runs.get("RelayRoundTrip", {}).get("ratio_to_raw"),
            runs.get("CoturnRoundTrip", {}).get("relay_to_coturn"))


def allocation_bytes(bench, n):
    out = subprocess.run([bench, f"--benchmark_filter=^RelayConcurrentAllocations/{n}/",
                          "--benchmark_format=json"], capture_output=True, text=True).stdout
    try:
        runs = json.loads(out)["benchmarks"]
        return runs[0].get("bytes_per_allocation")
    except (ValueError, KeyError, IndexError):
        return None


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "not measured"
    return f"{statistics.median(values):.3f} ({min(values):.3f}-{max(values):.3f}, n={len(values)})"


def machine():
    model = "?"
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        if line.startswith("Model name:"):
            model = line.split(":", 1)[1].strip()
    load = subprocess.run(["uptime"], capture_output=True, text=True).stdout.strip()
    return f"{model}, {os.cpu_count()} cores; {load}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=3)
    parser.add_argument("--allocations", type=int, default=10000,
                        help="allocations held for the memory figure (1000 or 10000)")
    args = parser.parse_args()
    services = os.path.join(args.build, "services", "talver-services")
    bench = os.path.join(args.build, "services", "talver_services_bench")
    work = tempfile.mkdtemp(prefix="talver-capacity-")
    redis, port = local_services.start_redis(work)
    figures = {"memory": [], "redis": [], "raw": [], "coturn": []}
    try:
        print(f"machine: {machine()}")
        for round_ in range(args.rounds):
            figures["memory"].append(lobby_ratio(services, "memory", args.seconds))
            figures["redis"].append(lobby_ratio(services, f"redis://127.0.0.1:{port}",
                                                args.seconds))
            raw, coturn = relay_ratios(bench)
            figures["raw"].append(raw)
            figures["coturn"].append(coturn)
            print(f"round {round_ + 1}: memory {figures['memory'][-1]:.3f} "
                  f"redis {figures['redis'][-1]:.3f} relay/raw {raw} relay/coturn {coturn}",
                  flush=True)
        per_allocation = allocation_bytes(bench, args.allocations)
    finally:
        local_services.stop(redis)
    print(f"machine after: {machine()}")
    print("| figure | measured: median (min-max) | goal |")
    print("| --- | --- | --- |")
    print(f"| lobby queries/s, memory store, / nginx (both TLS, both logging) | "
          f"{spread(figures['memory'])} | >= 1.0 |")
    print(f"| same, Redis store | {spread(figures['redis'])} | >= 0.5 |")
    kib = f"{per_allocation / 1024:.1f} KiB" if per_allocation else "not measured"
    print(f"| memory per relay allocation, {args.allocations} held | {kib} | < 64 KiB at 10 000 |")
    print(f"| relay round trip / trivial forwarder | {spread(figures['raw'])} | <= 1.1 |")
    print(f"| relay round trip / coturn | {spread(figures['coturn'])} | <= 0.85 |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
