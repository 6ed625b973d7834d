"""The exported page for readers who do not see it as its author does: forced colours (high
contrast), a screen reader (the lit lines marked in the DOM, the live region's words and pace),
and a browser without JavaScript. (audit_test.py has axe-core's view.)"""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import (  # noqa: E402
    SCHEMES, WAIT_SECONDS, ExamplesTestCase, main, numbered_regions)

from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Partition's steps as a screen reader hears them, read off the examples' marks and captions.
PARTITION_HEARD = [
    "Partition, step 1 of 5: quicksort.c lines 34\u201335; quicksort.pas lines 22\u201323; "
    "quicksort.py lines 25\u201326; quicksort.txt line 23. The pivot is the last element; "
    "a[lo..i-1] will hold the elements not above it, and is empty for now.",
    "Partition, step 2 of 5: quicksort.c line 36; quicksort.pas line 24; quicksort.py line 27; "
    "quicksort.txt line 24.",
    "Partition, step 3 of 5: quicksort.c line 38; quicksort.pas line 25; quicksort.py line 28; "
    "quicksort.txt line 25. Does a[j] belong left of the pivot?",
]
# The live region's words as they change, with when: set up before the run is pressed.
LISTEN = """
const announcer = document.getElementById('announcer');
window.heard = [];
new MutationObserver(() => heard.push([performance.now(), announcer.textContent]))
  .observe(announcer, {childList: true, characterData: true, subtree: true});
window.pressedAt = performance.now();
document.getElementById('run').click();
"""
# The lit rows and the rows marked for a screen reader, in each pane.
MARKS = """
return [...document.querySelectorAll('#stepped .pane')].map((pane) => {
  const rows = [...pane.querySelectorAll('.line')];
  const hidden = (row) => row.querySelector('.visually-hidden');
  return {
    lit: rows.flatMap((row, index) => row.classList.contains('current') ? [index] : []),
    current: rows.flatMap((row, index) => row.getAttribute('aria-current') === 'step' ? [index] : []),
    said: rows.flatMap((row) => hidden(row) ? [hidden(row).textContent] : []),
    hiddenWidths: rows.flatMap((row) => hidden(row) ? [hidden(row).getBoundingClientRect().width] : []),
  };
});
"""


