"""The kill test's trials (run it through kill-test.sh, under a virtual display): the built
module does a real run against the substitute service, and is killed with SIGKILL at a random
moment of its write phase. Half the trials draw the moment from the whole phase, from the moment
the whole GetDevisDetail answer has arrived to the moment the module would have ended; the other
half from its file part only, from the moment it first opens a file in the host's folder,
where a kill is most likely to catch a file half-written. After each kill the host's two
files must each hold either their old content or the complete new content."""

import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time

# No __pycache__ folder in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench"))
import substitute  # noqa: E402

OLD_LINES = (b'<?xml version="1.0" encoding="UTF-8"?>\r\n<tavrel>\r\n<lignes>\r\n'
             + b"<ligne>\r\n<libelle>Devis pr\xe9c\xe9dent</libelle>\r\n</ligne>\r\n" * 40
             + b"</lignes>\r\n</tavrel>\r\n")


def old_ini(cle, url):
    return ("; Prepared by the host program to reopen a quote.\r\n"
            "[General]\r\nVersion=3\r\nModeInsert=0\r\n\r\n"
            "[Utilisateur]\r\nIdentifiant=kill-test\r\nCodeArtisan=ART0042\r\n\r\n"
            "[Session]\r\nAuthKey=Kold\r\nSession=Sold\r\nCleDevis=" + cle + "\r\nUrl=" + url
            + "\r\n\r\n[Configurateur]\r\nFamille=A7\r\n\r\n"
            "[Update]\r\nUrl=" + url + "\r\nCleDevis=" + cle + "\r\n").encode("cp1252")


def without_session_values(ini):
    # Each run logs in anew: the session and its key are the only values that change.
    return re.sub(rb"(?m)^(AuthKey|Session)=[^\r\n]*", rb"\1=*", ini)


def xdotool(*arguments):
    result = subprocess.run(["xdotool", *arguments], capture_output=True, text=True)
    return result.stdout.split()


def wait_for(condition, seconds, step=0.01):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(step)
    return None


def visible_window(name_pattern):
    found = xdotool("search", "--onlyvisible", "--name", name_pattern)
    return found[0] if found else None


def bytes_read(pid):
    try:
        with open(f"/proc/{pid}/io") as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def writes_in(pid, folder):
    """Whether the process has a file of that folder open: the temporary file of a replace is
    often unnamed (O_TMPFILE), so it shows in the process's descriptors, not in the folder."""
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in descriptors:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(folder + "/"):
                return True
        except OSError:
            pass
    return False


