"""The program as an assistive technology sees it: run on the quicksort examples on a real X
display, it is driven only through AT-SPI. Finds both windows by title, reads the typescript
through the Text interface, picks a procedure, walks it with Step, Back, Home and End (buttons
pressed through their Action interface, keys sent as a keyboard or a presenter's clicker sends
them), reads each pane's accessible description (its header: file, procedure, region, step) and
the controller's position line, runs it, drags the mouse across the browser to pick another
procedure, saves the walk-through with Ctrl+S through the save dialog (its name field filled
through EditableText, Save pressed) and checks the page it wrote against palimbo-export's, reads
the presenter's view (the step's notes, what comes next, the time) at every step, walks every
procedure with Page Down alone while "Go on to the next procedure" is checked and back with Page
Up, and ends the program with Space on the focused Exit button. A second run, on files
whose names hold an escape sequence and a bidirectional control, reads what the browser, the
panes and the typescript make of them. A third, on an author's files, reads the warnings of marks
that almost count and of names that differ only in case, turns on Reload on save, saves a file by
renaming a new one over it and sees the new region at the same step, and deletes it.

Usage: atspi_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY, with PALIMBO_EXPORT_BINARY in the
environment naming palimbo-export. Run it through ./run, which provides the X server and the
D-Bus session. Exits 0 when every check
holds, 1 when one fails, 77 when the AT-SPI bindings are missing.
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time

import harness

FILES = ["quicksort.c", "quicksort.py", "quicksort.pas", "quicksort.txt"]
# What the panes describe: "FILE — PROCEDURE — step K of M — region N, lines A–B".
REGION = re.compile(r"\bregion (\d+)\b")
STEP = re.compile(r"\bstep (\d+) of (\d+)\b")
LAST = " \u2014 last; Step starts over"
# Partition's regions over the four files.
PARTITION_STEPS = 5
# The captions quicksort.c gives Partition's steps; step 2 has none, and its bar is hidden.
PARTITION_CAPTIONS = {
    1: "The pivot is the last element; a[lo..i-1] will hold the elements not above it, and is "
       "empty for now.",
    3: "Does a[j] belong left of the pivot?",
    4: "Yes: swap it to the end of the left part, which grows by one.",
    5: "The pivot goes between the two parts: a[i] is in its final place.",
}
# The position line's share of a caption, in bytes, before it is cut with an ellipsis.
POSITION_CAPTION_BYTES = 60


def shortened(caption):
    """The caption as the position line shows it (the captions here are ASCII)."""
    if len(caption) <= POSITION_CAPTION_BYTES:
        return caption
    return caption[:POSITION_CAPTION_BYTES].rstrip(" ") + "\u2026"


def position_line_at(step):
    """What the position line says at Partition's step `step`: the step, then its caption."""
    line = f"step {step} of {PARTITION_STEPS}" + (LAST if step == PARTITION_STEPS else "")
    caption = PARTITION_CAPTIONS.get(step)
    return line + (f" \u2014 {shortened(caption)}" if caption else "")


def region_of(description):
    match = REGION.search(description)
    return int(match.group(1)) if match else None


def step_of(text):
    match = STEP.search(text)
    return (int(match.group(1)), int(match.group(2))) if match else None


EXPORT_TITLE = "Export the walk-through"
DATA_OPEN = '<script type="application/json" id="walkthrough-data">'


def data_of(page):
    """The data block of an exported page, parsed; None when the page has none."""
    start = page.find(DATA_OPEN)
    if start < 0:
        return None
    start += len(DATA_OPEN)
    return json.loads(page[start:page.index("</script>", start)])


