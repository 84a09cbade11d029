"""The benchmark's driver (run it through run.sh): measures the module against its floor and its
peer in one interleaved run and prints medians, spreads, ratios and the goals."""

import argparse
import hashlib
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# No __pycache__ folder in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import substitute  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE_PORT = 18483  # the bench build's TAVREL_LOCAL_PORT: the module's compiled-in address
PDF_PORT = 18486
MB = 1024 * 1024


class Run:
    """One measured process: wall time from spawn to end (or to first frame), peak RSS."""

    def __init__(self, seconds, rss_kb, output):
        self.seconds, self.rss_kb, self.output = seconds, rss_kb, output


def measure(command, env, work, output=None, first_frame_file=None):
    """Runs command to its end. Peak RSS comes from GNU time, which starts the program from its
    own small process: a program forked from this Python process would inherit Python's
    high-water mark of resident memory."""
    stderr_path = os.path.join(work, "stderr.txt")
    rss_path = os.path.join(work, "rss.txt")
    if first_frame_file and os.path.exists(first_frame_file):
        os.remove(first_frame_file)
    if not first_frame_file:
        command = ["/usr/bin/time", "-f", "%M", "-o", rss_path, *command]
    with open(stderr_path, "wb") as err:
        start = time.monotonic_ns()
        process = subprocess.run(command, env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=err)
        end = time.monotonic_ns()
    if process.returncode != 0:
        with open(stderr_path, "rb") as err:
            detail = err.read().decode(errors="replace")[-2000:]
        raise RuntimeError(f"{' '.join(command)} exited with {process.returncode}:\n{detail}")
    rss_kb = 0
    if first_frame_file:
        with open(first_frame_file) as f:
            end = int(f.read())
    else:
        with open(rss_path) as f:
            rss_kb = int(f.read().split()[-1])
    return Run((end - start) / 1e9, rss_kb, output)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MB), b""):
            digest.update(block)
    return digest.hexdigest()


def summary(values):
    return statistics.median(values), min(values), max(values)


def show_time(values):
    median, low, high = summary(values)
    if len(values) == 1:
        return f"{median * 1000:8.1f} ms"
    return f"{median * 1000:8.1f} ms [{low * 1000:.1f}–{high * 1000:.1f}]"


def show_rss(values_kb):
    median, low, high = summary(values_kb)
    return f"{median / 1024:7.1f} MiB"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the bench build directory")
    parser.add_argument("--work", required=True, help="a scratch directory")
    parser.add_argument("--smoke", action="store_true", help="smallest size, one round")
    parser.add_argument("--rounds", type=int, default=10)
    args = parser.parse_args()

    sizes = [50] if args.smoke else [50, 500, 1000]
    rounds = 1 if args.smoke else args.rounds
    pdf_mb = 4 if args.smoke else 64
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work)
    programs = os.path.join(build, "tools", "bench")
    module_client = os.path.join(programs, "bench_module_client")
    floor = os.path.join(programs, "bench_floor")
    bare_window = os.path.join(programs, "bench_bare_window")
    first_frame = os.path.join(programs, "libbench_first_frame.so")
    module = os.path.join(build, "src", "app", "Module_Tavrel_local")
    php_client = os.path.join(HERE, "php_client.php")

    # A browser that does nothing, for a module that gets as far as opening one.
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nexit 0\n")
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    runtime = os.path.join(work, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], XDG_RUNTIME_DIR=runtime)
    env.pop("TAVREL_SOAP_TRACE", None)

    service = substitute.SubstituteService(SERVICE_PORT, os.path.join(work, "state"),
                                           os.path.join(work, "service.log"))
    pdf_dir = os.path.join(work, "pdf-site")
    os.makedirs(pdf_dir, exist_ok=True)
    pdf_log = open(os.path.join(work, "pdf-site.log"), "wb")
    pdf_site = subprocess.Popen(["php", "-S", f"127.0.0.1:{PDF_PORT}", "-t", pdf_dir],
                                stdout=pdf_log, stderr=subprocess.STDOUT)
    try:
        return bench(args, sizes, rounds, pdf_mb, work, env, service, pdf_dir,
                     module_client, floor, bare_window, first_frame, module, php_client)
    finally:
        pdf_site.terminate()
        pdf_site.wait()
        pdf_log.close()
        service.stop()


STARTUP_LABELS = {"bare": "bare Qt window", "text": "bare window + label, button",
                  "module": "module"}


