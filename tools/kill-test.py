"""The kill test's trials (run it through kill-test.sh, under a virtual display): the built
module does a real run against the substitute service, and is killed with SIGKILL at a random
moment of its write phase. Half the trials draw the moment from the whole phase, from the moment
the whole GetDevisDetail answer has arrived to the moment the module would have ended; the other
half from its file part only, from the moment it first opens a file in the host's folder,
where a kill is most likely to catch a file half-written. After each kill the host's two
files must each hold either their old content or the complete new content.

The fitter presses only once the window takes a press (window_usable.py): a press made while the
opening still runs is dropped, as the fitter's would be. A run that does not get to its write
phase is a failure with its reason; three in a row end the test."""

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
tools = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(tools, "bench"), os.path.join(tools, "demo")]
import substitute  # noqa: E402
import window_usable  # noqa: E402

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


class RunFailed(Exception):
    """A run that did not get to its write phase, with what it did not do."""


class Trial:
    """One run of the module up to the point where its write phase starts."""

    def __init__(self, module, folder, env, browser_log, journals):
        self.lines = os.path.join(folder, "lignes.xml")
        self.ini = os.path.join(folder, "config tavrel.ini")
        self.folder = folder
        self.module, self.env, self.browser_log = module, env, browser_log
        self.journals = journals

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
        time the whole answer had arrived and the time the module first opened a file beside
        the host's files (None when it ended before one was seen open). Raises RunFailed, with
        the process ended, when the run did not get to its write phase."""
        before = window_usable.newest_journal(self.journals)
        process = subprocess.Popen([self.module, self.lines, self.ini], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return (process, *self._play_fitter(process, before, response_size))
        except RunFailed as failure:
            process.kill()
            process.wait()
            # What the module told the fitter says why, as a message box the tool cannot read.
            journal = window_usable.run_journal(self.journals, before, process.pid).splitlines()
            told = [line for line in journal if "  Message : " in line]
            if told:
                raise RunFailed(f"{failure} ({told[-1].split('  ', 1)[1]})") from None
            raise

    def _play_fitter(self, process, before, response_size):
        def running():
            return process.poll() is None

        window = wait_for(lambda: visible_window("^Configurateur Tavrel") or not running(), 15)
        if not window or not running():
            raise RunFailed("the module's window did not appear")
        if not wait_for(lambda: os.path.getsize(self.browser_log) > 0 or not running(), 15) \
                or not running():
            raise RunFailed("the configurator's address did not reach the browser")
        failure = window_usable.wait_until_usable(self.journals, before, 1, 30, running,
                                                  process.pid)
        if failure:
            raise RunFailed(failure)
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", "Return")
        # The PDF question: No (Escape), so that the run goes straight to the quote's lines.
        box = wait_for(lambda: visible_window("^Module_Tavrel$") or not running(), 15)
        if not box or not running():
            raise RunFailed("the press did not bring the PDF question")
        xdotool("windowfocus", "--sync", box)
        start = bytes_read(process.pid)
        xdotool("key", "--clearmodifiers", "Escape")
        # The answer has arrived once the process has read that many more bytes.
        arrived = wait_for(lambda: (bytes_read(process.pid) or 0) - start >= response_size
                           or not running(), 60, step=0.0005)
        if not arrived or not running():
            raise RunFailed("the module ended, or waited a minute, before the whole quote "
                            "had arrived")
        arrived = time.monotonic()
        files = wait_for(lambda: writes_in(process.pid, self.folder) or not running(),
                         60, step=0.0002)
        files = time.monotonic() if files and running() else None
        return arrived, files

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


def runs_left_alone(trial, ini_before, response_size, lines):
    """Three runs left alone: the new content of both files, and how long the write phase and
    its file part last (the shortest of the three)."""
    phases = {"whole write phase": [], "file part": []}
    for _ in range(3):
        trial.prepare(ini_before)
        process, arrived, files = trial.run_to_write_phase(response_size)
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise RunFailed("a run left alone did not end within a minute of its answer")
        ended = time.monotonic()
        phases["whole write phase"].append(ended - arrived)
        if files is not None:
            phases["file part"].append(ended - files)
        with open(trial.lines, "rb") as f:
            expected_lines = f.read()
        with open(trial.ini, "rb") as f:
            new_ini = f.read()
        if expected_lines.count(b"<ligne>") != lines or new_ini == ini_before:
            raise RunFailed("a run left alone did not write both files")
    if not phases["file part"]:
        raise RunFailed("no run left alone was seen with a file of the host's folder open: "
                        "the quote is too small for its file part to be seen; give more lines")
    window = {name: min(durations) for name, durations in phases.items()}
    return expected_lines, without_session_values(new_ini), window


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
    # The runs' journals stay in the work folder: they tell when the window takes a press.
    data = os.path.join(work, "data")
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], XDG_RUNTIME_DIR=runtime,
               XDG_DATA_HOME=data)
    for name in ("BROWSER", "DEFAULT_BROWSER", "TAVREL_SOAP_TRACE"):
        env.pop(name, None)
    journals = os.path.join(data, "Module_Tavrel", "journal")

    try:
        service = substitute.SubstituteService(args.port, os.path.join(work, "state"),
                                               os.path.join(work, "service.log"))
    except RuntimeError as failure:  # the port is taken, or the service did not start
        print(f"Kill test failed: {failure}.")
        return 1
    try:
        print(f"A quote of {args.lines} lines on the substitute service…", flush=True)
        cle = service.make_quote(args.lines)
        response_size = len(service.get_devis_detail_bytes(cle))
        url = service.origin + "/3d/index.php?brand=T&range=dressing&sessionQuon="
        ini_before = old_ini(cle, url)
        trial = Trial(args.module, folder, env, browser_log, journals)
        try:
            expected_lines, expected_ini, window = runs_left_alone(trial, ini_before,
                                                                   response_size, args.lines)
        except RunFailed as failure:
            print(f"Kill test failed: {failure}.")
            return 1
        print(f"Answer {response_size / 1e6:.1f} MB; whole write phase "
              f"{window['whole write phase'] * 1000:.0f} ms, its file part "
              f"{window['file part'] * 1000:.0f} ms (shortest of three runs left alone). "
              f"{args.trials} trials…", flush=True)

        rng = random.Random()
        outcomes = {name: {} for name in window}
        damaged, strays, ended_first, killed = [], [], 0, 0
        failures, failures_in_a_row = [], 0
        while killed < args.trials and ended_first < 10 * args.trials:
            phase = "whole write phase" if killed % 2 == 0 else "file part"
            trial.prepare(ini_before)
            try:
                process, arrived, files = trial.run_to_write_phase(response_size)
            except RunFailed as failure:
                failures.append(str(failure))
                print(f"  a run did not get to its write phase: {failure}", flush=True)
                failures_in_a_row += 1
                if failures_in_a_row == 3:
                    print("  three in a row: the test stops.", flush=True)
                    break
                continue
            failures_in_a_row = 0
            origin = arrived if phase == "whole write phase" else files
            delay = rng.uniform(0, window[phase])
            if origin is not None:
                time.sleep(max(0.0, origin + delay - time.monotonic()))
            elif process.poll() is None:
                process.kill()
                process.wait()
                failures.append("no file of the host's folder open within a minute")
                continue
            if process.poll() is not None:
                # Ended before its kill, or before any of its files was seen open.
                ended_first += 1
                continue
            process.send_signal(signal.SIGKILL)
            process.wait()
            killed += 1
            lines_state, ini_state, stray = trial.state(expected_lines, expected_ini, ini_before)
            counts = outcomes[phase]
            counts[(lines_state, ini_state)] = counts.get((lines_state, ini_state), 0) + 1
            strays += stray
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
    if ended_first:
        print(f"  not counted: {ended_first} runs ended before their kill")
    print(f"  leftover temporary files beside the host's files: {len(strays)}"
          + (f" ({', '.join(strays[:5])}{', …' if len(strays) > 5 else ''})" if strays else ""))
    for line in damaged:
        print("  DAMAGED: " + line)
    for reason in failures:
        print("  DID NOT GET TO ITS WRITE PHASE: " + reason)
    print(f"Damaged trials: {len(damaged)} of {killed}")
    if failures:
        print(f"Runs that did not get to their write phase: {len(failures)}")
    return 1 if damaged or failures or killed < args.trials else 0


if __name__ == "__main__":
    sys.exit(main())
