#!/usr/bin/env python3
"""Fails when a folder's code includes a header of a folder above it.

The layers file (written by CMake from MIROVA_FOLDERS) lists one layer a line,
lowest first; a line of several folders is one layer whose folders may include
each other. A file belongs to the longest listed folder that holds it. Tests and
fuzz targets may also include testsupport/, nothing else may.

usage: layer_check.py <source root> <layers file>
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
TEST_SUPPORT = "testsupport"


def read_layers(path):
    layer_of = {}
    with open(path, encoding="utf-8") as layers:
        for number, line in enumerate(l for l in layers if l.strip()):
            for folder in line.split():
                layer_of[folder.strip("/")] = number
    return layer_of


def owner(relative, folders):
    """The longest folder of `folders` holding the root-relative path, or None."""
    best = None
    for folder in folders:
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def is_test_code(relative):
    return any(part in ("tests", "fuzz") for part in relative.split("/")[:-1])


def resolve(root, including, name):
    """The root-relative path an include names: beside the including file
    first, as the compiler looks for quoted names, else from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, beside)) and not beside.startswith(".."):
        return beside.replace(os.sep, "/")
    return os.path.normpath(name).replace(os.sep, "/")


def check(root, layer_of):
    """Returns one message per upward include under `root`."""
    folders = list(layer_of)
    faults = []
    for folder in folders:
        top = os.path.join(root, folder)
        for directory, _, files in os.walk(top):
            for file in sorted(files):
                if not file.endswith(SOURCE_SUFFIXES):
                    continue
                relative = os.path.relpath(os.path.join(directory, file), root).replace(os.sep, "/")
                if owner(relative, folders) != folder:
                    continue  # a listed folder below this one checks it
                with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
                    for line_number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(root, relative, match.group(1))
                        where = f"{relative}:{line_number}: includes {match.group(1)}"
                        if target == TEST_SUPPORT or target.startswith(TEST_SUPPORT + "/"):
                            if not is_test_code(relative):
                                faults.append(f"{where}, test support outside tests and fuzz targets")
                            continue
                        target_folder = owner(target, folders)
                        if target_folder is not None and layer_of[target_folder] > layer_of[folder]:
                            faults.append(f"{where}, of {target_folder}, above {folder}")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    faults = check(argv[1], read_layers(argv[2]))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) of a higher layer", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