class Trial:
    """One run of the module up to the point where its write phase starts."""

    def __init__(self, module, folder, env, browser_log):
        self.lines = os.path.join(folder, "lignes.xml")
        self.ini = os.path.join(folder, "config tavrel.ini")
        self.folder = folder
        self.module, self.env, self.browser_log = module, env, browser_log

    def prepare(self, ini_bytes):
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        with open(self.lines, "wb") as f:
            f.write(OLD_LINES)
        with open(self.ini, "wb") as f:
            f.write(ini_bytes)
        open(self.browser_log, "w").close()

    def run_to_write_phase(self, response_size):
        """Starts the module and plays the fitter up to the retrieval. Returns the process, the
        time the whole answer had arrived and the time the first new file appeared beside the
        host's files (None when the run did not get that far)."""
        process = subprocess.Popen([self.module, self.lines, self.ini], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        window = wait_for(lambda: visible_window("^Configurateur Tavrel"), 15)
        opened = wait_for(lambda: os.path.getsize(self.browser_log) > 0, 15)
        if not window or not opened:
            return process, None, None
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "Return")
        # The PDF question: No (Escape), so that the run goes straight to the quote's lines.
        box = wait_for(lambda: visible_window("^Module_Tavrel$"), 15)
        if not box:
            return process, None, None
        xdotool("windowfocus", "--sync", box)
        start = bytes_read(process.pid)
        xdotool("key", "--clearmodifiers", "Escape")
        # The answer has arrived once the process has read that many more bytes.
        arrived = wait_for(lambda: (bytes_read(process.pid) or 0) - start >= response_size
                           or process.poll() is not None, 60, step=0.0005)
        if not arrived or process.poll() is not None:
            return process, None, None
        arrived = time.monotonic()
        files = wait_for(lambda: writes_in(process.pid, self.folder) or process.poll() is not None,
                         60, step=0.0002)
        files = time.monotonic() if files and process.poll() is None else None
        return process, arrived, files

    def state(self, expected_lines, expected_ini, old_ini_bytes):
        """'old', 'new' or what is wrong, for each of the two files; and stray files."""
        def read(path):
            try:
                with open(path, "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return None

        lines, ini = read(self.lines), read(self.ini)
        lines_state = ("missing" if lines is None else "empty" if not lines
                       else "old" if lines == OLD_LINES else "new" if lines == expected_lines
                       else "neither old nor new")
        ini_state = ("missing" if ini is None else "empty" if not ini
                     else "old" if ini == old_ini_bytes
                     else "new" if without_session_values(ini) == expected_ini
                     else "neither old nor new")
        stray = [n for n in os.listdir(self.folder)
                 if n not in (os.path.basename(self.lines), os.path.basename(self.ini))]
        return lines_state, ini_state, stray


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--trials", type=int, default=200)
    parser.add_argument("--lines", type=int, default=1000)
    args = parser.parse_args()
    began = time.monotonic()

    work = os.path.abspath(args.work)
    folder = os.path.join(work, "host")
    bin_dir = os.path.join(work, "bin")
    runtime = os.path.join(work, "runtime")
    os.makedirs(folder)
    os.makedirs(bin_dir)
    os.makedirs(runtime, mode=0o700)
    browser_log = os.path.join(work, "browser.log")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{browser_log}"\n')
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], XDG_RUNTIME_DIR=runtime)
    for name in ("BROWSER", "DEFAULT_BROWSER", "TAVREL_SOAP_TRACE"):
        env.pop(name, None)

    service = substitute.SubstituteService(args.port, os.path.join(work, "state"),
                                           os.path.join(work, "service.log"))
    try:
        print(f"A quote of {args.lines} lines on the substitute service…", flush=True)
        cle = service.make_quote(args.lines)
        response_size = len(service.get_devis_detail_bytes(cle))
        url = service.origin + "/3d/index.php?brand=T&range=dressing&sessionQuon="
        ini_before = old_ini(cle, url)
        trial = Trial(args.module, folder, env, browser_log)

        # Runs left alone: the new content of both files, and how long the write phase and
        # its file part last.
        phases = {"whole write phase": [], "file part": []}
        for _ in range(3):
            trial.prepare(ini_before)
            process, arrived, files = trial.run_to_write_phase(response_size)
            process.wait(60)
            ended = time.monotonic()
            if arrived is None or files is None:
                raise RuntimeError("a run left alone did not get to its write phase")
            phases["whole write phase"].append(ended - arrived)
            phases["file part"].append(ended - files)
            with open(trial.lines, "rb") as f:
                expected_lines = f.read()
            with open(trial.ini, "rb") as f:
                expected_ini = without_session_values(f.read())
        if expected_lines.count(b"<ligne>") != args.lines or expected_ini == ini_before:
            raise RuntimeError("a run left alone did not write both files")
        window = {name: min(durations) for name, durations in phases.items()}
        print(f"Answer {response_size / 1e6:.1f} MB; whole write phase "
              f"{window['whole write phase'] * 1000:.0f} ms, its file part "
              f"{window['file part'] * 1000:.0f} ms (shortest of three runs left alone). "
              f"{args.trials} trials…", flush=True)

        rng = random.Random()
        outcomes = {name: {} for name in window}
        damaged, stray_total, ended_first, failed_runs, killed = [], 0, 0, 0, 0
        while killed < args.trials and failed_runs < args.trials:
            phase = "whole write phase" if killed % 2 == 0 else "file part"
            trial.prepare(ini_before)
            process, arrived, files = trial.run_to_write_phase(response_size)
            origin = arrived if phase == "whole write phase" else files
            if origin is None:
                failed_runs += 1
                process.kill()
                process.wait()
                continue
            delay = rng.uniform(0, window[phase])
            time.sleep(max(0.0, origin + delay - time.monotonic()))
            if process.poll() is not None:
                ended_first += 1
                continue
            process.send_signal(signal.SIGKILL)
            process.wait()
            killed += 1
            lines_state, ini_state, stray = trial.state(expected_lines, expected_ini, ini_before)
            counts = outcomes[phase]
            counts[(lines_state, ini_state)] = counts.get((lines_state, ini_state), 0) + 1
            stray_total += len(stray)
            if lines_state not in ("old", "new") or ini_state not in ("old", "new"):
                damaged.append(f"trial {killed}, killed {delay * 1000:.1f} ms into the {phase}: "
                               f"lines file {lines_state}, INI {ini_state}")
            if killed % 20 == 0:
                print(f"  {killed} trials, {len(damaged)} damaged", flush=True)
    finally:
        service.stop()

    print()
    print(f"Kill test: {killed} kills with SIGKILL during the write phase "
          f"({args.lines} lines, {response_size / 1e6:.1f} MB answer) "
          f"in {time.monotonic() - began:.0f} s")
    for phase, counts in outcomes.items():
        print(f"  killed in the {phase}:")
        for (lines_state, ini_state), count in sorted(counts.items()):
            print(f"    {count:4}  lines file {lines_state}, INI {ini_state}")
    if ended_first or failed_runs:
        print(f"  not counted: {ended_first} runs ended before their kill, {failed_runs} runs "
              "did not get to their write phase")
    print(f"  leftover temporary files beside the host's files: {stray_total}")
    for line in damaged:
        print("  DAMAGED: " + line)
    print(f"Damaged trials: {len(damaged)} of {killed}")
    return 1 if damaged or killed < args.trials else 0


if __name__ == "__main__":
    sys.exit(main())
