"""The program as an assistive technology sees it: run on the quicksort examples on a real X
display, it is driven only through AT-SPI. Finds both windows by title, reads the typescript
through the Text interface, picks a procedure, presses Step through the button's Action
interface, reads each pane's accessible description (its header: file, procedure, region), drags
the mouse across the browser to pick another procedure and ends the program with Exit. A second
run, on files whose names hold an escape sequence and a bidirectional control, reads what the
browser, the panes and the typescript make of them.

Usage: atspi_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY
Run it through ./run, which provides the X server and the D-Bus session. Exits 0 when every check
holds, 1 when one fails, 77 when the AT-SPI bindings are missing.
"""

import os
import re
import sys
import tempfile

import harness

FILES = ["quicksort.c", "quicksort.py", "quicksort.pas", "quicksort.txt"]
# What the panes describe: "FILE — PROCEDURE — region N, lines A–B" once a region is shown.
REGION = re.compile(r"\bregion (\d+)\b")


def region_of(description):
    match = REGION.search(description)
    return int(match.group(1)) if match else None


def overlap(first, second):
    x1, y1, w1, h1 = first
    x2, y2, w2, h2 = second
    return x1 < x2 + w2 and x2 < x1 + w1 and y1 < y2 + h2 and y2 < y1 + h1


def run(atspi, binary, examples, checks):
    with atspi.Palimbo(binary, FILES, examples) as program:
        # Without a window manager nothing else keeps the windows apart.
        views_box = atspi.extents(program.views)
        controller_box = atspi.extents(program.controller)
        checks.check(not overlap(views_box, controller_box),
                     f"the windows overlap: views {views_box}, controller {controller_box}")

        def typescript_once_checked():
            text = program.typescript_text()
            return text if "procedure annotation" in text else None

        typescript = atspi.wait_until(typescript_once_checked,
                                      "the name check's line in the typescript")
        expected_lines = [f"Loading file {name} ...\n" for name in FILES]
        expected_lines.append("procedure annotation InsertionSort not in file quicksort.pas\n")
        checks.check(typescript == "".join(expected_lines),
                     f"typescript read through the Text interface: {typescript!r}")

        panes = program.panes()
        checks.check([pane.name for pane in panes] == FILES,
                     f"panes top to bottom, by accessible name: {[p.name for p in panes]}")

        # Start-up picks the first name; the Pascal file lacks it and says so.
        first = program.descriptions()
        for name, description in first.items():
            checks.check(description.startswith(name) and "InsertionSort" in description,
                         f"{name}'s description after start-up: {description!r}")

        entered = program.pick("Partition")
        for name, description in entered.items():
            checks.check(region_of(description) is None,
                         f"{name} shows a region right after the pick: {description!r}")

        # Each Step shows the next region, the same one in every pane, in ascending order, and
        # each pane announces its new description.
        shown = []
        for press in (1, 2):
            events_before = len(program.description_events)
            previous = shown[-1] if shown else None

            def all_panes_moved_on():
                now = program.descriptions()
                regions = set(region_of(description) for description in now.values())
                moved = None not in regions and len(regions) == 1 and regions != {previous}
                return now if moved else None

            program.press("Step")
            # The panes redraw one after the other; the checks below look at the last state
            # seen when they have not all moved on within the time.
            try:
                now = atspi.wait_until(all_panes_moved_on, f"every pane to show Step {press}")
            except TimeoutError:
                now = program.descriptions()
            regions = {name: region_of(description) for name, description in now.items()}
            checks.check(all(region is not None for region in regions.values()),
                         f"Step {press}: every pane names its region: {now}")
            checks.check(len(set(regions.values())) == 1,
                         f"Step {press}: the panes show different regions: {regions}")
            for name, description in now.items():
                checks.check(description.startswith(name) and "Partition" in description,
                             f"Step {press}: {name}'s description: {description!r}")
            shown.append(regions["quicksort.c"])
            atspi.wait_until(
                lambda: {source for source, _ in program.description_events[events_before:]}
                >= set(FILES),
                f"description-change events from every pane after Step {press}")
        checks.check(shown[0] is not None and shown[1] is not None and shown[0] < shown[1],
                     f"regions shown by two Steps are not ascending: {shown}")

        # Pressed on one name, dragged across the next (the one entered) and released on a third:
        # the browser shows the third chosen, and every pane must have entered it.
        try:
            dragged = program.drag("Main", "Quicksort")
        except TimeoutError as error:
            checks.check(False, f"{error}: {program.descriptions()}")
            dragged = {}
        for name, description in dragged.items():
            checks.check(region_of(description) is None,
                         f"{name} shows a region right after the drag: {description!r}")
        checks.check(program.is_selected("Quicksort") and not program.is_selected("Partition"),
                     "the browser does not show Quicksort alone as chosen after the drag")

        status = program.exit()
        checks.check(status == 0, f"exit status after Exit: {status}")
        errors = program.error_output()
        checks.check("Palimbo:" not in errors, f"messages on standard error: {errors!r}")