def export_the_walk(atspi, program, examples, checks):
    """Ctrl+S, the save dialog answered as a screen reader user would, and the page it wrote:
    the page palimbo-export writes of the same files."""
    with tempfile.TemporaryDirectory() as directory:
        page_path = os.path.join(directory, "walk.html")
        program.key_with_control("s")
        dialog = program.window(EXPORT_TITLE, 10)
        suggested = program.file_name_field(dialog).queryText().getText(0, -1)
        checks.check(suggested == "quicksort.html", f"the name the dialog suggests: {suggested!r}")
        program.save_in_file_dialog(dialog, page_path)
        said = f"Exported the walk-through to {page_path}\n"
        try:
            atspi.wait_until(lambda: program.typescript_text().endswith(said),
                             "the typescript to say where the page went", 10)
            atspi.wait_until(lambda: not program.has_window(EXPORT_TITLE),
                             "the save dialog to close", 5)
        except TimeoutError as error:
            checks.check(False, f"{error}: {program.typescript_text()[-200:]!r}")
        if not checks.check(os.path.isfile(page_path), f"no page at {page_path}"):
            return
        with open(page_path, encoding="utf-8") as file:
            page = file.read()
        data = data_of(page)
        checks.check(page.startswith("<!DOCTYPE html>") and data is not None,
                     f"the saved page is no exported page: {page[:200]!r}")
        if data is None:
            return
        checks.check(data["files"] == FILES, f"the page's files: {data['files']}")
        partition = [p for p in data["procedures"] if p["name"] == "Partition"]
        checks.check(len(partition) == 1 and len(partition[0]["steps"]) == PARTITION_STEPS,
                     f"Partition's steps in the page: {partition}")
        checks.check(data == data_of_export(examples, checks),
                     "the saved page's data differs from palimbo-export's")


# The notes the examples give Partition's steps, with their files' names, in command-line order;
# and what the presenter's view says the next Step shows, at each step.
NOTES = "the presenter's notes for the step shown"
NEXT = "what the next Step shows"
GO_ON = "Go on to the next procedure"
PARTITION_NOTES = {
    1: "quicksort.c: The last element as pivot: simple, and slow on sorted input.",
    2: "quicksort.c: One pass over a[lo..hi-1]; a[hi] stays put.\n"
       "quicksort.py: range() stops before hi: the pivot is never compared.",
    3: "quicksort.py: Equal elements go left too: <=, not <.",
    4: "quicksort.py: Python could swap in place: a[i], a[j] = a[j], a[i].",
}
PARTITION_CODE = {1: "int pivot = a[hi];", 2: "for (int j = lo; j < hi; j++) {",
                  3: "if (a[j] <= pivot) {", 4: "swap(&a[i], &a[j]);", 5: "swap(&a[i], &a[hi]);"}


def next_at(step, goes_on):
    """What "Next:" says at Partition's step `step`, the box checked or not."""
    if step == PARTITION_STEPS and goes_on:
        return "Next: Step goes on to Quicksort, 4 of 5 procedures"
    following = 1 if step == PARTITION_STEPS else step + 1
    line = (f"Next: Step starts over at step 1 of {PARTITION_STEPS}" if step == PARTITION_STEPS
            else f"Next: step {following} of {PARTITION_STEPS}")
    caption = PARTITION_CAPTIONS.get(following)
    if caption:
        line += f" \u2014 {caption}"
    return line + f"\nquicksort.c: {PARTITION_CODE[following]}"


def data_of_export(examples, checks):
    """The data of the page palimbo-export writes of the examples."""
    exported = subprocess.run([os.environ["PALIMBO_EXPORT_BINARY"], *FILES], cwd=examples,
                              capture_output=True, text=True, check=False)
    checks.check(exported.returncode == 0, f"palimbo-export: {exported.stderr!r}")
    return data_of(exported.stdout)


