"""Palimbo under a real window manager: openbox on a private Xvfb, so that title bars and frames
count. For each case the program is started, both windows are found through X, and their frames
must lie wholly inside the screen's work area without overlapping, and carry the window class the
menu entry names, by which an X11 desktop finds the entry's icon; then one window is sent the
close request a window manager sends when its close button is pressed (WM_PROTOCOLS with
WM_DELETE_WINDOW), and the program must end by itself with status 0. In one case the window
manager starts only some seconds after the windows are shown, as when a session starts its
programs before its window manager is up.

Usage: window_manager_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY
Exits 0 when every check holds, 1 when one fails, 77 when Xvfb, openbox or python3-xlib is
missing.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from Xlib import X, display as xdisplay, protocol
except ImportError:
    print("SKIP: python3-xlib is not installed")
    sys.exit(77)

VIEWS = "Palimbo Code Views"
CONTROLLER = "Palimbo Controller"
FILES = ["quicksort.c", "quicksort.py", "quicksort.pas", "quicksort.txt"]
# (what, screen size (a tuple of sizes for several X screens), extra environment, files,
# arrangement kept, window closed, whether the screen holds both windows' smallest sizes one
# beside or above the other, the height of a panel along the top of the screen or 0, when the
# window manager starts: Manager.FIRST or Manager.LATE)
class Manager:
    FIRST = "before the program"
    LATE = "some seconds after the windows are shown"


CASES = [
    ("1920x1080, stacked, the views window closed", "1920x1080", {}, 2, "stacked", VIEWS, True,
     0, Manager.FIRST),
    ("1280x720 under a panel, columns, the controller closed", "1280x720", {}, 3, "columns",
     CONTROLLER, True, 32, Manager.FIRST),
    ("1920x1080 at twice the scale, grid, the views window closed", "1920x1080",
     {"QT_SCALE_FACTOR": "2"}, 4, "grid", VIEWS, True, 0, Manager.FIRST),
    # 640x360 of the desktop's pixels: lower than the two windows' smallest heights together, so
    # they may overlap there, but both stay wholly on the screen.
    ("1280x720 at twice the scale, three in a grid, the controller closed", "1280x720",
     {"QT_SCALE_FACTOR": "2"}, 3, "grid", CONTROLLER, False, 0, Manager.FIRST),
    # Two X screens, each a desktop of its own: both windows open on the first, and fit it as
    # on a display of one screen, however large the second is.
    ("two X screens, 1280x720 and 1920x1080, columns, the views window closed",
     ("1280x720", "1920x1080"), {}, 2, "columns", VIEWS, True, 0, Manager.FIRST),
    # The windows stand unframed in their places for a while; once framed, their frames must
    # fit as well.
    ("1920x1080, the window manager late, columns, the controller closed", "1920x1080", {}, 2,
     "columns", CONTROLLER, True, 0, Manager.LATE),
]
# The installed menu entry, whose StartupWMClass the windows' class must be.
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share",
                             "org.palimbo.Palimbo.desktop")
# The program fits the windows to their frames within a few seconds of their framing, or of
# being shown; a busy machine may take longer, and a test looks until they fit.
SETTLE_SECONDS = 20.0
# How long the late window manager lets the windows stand unframed.
LATE_MANAGER_SECONDS = 4.0


class Server:
    """A private Xvfb on the first free display number, which it picks itself (-displayfd), with
    openbox managing the windows of its first screen, from the start or once start_manager() is
    called. `sizes` is one screen's size, or a tuple of the sizes of several X screens."""

    def __init__(self, sizes, manager):
        reading, writing = os.pipe()
        screens = []
        for number, size in enumerate(sizes if isinstance(sizes, tuple) else (sizes,)):
            screens += ["-screen", str(number), f"{size}x24"]
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(writing), *screens, "-nolisten", "tcp"],
            pass_fds=(writing,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(writing)
        with os.fdopen(reading) as announced:
            number = announced.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not say which display it took")
        self.name = f":{number}"
        self.openbox = None
        self.x = xdisplay.Display(self.name)
        if manager == Manager.FIRST:
            self.start_manager()

    def start_manager(self):
        self.openbox = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(os.environ, DISPLAY=self.name),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # openbox is ready once it has put up its check window on the root.
        supporting = self.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + 10
        while self.x.screen().root.get_full_property(supporting, X.AnyPropertyType) is None:
            if time.monotonic() > deadline:
                raise RuntimeError("openbox did not start")
            time.sleep(0.05)

    def stop(self):
        for process in (getattr(self, "openbox", None), self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait(10)


def entry_window_class():
    """The StartupWMClass the menu entry gives, or None."""
    with open(DESKTOP_ENTRY, encoding="utf-8") as entry:
        for line in entry:
            if line.startswith("StartupWMClass="):
                return line.strip().split("=", 1)[1]
    return None


def read_from_start(file):
    file.seek(0)
    return file.read().decode(errors="replace")


def shown_unmanaged(x, titles):
    """Whether a top-level window of each title is on the screen, with no window manager: the
    windows are then the root's own children."""
    shown = set()
    for window in x.screen().root.query_tree().children:
        try:
            name = window.get_full_property(x.intern_atom("_NET_WM_NAME"),
                                            x.intern_atom("UTF8_STRING"))
            if name is not None and window.get_attributes().map_state == X.IsViewable:
                shown.add(name.value.decode())
        except Exception:  # noqa: BLE001  (a window that went away while looked at)
            continue
    return all(title in shown for title in titles)


def is_framed(x, window):
    """Whether the window manager has told the window's frame (_NET_FRAME_EXTENTS)."""
    return window.get_full_property(x.intern_atom("_NET_FRAME_EXTENTS"),
                                    X.AnyPropertyType) is not None


def client_windows(x):
    """The top-level client windows by title, as openbox lists them."""
    root = x.screen().root
    listed = root.get_full_property(x.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
    windows = {}
    for identifier in (listed.value if listed else []):
        window = x.create_resource_object("window", identifier)
        name = window.get_full_property(x.intern_atom("_NET_WM_NAME"),
                                        x.intern_atom("UTF8_STRING"))
        if name is not None:
            windows[name.value.decode()] = window
    return windows


def frame_of(x, window):
    """The window's frame on the screen, title bar and borders included: (x, y, width, height)."""
    geometry = window.get_geometry()
    origin = window.translate_coords(x.screen().root, 0, 0)
    extents = window.get_full_property(x.intern_atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
    left, right, top, bottom = extents.value if extents else (0, 0, 0, 0)
    return (-origin.x - left, -origin.y - top, geometry.width + left + right,
            geometry.height + top + bottom)


def work_area(x):
    area = x.screen().root.get_full_property(x.intern_atom("_NET_WORKAREA"), X.AnyPropertyType)
    if area is None:
        screen = x.screen()
        return (0, 0, screen.width_in_pixels, screen.height_in_pixels)
    return tuple(area.value[:4])


def inside(frame, area):
    return (frame[0] >= area[0] and frame[1] >= area[1] and
            frame[0] + frame[2] <= area[0] + area[2] and frame[1] + frame[3] <= area[1] + area[3])


def overlap(a, b):
    return (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and
            b[1] < a[1] + a[3])


def put_up_panel(x, height):
    """A taskbar along the top of the screen, as a desktop's panel reserves it (a dock window with
    a strut); returns once the window manager has taken it out of the work area."""
    screen = x.screen()
    width = screen.width_in_pixels
    panel = screen.root.create_window(0, 0, width, height, 0, screen.root_depth)
    atom = x.intern_atom
    panel.change_property(atom("_NET_WM_WINDOW_TYPE"), atom("ATOM"), 32,
                          [atom("_NET_WM_WINDOW_TYPE_DOCK")])
    panel.change_property(atom("_NET_WM_STRUT"), atom("CARDINAL"), 32, [0, 0, height, 0])
    panel.change_property(atom("_NET_WM_STRUT_PARTIAL"), atom("CARDINAL"), 32,
                          [0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0])
    # openbox says it is there a moment before it manages windows; a panel mapped in that moment
    # goes unseen, so it is mapped again until the work area leaves it out.
    for _ in range(5):
        panel.map()
        x.flush()
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            if work_area(x)[1] == height:
                return
            time.sleep(0.05)
        panel.unmap()
        x.flush()
    raise RuntimeError("the window manager did not take the panel out of the work area")


def send_close(x, window):
    """What a window manager sends when the user presses a window's close button."""
    protocols = x.intern_atom("WM_PROTOCOLS")
    delete = x.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                         data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(event, event_mask=X.NoEventMask)
    x.flush()


def run_case(binary, examples, case, failures):
    what, sizes, environment, file_count, arrangement, closed, both_fit, panel_height, manager = case
    server = Server(sizes, manager)
    settings = tempfile.mkdtemp()
    program = None
    try:
        os.makedirs(os.path.join(settings, "Palimbo"))
        with open(os.path.join(settings, "Palimbo", "Palimbo.conf"), "w") as kept:
            kept.write(f"[views]\narrangement={arrangement}\n")
        env = dict(os.environ, DISPLAY=server.name, XDG_CONFIG_HOME=settings, NO_AT_BRIDGE="1",
                   **environment)
        for name in ("QT_QPA_PLATFORM", "PALIMBO", "QT_QPA_PLATFORMTHEME"):
            env.pop(name, None)
        if panel_height:
            put_up_panel(server.x, panel_height)
        # A file rather than a pipe, which is read only once the program has ended: a chatty
        # program never blocks on it.
        errors = tempfile.TemporaryFile()
        program = subprocess.Popen([binary] + FILES[:file_count], cwd=examples, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors)
        if manager == Manager.LATE:
            deadline = time.monotonic() + 20
            while not shown_unmanaged(server.x, (VIEWS, CONTROLLER)):
                if time.monotonic() > deadline or program.poll() is not None:
                    failures.append(f"{what}: the two windows did not appear")
                    return
                time.sleep(0.1)
            time.sleep(LATE_MANAGER_SECONDS)
            server.start_manager()
        deadline = time.monotonic() + 20
        windows = {}
        while not (VIEWS in windows and CONTROLLER in windows):
            if time.monotonic() > deadline or program.poll() is not None:
                failures.append(f"{what}: the two windows did not appear")
                return
            time.sleep(0.1)
            windows = client_windows(server.x)
        expected_class = entry_window_class()
        for title in (VIEWS, CONTROLLER):
            window_class = windows[title].get_wm_class()
            if window_class is None or window_class[1] != expected_class:
                failures.append(f"{what}: {title}'s class {window_class} is not the menu "
                                f"entry's {expected_class!r}")
        # The windows take their places once the window manager has framed them: looked at until
        # both are framed and fit, for a while on a busy machine.
        area = work_area(server.x)
        deadline = time.monotonic() + SETTLE_SECONDS
        while True:
            frames = {title: frame_of(server.x, windows[title]) for title in (VIEWS, CONTROLLER)}
            framed = all(is_framed(server.x, windows[title]) for title in (VIEWS, CONTROLLER))
            fit = all(inside(frame, area) for frame in frames.values()) and not (
                both_fit and overlap(frames[VIEWS], frames[CONTROLLER]))
            if (framed and fit) or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        print(f"{what}: work area {area}, frames {frames}")
        for title, frame in frames.items():
            if not inside(frame, area):
                failures.append(f"{what}: {title}'s frame {frame} is not inside {area}")
        if both_fit and overlap(frames[VIEWS], frames[CONTROLLER]):
            failures.append(f"{what}: the frames overlap: {frames}")
        if both_fit and (frames[VIEWS][2] * frames[VIEWS][3] <
                         frames[CONTROLLER][2] * frames[CONTROLLER][3]):
            failures.append(f"{what}: the views window has the smaller share: {frames}")

        send_close(server.x, windows[closed])
        try:
            status = program.wait(15)
        except subprocess.TimeoutExpired:
            failures.append(f"{what}: the program did not end after {closed} was closed")
            return
        if status != 0:
            failures.append(f"{what}: the program ended with status {status}: "
                            f"{read_from_start(errors)}")
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait(10)
        server.stop()
        shutil.rmtree(settings, ignore_errors=True)


def main():
    binary, examples = sys.argv[1:3]
    for tool in ("Xvfb", "openbox"):
        if shutil.which(tool) is None:
            print(f"SKIP: {tool} is not installed (Debian: {tool.lower()})")
            return 77
    failures = []
    for case in CASES:
        run_case(binary, examples, case, failures)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