class ScreenReaders(ExamplesTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.long_page = cls.export_files("thirteen", numbered_regions("Long", 13, extension="txt"))

    def test_the_lit_lines_are_marked_in_the_dom(self):
        self.open_page(self.page, "#Partition/1")
        for step in range(1, 6):
            with self.subTest(step=step):
                panes = self.browser.execute_script(MARKS)
                self.assertEqual(len(panes), 4)
                for pane in panes:
                    self.assertTrue(pane["lit"])
                    self.assertEqual(pane["current"], pane["lit"])
                    self.assertEqual(pane["said"], [f"lit, step {step}: "] * len(pane["lit"]))
                    self.assertTrue(all(width <= 1 for width in pane["hiddenWidths"]))
                self.browser.find_element("id", "step").click()

    def test_the_live_region_says_the_step_the_lines_per_file_and_the_caption(self):
        self.open_page(self.page, "#Partition/1")
        for heard in PARTITION_HEARD:
            self.assertEqual(self.read()["announced"], heard)
            self.browser.find_element("id", "step").click()
        self.browser.find_element("id", "end").click()
        self.assertTrue(self.read()["announced"].startswith(
            "Partition, step 5 of 5 \u2014 last; Step starts over: quicksort.c lines 45\u201346;"))

    def test_lines_left_out_are_one_row_heard_as_how_many(self):
        page = self.export_files("left-out", {"merge.py": (
            "def merge_sort(a):  # @proc MergeSort\n# @hide\n\"\"\"Sorts.\n\"\"\"\n"
            "# @endhide\nif len(a) < 2:  # @1\n    return a\n")})
        self.open_page(page, "#MergeSort/1")
        rows = self.browser.execute_script("""
          return [...document.querySelectorAll('#stepped .line')].map((row) => ({
            gap: row.classList.contains('gap'),
            number: row.querySelector('.line-number').textContent,
            shown: row.querySelector('.text').textContent,
            hiddenFromReaders: row.querySelector('.text').getAttribute('aria-hidden') === 'true',
            said: row.querySelector('.visually-hidden:not(.lit-marker)')
              ? row.querySelector('.visually-hidden:not(.lit-marker)').textContent : null,
          }));""")
        self.assertEqual(rows[1], {"gap": True, "number": "", "shown": "\u22ef 4 lines",
                                   "hiddenFromReaders": True, "said": "4 lines left out"})
        self.assertEqual([row["gap"] for row in rows], [False, True, False, False])
        self.assertEqual(self.read()["panes"][0]["lit"], [6])

    def run_and_listen(self, page, fragment):
        """Runs from `fragment` to the end; returns when Run was pressed, when the run stopped
        and what the live region said meanwhile, in milliseconds of the page's clock."""
        self.open_page(page, fragment)
        self.browser.execute_script(LISTEN)
        WebDriverWait(self.browser, WAIT_SECONDS, poll_frequency=0.05).until(
            lambda _: not self.read()["running"])
        stopped = self.browser.execute_script("return performance.now();")
        time.sleep(0.3)
        return (self.browser.execute_script("return pressedAt;"), stopped,
                self.browser.execute_script("return heard;"))

    def test_during_a_run_the_live_region_speaks_every_2_s_and_when_it_stops(self):
        # Twelve steps at 0.4 s: the run takes 4.8 s.
        pressed, stopped, heard = self.run_and_listen(self.long_page, "#Long/1")
        times = [at - pressed for at, _ in heard]
        print(f"live region during a 4.8 s run: spoke at {[round(t) for t in times]} ms "
              f"after the press; the run stopped at {round(stopped - pressed)} ms")
        self.assertTrue(heard)
        self.assertEqual(heard[-1][1], "Long, step 13 of 13 \u2014 last; Step starts over: "
                                       "long.txt line 14.")
        running = [at for at, text in heard if "running" in text]
        self.assertTrue(running)
        self.assertGreaterEqual(running[0] - pressed, 1950)
        for earlier, later in zip(running, running[1:]):
            self.assertGreaterEqual(later - earlier, 1950)
        self.assertLessEqual(len(heard), 1 + int((stopped - pressed) / 2000))
        # Partition's run takes 1.6 s: the live region speaks once, when it stops.
        _, _, heard = self.run_and_listen(self.page, "#Partition/1")
        self.assertEqual([text for _, text in heard],
                         ["Partition, step 5 of 5 \u2014 last; Step starts over: "
                          "quicksort.c lines 45\u201346; quicksort.pas lines 30\u201331; "
                          "quicksort.py lines 31\u201332; quicksort.txt lines 27\u201328. "
                          "The pivot goes between the two parts: a[i] is in its final place."])


class ForcedColours(ExamplesTestCase):
    def tearDown(self):
        self.emulate()
        self.reset_viewport()

    def row_pixels(self):
        """The colour of a lit and of an unlit row of the first pane, right of their text."""
        lit, unlit = self.browser.execute_script("""
          const lit = document.querySelector('#stepped .line.current');
          const unlit = lit.previousElementSibling;
          return [lit, unlit].map((row) => {
            const box = row.getBoundingClientRect();
            return [box.right - 12, box.top + box.height / 2];
          });""")
        return self.pixel(*lit), self.pixel(*unlit)

    def run_pixel(self):
        box = self.browser.find_element("id", "run").rect
        return self.pixel(box["x"] + 6, box["y"] + 6)

    def test_the_lit_lines_and_a_pressed_run_stay_distinct(self):
        self.set_viewport(1366, 768)
        for scheme in SCHEMES:
            with self.subTest(scheme=scheme):
                self.emulate(scheme)
                self.open_page(self.page, "#InsertionSort/2")
                self.assertEqual(
                    self.browser.execute_script(
                        "return matchMedia('(forced-colors: active)').matches;"),
                    scheme == "forced")
                lit, unlit = self.row_pixels()
                self.assertNotEqual(lit, unlit)
                released = self.run_pixel()
                self.browser.find_element("id", "run").click()
                pressed = self.run_pixel()
                running = self.read()["running"]
                self.browser.find_element("id", "run").click()
                self.assertTrue(running)
                self.assertNotEqual(pressed, released)
                print(f"{scheme}: lit row {lit}, unlit row {unlit}; Run pressed {pressed}, "
                      f"released {released}")


class WithoutJavaScript(ExamplesTestCase):
    """The page as a browser without scripts shows it: everything to read, in order."""

    def setUp(self):
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        super().setUp()

    def tearDown(self):
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def text(self):
        return self.browser.execute_script("return document.body.innerText;")

    def test_every_procedure_every_caption_and_every_line_reads_in_order(self):
        data = self.page_data()
        text = self.text()
        self.assertFalse(self.browser.find_element("id", "bar").is_displayed())
        self.assertIn("JavaScript, which this browser has turned off", text)
        at = 0
        for procedure in data["procedures"]:
            with self.subTest(procedure=procedure["name"]):
                at = text.index(procedure["name"] + "\n", at)
                for number, step in enumerate(procedure["steps"], 1):
                    at = text.index(f"Step {number}", at)
                    if step["caption"]:
                        at = text.index(step["caption"], at)
                for file in self.files:
                    at = text.index(file, at)
        # Every line of code, as the stepped view shows it, can be found.
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
        self.open_page(self.page, "#Partition/1")
        lines = [line for pane in self.read()["panes"] for line in pane["lines"]]
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        self.open_page(self.page)
        for line in lines:
            # What a reader types into the browser's find: the line without its indentation.
            self.assertTrue(self.browser.execute_script(
                "getSelection().removeAllRanges(); return window.find(arguments[0]);",
                line.strip()), line)
        self.assertTrue(self.browser.execute_script(
            "getSelection().removeAllRanges(); return window.find(arguments[0]);",
            "Does a[j] belong left of the pivot?"))

    def test_a_long_procedure_is_cut_at_2000_lines_and_the_stepped_view_shows_the_rest(self):
        page = self.export_files("long", numbered_regions("Long", 2345, extension="txt"))
        self.open_page(page)
        self.assertEqual(self.browser.execute_script(
            "return document.querySelectorAll('#reading .line').length;"), 2000)
        self.assertIn("\u22ef 345 more lines in the stepped view, which needs JavaScript",
                      self.text())
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
        self.open_page(page, "#Long/2345")
        pane = self.read()["panes"][0]
        self.assertEqual(pane["lit"], [2346])
        # Only the rows near the view are drawn: the lit one among them, the first ones not.
        rows_drawn = """
return [...document.querySelectorAll('#stepped .line')].map(
  (row) => [row.querySelector('.line-number').textContent,
            row.querySelector('.text').textContent]);"""
        rows = self.browser.execute_script(rows_drawn)
        self.assertIn(["2346", "value 2345.0"], rows)
        self.assertLess(len(rows), 2345)
        self.assertNotIn("2", [number for number, _ in rows])
        # Scrolled to the top, the pane draws the first rows.
        self.browser.execute_async_script("""
const done = arguments[0];
const code = document.querySelector('#stepped .code');
code.scrollTop = 0;
requestAnimationFrame(() => requestAnimationFrame(done));""")
        rows = self.browser.execute_script(rows_drawn)
        self.assertIn("2", [number for number, _ in rows])
        self.assertNotIn("2346", [number for number, _ in rows])


if __name__ == "__main__":
    main(["ScreenReaders", "ForcedColours", "WithoutJavaScript"], sys.modules[__name__])
