"""Printing the exported page, as a student saves it as PDF: a page per step of the procedure
shown, each file's pane across the page with its code at 10 pt or more, the whole procedure when
it fits and a window around the lit lines when it does not; and the page's text, printed
without the script."""

import base64
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import ExamplesTestCase, export, main, numbered_regions  # noqa: E402


# What the print view shows, read in print media after the page was told it is about to print.
PRINT_VIEW = """
dispatchEvent(new Event('beforeprint'));
const steps = [...document.querySelectorAll('#print-steps .print-step')];
const result = steps.map((step) => ({
  width: step.getBoundingClientRect().width,
  panes: [...step.querySelectorAll('.pane')].map((pane) => {
    const code = pane.querySelector('.code');
    return {
      width: pane.getBoundingClientRect().width,
      fontSize: code ? parseFloat(getComputedStyle(code).fontSize) : null,
      rows: code ? [...code.querySelectorAll('.line')].map((row) => ({
        text: row.querySelector('.text').textContent,
        lit: row.classList.contains('current'),
      })) : [],
    };
  }),
}));
dispatchEvent(new Event('afterprint'));
return result;
"""


class Printing(ExamplesTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # One file, 4,000 lines in 40 regions of 100 adjacent lines each.
        cls.long_page = cls.export_files("four-thousand", numbered_regions("Long", 40, 100))

    def tearDown(self):
        self.emulate()

    def print_pdf(self, name):
        """Prints the page as it stands to `name`.pdf in the output folder; returns its pages'
        texts and the seconds the print took."""
        started = time.monotonic()
        # Through the DevTools command rather than WebDriver's Print, with Print's own paper
        # (US letter, 1 cm margins, shrunk to fit) and the backgrounds: the same bytes, but
        # chromedriver gives Print 10 s whatever the session's timeouts say, less than a page of
        # 4,000 lines can take on a busy machine.
        inch = 2.54
        options = {"printBackground": True, "paperWidth": 21.59 / inch,
                   "paperHeight": 27.94 / inch, "marginTop": 1 / inch, "marginBottom": 1 / inch,
                   "marginLeft": 1 / inch, "marginRight": 1 / inch, "preferCSSPageSize": False}
        pdf = base64.b64decode(self.browser.execute_cdp_cmd("Page.printToPDF", options)["data"])
        seconds = time.monotonic() - started
        path = os.path.join(self.output_directory, name + ".pdf")
        with open(path, "wb") as out:
            out.write(pdf)
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True)
        pages = [int(line.split()[1]) for line in info.stdout.splitlines()
                 if line.startswith("Pages:")]
        text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True,
                              text=True, check=True).stdout.split("\f")
        self.assertEqual(len(pages), 1)
        return pages[0], text, seconds, len(pdf)

    def print_view(self):
        self.emulate(media="print")
        try:
            return self.browser.execute_script(PRINT_VIEW)
        finally:
            self.emulate()

    def test_partition_prints_a_page_per_step_whole_and_across_the_page(self):
        self.open_page(self.page, "#Partition/1")
        pages, text, _, _ = self.print_pdf("partition")
        self.assertEqual(pages, 5)
        for step in range(1, 6):
            self.assertIn(f"Partition \u2014 step {step} of 5", text[step - 1])
            self.assertIn("static int partition(int a[], int lo, int hi) {", text[step - 1])
        self.assertIn("Does a[j] belong left of the pivot?", text[2])
        view = self.print_view()
        self.assertEqual(len(view), 5)
        shown = self.read()["panes"]
        for step in view:
            for pane, on_screen in zip(step["panes"], shown):
                self.assertGreaterEqual(pane["fontSize"], 10 * 96 / 72 - 0.01)
                self.assertAlmostEqual(pane["width"], step["width"], delta=1)
                # Each file's procedure whole: it fits the page.
                self.assertEqual([row["text"] for row in pane["rows"]], on_screen["lines"])
        self.assertEqual([index for index, row in enumerate(view[2]["panes"][0]["rows"])
                          if row["lit"]], [4])
        # The print view is made for printing only.
        self.assertEqual(self.browser.execute_script(
            "return document.getElementById('print-steps').childElementCount;"), 0)

    def test_exported_with_notes_each_step_prints_its_notes_under_the_caption(self):
        page = os.path.join(self.output_directory, "examples-with-notes.html")
        result = export(self.exporter, self.files, page, "--notes", folder=self.examples)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.open_page(page, "#Partition/1")
        pages, text, _, _ = self.print_pdf("partition-with-notes")
        self.assertEqual(pages, 5)
        # pdftotext lays out each page's text; a note may wrap, so its start is looked for.
        self.assertIn("quicksort.c: One pass over a[lo..hi-1]", text[1])
        self.assertIn("quicksort.py: range() stops before hi", text[1])
        self.assertLess(text[2].index("Does a[j] belong left of the pivot?"),
                        text[2].index("quicksort.py: Equal elements go left too"))
        self.assertNotIn("Notes", text[4])
        self.open_page(self.page, "#Partition/1")
        _, plain, _, _ = self.print_pdf("partition")
        self.assertFalse(any("range() stops before hi" in step for step in plain))

    def test_a_4000_line_procedure_prints_at_most_two_pages_a_step(self):
        self.open_page(self.long_page, "#Long/1")
        pages, text, seconds, size = self.print_pdf("four-thousand")
        print(f"4,000 lines, 40 steps: {pages} pages, {size / 1e6:.2f} MB, {seconds:.1f} s")
        self.assertLessEqual(pages, 80)
        view = self.print_view()
        self.assertEqual(len(view), 40)
        for number, step in enumerate(view, 1):
            (pane,) = step["panes"]
            self.assertGreaterEqual(pane["fontSize"], 10 * 96 / 72 - 0.01)
            self.assertAlmostEqual(pane["width"], step["width"], delta=1)
            lit = [row["text"] for row in pane["rows"] if row["lit"]]
            self.assertEqual(len(lit), 100)
            self.assertTrue(all(f"value_{number}_" in line for line in lit))
            # The lines left out are told in one dim line each, before and after the window.
            gaps = [row["text"] for row in pane["rows"] if row["text"].startswith("\u22ef ")]
            self.assertLessEqual(len(gaps), 2)
            self.assertLess(len(pane["rows"]), 4000)
        self.assertEqual(view[19]["panes"][0]["rows"][0]["text"], "\u22ef 1,899 lines")
        self.assertIn("Long \u2014 step 7 of 40", "".join(text))

    def test_without_the_script_the_page_prints_its_text(self):
        self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.open_page(self.page)
            pages, text, _, _ = self.print_pdf("without-script")
        finally:
            self.browser.execute_cdp_cmd("Emulation.setScriptExecutionDisabled",
                                         {"value": False})
        everything = "".join(text)
        self.assertGreater(pages, 1)
        for said in ["Does a[j] belong left of the pivot?", "procedure Swap(var a: array",
                     "Step 3: quicksort.c line 38"]:
            self.assertIn(said, everything)


if __name__ == "__main__":
    main(["Printing"], sys.modules[__name__])
