"""What the AT-SPI test scripts share: checks that collect failures, and the main that runs a
test's checks under a time limit and says how they went.

A test script calls main(sys.argv, run, success): run(atspi, binary, examples, checks) does the
test, with atspi the palimbo_atspi module; success is the line printed when every check held.
"""

import os
import signal
import sys
import traceback

SKIPPED = 77


class Checks:
    """Collects failed checks, so one run reports all of them."""

    def __init__(self):
        self.failures = []

    def check(self, condition, message):
        """Records a failure unless condition holds; the line printed names the test script's
        line that made the check, so a failure can be found even when its message says little."""
        if not condition:
            caller = traceback.extract_stack(limit=2)[0]
            where = f"{os.path.basename(caller.filename)}:{caller.lineno}"
            self.failures.append(message)
            print(f"FAIL ({where}): {message}", flush=True)
        return condition


def main(arguments, run, success):
    """Exits 0 when every check holds, 1 when one fails, 77 when the AT-SPI bindings are
    missing, 2 on a wrong command line."""
    name = os.path.basename(arguments[0])
    if len(arguments) != 3:
        print(f"usage: {name} PALIMBO_BINARY EXAMPLES_DIRECTORY", file=sys.stderr)
        return 2
    try:
        import pyatspi  # noqa: F401  (only to learn whether the bindings are there)
    except ImportError as error:
        print(f"SKIP: the AT-SPI bindings cannot be loaded ({error}); Debian: python3-pyatspi")
        return SKIPPED
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import palimbo_atspi

    # A last guard against a wait that never returns: the wrapper's timeout is the final one.
    def out_of_time(signum, frame):
        raise TimeoutError(f"{name} ran out of time")

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(150)

    checks = Checks()
    try:
        run(palimbo_atspi, os.path.abspath(arguments[1]), os.path.abspath(arguments[2]), checks)
    except Exception:  # noqa: BLE001  (a wait that ran out, a D-Bus error: each is a failure)
        # The whole traceback: some exceptions (an IndexError from the bindings, say) carry no
        # message, and only the frames say where the run stopped.
        checks.check(False, traceback.format_exc())
    finally:
        signal.alarm(0)
    if checks.failures:
        print(f"{len(checks.failures)} check(s) failed")
        return 1
    print(success)
    return 0
