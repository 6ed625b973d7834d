"""What the panes show as their room changes, and where the keyboard focus stands, on a 1280x720
display as a lecturer's laptop has: driven through AT-SPI, real keys and real mouse events, and
read from the screen's pixels.

Three files hold a procedure of 82 lines whose last region, 6, is lines 81-82. After End, and
after every change of the panes' size or text size (Ctrl+L through every arrangement, F11 and
Escape in the views window, Ctrl+= and Ctrl+-, a divider dragged, the window resized), every pane
must show a lit line of the region, as a Step would have put it. At start-up and after a Reparse
the procedure browser has the keyboard focus, so Space steps; a button given the focus shows a
focus ring.

Usage: view_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY. Run it through ./run with
ATSPI_SCREEN_SIZE=1280x720, which provides the X server and the D-Bus session. Exits 0 when every
check holds, 1 when one fails, 77 when the AT-SPI bindings are missing.
"""

import os
import sys
import tempfile

import harness

REGIONS = 6
PROCEDURE_LINES = 82
FILES = ["walk.c", "walk.py", "walk.txt"]
COMMENTS = {"walk.c": "//", "walk.py": "#", "walk.txt": ""}


def procedure_file(name):
    """Procedure Long: its "@proc" line, regions 1 to 5 spread over the lines after it, and
    region 6 on the last two lines (81 and 82)."""
    comment = COMMENTS[name]
    lines = [f"{comment} @proc Long".strip()]
    for number in range(2, PROCEDURE_LINES + 1):
        region = REGIONS if number >= PROCEDURE_LINES - 1 else (
            (number - 2) // 16 + 1 if (number - 2) % 16 == 0 else None)
        text = f"value_{number} = step(value_{number - 1})"
        lines.append(f"{text}  {comment} @{region}".rstrip() if region else text)
    return "\n".join(lines) + "\n"


def wide_colours(image):
    """{colour: the rows it covers half of or more} of a pane's picture, leaving out the pane's
    most common colour (its base) and its header's (the top left corner)."""
    background = {image.most_common(), image.pixel(2, 2)}
    rows = {}
    for y in range(image.height):
        counts = {}
        for colour in image.row(y):
            counts[colour] = counts.get(colour, 0) + 1
        colour, count = max(counts.items(), key=lambda item: item[1])
        if colour not in background and count >= image.width // 2:
            rows.setdefault(colour, []).append(y)
    return rows


# A lit line's bar is a line of text high, at the smallest text size more than this many rows.
FEWEST_BAR_ROWS = 8


def bar_colour(image):
    """The colour of the lit lines' bar in a pane known to show them: the colour that covers the
    most rows of the picture across."""
    rows = wide_colours(image)
    return max(rows, key=lambda colour: len(rows[colour])) if rows else None


class Panes:
    """Checks that every pane shows the lit region after a change of its room."""

    def __init__(self, atspi, program, checks):
        self.atspi = atspi
        self.program = program
        self.checks = checks
        self.bar = None

    def go_to_the_end(self):
        """End, and every pane at the last region."""
        self.program.key("End")
        self.atspi.wait_until(lambda: all(f"region {REGIONS}, lines 81\u201382" in text
                                          for text in self.program.descriptions().values()),
                              "every pane at the last region")
        self.atspi.pump(0.3)

    def learn_the_bar(self):
        """The bar's colour, from the first pane once a Step has put the region in view."""
        self.bar = bar_colour(self.atspi.Screenshot(self.atspi.extents(self.program.panes()[0])))
        return self.bar

    def unlit(self):
        """The panes (by name) that show no lit line, with their place on the screen."""
        missing = []
        for pane in self.program.panes():
            box = self.atspi.extents(pane)
            if len(wide_colours(self.atspi.Screenshot(box)).get(self.bar, [])) < FEWEST_BAR_ROWS:
                missing.append((pane.name, box))
        return missing

    def look(self):
        """Where the panes are and what they show."""
        boxes = [self.atspi.extents(pane) for pane in self.program.panes()]
        return boxes, [self.atspi.Screenshot(box).pixels for box in boxes]

    def keep_the_region_in_view(self, change, what):
        """Does `change`, waits until the panes have changed place or look and checks that every
        pane shows a lit line once they are still."""
        before = self.look()
        change()
        try:
            self.atspi.wait_until(lambda: self.look() != before, f"the panes to change: {what}",
                                  5)
        except TimeoutError as error:
            self.checks.check(False, str(error))
        self.atspi.pump(0.3)
        try:
            self.atspi.wait_until(lambda: not self.unlit(), f"every pane to show the region "
                                  f"after {what}", 5)
        except TimeoutError:
            self.checks.check(False, f"after {what}, no lit line in {self.unlit()}")


def press_in_views(atspi, program):
    """Clicks into the views window's first pane, so its keys go there."""
    program.click(program.panes()[0])
    atspi.wait_until(lambda: atspi.fresh(program.views).getState().contains(
        atspi.pyatspi.STATE_ACTIVE), "the views window to be active", 5)


def the_keys_go_to_the_browser(atspi, program, checks):
    """At start-up and after a Reparse (its key, or its button clicked) the browser has the focus,
    so Space steps; a button that has the focus shows its ring."""
    browser = program.browser()

    def browser_has_the_focus(when):
        try:
            atspi.wait_until(lambda: program.has_focus(browser), f"the browser's focus {when}", 5)
        except TimeoutError as error:
            focused = [node.name for node in atspi.find_all(
                program.controller, lambda node: atspi.fresh(node).getState().contains(
                    atspi.pyatspi.STATE_FOCUSED))]
            checks.check(False, f"{error}; the focus is on {focused}")

    browser_has_the_focus("at start-up")
    program.key("space")
    try:
        atspi.wait_until(lambda: program.position_line() == f"step 2 of {REGIONS}",
                         "Space to step", 5)
    except TimeoutError:
        checks.check(False, f"Space at start-up: the line says {program.position_line()!r}")
    checks.check("Reloading" not in program.typescript_text(),
                 f"Space at start-up reparsed: {program.typescript_text()!r}")
    for reparse, what in ((lambda: program.key_with_control("r"), "after Ctrl+R"),
                          (lambda: program.click(program.button("Reparse")),
                           "after a click on Reparse")):
        reloads = program.typescript_text().count("Reloading file")
        reparse()
        atspi.wait_until(lambda: program.typescript_text().count("Reloading file")
                         == reloads + len(FILES), f"the Reparse {what}", 5)
        browser_has_the_focus(what)

    step = program.button("Step")
    unfocused = atspi.Screenshot(atspi.extents(step)).pixels
    program.focus(step)
    try:
        atspi.wait_until(lambda: atspi.Screenshot(atspi.extents(step)).pixels != unfocused,
                         "a focus ring on the focused Step button", 5)
    except TimeoutError as error:
        checks.check(False, str(error))
    # The browser takes the focus back with a click on its cell, which picks the procedure again.
    program.pick("Long")


def run(atspi, binary, examples, checks):
    with tempfile.TemporaryDirectory() as directory:
        for name in FILES:
            with open(os.path.join(directory, name), "w", encoding="utf-8") as file:
                file.write(procedure_file(name))
        with atspi.WindowManager(), atspi.Palimbo(binary, FILES, directory) as program:
            panes = Panes(atspi, program, checks)
            # The keys go to the controller: a click on its position line, which takes no focus.
            program.click(program.position_label())
            atspi.pump(0.3)
            the_keys_go_to_the_browser(atspi, program, checks)
            panes.go_to_the_end()
            if not checks.check(panes.learn_the_bar() is not None, "no lit line after End"):
                return
            checks.check(not panes.unlit(), f"after End, no lit line in {panes.unlit()}")

            # One change after another, as a lecturer goes from one arrangement to the next.
            for turn in ("columns", "grid", "stacked again"):
                panes.keep_the_region_in_view(lambda: program.key_with_control("l"),
                                              f"Ctrl+L to {turn}")
            # Each of these from the region where End puts it.
            press_in_views(atspi, program)
            for key, what in (("F11", "F11 in the views window"), ("Escape", "Escape")):
                panes.go_to_the_end()
                panes.keep_the_region_in_view(lambda: program.key(key), what)
            for key, what in (("equal", "Ctrl+="), ("equal", "Ctrl+= again"), ("0", "Ctrl+0"),
                              ("minus", "Ctrl+-")):
                panes.go_to_the_end()
                panes.keep_the_region_in_view(lambda: program.key_with_control(key), what)

            # The bar between the first two panes, dragged up by a hundred pixels.
            panes.go_to_the_end()
            x, y, width, height = atspi.extents(program.panes()[0])
            below = atspi.extents(program.panes()[1])[1]
            handle = (x + width // 2, (y + height + below) // 2)
            panes.keep_the_region_in_view(
                lambda: program.drag_mouse(handle, (handle[0], handle[1] - 100)),
                "the divider dragged up")
            panes.go_to_the_end()
            views = atspi.extents(program.views)
            panes.keep_the_region_in_view(
                lambda: program.resize_window(atspi.VIEWS_TITLE, views[2] - 200, views[3] - 250),
                "the views window resized")
            status = program.exit()
            checks.check(status == 0, f"exit status after Exit: {status}")


if __name__ == "__main__":
    sys.exit(harness.main(
        sys.argv, run,
        "palimbo keeps the region in view as the panes' room changes, on a 1280x720 screen"))
