#!/usr/bin/python3
"""Checks the README and the contributors' guide against the tree they describe.

- The README's test command is the one .ci/run runs, and its install and open commands
  run scripts that exist.
- Every scripts/..., bench/... and tests/... path in a command of README.md or CONTRIBUTING.md
  exists.
- Every label a `ctest -L` command names is carried by some test, and every `ctest -R` pattern
  matches some test, as the build folder's CTest lists them.
- No line of the project's Markdown runs over 100 columns, and every link in it to a file of the
  tree leads to one.

A command is a line of a fenced code block, or a code span that starts with a program's name.

Usage: docs_check.py --source-dir DIR --build-dir DIR [--ctest PATH]
"""

import argparse
import re
import shlex
import subprocess
import sys
import unicodedata
from pathlib import Path

GUIDES = ("README.md", "CONTRIBUTING.md")
MARKDOWN = GUIDES + ("tests/RELIABILITY.md", "bench/RESULTS.md")
WIDTH = 100

# The README's sections that each give the reader one command, found by their headings.
INSTALL_SECTION = "Installing"
OPEN_SECTION = "Trying it without installing"
TEST_SECTION = "Testing"

# A code span is a command when it starts with one of these.
PROGRAMS = {
    "bash",
    "ctest",
    "cmake",
    "cpack",
    "apt-get",
    "sudo",
    "velmorand",
    "python3",
    "/usr/bin/python3",
    "git",
    "dpkg",
}