def give_a_lecture(atspi, program, examples, checks):
    """The presenter's view at every step of Partition, in both states of "Go on to the next
    procedure"; no note in the views window; then the clicker's Page Down alone from the first
    step of the first procedure to the last of the last, and Page Up all the way back; the time
    and Ctrl+T."""

    def says(description, expected, what):
        try:
            atspi.wait_until(lambda: program.described_label(description) == expected, what, 10)
        except TimeoutError:
            pass
        shown = program.described_label(description)
        checks.check(shown == expected, f"{what}: {shown!r}")

    program.pick("Partition")
    for step in range(1, PARTITION_STEPS + 1):
        if step > 1:
            program.press("Step")
        says(NEXT, next_at(step, False), f"Next: at step {step}")
        says(NOTES, PARTITION_NOTES.get(step, "No notes for this step"), f"the notes at step {step}")
        if step in (2, 3):
            # The notes are the presenter's: nowhere in what a screen reader reads of the views.
            texts = program.texts_of(program.views)
            for note in PARTITION_NOTES[step].split("\n"):
                text = note.split(": ", 1)[1]
                leaked = [shown for shown in texts if text in shown]
                checks.check(not leaked, f"a note in the views window at step {step}: {leaked}")
    program.press(GO_ON)
    atspi.wait_until(lambda: program.is_pressed(GO_ON), "the box to be checked", 5)
    says(NEXT, next_at(PARTITION_STEPS, True), "Next: at the last step, the box checked")
    caption = shortened(PARTITION_CAPTIONS[PARTITION_STEPS])
    try:
        atspi.wait_until(lambda: program.position_line().startswith("Partition, 3 of 5"),
                         "the line to say which procedure", 5)
    except TimeoutError:
        pass
    line = program.position_line()
    checks.check(line == f"Partition, 3 of 5 procedures \u2014 step 5 of 5 \u2014 last; Step goes "
                         f"on to Quicksort \u2014 {caption}", f"the line, the box checked: {line!r}")

    # Page Down alone, as a clicker sends it, through every step of every procedure.
    procedures = [(procedure["name"], len(procedure["steps"]))
                  for procedure in data_of_export(examples, checks)["procedures"]]
    walk = [(index, name, step, count) for index, (name, count) in enumerate(procedures)
            for step in range(1, count + 1)]

    def line_at(index, name, step, count):
        line = f"{name}, {index + 1} of {len(procedures)} procedures \u2014 step {step} of {count}"
        if step == count:
            goes_on = (f"goes on to {procedures[index + 1][0]}" if index + 1 < len(procedures)
                       else "starts over")
            line += f" \u2014 last; Step {goes_on}"
        return line

    def reaches(place, what):
        expected = line_at(*place)

        def there():
            now = program.position_line()
            return now == expected or now.startswith(expected + " \u2014 ")

        try:
            atspi.wait_until(there, what, 10)
        except TimeoutError:
            checks.check(False, f"{what}: the line says {program.position_line()!r}, not "
                                f"{expected!r}")

    program.pick(procedures[0][0])
    reaches(walk[0], "the first step of the first procedure")
    for place in walk[1:]:
        program.key("Page_Down")
        reaches(place, f"Page Down to {place[1]} step {place[2]}")
    program.key("Page_Down")
    reaches((walk[-1][0], walk[-1][1], 1, walk[-1][3]), "Page Down at the last step of the last")
    program.key("End")
    for place in reversed(walk[:-1]):
        program.key("Page_Up")
        reaches(place, f"Page Up to {place[1]} step {place[2]}")
    checks.check(program.is_selected(procedures[0][0]), "the browser is not back on the first name")
    program.press(GO_ON)
    atspi.wait_until(lambda: not program.is_pressed(GO_ON), "the box to be unchecked", 5)

    checks_the_clock(atspi, program, checks)


# What a screen reader reads of the presenter's clock: a label named "Time", its time to the
# minute in the description.
CLOCK_NAME = "Time"
SPOKEN_CLOCK = re.compile(r"elapsed (\d+ hours? )?\d+ minutes? \u2014 clock \d\d:\d\d")
# How long the clock is listened to: its text changes every second meanwhile.
CLOCK_LISTENING_SECONDS = 3.5


