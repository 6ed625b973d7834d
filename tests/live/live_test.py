"""Share live with the real program: it runs under Xvfb, driven through AT-SPI and real keys as
a presenter's keyboard drives it; three headless Chromium pages open its link and follow every
pick, Step, Back, Home, End and step of a Run, in order; a page opened late starts at the
presenter's step; a page whose reader steps alone stays there and rejoins with Follow; a Reparse
after a file's change shows the new text in every page; hostile requests and a flood of
connections on the port leave the program stepping and the pages following; turning Share live
off tells every page the presentation has ended.

Usage: live_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY (run through tests/live/run)."""

import os
import re
import shutil
import socket
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "atspi"))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))

import harness  # noqa: E402
from page_driver import start_chromium  # noqa: E402
from selenium.webdriver import ActionChains  # noqa: E402

FILES = ["quicksort.c", "quicksort.py", "quicksort.pas", "quicksort.txt"]

# What a page shows of the walk and of the presenter, in one call.
READ_PAGE = """
const menu = document.getElementById('procedure');
const live = document.getElementById('live-text');
const follow = document.getElementById('follow');
return {
  procedure: menu.selectedIndex < 0 ? null : menu.options[menu.selectedIndex].textContent,
  position: document.getElementById('position').textContent,
  live: live ? live.textContent : null,
  follow: follow ? !follow.hidden : false,
  text: [...document.querySelectorAll('#stepped .line .text')].map((t) => t.textContent).join('\\n'),
};
"""

# Records every position a page shows from now on, in order: what a Run's steps look like there.
RECORD_POSITIONS = """
window.shownPositions = [];
const position = document.getElementById('position');
new MutationObserver(() => window.shownPositions.push(position.textContent))
  .observe(position, {childList: true, characterData: true, subtree: true});
"""


def step_of(text):
    """"step 3 of 5" of a position line or a page's position; None when it has none."""
    found = re.search(r"step \d+ of \d+", text or "")
    return found.group(0) if found else None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def write_share_settings(port):
    folder = os.path.join(os.environ["XDG_CONFIG_HOME"], "Palimbo")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Palimbo.conf"), "w", encoding="utf-8") as settings:
        settings.write(f"[share]\nport={port}\ninterface=127.0.0.1\n")


class Presenter:
    """The program as the presenter drives it, and the pages that follow it."""

    def __init__(self, atspi, program, checks):
        self.atspi = atspi
        self.program = program
        self.checks = checks
        self.pages = []

    def picked(self):
        """The procedure the program's panes have entered: the name their descriptions share."""
        descriptions = list(self.program.descriptions().values())
        names = [cell.name for cell in self.atspi.find_all(
            self.program.controller,
            lambda node: node.getRole() == self.atspi.pyatspi.ROLE_LIST_ITEM)]
        for name in sorted(names, key=len, reverse=True):
            if all(name in description for description in descriptions):
                return name
        return None

    def where(self):
        return self.picked(), step_of(self.program.position_line())

    def wait_pages_at(self, pages, what, timeout=10.0):
        """Waits until every page of `pages` shows the program's procedure and step."""
        procedure, step = self.where()
        end = time.monotonic() + timeout
        while True:
            shown = [page.execute_script(READ_PAGE) for page in pages]
            if all(s["procedure"] == procedure and step_of(s["position"]) == step for s in shown):
                return True
            if time.monotonic() > end:
                self.checks.check(False, f"after {what} the pages show "
                                  f"{[(s['procedure'], s['position']) for s in shown]}, the "
                                  f"program {procedure}, {step}")
                return False
            self.atspi.pump(0.05)


def wait_for(predicate, what, checks, timeout=10.0, pump=None):
    end = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() > end:
            checks.check(False, f"waited {timeout:.0f} s for {what}")
            return None
        if pump:
            pump(0.05)
        else:
            time.sleep(0.05)


