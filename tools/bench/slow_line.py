"""The slow-line benchmark's driver (run it through slow-line.sh): the module's whole job against
the same job done by PHP's SoapClient and by zeep, and a floor (one kept connection), through a
delaying proxy at several round-trip times, behind nginx (keeps connections, plain HTTP, TLS 1.3,
TLS 1.2) and behind a front that closes each connection unannounced; in one interleaved run.
Prints medians, connections, full and resumed TLS handshakes, round trips and the goals; writes
the nginx figures to slow-line.csv and the closing front's to slow-line-closing.csv."""

import argparse
import csv
import json
import os
import random
import statistics
import subprocess
import sys
import time
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import delay_proxy  # noqa: E402
import fronts  # noqa: E402
import substitute  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENTS = ("module", "php", "zeep", "floor")
PEERS = ("php", "zeep")
# The calls of one whole job, in order, as the service must receive them: each exactly once.
JOB_CALLS = ["Auth", "InitCde", "GoToIdweb", "Auth", "GetPrintUrl", "GetDevisDetail"]


class Sample:
    def __init__(self, ms, connections, full, resumed, rss_kb):
        self.ms, self.connections, self.full, self.resumed = ms, connections, full, resumed
        self.rss_kb = rss_kb


# zeep is the system's package (python3-zeep): the system's interpreter runs the Python clients.
def client_command(client, module_client, address, pdf_file, ca):
    extra = [ca] if ca else []
    return {
        "module": [module_client, "job", address, pdf_file, *extra],
        "php": ["php", os.path.join(HERE, "job_php.php"), address, pdf_file, *extra],
        "zeep": ["/usr/bin/python3", os.path.join(HERE, "job_zeep.py"), address, pdf_file, *extra],
        "floor": ["/usr/bin/python3", os.path.join(HERE, "job_floor.py"), address, pdf_file, *extra],
    }[client]


def recorded_calls(service):
    return [r.get("operation") for r in service.control("requests")
            if r.get("method") == "POST"]


def run_job(loop, proxy, rtt, command, work, service, check_calls):
    """One whole job through proxy at rtt: its own duration as the client measured it (start-up
    excluded), and what the proxy saw. The module runs under GNU time for its peak memory."""
    loop.call(proxy.reset, rtt)
    if check_calls:
        service.control("clear-requests")
    rss_path = os.path.join(work, "rss.txt")
    timed = ["/usr/bin/time", "-f", "%M", "-o", rss_path, *command]
    process = subprocess.run(timed, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    if process.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited with {process.returncode}:\n"
                           f"{process.stderr.decode(errors='replace')[-2000:]}")
    ms = float(process.stdout.decode().strip().splitlines()[-1])
    time.sleep(0.05)  # the last close travels through the proxy
    counters = loop.call(lambda: proxy.counters)
    with open(rss_path) as f:
        rss_kb = int(f.read().split()[-1])
    if check_calls:
        calls = recorded_calls(service)
        if calls != JOB_CALLS:
            raise RuntimeError(f"{command[0]}: the service received {calls}, not {JOB_CALLS}")
    return Sample(ms, counters.connections, counters.full, counters.resumed, rss_kb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--out", required=True, help="folder of the CSV files")
    parser.add_argument("--smoke", action="store_true",
                        help="RTT 0 and 20 ms, plain HTTP and TLS 1.3, one round")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=BUILD",
                        help="another build of the module's client, measured in the same run "
                             "under NAME (shown, not written to the CSV)")
    args = parser.parse_args()
    others = dict(item.split("=", 1) for item in args.also)
    global CLIENTS
    CLIENTS = CLIENTS + tuple(others)

    rtts = [0, 20] if args.smoke else [0, 20, 60, 120]
    tls_kinds = ["none", "1.3"] if args.smoke else ["none", "1.3", "1.2"]
    rounds = 1 if args.smoke else args.rounds
    work = os.path.abspath(args.work)
    module_client = os.path.join(os.path.abspath(args.build), "tools", "bench",
                                 "bench_module_client")

    service_port = fronts.free_port()
    service = substitute.SubstituteService(service_port, os.path.join(work, "state"),
                                           os.path.join(work, "service.log"))
    ca, cert, key = fronts.make_certificates(work)
    nginx = None
    loop = delay_proxy.ProxyThread()
    try:
        nginx = fronts.Nginx(os.path.join(work, "nginx"), service_port, cert, key)
        closing = fronts.LingeringCloseFront(loop.loop, service_port)
        import asyncio
        asyncio.run_coroutine_threadsafe(closing.start(), loop.loop).result(10)
        targets = {("keep", tls): nginx.ports[tls] for tls in tls_kinds}
        targets[("close", "none")] = closing.port
        proxies = {target: loop.proxy(port) for target, port in targets.items()}

        cases = []
        for (front, tls), proxy in proxies.items():
            scheme = "http" if tls == "none" else "https"
            address = f"{scheme}://127.0.0.1:{proxy.port}/api/index.php"
            for rtt in rtts:
                for client in CLIENTS:
                    pdf = os.path.join(work, f"{client}.pdf")
                    program = module_client
                    if client in others:
                        program = os.path.join(os.path.abspath(others[client]), "tools",
                                               "bench", "bench_module_client")
                    command = client_command("module" if client in others else client,
                                             program, address, pdf,
                                             ca if tls != "none" else None)
                    cases.append(((front, tls, rtt, client), proxy, command))

        results = {case[0]: [] for case in cases}
        failures = {}
        order = random.Random(21)
        if not args.smoke:
            print("Warm-up round at RTT 0 (not counted)…", flush=True)
            for key, proxy, command in cases:
                if key[2] == 0 and not (key[0] == "close" and key[3] in PEERS):
                    run_job(loop, proxy, 0, command, work, service, False)
        started = time.monotonic()
        for number in range(1, rounds + 1):
            print(f"Round {number}/{rounds}…", flush=True)
            shuffled = cases[:]
            order.shuffle(shuffled)
            for key, proxy, command in shuffled:
                # Every call exactly once: checked on each job in the smoke, on the first round
                # otherwise (the check's own requests are not on the line).
                check = args.smoke or number == 1
                try:
                    results[key].append(
                        run_job(loop, proxy, key[2], command, work, service, check))
                except RuntimeError as error:
                    # The peers keep connections the closing front never promised, and lose a
                    # call there now and then: counted and shown, not fatal.
                    if key[0] != "close" or key[3] not in PEERS:
                        raise
                    failures.setdefault(key, []).append(str(error).strip().splitlines()[-1])
        print(f"({time.monotonic() - started:.0f} s)")
    finally:
        if nginx:
            nginx.stop()
        loop.stop()
        service.stop()
    return report(args, rtts, tls_kinds, rounds, results, failures)


