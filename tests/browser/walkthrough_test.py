"""The exported examples in headless Chromium: picking, stepping, running, the keys, the
fragment, printing, and that the page fetched nothing but itself. Also writes the README's
pictures of the page, light and dark, into the output folder."""

import base64
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import PageTestCase, export, main  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.common.print_page_options import PrintOptions  # noqa: E402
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


class ExamplesPage(PageTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Named as a reader of the README would name them, from inside the folder.
        cls.files = sorted(os.path.basename(name)
                           for name in glob.glob(os.path.join(cls.examples, "*")))
        cls.page = os.path.join(cls.output_directory, "examples.html")
        result = export(cls.exporter, cls.files, cls.page, folder=cls.examples)
        if result.returncode != 0:
            raise AssertionError(f"the export failed: {result.stderr}")

    def setUp(self):
        self.open_page(self.page)

    def pick(self, name):
        Select(self.browser.find_element("id", "procedure")).select_by_visible_text(name)

    def click(self, button):
        self.browser.find_element("id", button).click()

    def press(self, *keys):
        ActionChains(self.browser).send_keys(*keys).perform()

    def lit(self):
        return [pane["lit"] for pane in self.read()["panes"]]

    def assert_at(self, procedure, step, count, lit=None, running=False):
        page = self.read()
        position = f"step {step} of {count}" + (LAST if step == count else "")
        self.assertEqual(page["procedure"], procedure)
        self.assertEqual(page["position"],
                         position + (" \u2014 running, 0.4 s a step" if running else ""))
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
        self.assertIn(position, page["announced"])
        if lit is not None:
            self.assertEqual([pane["lit"] for pane in page["panes"]], lit)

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
        self.browser.find_element("id", "panes").click()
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
        WebDriverWait(self.browser, 5).until(lambda _: not self.read()["running"])
        self.assert_at("Partition", 5, 5)

    def test_the_menu_keeps_its_arrows_and_a_focused_button_its_space(self):
        self.pick("Partition")
        menu = self.browser.find_element("id", "procedure")
        menu.send_keys(Keys.ARROW_DOWN)
        self.assert_at("Quicksort", 1, 4)
        menu.send_keys(Keys.ARROW_RIGHT)
        self.assert_at("Quicksort", 2, 4, QUICKSORT_STEP_2)
        home = self.browser.find_element("id", "home")
        home.send_keys(Keys.SPACE)
        self.assert_at("Quicksort", 1, 4)

    def test_run_advances_every_period_and_stops_after_the_last(self):
        self.pick("Partition")
        started = time.monotonic()
        self.click("run")
        self.assert_at("Partition", 2, 5, PARTITION[1], running=True)
        WebDriverWait(self.browser, 5, poll_frequency=0.05).until(
            lambda _: not self.read()["running"])
        elapsed = time.monotonic() - started
        self.assert_at("Partition", 5, 5, PARTITION[4])
        # Steps 2 to 5 come at 0, 400, 800 and 1200 ms; the run ends at 1600 ms.
        self.assertGreaterEqual(elapsed, 1.5)
        # Run pressed again, at the last step, starts over at once; pressed again, stops.
        self.click("run")
        self.assert_at("Partition", 1, 5, PARTITION[0], running=True)
        self.click("run")
        time.sleep(0.6)
        self.assert_at("Partition", 1, 5)

    def test_any_other_action_stops_a_run(self):
        self.pick("Partition")
        self.click("run")
        self.click("back")
        self.assert_at("Partition", 1, 5, PARTITION[0])

    def test_a_link_opens_at_its_step_and_the_back_button_walks_back(self):
        self.open_page(self.page, "#Quicksort/2")
        self.assert_at("Quicksort", 2, 4, QUICKSORT_STEP_2)
        self.click("step")
        self.assert_at("Quicksort", 3, 4)
        self.browser.back()
        WebDriverWait(self.browser, 5).until(lambda _: self.read()["hash"] == "#Quicksort/2")
        self.assert_at("Quicksort", 2, 4, QUICKSORT_STEP_2)
        # A fragment typed by hand, naming no step or a step out of range, opens step 1.
        for fragment in ["#Swap", "#Swap/9", "#Swap/x"]:
            with self.subTest(fragment=fragment):
                self.open_page(self.page, fragment)
                self.assert_at("Swap", 1, 3)

    def test_every_procedure_steps_as_its_data_says(self):
        data = self.page_data()
        for procedure in data["procedures"]:
            with self.subTest(procedure=procedure["name"]):
                self.pick(procedure["name"])
                count = len(procedure["steps"])
                for step in range(1, count + 1):
                    want = [[pane["lines"][line][0] for line in pane["highlights"][step - 1]]
                            for pane in procedure["panes"]]
                    self.assert_at(procedure["name"], step, count, want)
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
        WebDriverWait(self.browser, 5).until(lambda _: not self.read()["running"])
        console, requested = self.take_logs()
        self.assertEqual(console, [])
        self.assertEqual(requested, ["file://" + os.path.abspath(self.page)])

    def test_wide_windows_show_columns_and_narrow_ones_stack(self):
        tops = "return [...document.querySelectorAll('.pane')].map((p) => p.offsetTop);"
        self.assertEqual(len(set(self.browser.execute_script(tops))), 2)
        self.browser.set_window_size(500, 900)
        try:
            self.assertEqual(len(set(self.browser.execute_script(tops))), 4)
        finally:
            self.browser.set_window_size(1400, 1000)

    def test_printing_partition_gives_a_page_per_step(self):
        self.pick("Partition")
        options = PrintOptions()
        options.background = True
        pdf = os.path.join(self.output_directory, "partition.pdf")
        with open(pdf, "wb") as out:
            out.write(base64.b64decode(self.browser.print_page(options)))
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True)
        pages = [line.split()[1] for line in info.stdout.splitlines() if line.startswith("Pages:")]
        self.assertEqual(pages, ["5"])
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True,
                              text=True, check=True).stdout.split("\f")
        for step in range(1, 6):
            self.assertIn(f"Partition \u2014 step {step} of 5", text[step - 1])
        # The print view is made for printing only.
        self.assertEqual(self.browser.execute_script(
            "return document.getElementById('print-steps').childElementCount;"), 0)

    def test_pictures_for_the_readme_light_and_dark(self):
        self.pick("Partition")
        self.click("step")
        self.click("step")
        for scheme in ["light", "dark"]:
            self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "features": [{"name": "prefers-color-scheme", "value": scheme}]})
            base = self.browser.execute_script(
                "return getComputedStyle(document.documentElement).backgroundColor;")
            self.assertEqual(base, {"light": "rgb(255, 255, 255)",
                                    "dark": "rgb(13, 17, 23)"}[scheme])
            self.browser.save_screenshot(
                os.path.join(self.output_directory, f"export-{scheme}.png"))
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


if __name__ == "__main__":
    main(["ExamplesPage"], sys.modules[__name__])
