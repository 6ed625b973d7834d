"""The exported examples in headless Chromium: picking, stepping, running, the keys and which
control keeps them, the address and the browser's history, the key list, the entry for a script
from outside, and that the page fetched nothing but itself."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import WAIT_SECONDS, ExamplesTestCase, export, main  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

# What each pane lights at each step of Partition and Quicksort, read off the examples' marks:
# the line numbers in quicksort.c, .pas, .py and .txt (the panes' order, the files' order).
PARTITION = [
    [[34, 35], [22, 23], [25, 26], [23]],
    [[36], [24], [27], [24]],
    [[38], [25], [28], [25]],
    [[40, 41], [27, 28], [29, 30], [26]],
    [[45, 46], [30, 31], [31, 32], [27, 28]],
]
QUICKSORT_STEP_2 = [[60], [42], [40], [35]]
LAST = " \u2014 last; Step starts over"


# Keeps, in the page itself, every text the position line shows from now on and what each pane
# lights then: what a run shows at each of its periods, however late a busy machine lets the test
# read the page. Watched again, it starts a new list.
WATCH_POSITION = """
const position = document.getElementById('position');
window.positionsShown = [];
if (window.positionWatch) {
  positionWatch.disconnect();
}
window.positionWatch = new MutationObserver(() => positionsShown.push({
  position: position.textContent,
  lit: [...document.querySelectorAll('#stepped .pane')].map((pane) =>
    [...pane.querySelectorAll('.line.current .line-number')].map((n) => Number(n.textContent))),
}));
positionWatch.observe(position, {childList: true, characterData: true, subtree: true});
"""


def position_text(step, count, running=False):
    """The position line at `step` of `count` steps."""
    return (f"step {step} of {count}" + (LAST if step == count else "") +
            (" \u2014 running, 0.4 s a step" if running else ""))


def indices_of(ranges):
    """Every index of [begin, end, begin, end, ...] ranges, each end excluded."""
    return [index for at in range(0, len(ranges), 2)
            for index in range(ranges[at], ranges[at + 1])]


class Stepping:
    """Picking, pressing and reading the examples' page, for the cases below."""

    def pick(self, name):
        Select(self.browser.find_element("id", "procedure")).select_by_visible_text(name)

    def click(self, button):
        self.browser.find_element("id", button).click()

    def press(self, *keys):
        ActionChains(self.browser).send_keys(*keys).perform()

    def lit(self):
        return [pane["lit"] for pane in self.read()["panes"]]

    def watch_position(self):
        self.browser.execute_script(WATCH_POSITION)

    def positions_shown(self):
        """What the position line showed since watch_position, and the lit lines with it; a text
        written again unchanged counts once."""
        shown = []
        for entry in self.browser.execute_script("return positionsShown;"):
            if not shown or shown[-1] != entry:
                shown.append(entry)
        return shown

    def click_in_one_go(self, *buttons):
        """Clicks the buttons one after the other in a single command, so that nothing a busy
        machine holds the test up for comes between them (a run's next period, say)."""
        actions = ActionChains(self.browser)
        for button in buttons:
            actions.click(self.browser.find_element("id", button))
        actions.perform()

    def assert_at(self, procedure, step, count, lit=None, running=False):
        page = self.read()
        position = position_text(step, count)
        self.assertEqual(page["procedure"], procedure)
        self.assertEqual(page["position"], position_text(step, count, running))
        self.assertEqual(page["running"], running)
        for pane in page["panes"]:
            # Each heading says the step right after the procedure, before its lines, as the
            # desktop's pane headers do; a pane whose file lacks the procedure says so, and still
            # counts the steps.
            if pane["note"] == "":
                self.assertTrue(pane["heading"].startswith(f"{procedure} \u2014 {position} "
                                                           "\u2014 "), pane["heading"])
            else:
                self.assertTrue(pane["heading"].endswith(f" \u2014 {position}"), pane["heading"])
        self.assertEqual(page["hash"], f"#{procedure}/{step}")
        if not running:
            # During a run the live region keeps its own pace (see the accessibility suite).
            self.assertTrue(page["announced"].startswith(f"{procedure}, {position}"),
                            page["announced"])
        if lit is not None:
            self.assertEqual([pane["lit"] for pane in page["panes"]], lit)


