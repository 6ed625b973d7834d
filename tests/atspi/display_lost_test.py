"""The display goes away under the running program: palimbo is shown on an X server of its own,
found and driven through AT-SPI, and then that server is stopped, once while the program is idle
and once in the middle of a Run. Qt then says that the connection broke and ends the process with
status 1; the program must let it, without a signal and without a report from a sanitizer.

Usage: display_lost_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY
Run it through ./run, which provides the D-Bus session with the AT-SPI bus (and a display for
AT-SPI itself, which outlives the program's). Exits 0 when every check holds, 1 when one fails,
77 when Xvfb or the AT-SPI bindings are missing.
"""

import os
import re
import shutil
import signal
import subprocess
import sys

import harness

FILES = ["quicksort.c", "quicksort.py"]
REGION = re.compile(r"\bregion (\d+)\b")
# What the reports of AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer hold.
SANITIZER_REPORT = re.compile(r"Sanitizer|runtime error:")
# (what happens, whether a Run is under way, how the X server is stopped)
CASES = [
    ("the server ends while the program is idle", False, signal.SIGTERM),
    ("the server is killed during a Run", True, signal.SIGKILL),
]


class XServer:
    """A private Xvfb on the first free display number, which it picks itself (-displayfd)."""

    def __init__(self):
        reading, writing = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writing), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=(writing,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(writing)
        with os.fdopen(reading) as announced:
            number = announced.readline().strip()
        if not number:
            self.stop(signal.SIGKILL)
            raise RuntimeError("Xvfb did not say which display it took")
        self.display = f":{number}"

    def stop(self, how):
        if self.process.poll() is None:
            self.process.send_signal(how)
        self.process.wait(10)


def run_case(atspi, binary, examples, case, checks):
    what, during_a_run, how = case
    server = XServer()
    try:
        with atspi.Palimbo(binary, FILES, examples, {"DISPLAY": server.display}) as program:
            if during_a_run:
                # Start-up has picked InsertionSort, whose regions are 1 to 4 in both files, and
                # shows region 1: the Run shows region 2 at once, and 3 and 4 are still due,
                # 400 ms apart. (A click would go to AT-SPI's own display, not to the program's.)
                program.press("Run")
                atspi.wait_until(
                    lambda: all((match := REGION.search(text)) and match.group(1) == "2"
                                for text in program.descriptions().values()),
                    "the Run's first step in every pane")
            server.stop(how)
            try:
                status = program.process.wait(30)
            except subprocess.TimeoutExpired:
                checks.check(False, f"{what}: the program still runs 30 s later")
                return
            errors = program.error_output()
            checks.check(status == 1,
                         f"{what}: exit status {status} (a negative one is the signal that ended "
                         f"it), expected 1; standard error: {errors[-2000:]!r}")
            report = SANITIZER_REPORT.search(errors)
            checks.check(report is None, f"{what}: a sanitizer reported: "
                         f"{errors[max(0, report.start() - 200):][:4000] if report else ''}")
    finally:
        server.stop(signal.SIGKILL)


def run(atspi, binary, examples, checks):
    for case in CASES:
        try:
            run_case(atspi, binary, examples, case, checks)
        except (TimeoutError, LookupError, RuntimeError) as error:
            checks.check(False, f"{case[0]}: {error}")


if __name__ == "__main__":
    if shutil.which("Xvfb") is None:
        print("SKIP: Xvfb is not installed (Debian: xvfb)")
        sys.exit(harness.SKIPPED)
    sys.exit(harness.main(
        sys.argv, run,
        "palimbo ends with status 1, no signal and no sanitizer report when its display goes"))
