#!/usr/bin/env python3
"""The layer check on small fixture trees, one planted fault at a time."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layer_check.py")

# Lowest first; "kernel/a kernel/b" is one layer, "app" holds "app/ui".
LAYERS = "base\nkernel/a kernel/b\nfile\napp\napp/ui\n"

# A sound tree: every include points down, sideways within a layer, or at a
# system header; tests and fuzz targets use the test support.
SOUND = {
    "base/base.h": '#include <vector>\n',
    "kernel/a/a.h": '#include "base/base.h"\n#include "kernel/b/b.h"\n',
    "kernel/b/b.h": '#include "kernel/a/a.h"\n',
    "file/reader.cpp": '#include "kernel/a/a.h"\n#include "helper.h"\n',
    "file/helper.h": '',
    "app/main.cpp": '#include "file/helper.h"\n',
    "app/ui/dialog.cpp": '#include "app/main.h"\n',
    "app/main.h": '',
    "kernel/a/tests/ATest.cpp": '#include "testsupport/TestSupport.h"\n',
    "file/fuzz/ReaderFuzz.cpp": '#  include <testsupport/FuzzDriver.h>\n',
}


class LayerCheckTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as out:
                    out.write(text)
            layers = os.path.join(root, "layers.txt")
            with open(layers, "w") as out:
                out.write(LAYERS)
            return subprocess.run([sys.executable, CHECK, root, layers],
                                  capture_output=True, text=True)

    def test_sound_tree_passes(self):
        result = self.run_check(SOUND)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_planted_faults_fail(self):
        cases = [
            # (file, text, what the message must name)
            ("base/up.h", '#include "kernel/a/a.h"\n', "base/up.h:1: includes kernel/a/a.h"),
            ("kernel/b/up.cpp", '\n#include <file/helper.h>\n', "kernel/b/up.cpp:2: includes file/helper.h"),
            # A folder inside a listed folder is its own, higher layer.
            ("app/up.cpp", '#include "app/ui/dialog.h"\n', "of app/ui, above app"),
            # Resolved beside the including file, as the compiler does.
            ("file/up.cpp", '#include "../app/main.h"\n', "of app, above file"),
            ("base/support.cpp", '#include "testsupport/TestSupport.h"\n', "test support outside tests"),
        ]
        for name, text, expected in cases:
            with self.subTest(name=name):
                result = self.run_check(dict(SOUND, **{name: text}))
                self.assertEqual(result.returncode, 1)
                self.assertIn(expected, result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)


if __name__ == "__main__":
    unittest.main()
