"""An author's files through AT-SPI: a Python merge sort whose docstring is left out with @hide
and whose merge is a procedure nested in it. The pane shows one line in the docstring's place
(its element says how many lines are left out) and the numbers jump past them; the browser lists
both procedures, and each is stepped through its own regions.

A second run turns on Reload on save and changes the tab width in the files' .editorconfig:
the typescript names it, the files are read again at the same step, the lines have the new tab
stops and the region shown is wholly in view.

Usage: authoring_test.py PALIMBO_BINARY EXAMPLES_DIRECTORY (the folder is not used). Run it
through ./run, which provides the X server and the D-Bus session. Exits 0 when every check holds,
1 when one fails, 77 when the AT-SPI bindings are missing.
"""

import os
import sys
import tempfile

import harness

# A merge sort in Python, its docstring left out and its merge nested in it; the browser test
# exports the same file.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "authoring",
                       "merge_sort.py"), encoding="utf-8") as fixture:
    SORT_PY = fixture.read()
DASH = " \u2014 "
# What the pane says at each step of each procedure: the region and its lines.
STEPS = {
    "MergeSort": ["region 1, lines 9\u201310", "region 2, line 17", "region 3, line 18"],
    "Merge": ["region 1, line 12", "region 2, lines 13\u201314", "region 3, line 15"],
}
LEFT_OUT = "7 lines left out"


def expected_description(procedure, step):
    regions = STEPS[procedure]
    position = f"step {step} of {len(regions)}"
    if step == len(regions):
        position += DASH + "last; Step starts over"
    return f"sort.py{DASH}{procedure}{DASH}{position}{DASH}{regions[step - 1]}"


def walk(atspi, program, checks, procedure):
    """Picks `procedure` and steps through every region, checking the pane says each."""
    program.pick(procedure)
    for step in range(1, len(STEPS[procedure]) + 1):
        if step > 1:
            program.step()
        wanted = expected_description(procedure, step)
        try:
            atspi.wait_until(lambda: program.descriptions()["sort.py"] == wanted,
                             f"{procedure} at step {step}", 10)
        except TimeoutError:
            pass
        shown = program.descriptions()["sort.py"]
        checks.check(shown == wanted, f"{procedure} at step {step}: {shown!r}")


def run(atspi, binary, examples, checks):
    with tempfile.TemporaryDirectory() as directory:
        with open(os.path.join(directory, "sort.py"), "w", encoding="utf-8") as file:
            file.write(SORT_PY)
        with atspi.Palimbo(binary, ["sort.py"], directory) as program:
            names = program.browser_names()
            checks.check(names == ["Merge", "MergeSort"], f"the browser lists {names}")
            typescript = program.typescript_text()
            checks.check(typescript == "Loading file sort.py ...\n",
                         f"the typescript: {typescript!r}")

            walk(atspi, program, checks, "MergeSort")
            pane = program.panes()[0]
            lines = program.pane_lines(pane)
            checks.check(lines[:3] == ["def merge_sort(a):", LEFT_OUT, "    if len(a) < 2:"],
                         f"MergeSort's first lines as a screen reader reads them: {lines[:4]}")
            checks.check(any(line.startswith("    def merge(left, right):") for line in lines)
                         and not any("@" in line for line in lines),
                         f"the nested procedure's lines in MergeSort, marks taken out: {lines}")

            walk(atspi, program, checks, "Merge")
            lines = program.pane_lines(program.panes()[0])
            checks.check(lines and lines[0] == "    def merge(left, right):"
                         and LEFT_OUT not in lines and not any("mid" in line for line in lines),
                         f"Merge shows its own lines alone: {lines}")

            status = program.exit()
            checks.check(status == 0, f"exit status after Exit: {status}")


# A procedure longer than the pane, whose last region is its last lines, indented with tabs: at
# the wider tab stops they are wider than the screen, and a scroll bar comes under them.
TABS = 6
WIDER_TAB = 32
COMPUTE = "x = compute(alpha, beta, gamma, delta, epsilon, zeta);"
RETURN = "return x + lambda(mu, nu, xi, omicron, pi, rho, sigma);"


def tabbed_file():
    lines = ["/* @proc Long */", "int long_one(int x) {  // @1"]
    lines += [f"    x = x * 31 + {n};" for n in range(70)]
    lines += ["    if (x > 0) {  // @2",
              "\t" * TABS + COMPUTE + "  // @3", "\t" * TABS + RETURN + "  // @3",
              "/* @endproc */"]
    return "\n".join(lines) + "\n"


def run_editorconfig(atspi, binary, checks):
    """Reload on save after a change of the .editorconfig's tab width."""
    with tempfile.TemporaryDirectory() as directory:
        config = os.path.join(directory, ".editorconfig")
        with open(config, "w", encoding="utf-8") as file:
            file.write("root = true\n[*.c]\ntab_width = 2\n")
        with open(os.path.join(directory, "long.c"), "w", encoding="utf-8") as file:
            file.write(tabbed_file())
        with atspi.Palimbo(binary, ["long.c"], directory) as program:
            program.press("Reload on save")
            atspi.wait_until(lambda: program.is_pressed("Reload on save"),
                             "the Reload on save box to be checked", 5)
            program.pick("Long")
            program.key("End")
            atspi.wait_until(lambda: "step 3 of 3" in program.descriptions()["long.c"],
                             "the last step", 10)
            before = len(program.typescript_text())
            # As editors save: a new file renamed over the old one.
            with open(config + ".new", "w", encoding="utf-8") as file:
                file.write(f"root = true\n[*.c]\ntab_width = {WIDER_TAB}\n")
            os.rename(config + ".new", config)
            said = "Reload on save: .editorconfig changed\nReloading file long.c ...\n"
            try:
                atspi.wait_until(lambda: program.typescript_text()[before:].startswith(said),
                                 "the typescript to name the .editorconfig", 10)
            except TimeoutError:
                pass
            added = program.typescript_text()[before:]
            checks.check(added == said, f"the typescript after the save: {added!r}")
            indent = " " * (TABS * WIDER_TAB)
            region = [indent + COMPUTE, indent + RETURN]

            def region_in_view():
                lines = program.pane_lines(program.panes()[0])
                return lines if all(line in lines for line in region) else None

            try:
                atspi.wait_until(region_in_view, "the region wholly in view at the new tab stops",
                                 10)
            except TimeoutError:
                pass
            lines = program.pane_lines(program.panes()[0])
            checks.check(all(line in lines for line in region),
                         f"the region's lines in view at {WIDER_TAB} columns a tab: "
                         f"{[line.strip()[:20] for line in lines[-4:]]}")
            description = program.descriptions()["long.c"]
            checks.check("step 3 of 3" in description and "region 3, lines 74\u201375"
                         in description, f"the step after the reload: {description!r}")
            status = program.exit()
            checks.check(status == 0, f"exit status after Exit: {status}")


def run_both(atspi, binary, examples, checks):
    run(atspi, binary, examples, checks)
    run_editorconfig(atspi, binary, checks)


if __name__ == "__main__":
    sys.exit(harness.main(
        sys.argv, run_both,
        "an author's files work through AT-SPI: lines left out, nested procedures in the browser, "
        "each stepped; Reload on save after a change of the .editorconfig's tab width"))
