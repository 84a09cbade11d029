"""The fitter's three moments of the retrieval (back at the window before the press, the PDF
question, the message that tells where the PDF went) in the Python jobs: each pauses the job as
long as the module's job pauses (module_client.cpp) and is left out of the job's time."""

import time

MOMENT_S = 0.5


class FitterMoments:
    def __init__(self):
        self.total = 0.0  # seconds spent in the moments, taken off the job's time

    def __call__(self):
        start = time.monotonic()
        time.sleep(MOMENT_S)
        self.total += time.monotonic() - start