def med(samples, field):
    return statistics.median(getattr(s, field) for s in samples) if samples else float("nan")


def report(args, rtts, tls_kinds, rounds, results, failures):
    os.makedirs(args.out, exist_ok=True)
    print()
    print(f"One interleaved run, {rounds} round(s); medians; the job's own time (start-up "
          "excluded); round trips = (time − time at RTT 0) ÷ RTT.")
    rows = {"keep": [], "close": []}
    for front, tls in [("keep", t) for t in tls_kinds] + [("close", "none")]:
        title = ("nginx, keeps connections 5 s" if front == "keep"
                 else "front that closes each connection unannounced")
        print()
        print(f"{title}, TLS {tls}:")
        print(f"  {'RTT':>5} {'client':7} {'time':>10} {'conn':>5} {'full':>5} {'resumed':>8} "
              f"{'round trips':>12} {'÷ floor':>8} {'÷ PHP':>6} {'÷ zeep':>7}")
        for rtt in rtts:
            floor_ms = med(results[(front, tls, rtt, "floor")], "ms")
            for client in CLIENTS:
                samples = results[(front, tls, rtt, client)]
                ms = med(samples, "ms")
                trips = ""
                if rtt:
                    base = med(results[(front, tls, 0, client)], "ms")
                    trips = f"{(ms - base) / rtt:.1f}"
                ratio = ms / floor_ms
                versus = lambda peer: ms / med(results[(front, tls, rtt, peer)], "ms")
                print(f"  {rtt:>3} ms {client:7} {ms:8.0f} ms {med(samples, 'connections'):5.0f} "
                      f"{med(samples, 'full'):5.0f} {med(samples, 'resumed'):8.0f} {trips:>12} "
                      f"{ratio:7.2f}× {versus('php'):5.2f}× {versus('zeep'):6.2f}×")
                if (front, tls, rtt, client) in failures:
                    lost = failures[(front, tls, rtt, client)]
                    print(f"          {client} failed {len(lost)} of {rounds}: {lost[0][:100]}")
                if client in ("module", "php", "zeep") and samples:
                    rows[front].append({
                        "client": client, "rtt_ms": rtt, "tls": tls, "ms": round(ms),
                        "connections": round(med(samples, "connections")),
                        "full": round(med(samples, "full")),
                        "resumed": round(med(samples, "resumed")),
                        "floor_ratio": f"{ratio:.2f}"})
    for front, name in (("keep", "slow-line.csv"), ("close", "slow-line-closing.csv")):
        with open(os.path.join(args.out, name), "w", newline="") as f:
            writer = csv.DictWriter(f, fieldnames=["client", "rtt_ms", "tls", "ms", "connections",
                                                   "full", "resumed", "floor_ratio"])
            writer.writeheader()
            writer.writerows(rows[front])
    print()
    for name in [c for c in CLIENTS if c not in PEERS and c != "floor"]:
        rss = [s.rss_kb for key, samples in results.items() if key[3] == name for s in samples]
        print(f"Peak RSS of {name}: median {statistics.median(rss) / 1024:.1f} MiB, "
              f"max {max(rss) / 1024:.1f} MiB")

    print()
    print("Goals (nginx front):")
    for tls in tls_kinds:
        for rtt in (60, 120):
            if rtt not in rtts:
                continue
            ms = med(results[("keep", tls, rtt, "module")], "ms")
            php = ms / med(results[("keep", tls, rtt, "php")], "ms")
            zeep = ms / med(results[("keep", tls, rtt, "zeep")], "ms")
            floor = ms / med(results[("keep", tls, rtt, "floor")], "ms")
            ok = php <= 0.9 and zeep <= 0.9 and floor <= 1.3
            print(f"  {'met   ' if ok else 'MISSED'}  TLS {tls:4} RTT {rtt:3} ms: module "
                  f"{php:.2f}× PHP, {zeep:.2f}× zeep (≤ 0.9), {floor:.2f}× the floor (≤ 1.3)")
    if args.smoke:
        print("  smoke   (no verdict at RTT 0 and 20 ms); every job received each call once")
    print(f"CSV: {os.path.join(args.out, 'slow-line.csv')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
