"""Presenting as a lecturer does, with real keys, on a laptop and a projector: Xorg with its dummy
driver lays one frame buffer out as two monitors side by side (xrandr --setmonitor), openbox
manages the windows, and the program runs on the four examples in a grid. F5 must put the views
window full screen on the second monitor with the text fitted (the line pitch measured on the
screen, at least 1/45 of its height), Space and Page Down step while presenting, Escape and F5
end it with both windows back where they were; F turns fit on and off. Then on one monitor, F5
puts the views window full screen in front of the controller, where the keys still step.

Usage: present_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY. Run it through ./run --two-monitors,
which provides the X server and the D-Bus session. Exits 0 when every check holds, 1 when one
fails, 77 when a package it needs is missing.
"""

import os
import re
import subprocess
import sys

import harness

FILES = ["quicksort.c", "quicksort.py", "quicksort.pas", "quicksort.txt"]
STEP = re.compile(r"\bstep (\d+) of (\d+)\b")
# The laptop's monitor at the left, the projector's to the right of it (xrandr's
# WIDTH/MMxHEIGHT/MM+X+Y), on a frame buffer holding both.
LAPTOP = (0, 0, 1280, 720)
PROJECTOR = (1280, 0, 1920, 1080)
FRAME_BUFFER = "3200x1080"
# The keys' X key symbols.
F5 = 0xffc2
ESCAPE = 0xff1b
LETTER_F = 0x0066


def lay_out_monitors(monitors):
    """Lays the frame buffer out as `monitors` ((name, box) pairs), the first on the server's one
    output, and drops any other monitor."""
    def xrandr(*arguments):
        subprocess.run(["xrandr", *arguments], check=True, capture_output=True)

    listed = subprocess.run(["xrandr", "--listmonitors"], check=True, capture_output=True,
                            text=True).stdout
    output = re.search(r"\n\s*\d+: \S+ \S+\s+(\S+)\s*$", listed, re.M)
    output_name = output.group(1) if output else "none"
    for name in re.findall(r"^\s*\d+: [+*]*(\S+) ", listed, re.M):
        if name != output_name:
            subprocess.run(["xrandr", "--delmonitor", name], capture_output=True, check=False)
    xrandr("--fb", FRAME_BUFFER)
    for index, (name, (x, y, width, height)) in enumerate(monitors):
        geometry = f"{width}/{width * 254 // 960}x{height}/{height * 254 // 960}+{x}+{y}"
        xrandr("--setmonitor", name, geometry, output_name if index == 0 else "none")


def window_named(xlib, title):
    from Xlib import X
    root = xlib.screen().root
    listed = root.get_full_property(xlib.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
    for identifier in (listed.value if listed else []):
        window = xlib.create_resource_object("window", identifier)
        name = window.get_full_property(xlib.intern_atom("_NET_WM_NAME"),
                                        xlib.intern_atom("UTF8_STRING"))
        if name is not None and name.value.decode() == title:
            return window
    return None


def is_full_screen(xlib, title):
    from Xlib import X
    window = window_named(xlib, title)
    state = window.get_full_property(xlib.intern_atom("_NET_WM_STATE"), X.AnyPropertyType) \
        if window else None
    return state is not None and xlib.intern_atom("_NET_WM_STATE_FULLSCREEN") in state.value


def stacked_above(xlib, upper, lower):
    """Whether the window titled `upper` stands above the one titled `lower`."""
    from Xlib import X
    root = xlib.screen().root
    order = root.get_full_property(xlib.intern_atom("_NET_CLIENT_LIST_STACKING"),
                                   X.AnyPropertyType)
    ids = list(order.value) if order else []
    top, bottom = window_named(xlib, upper), window_named(xlib, lower)
    return top is not None and bottom is not None and top.id in ids and bottom.id in ids \
        and ids.index(top.id) > ids.index(bottom.id)


def pitch_of(atspi, program):
    """The line pitch of the first pane, read from the screen; the panes are waited for, as the
    accessible tree is made again while a window goes full screen."""
    panes = atspi.wait_until(program.panes, "the panes in the accessible tree", 5)
    return atspi.line_pitch(panes[0])


def step_of(program):
    """The step every pane says, when they all say the same one."""
    steps = {STEP.search(text).group(1) for text in program.descriptions().values()
             if STEP.search(text)}
    return int(steps.pop()) if len(steps) == 1 else None


def run(atspi, binary, examples, checks):
    from Xlib import display as xdisplay
    xlib = xdisplay.Display()
    # The examples in a grid, as a lecturer shows the four languages.
    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "Palimbo")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "Palimbo.conf"), "w", encoding="utf-8") as kept:
        kept.write("[views]\narrangement=grid\n")
    lay_out_monitors([("laptop", LAPTOP), ("projector", PROJECTOR)])
    with atspi.WindowManager():
        with atspi.Palimbo(binary, FILES, examples) as program:
            two_monitors(atspi, program, xlib, checks)
        lay_out_monitors([("laptop", LAPTOP)])
        with atspi.Palimbo(binary, FILES, examples) as program:
            one_monitor(atspi, program, xlib, checks)