def attack(port, token, stop):
    """Keeps the port busy with what no browser sends until `stop` is set: 2,000 connections
    opened at once and left silent, one request sent a byte at a time, 9 KiB heads, other
    methods and paths, binary garbage. Returns the answers that were not as they should be."""
    seen = []
    silent = []
    try:
        for _ in range(2000):
            silent.append(socket.create_connection(("127.0.0.1", port), timeout=5))
    except OSError as error:
        seen.append(f"the flood stopped at {len(silent)} connections: {error}")
    slow = socket.create_connection(("127.0.0.1", port), timeout=5)
    request = f"GET /{token}/ HTTP/1.1\r\nHost: x\r\n\r\n".encode()
    near = token[:-1] + ("B" if token[-1] == "A" else "A")
    # (what, bytes, the answers it may get: a status line, "" for closed unanswered, or the name
    # of the error reading it gave)
    not_found = {"HTTP/1.1 404 Not Found"}
    unanswered = {"", "ConnectionResetError"}
    hostile = [
        ("a wrong token", f"GET /{near}/ HTTP/1.1\r\nHost: x\r\n\r\n".encode(), not_found),
        ("/../", f"GET /{token}/../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n".encode(),
         not_found),
        ("%2e%2e", f"GET /{token}/%2e%2e/ HTTP/1.1\r\nHost: x\r\n\r\n".encode(), not_found),
        ("an absolute URL", b"GET http://example.com/ HTTP/1.1\r\nHost: example.com\r\n\r\n",
         not_found),
        ("POST", f"POST /{token}/ HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx".encode(),
         not_found),
        ("a 9 KiB head", b"GET / HTTP/1.1\r\nX: " + b"a" * 9216 + b"\r\n\r\n", unanswered),
        # Held until its deadline (10 s), longer than this read waits.
        ("binary garbage", bytes((index * 131 + 7) % 256 for index in range(4096)),
         unanswered | {"TimeoutError"}),
    ]
    sent = 0
    while not stop.is_set():
        if sent < len(request):
            try:
                slow.send(request[sent:sent + 1])
            except OSError:
                pass
            sent += 1
        for what, bytes_out, allowed in hostile:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=5) as connection:
                    connection.sendall(bytes_out)
                    answer = connection.recv(64).split(b"\r\n")[0].decode(errors="replace")
            except OSError as error:
                answer = type(error).__name__
            if answer not in allowed:
                seen.append(f"{what}: {answer!r}")
        time.sleep(0.1)
    for connection in silent + [slow]:
        connection.close()
    return seen


