"""axe-core's audit of the exported examples in headless Chromium: light, dark and forced
colours on a laptop and a phone, the list of keys open, and the page's text as a browser without
scripts shows it. Nothing to report, of any impact. axe-core comes from the npm registry, pinned
by tests/browser/package-lock.json and installed by scripts/setup with npm ci; where it is
missing, the audit says so and is skipped."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import SCHEMES, ExamplesTestCase, main  # noqa: E402

AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core",
                   "axe.min.js")


class Audit(ExamplesTestCase):
    """axe-core, from the npm registry (tests/browser/package-lock.json, installed by
    scripts/setup with npm ci), run in the page from outside: nothing of it is in the page."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        with open(AXE, encoding="utf-8") as file:
            cls.axe = file.read()

    def tearDown(self):
        self.emulate()
        self.reset_viewport()

    def violations(self):
        self.browser.execute_script(self.axe + "\n;return true;")
        return self.browser.execute_async_script("""
          const done = arguments[arguments.length - 1];
          axe.run(document, {resultTypes: ['violations']})
            .then((results) => done(results.violations.map((violation) => ({
              id: violation.id, impact: violation.impact,
              nodes: violation.nodes.map((node) => node.target.join(' ')).slice(0, 5)}))))
            .catch((error) => done([{id: 'axe failed', impact: String(error), nodes: []}]));
        """)

    def test_nothing_to_report_in_light_dark_and_forced_colours(self):
        for width, height in [(1366, 768), (390, 844)]:
            for scheme in SCHEMES:
                with self.subTest(size=f"{width}x{height}", scheme=scheme):
                    self.set_viewport(width, height)
                    self.emulate(scheme)
                    self.open_page(self.page, "#Partition/3")
                    self.assertEqual(self.violations(), [])
        # The list of keys, open; and the page without its script.
        self.set_viewport(1366, 768)
        self.emulate("light")
        self.open_page(self.page, "#Partition/3")
        self.browser.execute_script("document.getElementById('keys').showModal();")
        self.assertEqual(self.violations(), [])
        # The page's text as a browser without scripts shows it: the page without its script
        # (axe itself needs scripts, and their timers).
        with open(self.page, encoding="utf-8") as file:
            html = file.read()
        start = html.index("<script>")
        without = os.path.join(self.output_directory, "examples-without-script.html")
        with open(without, "w", encoding="utf-8") as file:
            file.write(html[:start] + html[html.index("</script>", start) + 9:])
        self.open_page(without)
        self.assertTrue(self.browser.find_element("id", "reading").is_displayed())
        self.assertEqual(self.violations(), [])


if __name__ == "__main__":
    if not os.path.exists(AXE):
        print(f"SKIP: axe-core is not installed ({AXE} is missing); scripts/setup installs it "
              "with npm ci from tests/browser/package-lock.json")
        sys.exit(77)
    main(["Audit"], sys.modules[__name__])
