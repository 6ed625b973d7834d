"""The exported page on every screen, from a phone to a 4K screen: the bar with the controls and
the caption in view wherever the page is scrolled, the caption next to the code, the panes in one
column, two, or a grid of four that fits the window, touch targets a finger can hit, swipes that
step, and no sideways scrolling of the page. Also takes the README's pictures of the page at each
size in light, dark and forced colours, into the output folder's pictures/."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import SCHEMES, SIZES, ExamplesTestCase, main  # noqa: E402

# Where things stand, in CSS pixels of the viewport, after the last pane is scrolled into view.
MEASURE = """
const box = (element) => element.getBoundingClientRect().toJSON();
const panes = [...document.querySelectorAll('#stepped .pane')];
const before = {caption: box(document.getElementById('caption')), firstPane: box(panes[0])};
panes[panes.length - 1].scrollIntoView();
return {
  ...before,
  width: innerWidth,
  height: innerHeight,
  pageWidth: document.documentElement.scrollWidth,
  scrolled: scrollY,
  panes: panes.map(box),
  bar: box(document.getElementById('bar')),
  step: box(document.getElementById('step')),
  captionAfter: box(document.getElementById('caption')),
  targets: [...document.querySelectorAll('#bar button, #bar select')].map(
    (target) => ({id: target.id, width: target.offsetWidth, height: target.offsetHeight})),
};
"""


def columns(panes):
    """How many columns the panes stand in: the distinct left edges."""
    return len({round(pane["left"]) for pane in panes})


class Layout(ExamplesTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        three = ["quicksort.c", "quicksort.py", "quicksort.txt"]
        contents = {}
        for name in three:
            with open(os.path.join(cls.examples, name), encoding="utf-8") as file:
                contents[name] = file.read()
        cls.three_page = cls.export_files("three", contents)

    def tearDown(self):
        self.emulate()
        self.reset_viewport()
        self.browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})

    def measure(self, page, width, height):
        self.set_viewport(width, height)
        self.open_page(page, "#Partition/3")
        return self.browser.execute_script(MEASURE)

    def test_every_size_keeps_the_bar_in_view_and_the_caption_by_the_code(self):
        for width, height in SIZES:
            with self.subTest(size=f"{width}x{height}"):
                at = self.measure(self.page, width, height)
                self.assertEqual((at["width"], at["height"]), (width, height))
                self.assertLessEqual(at["pageWidth"], width)
                # The caption stands right above the code, not at the window's foot.
                gap = at["firstPane"]["top"] - at["caption"]["bottom"]
                self.assertTrue(0 <= gap <= 64, f"{gap} px between the caption and the code")
                # Scrolled to the last pane, the bar with Step and the caption is still in view.
                if at["scrolled"] > 0:
                    self.assertEqual(round(at["bar"]["top"]), 0)
                for name in ["bar", "step", "captionAfter"]:
                    self.assertGreaterEqual(at[name]["top"], 0, name)
                    self.assertLessEqual(at[name]["bottom"], height, name)
                for target in at["targets"]:
                    self.assertGreaterEqual(min(target["width"], target["height"]), 44, target)
                # One column below 1200 px, two from 1200; from 1800 the four panes are a grid
                # of two rows that fits the window under the bar.
                self.assertEqual(columns(at["panes"]), 1 if width < 1200 else 2)
                if width >= 1800:
                    self.assertEqual(at["scrolled"], 0)
                    self.assertLessEqual(max(pane["bottom"] for pane in at["panes"]), height)
                print(f"{width}x{height}: bar {round(at['bar']['height'])} px high, "
                      f"{columns(at['panes'])} columns, caption {round(gap)} px above the code, "
                      f"scrolled {at['scrolled']} px to the last pane")

    def test_three_files_stand_two_and_one_then_side_by_side(self):
        at = self.measure(self.three_page, 1366, 768)
        self.assertEqual(columns(at["panes"]), 2)
        first, _, third = at["panes"]
        self.assertAlmostEqual(third["width"], at["panes"][1]["right"] - first["left"], delta=2)
        at = self.measure(self.three_page, 1920, 1080)
        self.assertEqual(columns(at["panes"]), 3)
        self.assertEqual(len({round(pane["top"]) for pane in at["panes"]}), 1)

    def swipe(self, start, end):
        """A finger drawn from `start` to `end`, viewport pixels, in a quarter of a second."""
        steps = 6
        self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": "touchStart", "touchPoints": [{"x": start[0], "y": start[1]}]})
        for index in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * index / steps
            y = start[1] + (end[1] - start[1]) * index / steps
            self.browser.execute_cdp_cmd("Input.dispatchTouchEvent", {
                "type": "touchMove", "touchPoints": [{"x": x, "y": y}]})
        self.browser.execute_cdp_cmd("Input.dispatchTouchEvent",
                                     {"type": "touchEnd", "touchPoints": []})

    def test_a_swipe_steps_except_over_a_pane_that_scrolls_sideways(self):
        self.set_viewport(390, 844)
        self.browser.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                     {"enabled": True, "maxTouchPoints": 1})
        self.open_page(self.page, "#Partition/3")
        caption = self.browser.find_element("id", "caption").rect
        y = caption["y"] + caption["height"] / 2
        # (from, to, the step after it)
        table = [((300, y), (100, y), 4), ((100, y), (300, y), 3), ((300, y), (240, y + 80), 3),
                 ((300, y), (100, y), 4), ((300, y), (100, y), 5)]
        for start, end, step in table:
            with self.subTest(start=start, end=end):
                self.swipe(start, end)
                self.assertTrue(self.read()["position"].startswith(f"step {step} of 5"))
        # Over the Pascal pane, whose longest line does not fit: it scrolls, the walk stays.
        pane = self.browser.find_elements("css selector", "#stepped .code")[1]
        self.browser.execute_script("arguments[0].scrollIntoView({block: 'center'});", pane)
        box = pane.rect
        self.assertGreater(self.browser.execute_script(
            "return arguments[0].scrollWidth - arguments[0].clientWidth;", pane), 0)
        middle = box["y"] + box["height"] / 2 - self.browser.execute_script("return scrollY;")
        self.swipe((box["x"] + box["width"] - 20, middle), (box["x"] + 20, middle))
        self.assertTrue(self.read()["position"].startswith("step 5 of 5"))

    def test_pictures_at_every_size_in_light_dark_and_forced_colours(self):
        folder = os.path.join(self.output_directory, "pictures")
        os.makedirs(folder, exist_ok=True)
        for width, height in SIZES:
            for scheme in SCHEMES:
                self.emulate(scheme)
                self.set_viewport(width, height)
                self.open_page(self.page, "#Partition/3")
                base = self.browser.execute_script(
                    "return getComputedStyle(document.documentElement).backgroundColor;")
                if scheme != "forced":
                    self.assertEqual(base, {"light": "rgb(255, 255, 255)",
                                            "dark": "rgb(13, 17, 23)"}[scheme])
                self.browser.save_screenshot(
                    os.path.join(folder, f"{width}x{height}-{scheme}.png"))


if __name__ == "__main__":
    main(["Layout"], sys.modules[__name__])