def checks_the_clock(atspi, program, checks):
    """The clock shows the time on the screen every second, yet tells a screen reader nothing
    while it ticks: its name stays "Time" (no name-change event), its description the time to
    the minute; and Ctrl+T starts the shown time again."""
    clock = program.named_label(CLOCK_NAME)
    spoken = atspi.fresh(clock).description
    checks.check(SPOKEN_CLOCK.fullmatch(spoken) is not None,
                 f"the clock's description says {spoken!r}")
    box = atspi.extents(clock)
    box = tuple(round(value * program.scale) for value in box)
    names_before = len(program.label_events)
    descriptions_before = len(program.description_events)
    seen = [atspi.Screenshot(box).pixels]
    end = time.monotonic() + CLOCK_LISTENING_SECONDS
    while time.monotonic() < end:
        atspi.pump(0.2)
        shown = atspi.Screenshot(box).pixels
        if shown != seen[-1]:
            seen.append(shown)
    # Three changes of the seconds at least in 3.5 s; no name change, and a description change
    # only where a minute went by (the elapsed minutes and the clock's may each turn once).
    checks.check(len(seen) >= 4, f"the clock's text changed {len(seen) - 1} times in "
                 f"{CLOCK_LISTENING_SECONDS} s")
    ticks = [name for name, _ in program.label_events[names_before:]
             if name == CLOCK_NAME or name.startswith("elapsed")]
    checks.check(not ticks, f"the clock sent name-change events: {ticks}")
    spoken_changes = [name for name, _ in program.description_events[descriptions_before:]
                      if name == CLOCK_NAME]
    checks.check(len(spoken_changes) <= 2,
                 f"the clock's description changed {len(spoken_changes)} times")

    # Ctrl+T: the shown time goes back to what it showed just after the previous Ctrl+T. The
    # time of day may turn a minute meanwhile, and then the whole check is done once more.
    for attempt in (1, 2):
        clock_before = atspi.fresh(clock).description.split("clock ")[-1]
        program.key_with_control("t")
        atspi.pump(0.3)
        start = atspi.Screenshot(box).pixels
        try:
            atspi.wait_until(lambda: atspi.Screenshot(box).pixels != start,
                             "the clock to tick after Ctrl+T", 5)
            program.key_with_control("t")
            atspi.wait_until(lambda: atspi.Screenshot(box).pixels == start,
                             "the clock to show the time just after the first Ctrl+T again", 3)
            return
        except TimeoutError as error:
            minute_turned = atspi.fresh(clock).description.split("clock ")[-1] != clock_before
            if attempt == 2 or not minute_turned:
                checks.check(False, str(error))
                return


def overlap(first, second):
    x1, y1, w1, h1 = first
    x2, y2, w2, h2 = second
    return x1 < x2 + w2 and x2 < x1 + w1 and y1 < y2 + h2 and y2 < y1 + h1


