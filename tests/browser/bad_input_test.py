"""A table of hostile inputs exported and opened in headless Chromium. Code, procedure names,
file names and the title hold markup, script closers, comment openers, quotes, line and paragraph
separators, bidirectional controls, invalid UTF-8 and NUL bytes. For each: no script error (the
console says nothing), nothing fetched, no element or attribute the exporter does not write, no
payload run, and the text shown as written (as the panes show it)."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_driver import PageTestCase, export, main  # noqa: E402

from selenium.webdriver.support.ui import Select  # noqa: E402

RLO = "\u202e"
# (what, file name, file bytes, options, {reading: text it must show})
ROWS = [
    ("a script closer in code", "close.c",
     b'/* @proc Close */\nchar *s = "</script><script>window.injected = 1</script>"; // @1\n',
     [], {"line": 'char *s = "</script><script>window.injected = 1</script>";'}),
    ("an image with onerror in code", "image.py",
     b"# @proc Image\nx = '<img src=x onerror=\"window.injected = 2\">'  # @1\n",
     [], {"line": "x = '<img src=x onerror=\"window.injected = 2\">'"}),
    ("quotes and ampersands in code", "quotes.c",
     b"/* @proc Quotes */\na = \"q\" + 'r' & s &amp; t &#60; u; // @1\n",
     [], {"line": "a = \"q\" + 'r' & s &amp; t &#60; u;"}),
    ("a comment opener in code", "comment.txt",
     b"@proc Comment\n<!-- <script>window.injected = 4</script> --> @1\n",
     [], {"line": "<!-- <script>window.injected = 4</script> -->"}),
    ("line and paragraph separators in code and a name", "separators.txt",
     "@proc Line\u2028Sep\nsay \"a\u2028b\u2029c\" @1\n".encode(),
     [], {"line": "say \"a\u2028b\u2029c\"", "procedure": "Line\u2028Sep"}),
    ("a right-to-left override in code and a name", "bidi.c",
     f"/* @proc {RLO}evil */\nint x = 1; /* {RLO} }} if (admin) {{ */ // @1\n".encode(),
     [], {"line": "int x = 1; /* \\u{202E} } if (admin) { */", "procedure": "\\u{202E}evil"}),
    ("invalid UTF-8 in code and a name", "bytes.txt",
     b"@proc B\xffd\nbad = \"\xff\xfe\xc3\" @1\n",
     [], {"line": "bad = \"\ufffd\ufffd\ufffd\"", "procedure": "B\ufffdd",
          "heading": "B\ufffdd \u2014 step 1 of 1 \u2014 last; Step starts over \u2014 "
                     "region 1, line 2"}),
    ("NUL bytes in code", "nul.txt", b"@proc Nul\nn = \"\x00\" @1\n",
     [], {"line": "n = \"\u2400\""}),
    ("a script closer and a comment opener in a name", "name.txt",
     b"@proc </script><!--<script>\nx @1\n",
     [], {"procedure": "</script><!--<script>"}),
    ("markup in the title", "title.txt", b"@proc T\nx @1\n",
     ["--title", f"<b onmouseover=\"window.injected = 10\">T</b> & 'q' {RLO}x"],
     {"title": "<b onmouseover=\"window.injected = 10\">T</b> & 'q' \\u{202E}x"}),
    ("markup in a file name", "<img src=x onerror='window.injected=11'>.c",
     b"/* @proc F */\nint f; // @1\n",
     [], {"file": "<img src=x onerror='window.injected=11'>.c"}),
]

# Everything the exporter and its script write: any other element or attribute came from input.
ELEMENTS = {"html", "head", "meta", "title", "style", "body", "header", "h1", "div", "label",
            "select", "option", "span", "button", "main", "section", "h2", "h3", "p", "noscript",
            "script", "ol", "li", "dialog", "dl", "dt", "dd", "kbd", "strong"}
ATTRIBUTES = {"lang", "charset", "http-equiv", "content", "name", "id", "class", "for", "type",
              "title", "aria-pressed", "aria-live", "aria-atomic", "aria-labelledby", "hidden",
              "tabindex", "role", "aria-label", "aria-describedby", "aria-current", "aria-hidden"}

# The script sets one style itself: the bar's height, on the root, through the CSSOM.
FOREIGN = """
const elements = new Set(arguments[0]);
const attributes = new Set(arguments[1]);
const foreign = [];
const ownStyle = document.documentElement.getAttribute('style');
if (ownStyle !== null && !/^--bar-height: [0-9.]+px;$/.test(ownStyle)) foreign.push(ownStyle);
for (const node of document.querySelectorAll('*')) {
  if (!elements.has(node.localName)) foreign.push('<' + node.localName + '>');
  for (const attribute of node.attributes) {
    const isOwnStyle = node === document.documentElement && attribute.name === 'style';
    if (!attributes.has(attribute.name) && !isOwnStyle) {
      foreign.push(node.localName + '[' + attribute.name + ']');
    }
  }
}
if (document.scripts.length !== 2) foreign.push(document.scripts.length + ' scripts');
return foreign;
"""


class HostileInput(PageTestCase):
    def walk_every_step(self):
        """Picks every procedure and steps through all its steps, then builds the print view."""
        menu = Select(self.browser.find_element("id", "procedure"))
        for index in range(len(menu.options)):
            menu.select_by_index(index)
            count = len(self.page_data()["procedures"][index]["steps"])
            for _ in range(count):
                self.browser.find_element("id", "step").click()
        self.browser.execute_script("dispatchEvent(new Event('beforeprint'));")

    def test_every_row(self):
        for row, (what, name, contents, options, shown) in enumerate(ROWS):
            with self.subTest(what):
                folder = os.path.join(self.folder, f"row{row}")
                os.makedirs(folder)
                with open(os.path.join(folder, name), "wb") as file:
                    file.write(contents)
                page = os.path.join(self.output_directory, os.path.basename(folder) + ".html")
                result = export(self.exporter, [name], page, *options, folder=folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.open_page(page)
                self.walk_every_step()
                self.assertEqual(self.browser.execute_script(FOREIGN, sorted(ELEMENTS),
                                                             sorted(ATTRIBUTES)), [])
                self.assertIsNone(self.browser.execute_script("return window.injected;"))
                console, requested = self.take_logs()
                self.assertEqual(console, [])
                self.assertEqual(requested, ["file://" + os.path.abspath(page)])
                self.browser.execute_script("dispatchEvent(new Event('afterprint'));")
                reading = self.read()
                if "line" in shown:
                    self.assertIn(shown["line"], reading["panes"][0]["lines"])
                if "procedure" in shown:
                    self.assertEqual(reading["procedures"], [shown["procedure"]])
                if "heading" in shown:
                    self.assertIn(shown["heading"], reading["panes"][0]["heading"])
                if "file" in shown:
                    self.assertEqual(reading["panes"][0]["file"], shown["file"])
                if "title" in shown:
                    self.assertEqual(self.browser.title, shown["title"])
                    self.assertEqual(self.browser.find_element("id", "title").text,
                                     shown["title"])

    def test_names_with_fragment_separators_open_from_a_link(self):
        folder = os.path.join(self.folder, "fragment")
        os.makedirs(folder)
        names = ["a/b#c%d", "a", "a%2Fb", "50%", "Größe"]
        body = "".join(f"@proc {name}\nx @1\ny @2\n" for name in names)
        with open(os.path.join(folder, "names.txt"), "w", encoding="utf-8") as file:
            file.write(body)
        page = os.path.join(self.output_directory, "fragment.html")
        self.assertEqual(export(self.exporter, ["names.txt"], page, folder=folder).returncode, 0)
        # The fragment as the page writes it, and as a hand would type it.
        links = {
            "#a%2Fb%23c%25d/2": ("a/b#c%d", 2),
            "#a%252Fb/2": ("a%2Fb", 2),
            "#50%25/1": ("50%", 1),
            "#Gr%C3%B6%C3%9Fe/2": ("Größe", 2),
            "#Größe/2": ("Größe", 2),
            "#gr%c3%b6%c3%9fe/2": None,  # names are case-sensitive: no such procedure
            "#a/2": ("a", 2),
        }
        for fragment, wanted in links.items():
            with self.subTest(fragment=fragment):
                self.open_page(page, fragment)
                reading = self.read()
                if wanted is None:
                    self.assertEqual(reading["procedure"], sorted(names)[0])
                    self.assertEqual(reading["notice"],
                                     "No procedure gr\u00f6\u00dfe in this walk-through")
                    self.assertEqual(reading["hash"], fragment)
                    continue
                self.assertEqual(reading["procedure"], wanted[0])
                self.assertTrue(reading["position"].startswith(f"step {wanted[1]} of 2"))
                console, _ = self.take_logs()
                self.assertEqual(console, [])

    def test_a_procedure_without_regions_steps_nowhere(self):
        folder = os.path.join(self.folder, "empty")
        os.makedirs(folder)
        with open(os.path.join(folder, "empty.txt"), "w", encoding="utf-8") as file:
            file.write("@proc Empty\nx\n@proc Full\ny @1\n")
        page = os.path.join(self.output_directory, "empty.html")
        self.assertEqual(export(self.exporter, ["empty.txt"], page, folder=folder).returncode, 0)
        self.open_page(page)
        for button in ["step", "back", "home", "end", "run"]:
            with self.subTest(button=button):
                self.browser.find_element("id", button).click()
                reading = self.read()
                self.assertEqual(reading["procedure"], "Empty")
                self.assertEqual(reading["panes"][0]["lit"], [])
                self.assertEqual(reading["panes"][0]["lines"], ["x"])
                self.assertFalse(reading["running"])
                self.assertEqual(reading["position"], "no regions to step through")
        console, _ = self.take_logs()
        self.assertEqual(console, [])


if __name__ == "__main__":
    main(["HostileInput"], sys.modules[__name__])
