"""Drives a running palimbo through AT-SPI, the way a screen reader or another assistive
technology does: it finds the windows by title, presses buttons through their Action interface,
clicks at an element's place on the screen, sends keys as a keyboard (or a presenter's clicker)
does, reads descriptions and text.

Used by the tests here (atspi_test.py, display_lost_test.py) and by scripts/screenshots. Needs a
display, a D-Bus session with the AT-SPI bus, and the python3-pyatspi bindings. Every wait is
bounded: a wait that runs out raises TimeoutError naming what was awaited.
"""

import collections
import os
import signal
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib

VIEWS_TITLE = "Palimbo Code Views"
CONTROLLER_TITLE = "Palimbo Controller"

# The X key symbols of the keys the tests send.
KEYS = {
    "space": 0x0020,
    "BackSpace": 0xff08,
    "Return": 0xff0d,
    "Home": 0xff50,
    "Left": 0xff51,
    "Right": 0xff53,
    "Page_Up": 0xff55,
    "Page_Down": 0xff56,
    "End": 0xff57,
    "Up": 0xff52,
    "Down": 0xff54,
    "Escape": 0xff1b,
    "F11": 0xffc8,
    "Tab": 0xff09,
    "equal": 0x003d,
    "minus": 0x002d,
    "0": 0x0030,
    "l": 0x006c,
    "r": 0x0072,
    "s": 0x0073,
    "t": 0x0074,
}
# The X modifier masks of Shift and Control.
SHIFT_MASK = 1 << 0
CONTROL_MASK = 1 << 2
# A button that can look pressed in, as Run does while it runs, is a check box to Qt's AT-SPI
# bridge, with a Toggle action instead of Press.
BUTTON_ROLES = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)

# Environment that makes Qt talk to the AT-SPI bus on the real X display.
ACCESSIBLE_ENVIRONMENT = {
    "QT_ACCESSIBILITY": "1",
    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
    "QT_QPA_PLATFORM": "xcb",
}


