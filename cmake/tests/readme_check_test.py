#!/usr/bin/env python3
"""The README check on a small fixture tree, one planted fault at a time."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "readme_check.py")

SECTIONS = ["Two commands", "Opening a model", "Moving around", "Where your settings are kept",
            "For developers"]
LAYOUT = ("## Layout\n\n| folder | what it holds |\n|---|---|\n"
          "| `base` | the foundation |\n| `kernel/…` | the kernel |\n| `app` | the program |\n")
LIMITS = ("## What it does not do\n\n"
          "- Times in the model body: a time after 2038-01-19 03:14:07 UTC\n  reads back early.\n"
          "- The viewer offers no command to save a model.\n")
SOUND = {
    "model/file/tests/QdxTaggedArchiveTest.cpp": "TEST(QdxTaggedArchiveTest, TimesPast2038ComeBackWrapped) {}\n",
    "viewer/main_menus.cpp": 'Item(u"&Open...", ID_FILE_OPEN);\n',
    "viewer/tests/MenuTest.cpp": "ID_FILE_SAVE\n",
    "base/base.h": "", "kernel/a/a.h": "", "kernel/b/b.h": "", "app/app.h": "",
    "docs/GUIDE.md": "",
}


def readme(layout=LAYOUT, limits=LIMITS, extra=""):
    text = "# Fixture\n\nSee [the guide](docs/GUIDE.md#start).\n\n"
    text += "".join(f"## {heading}\n\nText.\n\n" for heading in SECTIONS)
    return text + extra + layout + "\n" + limits


class ReadmeCheckTest(unittest.TestCase):
    def run_check(self, text, files=SOUND):
        with tempfile.TemporaryDirectory() as root:
            for name, content in {**files, "README.md": text}.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as out:
                    out.write(content)
            layers = os.path.join(root, "layers.txt")
            with open(layers, "w") as out:
                out.write("base\nkernel/a kernel/b\napp\n")
            done = subprocess.run([sys.executable, CHECK, root, layers], capture_output=True, text=True)
            return done.returncode, done.stdout

    def test_a_sound_readme_passes(self):
        self.assertEqual(self.run_check(readme()), (0, ""))

    def test_each_fault_is_named(self):
        long_cell = "| `app` | " + "word " * 25 + "|\n"
        cases = [
            ("a limit nothing checks", readme(limits=LIMITS + "- Styles are known by name only.\n"),
             SOUND, "nothing checks"),
            ("a limit whose test is gone", readme(),
             {**SOUND, "model/file/tests/QdxTaggedArchiveTest.cpp": ""}, "TimesPast2038ComeBackWrapped"),
            ("a save command that came", readme(),
             {**SOUND, "viewer/main_menus.cpp": 'Item(u"&Save", ID_FILE_SAVE);\n'}, "a save command exists"),
            ("a long layout cell", readme(layout=LAYOUT.replace("| `app` | the program |\n", long_cell)),
             SOUND, "takes 25 words"),
            ("a folder without a line", readme(layout=LAYOUT.replace("| `base` | the foundation |\n", "")),
             SOUND, "base has no line"),
            ("a line for no folder", readme(layout=LAYOUT + "| `gone/` | nothing |\n"), SOUND, "not a folder"),
            ("folders out of order", readme(layout=LAYOUT.replace("| `base` | the foundation |\n", "")
                                            + "| `base` | the foundation |\n"), SOUND, "out of build order"),
            ("a section missing", readme().replace("## Moving around", "## Moving"), SOUND,
             '"Moving around" is missing'),
            ("a dead link", readme(extra="[gone](docs/GONE.md)\n\n"), SOUND, "docs/GONE.md leads nowhere"),
            ("too long", readme(extra="line\n" * 160), SOUND, "move detail to docs/"),
        ]
        for name, text, files, expected in cases:
            with self.subTest(name):
                code, output = self.run_check(text, files)
                self.assertEqual(code, 1, output)
                self.assertIn(expected, output)


if __name__ == "__main__":
    unittest.main()
