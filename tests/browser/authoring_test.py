"""An author's file in the exported page, in headless Chromium: a Python merge sort whose
docstring is left out with @hide and whose merge is a procedure nested in it, shown as the
program's panes show it (the AT-SPI test reads the same file in the program): one dim row in the
docstring's place with no number, the numbers jumping past it, both procedures in the menu, and
each stepped through its own regions."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import PageTestCase, main  # noqa: E402

FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                       "authoring", "merge_sort.py")
# The line numbers each step lights, as the program's pane lights them.
LIT = {"MergeSort": [[9, 10], [17], [18]], "Merge": [[12], [13, 14], [15]]}
# Each shown row of a procedure: its number ("" for the row standing for lines left out) and
# its text.
MERGE_SORT_ROWS = [
    ("1", "def merge_sort(a):"), ("", "\u22ef 7 lines"), ("9", "    if len(a) < 2:"),
    ("10", "        return a"), ("11", "    def merge(left, right):"),
    ("12", "        out = []"), ("13", "        while left and right:"),
    ("14", "            out.append(left.pop(0) if left[0] <= right[0] else right.pop(0))"),
    ("15", "        return out + left + right"), ("17", "    mid = len(a) // 2"),
    ("18", "    return merge(merge_sort(a[:mid]), merge_sort(a[mid:]))"),
]
MERGE_ROWS = MERGE_SORT_ROWS[4:9]
ROWS = """
return [...document.querySelectorAll('#stepped .pane .line')].map((row) => ({
  number: row.querySelector('.line-number').textContent,
  text: row.querySelector('.text').textContent,
  gap: row.classList.contains('gap'),
  colour: getComputedStyle(row.querySelector('.text')).color,
}));
"""


class AuthoringPage(PageTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(FIXTURE, encoding="utf-8") as fixture:
            cls.page = cls.export_files("merge-sort", {"sort.py": fixture.read()})

    def rows(self):
        return self.browser.execute_script(ROWS)

    def test_both_procedures_are_in_the_menu(self):
        self.open_page(self.page)
        self.assertEqual(self.read()["procedures"], ["Merge", "MergeSort"])

    def test_lines_left_out_are_one_dim_row_and_the_numbers_jump_past_them(self):
        self.open_page(self.page, "#MergeSort/1")
        rows = self.rows()
        self.assertEqual([(row["number"], row["text"]) for row in rows], MERGE_SORT_ROWS)
        self.assertEqual([row["gap"] for row in rows], [False, True] + [False] * 9)
        self.assertNotEqual(rows[1]["colour"], rows[0]["colour"], "the row left out is dim")

    def test_the_nested_procedure_shows_its_own_lines_alone(self):
        self.open_page(self.page, "#Merge/1")
        self.assertEqual([(row["number"], row["text"]) for row in self.rows()], MERGE_ROWS)

    def test_each_procedure_is_stepped_through_its_own_regions(self):
        for name, steps in LIT.items():
            with self.subTest(procedure=name):
                self.open_page(self.page, f"#{name}/1")
                for step, lit in enumerate(steps, 1):
                    shown = self.read()
                    self.assertEqual(shown["procedure"], name)
                    self.assertTrue(shown["position"].startswith(f"step {step} of 3"),
                                    shown["position"])
                    self.assertEqual(shown["panes"][0]["lit"], lit, f"step {step}")
                    self.browser.find_element("id", "step").click()


if __name__ == "__main__":
    main(["AuthoringPage"], sys.modules[__name__])
