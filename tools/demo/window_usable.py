"""Waits until the module's window takes a press, for the scripts that play the fitter.

While a step runs (the opening, a reopening of the configurator, a retrieval) the window's
controls are greyed, and what the fitter clicks or types meanwhile is dropped when the step
ends. Then the controls are usable again, and the run's journal gets the line USABLE: a press
made after it acts, one made before it may be dropped.

The run's journal is the first one named after the newest journal there before the module
started; and, when the module's process id is known (the Linux build, started directly), the
one whose name ends in that id, so that a run started meanwhile by someone else sharing the
folder is not taken for it. Under Wine the name carries the Windows process id, which the
script does not know: the scripts that share a Wine prefix must run one after another.

As a command (window-usable.sh wraps it for the shell scripts):
  window_usable.py newest JOURNALS
    prints the name of the newest journal in the folder JOURNALS ("" for none).
  window_usable.py wait JOURNALS BEFORE TIMES SECONDS PID [NAMED]
    waits until the run's journal has said USABLE TIMES times, for SECONDS at most, or until
    the process PID has ended; NAMED=named when the journal's name carries PID. Exits 0 once it
    has said so, 1 with the reason on stderr otherwise."""

import os
import re
import sys
import time

USABLE = "Bouton « Récupérer le devis » utilisable".encode("utf-8")

# journal_<date>_<time>_<process>.txt: names sort in the order the runs started.
JOURNAL_NAME = re.compile(r"^journal_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d-\d{3}_(\d+)\.txt$")


def journals(folder):
    try:
        return sorted(n for n in os.listdir(folder) if JOURNAL_NAME.match(n))
    except OSError:
        return []


def newest_journal(folder):
    """The name of the newest journal in folder, "" when there is none."""
    names = journals(folder)
    return names[-1] if names else ""


def run_journal(folder, before, pid=None):
    """The text of the run's journal ("" while there is none): the first one after before,
    and named with pid when one is given."""
    names = [n for n in journals(folder) if n > before
             and (pid is None or JOURNAL_NAME.match(n).group(1) == str(pid))]
    try:
        with open(os.path.join(folder, names[0]), "rb") as f:
            return f.read().decode("utf-8", "replace")
    except (IndexError, OSError):
        return ""


def times_said(folder, before, pid=None):
    """How many times the run's journal has said USABLE."""
    return run_journal(folder, before, pid).encode("utf-8").count(USABLE)


def wait_until_usable(folder, before, times, seconds, running, pid=None, step=0.01):
    """Waits until the run's journal has said USABLE `times` times, while running() holds.
    Returns None once it has, else why not: the run ended first, or the time ran out."""
    deadline = time.monotonic() + seconds
    while True:
        said = times_said(folder, before, pid)
        if said >= times:
            return None
        if not running():
            # The line may have come just before the end.
            if times_said(folder, before, pid) >= times:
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
    # A child its shell has not waited for yet is a zombie: ended all the same.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return True


def main(arguments):
    if arguments[:1] == ["newest"] and len(arguments) == 2:
        print(newest_journal(arguments[1]))
        return 0
    if arguments[:1] != ["wait"] or len(arguments) not in (6, 7) \
            or arguments[6:] not in ([], ["named"]):
        print(__doc__, file=sys.stderr)
        return 2
    folder, before, times, seconds, pid = arguments[1:6]
    pid = int(pid)
    failure = wait_until_usable(folder, before, int(times), float(seconds),
                                lambda: process_running(pid),
                                pid if arguments[6:] == ["named"] else None)
    if failure:
        print(failure, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