PATH = re.compile(r"(?<![\w./-])(?:\./)?((?:scripts|bench|tests)/[\w./{},@+-]*)")
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(?<!`)`([^`]+)`(?!`)")
# [text](target) and ![text](target), and a reference's definition: [name]: target
LINK = re.compile(r"\]\(([^()\s]+)\)|^\[[^\]]+\]:\s+(\S+)")


def columns(line):
    """The columns a line takes in a terminal: wide East Asian characters take two."""
    width = 0
    for character in line:
        if unicodedata.combining(character):
            continue
        width += 2 if unicodedata.east_asian_width(character) in "WF" else 1
    return width


class Command:
    def __init__(self, text, where, section, fenced):
        self.text = text
        self.where = where
        self.section = section
        self.fenced = fenced

    def __str__(self):
        return f"{self.where}: `{self.text}`"


def commands(path, relative):
    """Every command in a Markdown file, with the heading of the section it stands in."""
    found = []
    section = ""
    fenced = False
    pending = ""  # a fenced line continued with a backslash
    prose = []  # the lines of the current paragraph, for code spans across a line break

    def spans():
        text = " ".join(line for _, line in prose)
        for match in CODE_SPAN.finditer(text):
            span = " ".join(match.group(1).split())
            if span.split()[0] in PROGRAMS:
                found.append(Command(span, f"{relative}:{prose[0][0]}", section, False))
        prose.clear()

    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            spans()
            fenced = not fenced
            continue
        if fenced:
            text = re.sub(r"(^|\s)#.*$", "", line).strip()
            if text.endswith("\\"):
                pending += text[:-1] + " "
                continue
            text = pending + text
            pending = ""
            if text:
                found.append(Command(" ".join(text.split()), f"{relative}:{number}", section, True))
            continue
        heading = HEADING.match(line)
        if heading or not line.strip():
            spans()
            if heading:
                section = heading.group(2)
            continue
        prose.append((number, line))
    spans()
    return found


def expand_braces(path):
    """scripts/packages/{build,bench}.txt as bash expands it (one pair of braces)."""
    match = re.search(r"\{([^{}]*,[^{}]*)\}", path)
    if not match:
        return [path]
    return [
        path[: match.start()] + choice + path[match.end() :] for choice in match.group(1).split(",")
    ]


def ctest_listing(ctest, build_dir, option):
    result = subprocess.run(
        [ctest, option], cwd=build_dir, capture_output=True, text=True, stdin=subprocess.DEVNULL
    )
    if result.returncode != 0:
        raise SystemExit(
            f"docs_check: {ctest} {option} in {build_dir} failed:\n"
            f"{result.stdout}{result.stderr}"
        )
    return result.stdout


def labels_of(ctest, build_dir):
    listing = ctest_listing(ctest, build_dir, "--print-labels")
    if "All Labels:" not in listing:
        raise SystemExit(f"docs_check: no labels in the output of ctest --print-labels:\n{listing}")
    return {
        line.strip() for line in listing.split("All Labels:", 1)[1].splitlines() if line.strip()
    }


def tests_of(ctest, build_dir):
    listing = ctest_listing(ctest, build_dir, "-N")
    return re.findall(r"^\s*Test\s+#\d+: (\S+)", listing, re.MULTILINE)


def ctest_arguments(command):
    """The values of the -L and -R options of each ctest the command runs."""
    try:
        words = shlex.split(command.text)
    except ValueError as error:
        return None, str(error)
    labels, patterns = [], []
    for at, word in enumerate(words):
        if word != "ctest" and not word.endswith("/ctest"):
            continue
        rest = words[at + 1 :]
        for option, value in zip(rest, rest[1:]):
            if option in ("-L", "--label-regex", "-LE", "--label-exclude"):
                labels.append(value)
            elif option in ("-R", "--tests-regex", "-E", "--exclude-regex"):
                patterns.append(value)
    return (labels, patterns), None


def ci_command(source_dir):
    """The one command .ci/run runs, which must be the README's test command; None when it runs
    none or more than one."""
    found = []
    for line in (source_dir / ".ci" / "run").read_text(encoding="utf-8").splitlines():
        line = line.split("#", 1)[0].strip()
        match = re.match(r"(?:exec\s+)?(bash\s+scripts/\S+)", line)
        if match:
            found.append(" ".join(match.group(1).split()))
    return found[0] if len(found) == 1 else None


def check_readme_roles(readme, source_dir, faults):
    """The test command is CI's, and the install and open commands run scripts that exist."""

    def first_in(section):
        for command in readme:
            if command.fenced and command.section == section:
                return command
        faults.append(f"README.md: no command in a section headed '{section}'")
        return None

    ci = ci_command(source_dir)
    if ci is None:
        faults.append(".ci/run: not exactly one `bash scripts/...` command")
    test = first_in(TEST_SECTION)
    if test and ci and test.text != ci:
        faults.append(f"{test}: the test command is not the one .ci/run runs, `{ci}`")
    for section in (INSTALL_SECTION, OPEN_SECTION):
        command = first_in(section)
        if command is None:
            continue
        words = command.text.split()
        if len(words) < 2 or words[0] != "bash" or not words[1].startswith("scripts/"):
            faults.append(f"{command}: the command of '{section}' runs no script of scripts/")
        elif not (source_dir / words[1]).is_file():
            faults.append(f"{command}: {words[1]} does not exist")


def check_commands(found, source_dir, labels, tests, faults):
    """The paths exist, and the labels and test names are CTest's."""
    for command in found:
        for match in PATH.finditer(command.text):
            for path in expand_braces(match.group(1).rstrip(".,")):
                if not (source_dir / path).exists():
                    faults.append(f"{command}: {path} does not exist")
        arguments, error = ctest_arguments(command)
        if error:
            faults.append(f"{command}: cannot be read as a shell command: {error}")
            continue
        label_values, patterns = arguments
        for value in label_values:
            label = value.removeprefix("^").removesuffix("$")
            if label not in labels:
                faults.append(f"{command}: no test carries the label {label!r}")
        for pattern in patterns:
            try:
                matched = any(re.search(pattern, name) for name in tests)
            except re.error as error:
                faults.append(f"{command}: {pattern!r} is no pattern: {error}")
                continue
            if not matched:
                faults.append(f"{command}: {pattern!r} matches no test")


def check_lines(source_dir, faults):
    """No line over 100 columns, and no link to a file that is not there."""
    for name in MARKDOWN:
        folder = (source_dir / name).parent
        for number, line in enumerate(
            (source_dir / name).read_text(encoding="utf-8").splitlines(), 1
        ):
            width = columns(line)
            if width > WIDTH:
                faults.append(f"{name}:{number}: {width} columns, over {WIDTH}")
            for match in LINK.finditer(line):
                target = (match.group(1) or match.group(2)).split("#", 1)[0]
                if target and "://" not in target and not (folder / target).exists():
                    faults.append(f"{name}:{number}: the link to {target} leads nowhere")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", required=True, type=Path)
    parser.add_argument(
        "--build-dir",
        required=True,
        type=Path,
        help="a configured build folder, whose tests give the labels",
    )
    parser.add_argument("--ctest", default="ctest")
    args = parser.parse_args()
    source_dir = args.source_dir.resolve()

    faults = []
    missing = [name for name in MARKDOWN if not (source_dir / name).is_file()]
    if missing:
        print("FAIL: missing " + ", ".join(missing))
        return 1

    labels = labels_of(args.ctest, args.build_dir)
    tests = tests_of(args.ctest, args.build_dir)
    found = {name: commands(source_dir / name, name) for name in GUIDES}
    check_readme_roles(found["README.md"], source_dir, faults)
    for name in GUIDES:
        check_commands(found[name], source_dir, labels, tests, faults)
    check_lines(source_dir, faults)

    for name in GUIDES:
        print(f"{name}: {len(found[name])} commands")
    print(f"{len(labels)} labels and {len(tests)} tests in {args.build_dir}")
    for fault in faults:
        print(f"FAIL: {fault}")
    if faults:
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
