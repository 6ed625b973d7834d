"""Share live of a procedure whose page takes seconds to make, with the real program under Xvfb,
driven through AT-SPI and real keys. The page is made on a thread of its own: a Step pressed right
after Share live is answered while the controller still says the page is being prepared, and a
headless Chromium page opened on the link meanwhile says so and turns into the walk-through by
itself, at the presenter's step. After a change to the file, a Step pressed right after Reparse
is answered while the viewers' new page is made; the page then shows the new text at that step,
without a reload. Exit while a page is made ends the program as usual.

Usage: preparing_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY (run through tests/live/run)."""

import os
import re
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "atspi"))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))

import harness  # noqa: E402
from live_test import READ_PAGE, free_port, step_of, wait_for, write_share_settings  # noqa: E402
from page_driver import start_chromium  # noqa: E402

# Lines of the procedure: its page takes seconds to make in the test build.
LINES = 100000
PREPARING = "Preparing the page to share live at "


def write_procedure(path, word):
    """Procedure Long: a line saying `word` first, then LINES lines tagged with 50 regions in
    turn."""
    with open(path, "w", encoding="utf-8") as source:
        source.write(f"/* @proc Long */\nint {word}; // @1\n")
        for line in range(LINES):
            source.write(f"    total = combine(total, values[{line}]); // @{line % 50 + 1}\n")


def said_before(events, first, then):
    """Whether a label of the controller said `first` before any said `then` (whole texts)."""
    said = [when for text, when in events if text == first]
    later = [when for text, when in events if text == then]
    return bool(said) and (not later or said[0] < later[0])


def texts(events):
    return [text for text, _ in events]


def run(atspi, binary, examples, checks):
    del examples
    folder = tempfile.mkdtemp(prefix="palimbo-preparing-")
    path = os.path.join(folder, "long.c")
    write_procedure(path, "first")
    port = free_port()
    write_share_settings(port)
    browser = None
    try:
        # Started first, so the page is asked for at once once the link is known.
        browser = start_chromium(os.path.join(folder, "profile"))
        with atspi.Palimbo(binary, ["long.c"], folder) as program:
            program.click(atspi.find(program.controller, lambda node: node.getRole()
                                     == atspi.pyatspi.ROLE_TEXT, "the typescript"))
            program.key_with_control("s", also=atspi.SHIFT_MASK)
            program.key("Right")
            atspi.wait_until(lambda: program.position_line() == "step 2 of 50",
                             "the Step after Share live")
            preparing = wait_for(lambda: program.label_starting(PREPARING) or
                                 program.label_starting("Sharing live to"),
                                 "the controller to say the link", checks, pump=atspi.pump)
            if not preparing:
                return
            link = re.search(r"http://\S+", preparing).group(0)
            checks.check(link.startswith(f"http://127.0.0.1:{port}/"), f"the link is {link}")
            checks.check(said_before(program.label_events, "step 2 of 50",
                                     f"Sharing live to 0 viewers at {link}"),
                         "the Step was answered before the page was made: the controller said "
                         f"{texts(program.label_events)}")

            # The page asked for now says it is being prepared, unless it was made meanwhile.
            browser.get(link)
            title = browser.title
            made = program.label_starting(PREPARING) is None
            checks.check(title == "Being prepared" or made,
                         f"while the page is made, the browser shows {title!r}")
            wait_for(lambda: browser.execute_script(
                "return document.getElementById('live-text') !== null && "
                "document.getElementById('live-text').textContent === 'Following the presenter'"),
                "the page to turn into the walk-through by itself", checks, timeout=60,
                pump=atspi.pump)
            shown = browser.execute_script(READ_PAGE)
            checks.check(step_of(shown["position"]) == "step 2 of 50",
                         f"the page joined at {shown['position']!r}, not the presenter's step 2")
            checks.check(f"Sharing live at {link}" in program.typescript_text(),
                         "the typescript says the link once it is served")

            # A change, Reparse and a Step at once: answered while the viewers' new page is made.
            write_procedure(path, "readAgain")
            browser.execute_script("window.notReloaded = true;")
            before = len(program.label_events)
            program.key_with_control("r")
            program.key("Right")
            atspi.wait_until(lambda: "step 2 of 50" in texts(program.label_events[before:]),
                             "the Step after Reparse")
            wait_for(lambda: "readAgain" in browser.execute_script(READ_PAGE)["text"],
                     "the new text in the page", checks, timeout=60, pump=atspi.pump)
            since = program.label_events[before:]
            checks.check(f"Sharing live to 1 viewer at {link} \u2014 their new page is being made"
                         in texts(since) and
                         said_before(since, "step 2 of 50", f"Sharing live to 1 viewer at {link}"),
                         "the Step was answered before the new page was made: the controller "
                         f"said {texts(since)}")
            shown = browser.execute_script(READ_PAGE)
            checks.check(step_of(shown["position"]) == "step 2 of 50",
                         f"with the new text the page shows {shown['position']!r}")
            checks.check(browser.execute_script("return window.notReloaded === true"),
                         "the page took the new text without a reload")

            # Exit while a new page is made.
            program.key_with_control("r")
            checks.check(program.exit() == 0, "Exit while a page is made ends with status 0")
    finally:
        if browser is not None:
            browser.quit()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(harness.main(sys.argv, run, "Share live: the Steps answered while the pages were "
                          "made, and the page prepared turned into the walk-through by itself"))