def walk_to_a_one_line_region(atspi, program):
    """Partition's third step: one lit line in every file, whose bar is a line's pitch high."""
    atspi.pump(1.5)  # the windows take their places on openbox's frames
    program.pick("Partition")
    program.step()
    program.step()


def press(atspi, key):
    atspi.pyatspi.Registry.generateKeyboardEvent(key, None, atspi.pyatspi.KEY_SYM)
    atspi.pump(0.3)


def wait_for_views(atspi, program, xlib, box, full_screen, what, checks):
    """Waits until the views window stands at `box`, full screen or not; a failure if it does
    not."""
    views = program.views
    try:
        atspi.wait_until(lambda: atspi.extents(atspi.fresh(views)) == box
                         and is_full_screen(xlib, atspi.VIEWS_TITLE) == full_screen, what, 10)
    except TimeoutError as error:
        checks.check(False, f"{error}: {atspi.extents(atspi.fresh(views))}")


def two_monitors(atspi, program, xlib, checks):
    walk_to_a_one_line_region(atspi, program)
    # The position line shortens a caption; its description holds it whole.
    line = atspi.find(program.controller,
                      lambda node: node.getRole() == atspi.pyatspi.ROLE_LABEL, "the position line")
    described = atspi.fresh(line).description
    checks.check(described == "Does a[j] belong left of the pivot?",
                 f"the position line's description: {described!r}")
    views, controller = program.views, program.controller
    views_before = atspi.extents(atspi.fresh(views))
    controller_before = atspi.extents(atspi.fresh(controller))
    usual_pitch = pitch_of(atspi, program)
    checks.check(usual_pitch >= 10, f"the line pitch at the desktop's size: {usual_pitch}")

    for ending, name in ((ESCAPE, "Escape"), (F5, "F5")):
        press(atspi, F5)
        wait_for_views(atspi, program, xlib, PROJECTOR, True,
                       "the views window full screen on the projector", checks)
        atspi.pump(1.0)
        box = atspi.extents(atspi.fresh(controller))
        checks.check(box[0] + box[2] <= LAPTOP[0] + LAPTOP[2],
                     f"the controller stays on the laptop's monitor: {box}")
        pitch = pitch_of(atspi, program)
        checks.check(pitch * 45 >= PROJECTOR[3],
                     f"presenting, the line pitch is {pitch} px, below 1/45 of 1080")
        checks.check(pitch > usual_pitch, f"presenting fits the text: {pitch} <= {usual_pitch}")
        print(f"line pitch: {usual_pitch} px at the desktop's size, {pitch} px presenting")

        # The clicker's keys step while presenting.
        step = step_of(program)
        press(atspi, atspi.KEYS["space"])
        atspi.wait_until(lambda: step_of(program) == step + 1, "Space to step", 5)
        press(atspi, atspi.KEYS["Page_Down"])
        atspi.wait_until(lambda: step_of(program) == step + 2, "Page Down to step", 5)
        press(atspi, atspi.KEYS["Home"])
        atspi.wait_until(lambda: step_of(program) == 1, "Home to go to the first step", 5)
        for _ in range(2):
            press(atspi, atspi.KEYS["space"])

        press(atspi, ending)
        wait_for_views(atspi, program, xlib, views_before, False,
                       f"{name} to put the views window back", checks)
        atspi.pump(0.5)
        checks.check(atspi.extents(atspi.fresh(controller)) == controller_before,
                     f"after {name} the controller stands where it stood")
        back = pitch_of(atspi, program)
        checks.check(back == usual_pitch, f"after {name} the text size is back: {back}")

    # Fit on and off through its key, outside presenting.
    press(atspi, LETTER_F)
    atspi.pump(0.5)
    fitted = pitch_of(atspi, program)
    checks.check(fitted > usual_pitch, f"F fits the text: {fitted} <= {usual_pitch}")
    press(atspi, LETTER_F)
    atspi.pump(0.5)
    unfitted = pitch_of(atspi, program)
    checks.check(unfitted == usual_pitch, f"F again, the usual size: {unfitted}")


def one_monitor(atspi, program, xlib, checks):
    walk_to_a_one_line_region(atspi, program)
    views_before = atspi.extents(atspi.fresh(program.views))
    press(atspi, F5)
    wait_for_views(atspi, program, xlib, LAPTOP, True,
                   "the views window full screen on the one monitor", checks)
    atspi.pump(0.5)
    checks.check(stacked_above(xlib, atspi.VIEWS_TITLE, atspi.CONTROLLER_TITLE),
                 "the controller is behind the views window")
    step = step_of(program)
    press(atspi, atspi.KEYS["Page_Down"])
    atspi.wait_until(lambda: step_of(program) == step + 1,
                     "Page Down to step in the views window", 5)
    press(atspi, F5)
    wait_for_views(atspi, program, xlib, views_before, False, "F5 to put the views window back",
                   checks)


if __name__ == "__main__":
    sys.exit(harness.main(sys.argv, run, "presenting: full screen on the projector with fitted "
                                         "text, the keys stepping, and back"))
