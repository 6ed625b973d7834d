"""Starts programs on a private X server and times them as whole processes, as a user meets them.

Every program is measured the same way, Palimbo, the bare Qt window and the peers alike:

- "mapped": from just before the process is started to the moment the X server reports the last
  of its expected top-level windows mapped (MapNotify on the root window);
- "quiet": from the same start to the moment after which the process (all its threads and child
  processes) uses at most QUIET_ALLOWANCE of CPU time in the next QUIET_WINDOW; CPU time is read
  from /proc/PID/task/*/schedstat every SAMPLE_PERIOD;
- memory: VmRSS (and its anonymous and file-backed parts, and the VmHWM peak) once quiet.

A process still busy at its cap is reported as such, with its memory at that moment. Keys are
pressed through XTest into a window the program mapped, after which the same clock gives the
time from the press to quiet again.
"""

import os
import select
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from Xlib import X, XK, display as xdisplay
from Xlib.ext import xtest

# The same definition as the in-process probes' (bench/BenchSupport.h).
QUIET_WINDOW = 0.250
QUIET_ALLOWANCE = 0.001
SAMPLE_PERIOD = 0.005


class XServer:
    """A private Xvfb: the first free display number, chosen by the server itself."""

    def __init__(self, work_dir):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            cwd=work_dir)
        os.close(write_end)
        number = b""
        ready, _, _ = select.select([read_end], [], [], 30)
        while ready and not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{int(number)}"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def _descendants(pid):
    """The process and every process below it, as far as /proc shows them now."""
    found = [pid]
    index = 0
    while index < len(found):
        task_dir = Path(f"/proc/{found[index]}/task")
        index += 1
        try:
            tasks = list(task_dir.iterdir())
        except OSError:
            continue
        for task in tasks:
            try:
                children = (task / "children").read_text().split()
            except OSError:
                continue
            found.extend(int(child) for child in children if int(child) not in found)
    return found


class CpuClock:
    """CPU time of a process tree in seconds. A thread or child that has ended keeps the time it
    had at the last reading (its tail after that, at most one sample period, is lost)."""

    def __init__(self, pid):
        self.pid = pid
        self.seen = {}

    def read(self):
        for pid in _descendants(self.pid):
            try:
                tasks = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tasks:
                try:
                    with open(f"/proc/{pid}/task/{tid}/schedstat", "rb") as file:
                        self.seen[(pid, tid)] = int(file.read().split()[0])
                except (OSError, ValueError, IndexError):
                    continue
        return sum(self.seen.values()) / 1e9


def memory_kib(pid):
    """VmRSS, RssAnon, RssFile and VmHWM of a process in KiB (missing ones as 0)."""
    fields = {"VmRSS": 0, "RssAnon": 0, "RssFile": 0, "VmHWM": 0}
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            name, _, value = line.partition(":")
            if name in fields:
                fields[name] = int(value.split()[0])
    except OSError:
        pass
    return {"rss": fields["VmRSS"], "anon": fields["RssAnon"], "file": fields["RssFile"],
            "peak": fields["VmHWM"]}


class Measured:
    """What one start of a program gave. Times in milliseconds from the start, or None."""

    def __init__(self):
        self.mapped_ms = None
        self.quiet_ms = None
        self.cap_s = None
        self.memory = None
        self.windows = 0        # top-level windows seen mapped
        self.cpu_s = None       # CPU time used up to the end of the measurement
        self.exited = None      # the exit status, when the process ended before it was measured
        self.stderr = ""
        self.after_keys = []    # per key press: {"quiet_ms": press to quiet, "memory": ...}