def bench(args, sizes, rounds, pdf_mb, work, env, service, pdf_dir, module_client,
          floor, bare_window, first_frame, module, php_client):
    s = substitute
    cases = []  # (group, key, label, command builder)
    response_bytes = {}
    print(f"Preparing quotes of {', '.join(map(str, sizes))} lines on the substitute service…",
          flush=True)
    for size in sizes:
        cle = service.make_quote(size)
        response = os.path.join(work, f"response-{size}.xml")
        with open(response, "wb") as f:
            f.write(service.get_devis_detail_bytes(cle))
        response_bytes[size] = os.path.getsize(response)
        out = lambda name, size=size: os.path.join(work, f"lines-{size}-{name}.xml")
        soap = [service.soap_address, s.SESSION, s.AUTHKEY, s.USER_CODE, cle, s.ARTISAN]
        cases += [
            ("quote", (size, "floor"), "floor: pugixml, saved bytes",
             [floor, response, out("floor")], out("floor")),
            ("quote", (size, "module-bytes"), "module: saved bytes",
             [module_client, "bytes", response, out("module-bytes")], out("module-bytes")),
            ("quote", (size, "php-bytes"), "PHP SoapClient: saved bytes",
             ["php", php_client, "bytes", response, out("php-bytes")], out("php-bytes")),
            ("quote", (size, "module-service"), "module: from the service",
             [module_client, "service", *soap, out("module-service")], out("module-service")),
            ("quote", (size, "php-service"), "PHP SoapClient: from the service",
             ["php", php_client, "service", *soap, out("php-service")], out("php-service")),
        ]

    pdf_file = os.path.join(pdf_dir, "quote.pdf")
    with open(pdf_file, "wb") as f:
        f.write(b"%PDF-1.4\n" + random.Random(7).randbytes(pdf_mb * MB - 9))
    pdf_out = os.path.join(work, "downloaded.pdf")
    cases.append(("pdf", "pdf", f"module: PDF download of {pdf_mb} MiB",
                  [module_client, "pdf", f"http://127.0.0.1:{PDF_PORT}/quote.pdf", pdf_out],
                  pdf_out))

    ini = os.path.join(work, "host.ini")
    shutil.copy(os.path.join(HERE, "..", "demo", "first-run.ini"), ini)
    frame_file = os.path.join(work, "first-frame")
    for platform in ("xcb", "offscreen"):
        for name, command in (("module", [module, os.path.join(work, "startup-lines.xml"), ini]),
                              ("bare", [bare_window]),
                              ("text", [bare_window, "--with-text"])):
            cases.append(("startup", (platform, name), STARTUP_LABELS[name], command, None))

    def run_case(case):
        group, key, _, command, output = case
        case_env = env
        frame = None
        if group == "startup":
            frame = frame_file
            case_env = dict(env, LD_PRELOAD=first_frame, TAVREL_FIRST_FRAME_FILE=frame_file,
                            QT_QPA_PLATFORM=key[0])
            shutil.copy(os.path.join(HERE, "..", "demo", "first-run.ini"), ini)
        return measure(command, case_env, work, output, frame)

    results = {case[1]: [] for case in cases}
    mismatches = []
    expected = {}
    order = random.Random(1)
    if not args.smoke:
        print("Warm-up round (not counted)…", flush=True)
        for case in cases:
            run_case(case)
    for round_number in range(1, rounds + 1):
        print(f"Round {round_number}/{rounds}…", flush=True)
        shuffled = cases[:]
        order.shuffle(shuffled)
        for case in shuffled:
            run = run_case(case)
            results[case[1]].append(run)
            if case[0] == "quote":
                size = case[1][0]
                digest = sha256(run.output)
                expected.setdefault(size, (digest, case[2]))
                if digest != expected[size][0]:
                    mismatches.append(f"{size} lines: {case[2]} differs from {expected[size][1]}")
            elif case[0] == "pdf" and sha256(run.output) != sha256(pdf_file):
                mismatches.append("PDF download differs from the served file")

    return report(args.smoke, sizes, rounds, pdf_mb, response_bytes, cases, results, mismatches)