class Walk:
    """Checks of a walk through Partition: after each move, every pane and the position line
    must say the expected step, and every pane must announce its new description."""

    def __init__(self, atspi, program, checks):
        self.atspi = atspi
        self.program = program
        self.checks = checks

    def shows(self, step, what):
        """Waits until every pane shows region `step` of Partition (its regions are 1 to 5) and
        says "step STEP of 5", then checks the descriptions and the position line."""
        expected = f"step {step} of {PARTITION_STEPS}" + (LAST if step == PARTITION_STEPS else "")
        expected_line = position_line_at(step)
        caption = PARTITION_CAPTIONS.get(step)

        def everywhere():
            now = self.program.descriptions()
            done = all(region_of(text) == step and f" \u2014 {expected} \u2014 " in text
                       for text in now.values()) and self.program.position_line() == expected_line
            return now if done and self.program.caption() == caption else None

        try:
            now = self.atspi.wait_until(everywhere, f"every pane and the line to show {what}", 10)
        except TimeoutError:
            now = self.program.descriptions()
        for name, description in now.items():
            self.checks.check(description.startswith(f"{name} \u2014 Partition \u2014 {expected}"
                                                     f" \u2014 region {step}"),
                              f"{what}: {name}'s description: {description!r}")
        line = self.program.position_line()
        self.checks.check(line == expected_line, f"{what}: the position line says {line!r}")
        # The caption bar shows the step's caption in full, or is hidden without one; the views
        # window's description says the same to a screen reader.
        shown = self.program.caption()
        self.checks.check(shown == caption, f"{what}: the caption bar shows {shown!r}")
        described = self.program.views_description()
        self.checks.check(described == (caption or ""),
                          f"{what}: the views window's description is {described!r}")

    def moves(self, move, step, what):
        """Does `move`, then checks that every pane shows `step`, and that every pane and the
        position line announced their new text."""
        events_before = len(self.program.description_events)
        label_events_before = len(self.program.label_events)
        move()
        self.shows(step, what)
        try:
            self.atspi.wait_until(
                lambda: {source for source, _ in self.program.description_events[events_before:]}
                >= set(FILES), f"description-change events from every pane after {what}", 10)
            # The position line's own event: the presenter's labels and the clock change too.
            expected_line = position_line_at(step)
            self.atspi.wait_until(
                lambda: any(name == expected_line
                            for name, _ in self.program.label_events[label_events_before:]),
                f"a name-change event from the position line after {what}", 10)
        except TimeoutError as error:
            self.checks.check(False, str(error))

    def stays(self, move, step, what):
        """Does `move`, which must change nothing: the panes still show `step` a moment later."""
        before = self.program.descriptions()
        move()
        self.atspi.pump(0.5)
        after = self.program.descriptions()
        self.checks.check(after == before, f"{what} changed the panes: {before} -> {after}")
        self.shows(step, what)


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

        # Start-up picks the first name and shows its first region; the Pascal file lacks the
        # procedure and says so, and still counts the steps.
        first = program.descriptions()
        for name, description in first.items():
            checks.check(description.startswith(name) and "InsertionSort" in description
                         and step_of(description) == (1, 4),
                         f"{name}'s description after start-up: {description!r}")

        # A pick shows the first region in every pane: the walk starts at step 1.
        walk = Walk(atspi, program, checks)
        walk.moves(lambda: program.pick("Partition"), 1, "the pick of Partition")
        # Step after Step, to the last region; the line says the next Step starts over.
        for step in range(2, PARTITION_STEPS + 1):
            walk.moves(lambda: program.press("Step"), step, f"Step to step {step}")
        walk.moves(lambda: program.press("Step"), 1, "the Step after the last")
        walk.moves(lambda: program.press("Step"), 2, "a Step to step 2")
        walk.moves(lambda: program.press("Back"), 1, "Back from step 2")
        walk.stays(lambda: program.press("Back"), 1, "Back at the first region")
        # Keys, as the keyboard sends them; the browser, which the pick left with the focus,
        # takes none of them.
        walk.moves(lambda: program.key("End"), PARTITION_STEPS, "End")
        walk.moves(lambda: program.key("Home"), 1, "Home")
        walk.moves(lambda: program.key("Page_Down"), 2, "Page Down, a clicker's forward")
        walk.moves(lambda: program.key("Page_Down"), 3, "Page Down again")
        walk.moves(lambda: program.key("Page_Up"), 2, "Page Up, a clicker's back")
        checks.check(program.is_selected("Partition"), "a key moved the browser off Partition")

        # Run looks pressed while it runs, and says so with its pace, and lets go after the
        # last region.
        program.press("Run")
        try:
            atspi.wait_until(lambda: program.is_pressed("Run"), "Run to look pressed", 5)
            line = atspi.wait_until(
                lambda: (lambda text: text if "running, 0.4 s a step" in text else None)(
                    program.position_line()), "the line to say the run goes on", 5)
            checks.check(line.startswith("step "), f"the line during the run: {line!r}")
        except TimeoutError as error:
            checks.check(False, str(error))
        try:
            atspi.wait_until(lambda: not program.is_pressed("Run"), "Run to be let go", 10)
        except TimeoutError as error:
            checks.check(False, str(error))
        walk.shows(PARTITION_STEPS, "the end of the run")

        # Pressed on one name, dragged across the next (the one entered) and released on a third:
        # the browser shows the third chosen, and every pane must have entered it and show its
        # first region.
        try:
            dragged = program.drag("Main", "Quicksort")
        except TimeoutError as error:
            checks.check(False, f"{error}: {program.descriptions()}")
            dragged = {}
        for name, description in dragged.items():
            checks.check(region_of(description) in (1, None) and step_of(description) == (1, 4),
                         f"{name} after the drag: {description!r}")
        checks.check(program.is_selected("Quicksort") and not program.is_selected("Partition"),
                     "the browser does not show Quicksort alone as chosen after the drag")

        give_a_lecture(atspi, program, examples, checks)

        # Export… stands after Reparse, and Ctrl+S saves the walk-through.
        buttons = [atspi.extents(program.button(label))[0]
                   for label in ("Reparse", "Export\u2026", "Back")]
        checks.check(buttons == sorted(buttons), f"Reparse, Export…, Back at x = {buttons}")
        export_the_walk(atspi, program, examples, checks)

        # A focused button takes Space: on Exit it ends the program, not a Step.
        exit_button = program.button("Exit")
        program.focus(exit_button)
        program.key("space")
        status = program.process.wait(15)
        checks.check(status == 0, f"exit status after Space on Exit: {status}")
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
                checks.check(description.startswith(
                    f"{name} \u2014 {SHOWN_EVIL} \u2014 step 2 of 2{LAST} \u2014 region 2"),
                             f"{name}'s description after Step: {description!r}")
                checks.check(not any(mark in description for mark in (RLO, LRI, PDI, "\x1b")),
                             f"{name}'s description holds a control: {description!r}")
            status = program.exit()
            checks.check(status == 0, f"exit status after Exit: {status}")


