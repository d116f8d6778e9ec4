#!/usr/bin/env python3
"""Fails when README.md promises what the code does not keep.

A newcomer reads README.md in minutes, so it stays short: about 150 lines, the
sections other pages link to under their fixed headings, and a layout table
of one line per folder in under 25 words, in build order, that names every
folder of the layers file and only folders that exist. Its links lead to
files that exist. Each line of "What it does not do" is a limit of the code,
and each must be one of the limits below, with the evidence that the limit
is still there: a test that pins the limit down (so that lifting it fails
that test, and the README is corrected with it) or code that is still
absent. A line the table does not know fails: check it here, or remove it.

usage: readme_check.py <source root> <layers file>
"""

import os
import re
import sys

MAX_LINES = 160
MAX_LAYOUT_WORDS = 24
HEADINGS = ["Two commands", "Opening a model", "Moving around", "Where your settings are kept",
            "For developers", "Layout", "What it does not do"]


def gtest(path, suite, name):
    """Evidence: the test that pins the limit down is still there."""
    def check(root):
        source = os.path.join(root, path)
        if not os.path.isfile(source):
            return f"{path} is gone"
        with open(source, encoding="utf-8") as text:
            if not re.search(rf"TEST(_F)?\(\s*{suite}\s*,\s*{name}\s*\)", text.read()):
                return f"{suite}.{name} is no longer in {path}"
        return None
    return check


def absent(pattern, folders, what):
    """Evidence: no source outside the tests matches the pattern."""
    def check(root):
        found = re.compile(pattern)
        for folder in folders:
            for top, dirs, files in os.walk(os.path.join(root, folder)):
                dirs[:] = [d for d in dirs if d not in ("tests", "fuzz")]
                for name in files:
                    if not name.endswith((".cpp", ".h")):
                        continue
                    path = os.path.join(top, name)
                    with open(path, encoding="utf-8", errors="replace") as text:
                        for number, line in enumerate(text, 1):
                            if found.search(line):
                                return f"{what}: {os.path.relpath(path, root)}:{number}"
        return None
    return check


# The limits README.md may state: a phrase its line must hold, and the evidence.
LIMITS = [
    ("after 2038-01-19 03:14:07 UTC",
     gtest("model/file/tests/QdxTaggedArchiveTest.cpp", "QdxTaggedArchiveTest", "TimesPast2038ComeBackWrapped")),
    ("Photoshop images are kept and written back but not decoded",
     gtest("common/utils/tests/ImageBufferTest.cpp", "ImageBufferTest", "PhotoshopDocumentsAreKeptButNotDecoded")),
    ("no command to save a model",
     absent(r'\bID_FILE_SAVE\w*|u"&?Save\b', ["viewer", "ui"], "a save command exists")),
]


def sections(lines):
    """{heading: [lines]} of the "## " sections, and the headings in order."""
    found, order, current = {}, [], None
    for line in lines:
        if line.startswith("## "):
            current = line[3:].strip()
            order.append(current)
            found[current] = []
        elif current is not None:
            found[current].append(line)
    return found, order


def bullets(lines):
    """The "- " items, each joined with its indented continuation lines."""
    items = []
    for line in lines:
        if line.startswith("- "):
            items.append(line[2:].strip())
        elif items and line.startswith("  ") and line.strip():
            items[-1] += " " + line.strip()
    return items


def check_layout(lines, root, layers, problems):
    rows = []
    for line in lines:
        match = re.match(r"^\|\s*`([^`]+)`\s*\|(.*)\|\s*$", line)
        if match:
            rows.append((match.group(1).strip(), match.group(2).strip()))
    for folder, text in rows:
        words = len(text.split())
        if words > MAX_LAYOUT_WORDS:
            problems.append(f"layout: `{folder}` takes {words} words (at most {MAX_LAYOUT_WORDS})")
        if "|" in text:
            problems.append(f"layout: `{folder}` has more than one cell of text")
        path = folder.rstrip("/").removesuffix("/…")
        if not os.path.isdir(os.path.join(root, path)):
            problems.append(f"layout: `{folder}` is not a folder")
    names = [folder.rstrip("/") for folder, _ in rows]

    def row_of(folder):
        if folder in names:
            return names.index(folder)
        for index, name in enumerate(names):
            if name.endswith("/…") and folder.startswith(name[:-1]):
                return index
        return None

    last = -1
    for folder in layers:
        index = row_of(folder)
        if index is None:
            problems.append(f"layout: the folder {folder} has no line")
        elif index < last:
            problems.append(f"layout: {folder} is out of build order")
        else:
            last = index


def check(root, layers):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as text:
        lines = text.read().splitlines()
    problems = []
    if len(lines) > MAX_LINES:
        problems.append(f"README.md has {len(lines)} lines (at most {MAX_LINES}): move detail to docs/")
    found, order = sections(lines)
    wanted = [h for h in order if h in HEADINGS]
    for heading in HEADINGS:
        if heading not in found:
            problems.append(f'the section "{heading}" is missing')
    if wanted != [h for h in HEADINGS if h in found]:
        problems.append(f"the sections are out of order: {wanted}")
    for target in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", "\n".join(lines)):
        if "://" not in target and not os.path.exists(os.path.join(root, target)):
            problems.append(f"the link {target} leads nowhere")
    if "Layout" in found:
        check_layout(found["Layout"], root, layers, problems)
    for item in bullets(found.get("What it does not do", [])):
        known = [evidence for phrase, evidence in LIMITS if phrase in item]
        if not known:
            problems.append(f'"What it does not do" states a limit nothing checks (check it in '
                            f"cmake/readme_check.py, or remove it): {item}")
            continue
        failure = known[0](root)
        if failure:
            problems.append(f"no longer true? {item}\n    {failure}")
    return problems


def read_layers(path):
    with open(path, encoding="utf-8") as text:
        return [folder for line in text for folder in line.split()]


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(sys.argv[1], read_layers(sys.argv[2]))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