def run(atspi, binary, examples, checks):
    folder = tempfile.mkdtemp(prefix="palimbo-live-")
    for name in FILES:
        shutil.copy(os.path.join(examples, name), folder)
    port = free_port()
    write_share_settings(port)
    browsers = []
    try:
        with atspi.Palimbo(binary, FILES, folder) as program:
            presenter = Presenter(atspi, program, checks)
            # Share live, by its key in the controller.
            # Without a window manager the keys go to the window under the pointer: the pointer
            # goes to the controller, on the typescript, where a click changes nothing.
            program.click(atspi.find(program.controller, lambda node: node.getRole()
                                     == atspi.pyatspi.ROLE_TEXT, "the typescript"))
            program.key_with_control("s", also=atspi.SHIFT_MASK)
            typescript = wait_for(
                lambda: re.search(r"Sharing live at (http://\S+)", program.typescript_text()),
                "the typescript to say the link", checks, pump=atspi.pump)
            if not typescript:
                return
            link = typescript.group(1)
            token = link.rstrip("/").rsplit("/", 1)[1]
            checks.check(link == f"http://127.0.0.1:{port}/{token}/", f"the link is {link}")
            checks.check(program.is_pressed("Share live"), "Share live looks pressed in")
            checks.check("0 viewers" in (program.label_starting("Sharing live to") or ""),
                         "the controller says the link and 0 viewers")

            for index in range(3):
                browser = start_chromium(os.path.join(folder, f"profile{index}"))
                browser.get(link)
                browsers.append(browser)
            wait_for(lambda: all(b.execute_script(READ_PAGE)["live"] == "Following the presenter"
                                 for b in browsers), "three pages following", checks)
            presenter.wait_pages_at(browsers, "joining")
            wait_for(lambda: "3 viewers" in (program.label_starting("Sharing live to") or ""),
                     "the controller to count 3 viewers", checks, pump=atspi.pump)

            # The presenter walks with the real keys; every page follows each move, in order.
            # A pick with the mouse, which leaves the browser with the keyboard focus, then picks
            # with its keys; the other keys act wherever the focus is.
            program.pick("InsertionSort")
            presenter.wait_pages_at(browsers, "a pick (a click in the browser)")
            for key, what in [("Down", "a pick (Down in the browser)"),
                              ("Down", "another pick"), ("Up", "a pick back")]:
                before = presenter.where()
                program.key(key)
                atspi.wait_until(lambda: presenter.where() != before, f"the program after {what}")
                presenter.wait_pages_at(browsers, what)
            for key, what in [("Right", "Step (Right)"), ("Page_Down", "Step (Page Down)"),
                              ("Left", "Back (Left)"), ("End", "End"), ("Home", "Home"),
                              ("Right", "Step")]:
                before = presenter.where()
                program.key(key)
                atspi.wait_until(lambda: presenter.where() != before, f"the program after {what}")
                presenter.wait_pages_at(browsers, what)

            # A Run: each page shows every step, in order, and ends where the program ends.
            for browser in browsers:
                browser.execute_script(RECORD_POSITIONS)
            _, first = presenter.where()
            program.key("r")
            atspi.wait_until(lambda: "running" in program.position_line(), "the run to start")
            atspi.wait_until(lambda: "running" not in program.position_line(),
                             "the run to end", timeout=30)
            presenter.wait_pages_at(browsers, "the run")
            count = int(first.split()[-1])
            done = int(first.split()[1])
            wanted = [f"step {k} of {count}" for k in range(done + 1, count + 1)]
            for index, browser in enumerate(browsers):
                shown = []
                for text in browser.execute_script("return window.shownPositions"):
                    step = step_of(text)
                    # The run's start shows the step it starts from again.
                    if step and step != first and (not shown or shown[-1] != step):
                        shown.append(step)
                checks.check(shown == wanted, f"page {index} showed {shown} during the run, "
                             f"not {wanted}")

            # A page opened late starts at the presenter's step.
            program.key("Left")
            atspi.wait_until(lambda: presenter.where()[1] != f"step {count} of {count}",
                             "Back after the run")
            late = start_chromium(os.path.join(folder, "profile-late"))
            browsers.append(late)
            late.get(link)
            presenter.wait_pages_at([late], "opening a page late")

            # A reader who steps alone stays where they are, and rejoins with Follow.
            alone = browsers[0]
            alone.find_element("tag name", "body").send_keys("\ue014")  # Right
            wait_for(lambda: alone.execute_script(READ_PAGE)["follow"], "the Follow button",
                     checks)
            mine = alone.execute_script(READ_PAGE)["position"]
            program.key("Home")
            procedure, home = presenter.where()
            presenter.wait_pages_at(browsers[1:], "Home while one page is on its own")
            state = alone.execute_script(READ_PAGE)
            checks.check(step_of(state["position"]) == step_of(mine),
                         f"the detached page moved: {state['position']}, was {mine}")
            checks.check(state["live"] == f"Presenter: {procedure}, {home}",
                         f"the detached page says {state['live']!r}")
            alone.find_element("id", "follow").click()
            presenter.wait_pages_at([alone], "Follow")
            checks.check(alone.execute_script(READ_PAGE)["live"] == "Following the presenter",
                         "the page follows again")
            # Scrolling a pane by hand (the mouse wheel) detaches too, and changes no step.
            pane = alone.find_element("css selector", "#stepped .code")
            ScrollOrigin = __import__("selenium.webdriver.common.actions.wheel_input",
                                      fromlist=["ScrollOrigin"]).ScrollOrigin
            ActionChains(alone).scroll_from_origin(ScrollOrigin.from_element(pane), 0, 40).perform()
            wait_for(lambda: alone.execute_script(READ_PAGE)["follow"],
                     "the Follow button after a scroll", checks)
            alone.find_element("id", "follow").click()
            presenter.wait_pages_at([alone], "Follow after the scroll")

            # A Reparse after a change to a file: every page shows the new text.
            path = os.path.join(folder, "quicksort.c")
            with open(path, encoding="utf-8") as source:
                text = source.read()
            with open(path, "w", encoding="utf-8") as source:
                source.write(text.replace("int pivot = a[hi];", "int pivotValue = a[hi];"))
            program.pick("Partition")
            presenter.wait_pages_at(browsers, "picking Partition")
            for browser in browsers:
                browser.execute_script("window.notReloaded = true;")
            program.key_with_control("r")
            wait_for(lambda: all("pivotValue" in b.execute_script(READ_PAGE)["text"]
                                 for b in browsers), "the new text in every page", checks,
                     pump=atspi.pump)
            presenter.wait_pages_at(browsers, "the Reparse")
            checks.check(all(b.execute_script("return window.notReloaded === true") for b in browsers)
                         and all(b.execute_script(READ_PAGE)["live"] == "Following the presenter"
                                 for b in browsers),
                         "the pages took the new text without a reload, and still follow")

            # Under attack the program keeps stepping, and the pages keep following.
            stop = threading.Event()
            outcome = {}
            attacker = threading.Thread(target=lambda: outcome.update(seen=attack(port, token,
                                                                                  stop)))
            attacker.start()
            try:
                time.sleep(1.0)
                for _ in range(3):
                    before = presenter.where()
                    program.press("Step")
                    atspi.wait_until(lambda: presenter.where() != before, "Step during the attack")
                    presenter.wait_pages_at(browsers, "Step during the attack", timeout=15)
            finally:
                stop.set()
                attacker.join(30)
            wrong = outcome.get("seen", ["the attack did not end"])
            checks.check(not wrong, f"hostile requests answered otherwise: {sorted(set(wrong))}")

            # Off: every page says the presentation has ended.
            program.key_with_control("s", also=atspi.SHIFT_MASK)
            wait_for(lambda: all(b.execute_script(READ_PAGE)["live"]
                                 == "The presentation has ended." for b in browsers),
                     "every page to say the presentation has ended", checks)
            checks.check("Stopped sharing live" in program.typescript_text(),
                         "the typescript says sharing stopped")
            checks.check(not program.is_pressed("Share live"), "Share live is out again")
            with socket.socket() as probe:
                checks.check(probe.connect_ex(("127.0.0.1", port)) != 0, "the port is closed")
            checks.check(program.exit() == 0, "Exit ends the program with status 0")
    finally:
        for browser in browsers:
            browser.quit()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(harness.main(sys.argv, run, "Share live: every page followed, and the attack "
                          "changed nothing"))