# An author's files with marks that almost count, and names that differ only in case.
def swap_file(regions):
    lines = ["/* @proc Swap */", "void swap(int *x, int *y) {"]
    lines += [f"    step{region}(); // @{region}" for region in regions]
    lines += ["    one(); // @2.", "    two(); // @ 4", "}", "/* @endproc */", "/* @Proc Partition */"]
    return "\n".join(lines) + "\n"


AUTHOR_FILES = {"a.c": swap_file([1, 2, 4]), "b.py": "# @proc swap\nx = 1  # @1\n"}
AUTHOR_WARNINGS = ('a.c:6: warning: "@2." is not a region tag (write "@2")\n'
                   'a.c:7: warning: "@ 4" is not a region tag (write "@4")\n'
                   'a.c:10: warning: "@Proc" is not a mark (write "@proc")\n')
CASE_WARNING = "warning: Swap (a.c) and swap (b.py) differ only in case\n"


def run_authoring(atspi, binary, checks):
    """Warnings in the typescript, then Reload on save: a save by rename adding a region shows it
    in the same procedure at the same step; a deleted file is reported once."""
    with tempfile.TemporaryDirectory() as directory:
        for name, text in AUTHOR_FILES.items():
            with open(os.path.join(directory, name), "w", encoding="utf-8") as file:
                file.write(text)
        with atspi.Palimbo(binary, list(AUTHOR_FILES), directory) as program:
            try:
                typescript = atspi.wait_until(
                    lambda: (lambda text: text if CASE_WARNING in text else None)(
                        program.typescript_text()), "the case warning in the typescript")
            except TimeoutError:
                typescript = program.typescript_text()
            expected = ("Loading file a.c ...\n" + AUTHOR_WARNINGS + "Loading file b.py ...\n"
                        "procedure annotation Swap not in file b.py\n"
                        "procedure annotation swap not in file a.c\n" + CASE_WARNING)
            checks.check(typescript == expected, f"the author's typescript: {typescript!r}")

            program.press("Reload on save")
            atspi.wait_until(lambda: program.is_pressed("Reload on save"),
                             "the Reload on save box to be checked", 5)
            program.pick("Swap")
            program.step()

            def swap_pane():
                return program.descriptions()["a.c"]

            checks.check(step_of(swap_pane()) == (2, 3), f"before the save: {swap_pane()!r}")
            # As editors save: a new file renamed over the old one.
            path = os.path.join(directory, "a.c")
            with open(path + ".new", "w", encoding="utf-8") as file:
                file.write(swap_file([1, 2, 3, 4]))
            os.rename(path + ".new", path)
            try:
                atspi.wait_until(lambda: step_of(swap_pane()) == (2, 4),
                                 "the saved region in the procedure", 5)
            except TimeoutError:
                pass
            description = swap_pane()
            checks.check(description.startswith("a.c \u2014 Swap \u2014 step 2 of 4 \u2014 "
                                                "region 2"),
                         f"after the save by rename: {description!r}")

            before = len(program.typescript_text())
            os.remove(path)
            error = "*** OSError.E on file a.c\n"
            try:
                atspi.wait_until(lambda: error in program.typescript_text()[before:],
                                 "the deleted file's report", 5)
            except TimeoutError:
                pass
            atspi.pump(1.0)
            reports = program.typescript_text()[before:].count(error)
            checks.check(reports == 1, f"a deleted file reported {reports} times")
            status = program.exit()
            checks.check(status == 0, f"exit status after Exit: {status}")


def run_both(atspi, binary, examples, checks):
    run(atspi, binary, examples, checks)
    run_tricky_names(atspi, binary, checks)
    run_authoring(atspi, binary, checks)

if __name__ == "__main__":
    sys.exit(harness.main(
        sys.argv, run_both,
        "palimbo works through AT-SPI: windows, typescript, pick, Step, Back, Home, End, a "
        "clicker's keys, steps in the descriptions and the position line, Run, drag, Ctrl+S and "
        "the save dialog, Space on Exit, names that could play tricks, warnings and Reload on save"))