# Files whose names would play tricks if shown as they are: a procedure named U+202E "evil"
# (shown reversed, "live"), a line whose bidirectional controls hide "if (admin)" from the eye,
# and a file named with an escape sequence that retitles a terminal.
RLO, LRI, PDI = "\u202e", "\u2066", "\u2069"
TRICKY_FILES = {
    "trojan.c": f"int level;\n/* @proc {RLO}evil */\n"
                f"if (level) {{ /* {RLO} }} {LRI} if (admin) {PDI} {LRI} begin */ // @1\n"
                f"    grant(); // @2\n}}\n/* @endproc */\n",
    "\x1b]2;x\x07.py": f"# @proc {RLO}evil\nx = 1  # @1\ny = 2  # @2\n# @endproc\n",
}
SHOWN_EVIL = "\\u{202E}evil"
SHOWN_ESCAPE_NAME = "\\x1b]2;x\\x07.py"


def run_tricky_names(atspi, binary, checks):
    with tempfile.TemporaryDirectory() as directory:
        for name, text in TRICKY_FILES.items():
            with open(os.path.join(directory, name), "w", encoding="utf-8") as file:
                file.write(text)
        with atspi.Palimbo(binary, list(TRICKY_FILES), directory) as program:
            expected = ("Loading file trojan.c ...\n"
                        "trojan.c:2: holds bidirectional control characters\n"
                        f"Loading file {SHOWN_ESCAPE_NAME} ...\n"
                        f"{SHOWN_ESCAPE_NAME}:1: holds bidirectional control characters\n")

            def typescript_once_loaded():
                text = program.typescript_text()
                return text if f"{SHOWN_ESCAPE_NAME}:1:" in text else None

            try:
                typescript = atspi.wait_until(typescript_once_loaded,
                                              "the second file's notice in the typescript")
            except TimeoutError:
                typescript = program.typescript_text()
            checks.check(typescript == expected, f"tricky typescript: {typescript!r}")
            names = [pane.name for pane in program.panes()]
            checks.check(names == ["trojan.c", SHOWN_ESCAPE_NAME],
                         f"tricky panes by accessible name: {names}")
            program.pick(SHOWN_EVIL)
            after_step = program.step()
            for name, description in after_step.items():
                checks.check(description.startswith(f"{name} \u2014 {SHOWN_EVIL} \u2014 region 2"),
                             f"{name}'s description after Step: {description!r}")
                checks.check(not any(mark in description for mark in (RLO, LRI, PDI, "\x1b")),
                             f"{name}'s description holds a control: {description!r}")
            status = program.exit()
            checks.check(status == 0, f"exit status after Exit: {status}")


def run_both(atspi, binary, examples, checks):
    run(atspi, binary, examples, checks)
    run_tricky_names(atspi, binary, checks)

if __name__ == "__main__":
    sys.exit(harness.main(
        sys.argv, run_both,
        "palimbo works through AT-SPI: windows, typescript, pick, Step, descriptions, drag, Exit, "
        "names that could play tricks"))
