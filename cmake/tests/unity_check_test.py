#!/usr/bin/env python3
"""The unity-build name check on small fixture targets, one planted clash at a time."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "unity_check.py")

# Two files of one target that share no namespace-scope name: same names in
# other scopes, members, declarations, macros undone, bodies that look like
# definitions, and raw strings and comments with braces in them.
SOUND = {
    "lib/a.cpp": '''#include "lib/a.h"
#define LOCAL_TWICE(x) (x * 2)
MIROVA_IMPLEMENT_SERIAL(CThing, CBase, 1)

namespace mirova::lib {
namespace {
constexpr const char* kAShader = R"(void main() { gl_Position = vec4(0); })";
template <class T>
bool AHelper(const T& value) { return value > 0; }  // "Shared(" in a comment { }
struct AState : public Base<int> {
  int Shared() const { return 1; }
};
}  // namespace

void CThing::Shared(int value) { if (value) { AHelper(value); } }
static void Declared(int);
}  // namespace mirova::lib
#undef LOCAL_TWICE
''',
    "lib/b.cpp": '''namespace mirova::lib {
namespace {
const char kQuote = '"';
int counter = 1'000;
std::map<int, int> kTable, kOther;
class BState final : public ::testing::Test {};
void Shared(double value) { ::testing::Message() << value; }
}  // namespace
static void Declared(int);
}  // namespace mirova::lib
namespace mirova::other {
namespace {
void AHelper() {}
}  // namespace
}  // namespace mirova::other
''',
    "other/c.cpp": '''namespace mirova::lib {
namespace {
void Shared(double) {}
}  // namespace
}  // namespace mirova::lib
''',
}


class UnityCheckTest(unittest.TestCase):
    def run_check(self, files):
        with tempfile.TemporaryDirectory() as root:
            entries = []
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as out:
                    out.write(text)
                target = name.split("/")[0]
                entries.append({"directory": root, "file": path,
                                "command": f"c++ -o {target}/CMakeFiles/{target}.dir/{name}.o -c {path}"})
            database = os.path.join(root, "compile_commands.json")
            with open(database, "w") as out:
                json.dump(entries, out)
            return subprocess.run([sys.executable, CHECK, database, root], capture_output=True, text=True)

    def test_sound_target_passes(self):
        result = self.run_check(SOUND)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_planted_clashes_fail(self):
        cases = [
            # (text added to lib/c.cpp, what the message must name)
            ("namespace mirova::lib { namespace { int AHelper(int x) { return x; } } }\n",
             "'mirova::lib::AHelper' is defined in lib/a.cpp:8 (function), lib/c.cpp:1 (function)"),
            ("namespace mirova::lib { namespace { struct BState {}; } }\n", "'mirova::lib::BState'"),
            ("namespace mirova { namespace lib { constexpr int kAShader = 1; } }\n", "'mirova::lib::kAShader'"),
            ("namespace mirova::lib {\nstatic int Shared(int x) { return x; }\n}\n", "lib/c.cpp:2 (function)"),
            ("namespace mirova::lib { using AState = int; }\n", "'mirova::lib::AState'"),
            ("namespace mirova::lib { namespace { constexpr int kFirst = 1, counter = 2; } }\n",
             "'mirova::lib::counter' is defined in lib/b.cpp:4 (variable), lib/c.cpp:1 (variable)"),
            ("#define LOCAL_TWICE(x) (x + x)\n", "macro 'LOCAL_TWICE' is left defined in lib/b.cpp, lib/c.cpp"),
            ("namespace mirova::lib {\nvoid F() { SCOPED_TRACE(testing::Message() << 1); }\n}\n",
             "lib/c.cpp:2: GoogleTest named as 'testing::'"),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                files = dict(SOUND)
                files["lib/c.cpp"] = text
                if "LOCAL_TWICE" in text:
                    files["lib/b.cpp"] = SOUND["lib/b.cpp"] + "#define LOCAL_TWICE(x) (x)\n"
                result = self.run_check(files)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(expected, result.stdout)


if __name__ == "__main__":
    unittest.main()