class ExamplesPage(Stepping, ExamplesTestCase):
    def test_a_pick_shows_step_1_in_every_pane(self):
        self.pick("Quicksort")
        self.pick("Partition")
        self.assert_at("Partition", 1, 5, PARTITION[0])
        files = [pane["file"] for pane in self.read()["panes"]]
        self.assertEqual(files, self.files)

    def test_step_walks_every_region_and_wraps_to_the_first(self):
        self.pick("Partition")
        for step in range(2, 6):
            self.click("step")
            self.assert_at("Partition", step, 5, PARTITION[step - 1])
        self.click("step")
        self.assert_at("Partition", 1, 5, PARTITION[0])

    def test_back_home_and_end(self):
        self.pick("Partition")
        self.click("back")
        self.assert_at("Partition", 1, 5, PARTITION[0])
        self.click("end")
        self.assert_at("Partition", 5, 5, PARTITION[4])
        self.click("back")
        self.assert_at("Partition", 4, 5, PARTITION[3])
        self.click("home")
        self.assert_at("Partition", 1, 5, PARTITION[0])

    def test_the_keys(self):
        self.pick("Partition")
        self.browser.find_element("id", "title").click()
        # (keys, the step they lead to), in order.
        table = [
            (Keys.SPACE, 2), (Keys.ARROW_RIGHT, 3), (Keys.PAGE_DOWN, 4), (Keys.ARROW_LEFT, 3),
            (Keys.PAGE_UP, 2), (Keys.BACKSPACE, 1), (Keys.END, 5), (Keys.HOME, 1),
        ]
        for key, step in table:
            with self.subTest(key=repr(key)):
                self.press(key)
                self.assert_at("Partition", step, 5, PARTITION[step - 1])
        self.press("r")
        WebDriverWait(self.browser, WAIT_SECONDS).until(lambda _: not self.read()["running"])
        self.assert_at("Partition", 5, 5)

    def test_the_menu_keeps_its_keys_and_a_focused_button_its_space_and_enter(self):
        self.pick("Partition")
        menu = self.browser.find_element("id", "procedure")
        # On the menu, Down picks the next name and a letter jumps to a name: "r" runs nothing,
        # Space and Right step nothing.
        menu.send_keys(Keys.ARROW_DOWN)
        self.assert_at("Quicksort", 1, 4)
        for key in [Keys.SPACE, Keys.ESCAPE, Keys.ARROW_RIGHT, "r"]:
            menu.send_keys(key)
        page = self.read()
        self.assertFalse(page["running"])
        self.assertTrue(page["position"].startswith("step 1 of "), page["position"])
        menu.send_keys("s")
        self.assert_at("Swap", 1, 3)
        # A focused button: Space and Enter press it, whatever key they stand for elsewhere.
        self.browser.find_element("id", "end").send_keys(Keys.SPACE)
        self.assert_at("Swap", 3, 3)
        self.browser.find_element("id", "home").send_keys(Keys.ENTER)
        self.assert_at("Swap", 1, 3)

    def test_a_focused_pane_keeps_its_scrolling_keys_and_elsewhere_they_step(self):
        # A pane too narrow for its longest line and too low for the procedure: a small phone.
        self.set_viewport(360, 600)
        try:
            self.pick("Partition")
            pane = self.browser.find_elements("css selector", "#stepped .code")[1]
            self.assertGreater(self.browser.execute_script(
                "return arguments[0].scrollWidth - arguments[0].clientWidth;", pane), 0)
            self.browser.execute_script("arguments[0].focus();", pane)
            scroll = "return [arguments[0].scrollLeft, arguments[0].scrollTop];"
            for key, moved in [(Keys.ARROW_RIGHT, lambda at: at[0] > 0),
                               (Keys.ARROW_LEFT, lambda at: at[0] == 0),
                               (Keys.END, lambda at: at[1] > 0),
                               (Keys.HOME, lambda at: at[1] == 0),
                               (Keys.PAGE_DOWN, lambda at: at[1] > 0),
                               (Keys.PAGE_UP, lambda at: at[1] == 0),
                               (Keys.SPACE, lambda at: at[1] > 0)]:
                with self.subTest(key=repr(key)):
                    self.press(key)
                    WebDriverWait(self.browser, WAIT_SECONDS).until(
                        lambda _: moved(self.browser.execute_script(scroll, pane)))
                    self.assert_at("Partition", 1, 5, PARTITION[0])
            # Keys that scroll nothing still walk, and Escape gives the keys back to the walk.
            self.watch_position()
            self.press("r")
            self.assertIn("running", self.positions_shown()[0]["position"])
            self.press(Keys.ESCAPE)
            self.press(Keys.HOME)
            self.assert_at("Partition", 1, 5, PARTITION[0])
            self.press(Keys.ARROW_RIGHT)
            self.assert_at("Partition", 2, 5, PARTITION[1])
        finally:
            self.reset_viewport()

    def test_run_advances_every_period_and_stops_after_the_last(self):
        self.pick("Partition")
        self.watch_position()
        started = time.monotonic()
        self.click("run")
        WebDriverWait(self.browser, WAIT_SECONDS, poll_frequency=0.05).until(
            lambda _: not self.read()["running"])
        elapsed = time.monotonic() - started
        self.assert_at("Partition", 5, 5, PARTITION[4])
        # Steps 2 to 5 come at 0, 400, 800 and 1200 ms; the run ends at 1600 ms.
        self.assertGreaterEqual(elapsed, 1.5)
        self.assertEqual(self.positions_shown(),
                         [{"position": position_text(step, 5, running=True),
                           "lit": PARTITION[step - 1]} for step in range(2, 6)] +
                         [{"position": position_text(5, 5), "lit": PARTITION[4]}])
        # Run pressed again, at the last step, starts over at once; pressed again, stops.
        self.watch_position()
        self.click_in_one_go("run", "run")
        time.sleep(0.6)
        self.assertEqual(self.positions_shown(),
                         [{"position": position_text(1, 5, running=True), "lit": PARTITION[0]},
                          {"position": position_text(1, 5), "lit": PARTITION[0]}])
        self.assert_at("Partition", 1, 5)

    def test_any_other_action_stops_a_run(self):
        self.pick("Partition")
        self.click_in_one_go("run", "back")
        self.assert_at("Partition", 1, 5, PARTITION[0])

    def test_a_link_opens_at_its_step(self):
        self.open_page(self.page, "#Quicksort/2")
        self.assert_at("Quicksort", 2, 4, QUICKSORT_STEP_2)
        self.assertIsNone(self.read()["notice"])
        # A link to a procedure alone opens its first step, and the address says so.
        self.open_page(self.page, "#Swap")
        self.assert_at("Swap", 1, 3)

    def test_back_leaves_the_page_after_one_press_per_procedure(self):
        # Steps rewrite the history entry, and a procedure picked adds one.
        visited = [("InsertionSort", 20, 4), ("Partition", 3, 5), ("Swap", 1, 3)]
        for index, (name, steps, count) in enumerate(visited):
            if index > 0:
                self.pick(name)
            for _ in range(steps):
                self.click("step")
        wanted = [f"#{name}/{steps % count + 1}" for name, steps, count in visited]
        self.assertEqual(self.read()["hash"], wanted[2])
        for back_to in reversed(wanted[:2]):
            self.browser.back()
            WebDriverWait(self.browser, WAIT_SECONDS).until(
                lambda _: self.read()["hash"] == back_to)
            name, step = back_to[1:].split("/")
            count = dict((name, count) for name, _, count in visited)[name]
            self.assert_at(name, int(step), count)
        self.browser.back()
        WebDriverWait(self.browser, WAIT_SECONDS).until(
            lambda _: self.browser.current_url == "about:blank")

    def test_a_link_to_nothing_says_so_and_leaves_the_address(self):
        # (fragment, the procedure shown, its step count, what the page says)
        table = [
            ("#Nope/2", "InsertionSort", 4, "No procedure Nope in this walk-through"),
            ("#partition/3", "InsertionSort", 4, "No procedure partition in this walk-through"),
            ("#Swap/9", "Swap", 3, "No step 9 in Swap, which has 3 steps"),
            ("#Swap/x", "Swap", 3, "No step x in Swap, which has 3 steps"),
            ("#%1B%E2%80%AEx/1", "InsertionSort", 4,
             "No procedure \\x1b\\u{202E}x in this walk-through"),
        ]
        for fragment, shown, count, said in table:
            with self.subTest(fragment=fragment):
                self.open_page(self.page, fragment)
                page = self.read()
                self.assertEqual(page["procedure"], shown)
                self.assertTrue(page["position"].startswith(f"step 1 of {count}"))
                self.assertEqual(page["notice"], said)
                self.assertEqual(page["announced"], said)
                self.assertEqual(page["hash"], fragment)
        # Followed from the page: the notice, and nothing else moves.
        self.open_page(self.page, "#Partition/2")
        self.browser.execute_script("location.hash = '#Nope';")
        WebDriverWait(self.browser, WAIT_SECONDS).until(lambda _: self.read()["notice"] is not None)
        page = self.read()
        self.assertEqual(page["notice"], "No procedure Nope in this walk-through")
        self.assertEqual(page["hash"], "#Nope")
        self.assertEqual(page["procedure"], "Partition")
        self.assertEqual(self.lit(), PARTITION[1])
        # The next step puts the address right and takes the notice away.
        self.click("step")
        self.assert_at("Partition", 3, 5, PARTITION[2])
        self.assertIsNone(self.read()["notice"])

    def test_question_mark_shows_the_keys_and_the_page_tells_the_step_key_once(self):
        text = self.browser.execute_script("return document.body.innerText;")
        self.assertEqual(text.count("Space or \u2192 for the next step"), 1)
        hint = self.browser.find_element("id", "hint").rect
        step = self.browser.find_element("id", "step").rect
        self.assertLess(abs(hint["y"] + hint["height"] / 2 - step["y"] - step["height"] / 2), 30)
        self.browser.find_element("id", "title").click()
        self.press("?")
        keys = self.browser.find_element("id", "keys")
        self.assertTrue(keys.is_displayed())
        for told in ["Space", "Page Down", "Backspace", "Home", "End", "R", "swipe"]:
            self.assertIn(told, keys.text)
        # Nothing steps while the list is up; Escape closes it, and the keys walk again.
        self.press(Keys.ARROW_RIGHT)
        self.press(Keys.ESCAPE)
        self.assertFalse(keys.is_displayed())
        self.assert_at("InsertionSort", 1, 4)
        self.press(Keys.ARROW_RIGHT)
        self.assert_at("InsertionSort", 2, 4)

    def test_a_script_from_outside_goes_to_a_step_and_hears_the_viewer(self):
        self.browser.execute_script("""
          window.heard = [];
          document.addEventListener('walkthroughchange', (event) => heard.push(event.detail));
        """)
        shown = self.browser.execute_script("return walkThrough.show('Swap', 2);")
        self.assertTrue(shown)
        self.assert_at("Swap", 2, 3)
        for wrong in ["('Nope', 1)", "('Swap', 4)", "('Swap', 0)", "('Swap', '2')"]:
            with self.subTest(call=wrong):
                self.assertFalse(self.browser.execute_script(f"return walkThrough.show{wrong};"))
        self.click("step")
        self.assertEqual(self.browser.execute_script("return walkThrough.where();"),
                         {"procedure": "Swap", "anchor": "Swap", "step": 3, "steps": 3,
                          "running": False})
        heard = self.browser.execute_script("return heard;")
        self.assertEqual([(event["procedure"], event["step"], event["cause"]) for event in heard],
                         [("Swap", 2, "outside"), ("Swap", 3, "viewer")])
        # A new walk-through without a reload, every line in its data: the procedure shown
        # stays where the new one has it.
        replacement = {
            "title": "New", "kinds": self.page_data()["kinds"], "files": ["new.txt"],
            "procedures": [{
                "name": "Swap", "anchor": "Swap",
                "steps": [{"region": 1, "position": "step 1 of 1 \u2014 last; Step starts over",
                           "caption": "Only one", "where": "new.txt line 7"}],
                "panes": [{"note": "", "entered": "Swap", "count": 2, "linesInText": 0,
                           "lines": [[6, "a = 1", []], [7, "b = 2", [0, 1, 0]]],
                           "highlights": [[1, 2]],
                           "headings": ["Swap \u2014 region 1, line 7 \u2014 step 1 of 1"]}],
            }],
        }
        self.browser.execute_script("walkThrough.replaceData(arguments[0]);", replacement)
        page = self.read()
        self.assertEqual(page["procedures"], ["Swap"])
        self.assertEqual([pane["lines"] for pane in page["panes"]], [["a = 1", "b = 2"]])
        self.assertEqual(self.lit(), [[7]])
        self.assertEqual(page["caption"], "Only one")
        self.assertIsNone(self.browser.execute_script("return document.getElementById('reading');"))
        self.assertEqual(self.browser.execute_script(
            "try { walkThrough.replaceData({files: []}); return 'taken'; }"
            " catch (error) { return error.name; }"), "TypeError")
        self.assertEqual(self.read()["procedures"], ["Swap"])

    def test_every_procedure_steps_as_its_data_says(self):
        data = self.page_data()
        for procedure in data["procedures"]:
            with self.subTest(procedure=procedure["name"]):
                self.pick(procedure["name"])
                count = len(procedure["steps"])
                for step in range(1, count + 1):
                    self.assert_at(procedure["name"], step, count)
                    want = [indices_of(pane["highlights"][step - 1])
                            for pane in procedure["panes"]]
                    self.assertEqual([pane["litIndices"] for pane in self.read()["panes"]], want)
                    self.click("step")
                self.assert_at(procedure["name"], 1, count)
        # InsertionSort is not in the Pascal file: that pane says so and lights nothing.
        self.pick("InsertionSort")
        pascal = self.read()["panes"][1]
        self.assertEqual(pascal["note"], "No procedure InsertionSort in this file")
        self.assertEqual(pascal["lit"], [])
        self.assertIn("step 1 of 4", pascal["heading"])

    def test_the_page_fetched_nothing_but_itself_and_said_nothing(self):
        self.pick("Partition")
        self.click("run")
        WebDriverWait(self.browser, WAIT_SECONDS).until(lambda _: not self.read()["running"])
        console, requested = self.take_logs()
        self.assertEqual(console, [])
        self.assertEqual(requested, ["file://" + os.path.abspath(self.page)])



