"""What the browser tests share: headless Chromium driven through WebDriver, the exporter run on
a folder's files, readings of the exported page taken through its DOM, and the screen sizes,
colour schemes and pixels the tests look at."""

import base64
import glob
import json
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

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


# How long a test waits for the page to show what it waits for, and for a script or a print to
# end: enough for a two-core machine running other tests meanwhile, and only ever waited out when
# the page is wrong.
WAIT_SECONDS = 30
SCRIPT_SECONDS = 60

# The screens a student or a reviewer opens the page on, in CSS pixels: a phone, a tablet, a
# laptop, a desktop and a 4K screen.
SIZES = [(390, 844), (768, 1024), (1366, 768), (1920, 1080), (3840, 2160)]
# The colour schemes: the reader's light or dark preference, and forced colours (high contrast).
SCHEMES = ["light", "dark", "forced"]


def export(exporter, files, output, *options, folder=None):
    """Runs the exporter in `folder` (default: this one); returns its CompletedProcess, stdout
    and stderr as text."""
    return subprocess.run([exporter, *options, "-o", output, *files], capture_output=True,
                          text=True, errors="replace", timeout=60, check=False, cwd=folder)


# Reads what the page shows, in one call: the menu, the position, the caption and each pane's
# heading and lit line numbers.
READ_PAGE = """
const panes = [...document.querySelectorAll('#stepped .pane')].map((pane) => ({
  file: pane.querySelector('h2').textContent,
  heading: pane.querySelector('.heading') ? pane.querySelector('.heading').textContent : '',
  lit: [...pane.querySelectorAll('.line.current .line-number')].map((n) => Number(n.textContent)),
  litIndices: [...pane.querySelectorAll('.line')].flatMap(
    (row, index) => row.classList.contains('current') ? [index] : []),
  lines: [...pane.querySelectorAll('.line .text')].map((t) => t.textContent),
  note: pane.querySelector('.note') ? pane.querySelector('.note').textContent : '',
}));
const menu = document.getElementById('procedure');
const caption = document.getElementById('caption');
const notice = document.getElementById('notice');
return {
  procedure: menu.selectedIndex < 0 ? null : menu.options[menu.selectedIndex].textContent,
  procedures: [...menu.options].map((o) => o.textContent),
  position: document.getElementById('position').textContent,
  caption: caption.hidden ? null : caption.textContent,
  announced: document.getElementById('announcer').textContent,
  notice: notice === null || notice.hidden ? null : notice.textContent,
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
        cls.browser.set_script_timeout(SCRIPT_SECONDS)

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

    @classmethod
    def write_files(cls, folder_name, files):
        """Writes {name: bytes or text} into a new folder of the class's; returns its path."""
        folder = os.path.join(cls.folder, folder_name)
        os.makedirs(folder)
        for name, contents in files.items():
            mode = "wb" if isinstance(contents, bytes) else "w"
            with open(os.path.join(folder, name), mode) as file:
                file.write(contents)
        return folder

    @classmethod
    def export_files(cls, folder_name, files, *options):
        """Exports {name: contents}, written into a new folder in that order, to a page of the
        folder's name in the output folder; returns the page's path."""
        folder = cls.write_files(folder_name, files)
        page = os.path.join(cls.output_directory, folder_name + ".html")
        result = export(cls.exporter, list(files), page, *options, folder=folder)
        if result.returncode != 0:
            raise AssertionError(f"the export failed: {result.stderr}")
        return page

    def set_viewport(self, width, height):
        """The page's viewport `width` by `height` CSS pixels, as on a screen of that size."""
        self.browser.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def reset_viewport(self):
        self.browser.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def emulate(self, scheme=None, media=""):
        """The reader's colour scheme ("light", "dark" or "forced", which is high contrast on
        light), and the medium ("print" or the screen's "")."""
        features = []
        if scheme is not None:
            features.append({"name": "prefers-color-scheme",
                             "value": "dark" if scheme == "dark" else "light"})
            features.append({"name": "forced-colors",
                             "value": "active" if scheme == "forced" else "none"})
        self.browser.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                     {"media": media, "features": features})

    def pixel(self, x, y):
        """The colour (r, g, b) of the viewport's pixel at (x, y), as drawn."""
        shot = self.browser.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "clip": {"x": x, "y": y, "width": 1, "height": 1, "scale": 1}})
        return one_pixel_png(base64.b64decode(shot["data"]))


class ExamplesTestCase(PageTestCase):
    """Cases on the page of the four examples, exported once for the class and opened afresh
    for each case."""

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


def numbered_regions(name, regions, lines_per_region=1, extension="c"):
    """A file holding procedure `name` of `regions` regions, each of `lines_per_region` adjacent
    lines, in C, or in plain text with the marks on the lines: {file name: text}."""
    if extension == "c":
        lines = [f"/* @proc {name} */", "int walk(void) {"]
        lines += [f"    int value_{region}_{line} = {region} * {line}; // @{region}"
                  for region in range(1, regions + 1) for line in range(lines_per_region)]
        lines += ["}"]
    else:
        lines = [f"@proc {name}"]
        lines += [f"value {region}.{line} @{region}"
                  for region in range(1, regions + 1) for line in range(lines_per_region)]
    return {f"{name.lower()}.{extension}": "\n".join(lines) + "\n"}


def one_pixel_png(png):
    """The colour of a 1x1 PNG of 8-bit RGB or RGBA: a lone pixel is stored as it is, whatever
    filter its row names, since every neighbour a filter could add is zero."""
    position, pixels = 8, b""
    while position < len(png):
        length, kind = struct.unpack(">I4s", png[position:position + 8])
        if kind == b"IDAT":
            pixels += png[position + 8:position + 8 + length]
        position += 12 + length
    row = zlib.decompress(pixels)
    return tuple(row[1:4])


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
