"""What the browser tests share: headless Chromium driven through WebDriver, the exporter run on
a folder's files, and readings of the exported page taken through its DOM."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

# The flags that keep Chromium off the network it has no business with, and quiet.
CHROMIUM_FLAGS = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--window-size=1400,1000",
]


def start_chromium(profile):
    """Headless Chromium with a fresh profile in `profile`, logging the console and the network."""
    options = webdriver.ChromeOptions()
    for flag in CHROMIUM_FLAGS:
        options.add_argument(flag)
    options.add_argument(f"--user-data-dir={profile}")
    # Chromium will not start as root with its sandbox; users are not root, so only then.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.binary_location = shutil.which("chromium")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def export(exporter, files, output, *options, folder=None):
    """Runs the exporter in `folder` (default: this one); returns its CompletedProcess, stdout
    and stderr as text."""
    return subprocess.run([exporter, *options, "-o", output, *files], capture_output=True,
                          text=True, errors="replace", timeout=60, check=False, cwd=folder)


# Reads what the page shows, in one call: the menu, the position, the caption and each pane's
# heading and lit line numbers.
READ_PAGE = """
const panes = [...document.querySelectorAll('#panes .pane')].map((pane) => ({
  file: pane.querySelector('h2').textContent,
  heading: pane.querySelector('.heading') ? pane.querySelector('.heading').textContent : '',
  lit: [...pane.querySelectorAll('.line.current .line-number')].map((n) => Number(n.textContent)),
  lines: [...pane.querySelectorAll('.line .text')].map((t) => t.textContent),
  note: pane.querySelector('.note') ? pane.querySelector('.note').textContent : '',
}));
const menu = document.getElementById('procedure');
const caption = document.getElementById('caption');
return {
  procedure: menu.selectedIndex < 0 ? null : menu.options[menu.selectedIndex].textContent,
  procedures: [...menu.options].map((o) => o.textContent),
  position: document.getElementById('position').textContent,
  caption: caption.hidden ? null : caption.textContent,
  announced: document.getElementById('announcer').textContent,
  running: document.getElementById('run').getAttribute('aria-pressed') === 'true',
  hash: location.hash,
  panes,
};
"""


class PageTestCase(unittest.TestCase):
    """One browser for all the cases of a class; pages and profiles in temporary folders."""

    exporter = None
    examples = None
    output_directory = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="palimbo-browser-")
        cls.browser = start_chromium(os.path.join(cls.folder, "profile"))
        cls.browser.set_script_timeout(10)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def open_page(self, path, fragment=""):
        """Opens the page (a file) at `fragment`, dropping the logs of what came before."""
        self.browser.get("about:blank")
        self.take_logs()
        self.browser.get("file://" + os.path.abspath(path) + fragment)
        self.browser.find_element("id", "procedure")

    def take_logs(self):
        """The console messages and the URLs requested since the last call."""
        console = self.browser.get_log("browser")
        requested = []
        for entry in self.browser.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                requested.append(message["params"]["request"]["url"])
        return console, requested

    def read(self):
        return self.browser.execute_script(READ_PAGE)

    def page_data(self):
        """The walk-through the exporter wrote into the page, as the page's script reads it."""
        return self.browser.execute_script(
            "return JSON.parse(document.getElementById('walkthrough-data').textContent);")


def main(test_class_names, module):
    """The test scripts' entry: `script EXPORTER EXAMPLES_DIRECTORY OUTPUT_DIRECTORY`."""
    import sys

    if len(sys.argv) != 4:
        print(f"usage: {os.path.basename(sys.argv[0])} EXPORTER EXAMPLES_DIRECTORY "
              "OUTPUT_DIRECTORY", file=sys.stderr)
        sys.exit(2)
    PageTestCase.exporter = os.path.abspath(sys.argv[1])
    PageTestCase.examples = os.path.abspath(sys.argv[2])
    PageTestCase.output_directory = os.path.abspath(sys.argv[3])
    os.makedirs(PageTestCase.output_directory, exist_ok=True)
    suite = unittest.TestSuite()
    loader = unittest.TestLoader()
    for name in test_class_names:
        suite.addTests(loader.loadTestsFromTestCase(getattr(module, name)))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)