# The notes the examples give Partition's steps, in the files' order: (file, text) each.
PARTITION_NOTES = [
    [("quicksort.c", "The last element as pivot: simple, and slow on sorted input.")],
    [("quicksort.c", "One pass over a[lo..hi-1]; a[hi] stays put."),
     ("quicksort.py", "range() stops before hi: the pivot is never compared.")],
    [("quicksort.py", "Equal elements go left too: <=, not <.")],
    [("quicksort.py", "Python could swap in place: a[i], a[j] = a[j], a[i].")],
    [],
]

# The notes block as the reader sees it: each line, and where it stands against the caption.
READ_NOTES = """
const notes = document.getElementById('notes');
const caption = document.getElementById('caption');
return {
  shown: !notes.hidden && notes.getBoundingClientRect().height > 0,
  lines: [...notes.querySelectorAll('p:not(.notes-title)')].map((line) => line.textContent),
  files: [...notes.querySelectorAll('.note-file')].map((file) => file.textContent),
  followsCaption: notes.previousElementSibling === caption,
  top: notes.getBoundingClientRect().top,
  captionBottom: caption.hidden ? null : caption.getBoundingClientRect().bottom,
  announced: document.getElementById('announcer').textContent,
};
"""


class NotesPage(Stepping, ExamplesTestCase):
    """The examples exported with --notes: each step's notes under its caption, every file's in
    command-line order; and exported without, a page that holds none of them."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.plain_page = cls.page
        cls.page = os.path.join(cls.output_directory, "examples-with-notes.html")
        result = export(cls.exporter, cls.files, cls.page, "--notes", folder=cls.examples)
        if result.returncode != 0:
            raise AssertionError(f"the export failed: {result.stderr}")

    def notes(self):
        return self.browser.execute_script(READ_NOTES)

    def test_each_step_shows_every_files_notes_under_its_caption(self):
        self.pick("Partition")
        for step, expected in enumerate(PARTITION_NOTES, start=1):
            with self.subTest(step=step):
                if step > 1:
                    self.click("step")
                self.assert_at("Partition", step, 5, PARTITION[step - 1])
                notes = self.notes()
                self.assertEqual(notes["shown"], expected != [])
                self.assertEqual(notes["lines"], [f"{file}: {text}" for file, text in expected])
                self.assertEqual(notes["files"], [f"{file}:" for file, _ in expected])
                self.assertTrue(notes["followsCaption"])
                if expected and notes["captionBottom"] is not None:
                    self.assertGreaterEqual(notes["top"], notes["captionBottom"] - 1)
                if expected:
                    self.assertIn(" Notes: " + " ".join(f"{file}: {text}" for file, text in expected),
                                  notes["announced"])
        # Without the script, the page's text holds them under each step's caption too.
        source = self.browser.page_source
        for file, text in PARTITION_NOTES[1]:
            self.assertIn(f'<span class="note-file">{file}:</span>', source)

    def test_without_notes_the_page_holds_none(self):
        self.open_page(self.plain_page)
        self.pick("Partition")
        texts = [text for step in PARTITION_NOTES for _, text in step]
        for step in range(1, 6):
            with self.subTest(step=step):
                notes = self.notes()
                self.assertFalse(notes["shown"])
                self.assertEqual(notes["lines"], [])
                self.click("step")
        data = self.page_data()
        self.assertFalse(any("notes" in step for procedure in data["procedures"]
                             for step in procedure["steps"]))
        source = self.browser.execute_script("return document.documentElement.outerHTML;")
        with open(self.plain_page, encoding="utf-8") as file:
            written = file.read()
        for text in texts:
            # Every note as the examples write it, and as HTML would escape it.
            for form in (text, text.replace("<", "&lt;")):
                self.assertNotIn(form, source)
                self.assertNotIn(form, written)


if __name__ == "__main__":
    main(["ExamplesPage", "NotesPage"], sys.modules[__name__])