def pump(seconds):
    """Lets the AT-SPI client library handle what arrived (events, cache updates) for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def wait_until(predicate, what, timeout=20.0):
    """Pumps events until predicate() returns something true, and returns it."""
    end = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() >= end:
            raise TimeoutError(f"waited {timeout:.0f} s for {what}")
        pump(0.05)


def children(node):
    """The node's children that could be read (a child can vanish while we look)."""
    found = []
    try:
        count = node.childCount
    except GLib.Error:
        return found
    for index in range(count):
        try:
            child = node.getChildAtIndex(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def find_all(node, predicate, depth=8):
    """Every node under `node` (itself included) for which predicate holds, depth first."""
    found = []
    try:
        if predicate(node):
            found.append(node)
    except GLib.Error:
        return found
    if depth > 0:
        for child in children(node):
            found.extend(find_all(child, predicate, depth - 1))
    return found


def find(node, predicate, what, depth=8):
    matches = find_all(node, predicate, depth)
    if not matches:
        raise LookupError(f"no {what}")
    return matches[0]


# What reading an element that has just vanished raises: a D-Bus error, or, from the bindings,
# a bare NotImplementedError for an interface the dead element no longer reports.
VANISHED = (GLib.Error, NotImplementedError)


def read_while_replaced(read, attempts=5):
    """read(), done again when an element it reads vanishes on the way (a Reparse replaces the
    panes while the caller walks them); the last attempt's error is raised."""
    for _ in range(attempts - 1):
        try:
            return read()
        except VANISHED:
            pump(0.1)
    return read()


def fresh(node):
    """The node with the client library's cached properties dropped, so they are read anew."""
    node.clearCache()
    return node


def extents(node):
    """(x, y, width, height) on the screen."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (box.x, box.y, box.width, box.height)


class Screenshot:
    """The pixels of a part of the screen, as the X server shows them."""

    def __init__(self, box):
        x, y, width, height = box
        # ImageMagick's import, cropped on the server's side, as a binary PPM (P6).
        data = subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}",
                               "+repage", "-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
        fields = data.split(maxsplit=4)
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"import wrote no 8-bit PPM: {data[:20]!r}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = fields[4]

    def pixel(self, x, y):
        at = 3 * (y * self.width + x)
        return tuple(self.pixels[at:at + 3])

    def row(self, y):
        return [self.pixel(x, y) for x in range(self.width)]

    def most_common(self):
        """The colour that covers most of the picture."""
        counts = collections.Counter(self.pixels[at:at + 3]
                                     for at in range(0, len(self.pixels), 3))
        return tuple(counts.most_common(1)[0][0])


class WindowManager:
    """openbox managing the display's windows, as on a desktop: frames, focus by click, full
    screen. Use as a context manager around the program; leaving it stops openbox."""

    def __enter__(self):
        from Xlib import X, display as xdisplay

        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        connection = xdisplay.Display()
        try:
            # openbox is ready once it has put up its check window on the root.
            supporting = connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
            wait_until(lambda: connection.screen().root.get_full_property(
                supporting, X.AnyPropertyType) is not None, "openbox to start", 10)
        except BaseException:
            self.__exit__()
            raise
        finally:
            connection.close()
        return self

    def __exit__(self, *exception):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        return False


def lit_rows(box):
    """The height in pixels of the tallest run of lit rows, read from the screen, in the area
    `box` (x, y, width, height; the screen's pixels): a lit row is coloured (the highlight bar)
    where the rest of a pane is grey, white or black. Three columns towards the area's right edge
    are read, where the bar runs on past the lines' text."""
    x, y, width, height = box
    tallest = 0
    for fraction in (0.6, 0.75, 0.9):
        column = Screenshot((x + int(width * fraction), y, 1, height))
        run = 0
        for row in range(column.height):
            red, green, blue = column.pixel(0, row)
            run = run + 1 if max(red, green, blue) - min(red, green, blue) > 60 else 0
            tallest = max(tallest, run)
    return tallest


def line_pitch(pane, scale=1):
    """How many of the screen's pixels apart the lines of `pane` stand: the height of its
    highlight bar while one line is lit (its AT-SPI extents times `scale`, the screen's pixels
    per unit of them)."""
    x, y, width, height = extents(fresh(pane))
    return lit_rows(tuple(int(value * scale) for value in (x, y, width, height)))


def action_index(node, name):
    action = node.queryAction()
    for index in range(action.nActions):
        if action.getName(index) == name:
            return index
    raise LookupError(f"{node.name!r} has no action {name!r}")


class Palimbo:
    """One palimbo process and its accessible tree. Use as a context manager: leaving it ends the
    program, through Exit if it still runs, else by signal."""

    def __init__(self, binary, files, directory, environment=None):
        self.description_events = []
        self.label_events = []  # (its new text, when), for every label whose name changed
        pyatspi.Registry.registerEventListener(
            self._on_description_change, "object:property-change:accessible-description")
        pyatspi.Registry.registerEventListener(
            self._on_name_change, "object:property-change:accessible-name")
        child_environment = dict(os.environ)
        child_environment.pop("PALIMBO", None)
        child_environment.update(ACCESSIBLE_ENVIRONMENT)
        child_environment.update(environment or {})
        # A file rather than a pipe, so a chatty program never blocks on a pipe nobody reads.
        self.standard_error = tempfile.TemporaryFile(mode="w+")
        self.process = subprocess.Popen(
            [binary, *files], cwd=directory, env=child_environment,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.standard_error)
        self.application = None
        # Qt gives AT-SPI its own units, which a scale factor makes larger than the screen's
        # pixels, in which the mouse moves and the screen is read.
        self.scale = float(child_environment.get("QT_SCALE_FACTOR", "1"))
        self.views = None
        self.controller = None

    def __enter__(self):
        try:
            self._find_windows()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exception):
        self.close()
        return False

    def _on_description_change(self, event):
        try:
            self.description_events.append((event.source.name, time.monotonic()))
        except GLib.Error:
            pass

    def _on_name_change(self, event):
        try:
            if event.source.getRole() == pyatspi.ROLE_LABEL:
                self.label_events.append((event.source.name, time.monotonic()))
        except GLib.Error:
            pass

    def _find_windows(self):
        desktop = pyatspi.Registry.getDesktop(0)

        def own_application():
            if self.process.poll() is not None:
                raise RuntimeError(f"palimbo ended at start-up, status {self.process.returncode}:"
                                   f" {self.error_output()}")
            for application in children(desktop):
                try:
                    if application.get_process_id() == self.process.pid:
                        return application
                except GLib.Error:
                    continue
            return None

        self.application = wait_until(own_application, "palimbo on the AT-SPI bus", timeout=30)

        self.views = self.window(VIEWS_TITLE)
        self.controller = self.window(CONTROLLER_TITLE)
        # A window is in the tree a moment before it is on the screen, with its final place.
        for node in (self.views, self.controller):
            wait_until(lambda: fresh(node).getState().contains(pyatspi.STATE_SHOWING)
                       and extents(node)[2] > 0, f"the window {node.name!r} on the screen")

    def error_output(self):
        """What the program has written to standard error so far."""
        self.standard_error.flush()
        self.standard_error.seek(0)
        return self.standard_error.read()

    # --- Reading -------------------------------------------------------------------------------

    def window(self, title, timeout=20.0):
        """The program's window or dialog titled `title`, waited for."""

        def titled():
            matches = [node for node in children(self.application) if node.name == title]
            return matches[0] if matches else None

        return wait_until(titled, f"a window titled {title!r}", timeout)

    def has_window(self, title):
        return any(node.name == title for node in children(self.application))

    def button(self, label, within=None):
        return find(within or self.controller,
                    lambda node: node.getRole() in BUTTON_ROLES and node.name == label,
                    f"button {label!r}")

    def file_name_field(self, dialog):
        """The name field of a file dialog: the editable text labelled "File name:"."""
        return find(dialog, lambda node: node.getRole() == pyatspi.ROLE_TEXT
                    and node.name == "File name:", "a \"File name:\" field")

    def is_pressed(self, label):
        """Whether the button looks pressed in (checked), as Run does while it runs."""
        return fresh(self.button(label)).getState().contains(pyatspi.STATE_CHECKED)

    def has_focus(self, node):
        return fresh(node).getState().contains(pyatspi.STATE_FOCUSED)

    def position_label(self):
        """The controller's line under the buttons, a label."""
        return find(self.controller, lambda node: node.getRole() == pyatspi.ROLE_LABEL,
                    "the position line (a label)")

    def position_line(self):
        """What the controller's line under the buttons says: its accessible name, read anew."""
        return fresh(self.position_label()).name

    def label_starting(self, text):
        """The text of the controller's label that begins with `text`, read anew; None when no
        label does."""
        labels = find_all(self.controller, lambda node: node.getRole() == pyatspi.ROLE_LABEL)
        for label in labels:
            name = fresh(label).name
            if name.startswith(text):
                return name
        return None
    def named_label(self, name):
        """The controller's label whose accessible name is `name`."""
        return find(self.controller, lambda node: node.getRole() == pyatspi.ROLE_LABEL
                    and node.name == name, f"a label named {name!r}")

    def described_label(self, description):
        """What the controller's label with this accessible description says, read anew: the
        presenter's notes, what comes next, the time."""
        label = find(self.controller, lambda node: node.getRole() == pyatspi.ROLE_LABEL
                     and node.description == description, f"a label described {description!r}")
        return fresh(label).name

    def texts_of(self, node, depth=12):
        """Every name, description and text of `node` and what it holds, read anew: what a
        screen reader could read of a window."""
        texts = []
        for element in find_all(node, lambda _: True, depth):
            fresh(element)
            texts += [element.name or "", element.description or ""]
            if "Text" in pyatspi.listInterfaces(element):
                texts.append(element.queryText().getText(0, -1))
        return texts

    def typescript_text(self):
        typescript = find(self.controller,
                          lambda node: node.getRole() == pyatspi.ROLE_TEXT
                          and "Text" in pyatspi.listInterfaces(node),
                          "typescript (a text element)")
        return fresh(typescript).queryText().getText(0, -1)

    def panes(self):
        """The source panes, top to bottom and then left to right: the elements named after a file
        in the views window, which holds the split (its panes, or in a grid its unnamed rows of
        panes) and the caption bar below it. Read again when a pane is replaced on the way."""

        def read():
            panes = []

            def collect(node, depth):
                for child in children(node):
                    if child.getRole() == pyatspi.ROLE_LABEL:
                        continue
                    if child.name:
                        panes.append(child)
                    elif depth < 3:
                        collect(child, depth + 1)

            collect(self.views, 1)
            return sorted(panes, key=lambda node: (extents(node)[1], extents(node)[0]))

        return read_while_replaced(read)

    def caption(self):
        """What the caption bar at the foot of the views window shows, read anew; None while the
        bar is hidden."""
        bars = [node for node in children(self.views) if node.getRole() == pyatspi.ROLE_LABEL]
        if not bars:
            return None
        bar = fresh(bars[0])
        return bar.name if bar.getState().contains(pyatspi.STATE_SHOWING) else None

    def views_description(self):
        """The views window's accessible description, read anew."""
        return fresh(self.views).description

    def descriptions(self):
        """{pane name: its accessible description, read anew}; read again when a pane is
        replaced on the way."""
        return read_while_replaced(
            lambda: {pane.name: fresh(pane).description for pane in self.panes()})

    def browser(self):
        """The procedure browser, a list."""
        return find(self.controller, lambda node: node.getRole() == pyatspi.ROLE_LIST,
                    "the procedure browser (a list)")

    def pane_lines(self, pane):
        """The pane's lines in view as a screen reader reads them, top to bottom: the names of
        its labels (a line standing for lines left out says "20 lines left out")."""

        def read():
            return [child.name for child in children(fresh(pane))
                    if child.getRole() == pyatspi.ROLE_LABEL]

        return read_while_replaced(read)

    def browser_names(self):
        """The names the procedure browser lists, top to bottom."""
        return [node.name for node in find_all(
            self.controller, lambda node: node.getRole() == pyatspi.ROLE_LIST_ITEM)]

    def browser_cell(self, name):
        return find(self.controller,
                    lambda node: node.getRole() == pyatspi.ROLE_LIST_ITEM and node.name == name,
                    f"browser cell {name!r}")

    # --- Acting --------------------------------------------------------------------------------

    def press(self, label, within=None):
        """Presses a button of the controller, or of the window `within`, through its Action
        interface ("Toggle" for a toggle button)."""
        node = self.button(label, within)
        action = "Press" if node.getRole() == pyatspi.ROLE_PUSH_BUTTON else "Toggle"
        if not node.queryAction().doAction(action_index(node, action)):
            raise RuntimeError(f"the button {label!r} refused its {action} action")

    def key(self, name):
        """Sends a key press and release, as the keyboard does, to the window with the focus."""
        pyatspi.Registry.generateKeyboardEvent(KEYS[name], None, pyatspi.KEY_SYM)

    def key_with_control(self, name, also=0):
        """Sends Ctrl (and the modifiers in the mask `also`, SHIFT_MASK say) and a key, as the
        keyboard does: the modifiers held down around the key."""
        mask = CONTROL_MASK | also
        pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_LOCKMODIFIERS)
        try:
            self.key(name)
        finally:
            pyatspi.Registry.generateKeyboardEvent(mask, None, pyatspi.KEY_UNLOCKMODIFIERS)

    def save_in_file_dialog(self, dialog, path):
        """Puts `path` in a file dialog's name field through its EditableText interface, as a
        screen reader user's typing would, and presses Save."""
        field = self.file_name_field(dialog)
        if not field.queryEditableText().setTextContents(path):
            raise RuntimeError("the file dialog's name field refused the text")
        wait_until(lambda: fresh(field).queryText().getText(0, -1) == path,
                   "the file dialog's name field to hold the path", 5)
        self.press("Save", within=dialog)

    def focus(self, node):
        """Gives the keyboard focus to an element, and waits until it has it."""
        node.queryComponent().grabFocus()
        wait_until(lambda: self.has_focus(node), f"the focus on {node.name!r}")

    def click(self, node):
        """Clicks the middle of an element with the mouse, as an assistive tool's pointer does."""
        x, y, width, height = extents(node)
        pyatspi.Registry.generateMouseEvent(int((x + width / 2) * self.scale),
                                            int((y + height / 2) * self.scale), pyatspi.MOUSE_B1C)

    def line_pitch(self, pane):
        """How many of the screen's pixels apart the lines of `pane` stand (see line_pitch)."""
        return line_pitch(pane, self.scale)

    def drag_mouse(self, start, end, steps=6):
        """Presses the first button at `start`, moves the mouse in steps to `end` and releases it
        there, as a hand does (screen points)."""
        (x1, y1), (x2, y2) = start, end
        pyatspi.Registry.generateMouseEvent(x1, y1, pyatspi.MOUSE_ABS)
        pump(0.1)
        pyatspi.Registry.generateMouseEvent(x1, y1, pyatspi.MOUSE_B1P)
        pump(0.1)
        for step in range(1, steps + 1):
            pyatspi.Registry.generateMouseEvent(x1 + (x2 - x1) * step // steps,
                                                y1 + (y2 - y1) * step // steps, pyatspi.MOUSE_ABS)
            pump(0.05)
        pyatspi.Registry.generateMouseEvent(x2, y2, pyatspi.MOUSE_B1R)

    def resize_window(self, title, width, height):
        """Resizes the program's top-level window titled `title` as a window manager does: an X
        request to configure it, which the program follows."""
        from Xlib import X, display as xdisplay

        connection = xdisplay.Display()
        try:
            def titled(window):
                try:
                    if window.get_wm_name() == title:
                        return window
                    for child in window.query_tree().children:
                        found = titled(child)
                        if found is not None:
                            return found
                except Exception:  # noqa: BLE001  (a window that went away while looked at)
                    pass
                return None

            window = titled(connection.screen().root)
            if window is None:
                raise LookupError(f"no X window titled {title!r}")
            window.configure(width=width, height=height, stack_mode=X.Above)
            connection.sync()
        finally:
            connection.close()

    def is_selected(self, name):
        """Whether the browser shows the cell of `name` as chosen."""
        return fresh(self.browser_cell(name)).getState().contains(pyatspi.STATE_SELECTED)

    def drag(self, from_name, to_name, steps=6, timeout=8.0):
        """Presses the mouse on one browser cell, moves it in steps across the cells between to
        another and releases it there, as a hand on the mouse does; waits until every pane names
        the procedure released on and returns the descriptions then."""
        x1, y1, width, height = extents(self.browser_cell(from_name))
        x2, y2, width2, height2 = extents(self.browser_cell(to_name))
        self.drag_mouse((x1 + width // 2, y1 + height // 2), (x2 + width2 // 2, y2 + height2 // 2),
                        steps)

        def entered_everywhere():
            now = self.descriptions()
            return now if all(to_name in text for text in now.values()) else None

        return wait_until(entered_everywhere, f"every pane to enter {to_name} after the drag",
                          timeout)

    def pick(self, name, attempts=3, timeout_per_attempt=8.0):
        """Picks a procedure by clicking its browser cell, and waits until every pane entered it
        (each pane's description names it). A click that lands before the window is on the
        screen is lost, so it clicks again, a few times at most; clicking a picked cell again
        only picks it again."""
        cell = self.browser_cell(name)
        wait_until(lambda: cell.getState().contains(pyatspi.STATE_SHOWING)
                   and extents(cell)[2] > 0, f"browser cell {name!r} on the screen")

        def entered_everywhere():
            now = self.descriptions()
            return now if all(name in text for text in now.values()) else None

        for attempt in range(1, attempts + 1):
            self.click(cell)
            try:
                return wait_until(entered_everywhere, f"every pane to enter {name}",
                                  timeout_per_attempt)
            except TimeoutError:
                if attempt == attempts:
                    raise

    def step(self, timeout=20.0):
        """Presses Step and waits until every pane's description has changed (so, for a
        procedure that every file has); returns the new descriptions."""
        before = self.descriptions()
        self.press("Step")

        def all_changed():
            now = self.descriptions()
            return now if all(now[name] != before.get(name) for name in now) else None

        return wait_until(all_changed, "every pane's description to change after Step", timeout)

    def exit(self, timeout=15.0):
        """Presses Exit and waits for the process to end; returns its exit status."""
        self.press("Exit")
        return self.process.wait(timeout)

    def close(self):
        if self.process.poll() is None:
            try:
                if self.controller is not None:
                    self.exit()
            except Exception:
                pass
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        pyatspi.Registry.deregisterEventListener(
            self._on_description_change, "object:property-change:accessible-description")
        pyatspi.Registry.deregisterEventListener(
            self._on_name_change, "object:property-change:accessible-name")