class Display:
    """One connection to the private server, which watches every top-level window mapped."""

    def __init__(self, name):
        self.name = name
        self.connection = xdisplay.Display(name)
        self.root = self.connection.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.connection.sync()

    def _drain(self):
        """Events that have arrived, with the moment they were read."""
        events = []
        while self.connection.pending_events():
            events.append((time.monotonic(), self.connection.next_event()))
        return events

    def _top_level_maps(self, events):
        return [(at, event.window) for at, event in events
                if event.type == X.MapNotify and not event.override
                and event.event == self.root]

    def _wait_quiet(self, clock, process, since, cap_s, on_events=None, needs_work=False):
        """Samples the CPU clock until quiet or the cap; returns the quiet moment or None.
        With needs_work, the quiet may only begin after the CPU time has grown at least once
        (a key press that the process has yet to take)."""
        samples = [(time.monotonic(), clock.read())]
        worked = not needs_work
        while True:
            ready, _, _ = select.select([self.connection.fileno()], [], [], SAMPLE_PERIOD)
            if ready or self.connection.pending_events():
                events = self._drain()
                if on_events:
                    on_events(events)
            now = time.monotonic()
            if now - samples[-1][0] < SAMPLE_PERIOD:
                continue
            cpu = clock.read()
            if not worked and cpu - samples[0][1] > QUIET_ALLOWANCE:
                worked = True
                samples = samples[-1:]
            samples.append((now, cpu))
            while len(samples) > 1 and now - samples[1][0] >= QUIET_WINDOW:
                samples.pop(0)
            start_at, start_cpu = samples[0]
            if worked and now - start_at >= QUIET_WINDOW and cpu - start_cpu <= QUIET_ALLOWANCE:
                return max(start_at, since)
            if process.poll() is not None or now - since > cap_s:
                return None

    def press(self, window, keys):
        """Focuses `window` and presses `keys` ("Ctrl+R") through XTest."""
        names = keys.split("+")
        codes = []
        for name in names:
            symbol = XK.string_to_keysym({"Ctrl": "Control_L", "Shift": "Shift_L"}.get(name, name))
            codes.append(self.connection.keysym_to_keycode(symbol))
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        window.raise_window()
        self.connection.sync()
        for code in codes:
            xtest.fake_input(self.connection, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(self.connection, X.KeyRelease, code)
        self.connection.sync()

    def measure(self, command, environment, cwd=None, windows=1, cap_s=60, keys=(),
                key_window=None):
        """Starts `command` in the folder `cwd`, waits for `windows` top-level windows and for
        quiet (at most cap_s seconds from the start), then presses each of `keys` in turn into
        the window whose title is `key_window` (the last mapped one when None) and waits for
        quiet after each. Ends the process and returns a Measured."""
        self._drain()
        result = Measured()
        mapped = []
        with tempfile.TemporaryFile(mode="w+") as errors:
            started = time.monotonic()
            process = subprocess.Popen([str(part) for part in command], env=environment,
                                       cwd=cwd, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=errors,
                                       start_new_session=True)
            clock = CpuClock(process.pid)
            try:
                def take(events):
                    mapped.extend(self._top_level_maps(events))

                while len(mapped) < windows and process.poll() is None:
                    if time.monotonic() - started > cap_s:
                        break
                    select.select([self.connection.fileno()], [], [], SAMPLE_PERIOD)
                    take(self._drain())
                    clock.read()
                if len(mapped) >= windows:
                    result.mapped_ms = (mapped[windows - 1][0] - started) * 1000
                    quiet = self._wait_quiet(clock, process, mapped[windows - 1][0],
                                             cap_s - (time.monotonic() - started), take)
                    result.cap_s = cap_s
                    if quiet is not None:
                        result.quiet_ms = (quiet - started) * 1000
                    result.memory = memory_kib(process.pid)
                    target = self._window_titled(mapped, key_window)
                    for key in keys if quiet is not None else ():
                        pressed = time.monotonic()
                        self.press(target, key)
                        after = self._wait_quiet(clock, process, pressed, cap_s, take,
                                                 needs_work=True)
                        result.after_keys.append({
                            "quiet_ms": None if after is None else (after - pressed) * 1000,
                            "memory": memory_kib(process.pid)})
                        if after is None:
                            break
                result.exited = process.poll()
                result.windows = len(mapped)
                result.cpu_s = clock.read()
            finally:
                _end(process)
                errors.seek(0)
                result.stderr = errors.read()
        self._wait_unmapped([window for _, window in mapped])
        return result

    def _window_titled(self, mapped, title):
        for _, window in mapped:
            try:
                if title is None or window.get_wm_name() == title:
                    return window
            except Exception:  # a window gone meanwhile has no name to read
                continue
        return mapped[-1][1] if mapped else None

    def _wait_unmapped(self, windows, timeout=5):
        """Lets the server destroy the ended program's windows before the next start."""
        pending = {window.id for window in windows}
        deadline = time.monotonic() + timeout
        while pending and time.monotonic() < deadline:
            select.select([self.connection.fileno()], [], [], 0.05)
            for _, event in self._drain():
                if event.type == X.DestroyNotify:
                    pending.discard(event.window.id)


def _end(process):
    """Ends the program and everything it started (its own session)."""
    if process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
