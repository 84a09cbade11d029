"""Waits until the module's window takes a press, for the scripts that play the fitter.

While a step runs (the opening, a reopening of the configurator, a retrieval) the window's
controls are greyed, and what the fitter clicks or types meanwhile is dropped when the step
ends. Then the controls are usable again, and the run's journal gets the line USABLE: a press
made after it acts, one made before it may be dropped.

As a command (window-usable.sh wraps it for the shell scripts):
  window_usable.py newest JOURNALS
    prints the name of the newest journal in the folder JOURNALS ("" for none), taken before the
    module starts: this run's journal is the first one after it.
  window_usable.py wait JOURNALS BEFORE TIMES SECONDS [PID]
    waits until the journal after BEFORE has said USABLE TIMES times, for SECONDS at most, or
    until the process PID has ended. Exits 0 once it has said so, 1 with the reason on stderr
    otherwise."""

import os
import re
import sys
import time

USABLE = "Bouton « Récupérer le devis » utilisable".encode("utf-8")

# journal_<date>_<time>_<process>.txt: names sort in the order the runs started.
JOURNAL_NAME = re.compile(r"^journal_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}_\d+\.txt$")


def journals(folder):
    try:
        return sorted(n for n in os.listdir(folder) if JOURNAL_NAME.match(n))
    except OSError:
        return []


def newest_journal(folder):
    """The name of the newest journal in folder, "" when there is none."""
    names = journals(folder)
    return names[-1] if names else ""


def run_journal(folder, before):
    """The text of the run's journal, the first one after before ("" while there is none)."""
    newer = [n for n in journals(folder) if n > before]
    try:
        with open(os.path.join(folder, newer[0]), "rb") as f:
            return f.read().decode("utf-8", "replace")
    except (IndexError, OSError):
        return ""


def times_said(folder, before):
    """How many times the run's journal has said USABLE."""
    return run_journal(folder, before).encode("utf-8").count(USABLE)


def wait_until_usable(folder, before, times, seconds, running=lambda: True, step=0.01):
    """Waits until the run's journal has said USABLE `times` times. Returns None once it has,
    else why not: the run ended first, or the time ran out."""
    deadline = time.monotonic() + seconds
    while True:
        said = times_said(folder, before)
        if said >= times:
            return None
        if not running():
            # The line may have come just before the end.
            if times_said(folder, before) >= times:
                return None
            return f"the module ended before its window took a press ({said} of {times})"
        if time.monotonic() >= deadline:
            return (f"the module's window did not take a press within {seconds:g} s "
                    f"({said} of {times}; journals in {folder})")
        time.sleep(step)


def process_running(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    # A child that has ended but was not waited for yet is a zombie: ended all the same.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return True


def main(arguments):
    if arguments[:1] == ["newest"] and len(arguments) == 2:
        print(newest_journal(arguments[1]))
        return 0
    if arguments[:1] != ["wait"] or len(arguments) not in (5, 6):
        print(__doc__, file=sys.stderr)
        return 2
    folder, before, times, seconds = arguments[1:5]
    pid = int(arguments[5]) if len(arguments) == 6 else None
    running = (lambda: process_running(pid)) if pid else (lambda: True)
    failure = wait_until_usable(folder, before, int(times), float(seconds), running)
    if failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