def report(smoke, sizes, rounds, pdf_mb, response_bytes, cases, results, mismatches):
    med = lambda key: statistics.median(r.seconds for r in results[key])
    rss = lambda key: statistics.median(r.rss_kb for r in results[key]) * 1024
    print()
    print(f"One interleaved run, {rounds} round(s); median [min–max]; "
          "peak RSS is the median of each process's maximum resident set.")
    print()
    print(f"{'lines':>5}  {'client':34} {'time':>28} {'peak RSS':>10}  "
          f"{'÷ floor':>8} {'÷ PHP':>7} {'RSS ÷ response':>15}")
    for size in sizes:
        mb = response_bytes[size] / MB
        for case in cases:
            if case[0] != "quote" or case[1][0] != size:
                continue
            key = case[1]
            times = [r.seconds for r in results[key]]
            kind = key[1]
            vs_floor = med(key) / med((size, "floor"))
            peer = (size, "php-bytes" if kind.endswith("bytes") or kind == "floor"
                    else "php-service")
            vs_php = med(key) / med(peer)
            print(f"{size:>5}  {case[2]:34} {show_time(times):>28} "
                  f"{show_rss([r.rss_kb for r in results[key]]):>10}  "
                  f"{vs_floor:7.2f}× {vs_php:6.2f}× {rss(key) / response_bytes[size]:14.2f}×")
        print(f"{'':>5}  (response {mb:.1f} MiB)")
    print()
    print(f"{'start-up to first frame':34} {'time':>28}  {'÷ bare window':>13}")
    for platform, name in (("xcb", "Xvfb"), ("offscreen", "offscreen")):
        for who in ("bare", "text", "module"):
            key = (platform, who)
            label = f"{STARTUP_LABELS[who]}, {name}"
            ratio = med(key) / med((platform, "bare"))
            print(f"{label:34} {show_time([r.seconds for r in results[key]]):>28}  "
                  f"{ratio:12.2f}×")
    print()
    pdf_rss = rss("pdf")
    print(f"{'PDF download, ' + str(pdf_mb) + ' MiB file':34} "
          f"{show_time([r.seconds for r in results['pdf']]):>28} {pdf_rss / MB:8.1f} MiB  "
          f"RSS ÷ file {pdf_rss / (pdf_mb * MB):.2f}×")

    print()
    print("Goals:")
    # One round at the smallest sizes says nothing of the goals (a 4 MiB PDF is mostly Qt's own
    # memory): the smoke shows its figures without a verdict, and only checks the lines files.
    def goal(ok, text, judged=not smoke):
        print(f"  {'smoke ' if not judged else 'met   ' if ok else 'MISSED'}  {text}")
    for size in (1000, 50):
        if size not in sizes:
            print(f"  -       {size} lines: not measured in this run")
            continue
        ratio = med((size, "module-bytes")) / med((size, "floor"))
        goal(ratio <= 2, f"{size} lines: module at most 2× the parse floor: {ratio:.2f}×")
    if 1000 in sizes:
        ahead = med((1000, "php-bytes")) / med((1000, "module-bytes"))
        goal(ahead >= 2, f"1000 lines, saved bytes: at least 2× ahead of PHP SoapClient: "
                         f"PHP takes {ahead:.2f}× the module's time")
        # From the service, both clients also wait for the same PHP SoapServer to build and send
        # 40 MB; that shared time is no client's, so this one is shown, not judged.
        ahead = med((1000, "php-service")) / med((1000, "module-service"))
        shared = med((1000, "module-service")) - med((1000, "module-bytes"))
        print(f"  info    1000 lines, from the service: PHP takes {ahead:.2f}× the module's time, "
              f"both including about {shared * 1000:.0f} ms of the service's own work")
        for kind in ("bytes", "service"):
            ratio = rss((1000, f"module-{kind}")) / response_bytes[1000]
            below_php = rss((1000, f"module-{kind}")) < rss((1000, f"php-{kind}"))
            goal(ratio <= 3 and below_php,
                 f"1000 lines ({kind}): peak RSS at most 3× the response and below PHP's: "
                 f"{ratio:.2f}× ({rss((1000, f'module-{kind}')) / MB:.0f} MiB; PHP "
                 f"{rss((1000, f'php-{kind}')) / MB:.0f} MiB)")
    for platform, name in (("xcb", "Xvfb"), ("offscreen", "offscreen")):
        ratio = med((platform, "module")) / med((platform, "bare"))
        text = med((platform, "text")) / med((platform, "bare"))
        goal(ratio <= 1.3, f"start-up at most 1.3× a bare window, {name}: {ratio:.2f}× "
                           f"(a bare window with just the module's label and button: {text:.2f}×)")
    ratio = rss("pdf") / (pdf_mb * MB)
    goal(ratio <= 2, f"PDF download peak RSS at most 2× the file ({pdf_mb} MiB): {ratio:.2f}×")
    goal(not mismatches, "every client's lines file is the same, byte for byte"
         + ("" if not mismatches else ": " + "; ".join(sorted(set(mismatches)))), judged=True)
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
