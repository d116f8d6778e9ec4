"""Checks that the program exports the entries its libraries look up by name, the window layer its
libraries take from it, and none of its other C++ code; and that neither it nor its libraries
need WebKitGTK at load time, which the web engine loads when it starts, nor FreeImage, which
the first image read or written loads.

Usage: exports_check.py PROGRAM [SHARED_LIBRARY...]
"""
import subprocess
import sys

ENTRIES = {"ZRMainStringTableLookUp", "vellomar_webengine_host"}


def defined_symbols(binary):
    lines = subprocess.run(["nm", "-D", "--defined-only", binary], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    return {parts[-1]: parts[-2] for parts in (line.split() for line in lines) if len(parts) >= 2}


def imported_symbols(binary):
    lines = subprocess.run(["nm", "-D", "--undefined-only", binary], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    return {line.split()[-1] for line in lines if line.strip()}


def needed_libraries(binary):
    lines = subprocess.run(["readelf", "-d", binary], check=True, capture_output=True, text=True).stdout.splitlines()
    return [line.split("[", 1)[1].rstrip("]") for line in lines if "(NEEDED)" in line and "[" in line]


# The namespaces of the window layer (framework, GTK backend, controls).
WINDOW_LAYER = ("6mirova3mfc", "6mirova3gtk", "6mirova8controls")


def main(program, libraries):
    symbols = defined_symbols(program)
    # A type or template that one of the program's shared libraries exports
    # as vague linkage must be one object in the process, so the linker makes
    # the program's copy the one the library binds to. Sanitizer builds,
    # whose checks name more type information, have more of them.
    shared = set()
    for library in libraries:
        shared |= {name for name, kind in defined_symbols(library).items() if kind in ("V", "W")}
    # The process has one window layer, the program's: what a library takes
    # of it is exported, and only that.
    taken = set()
    for library in libraries:
        taken |= {name for name in imported_symbols(library) if any(space in name for space in WINDOW_LAYER)}
    failures = ["not exported as code: " + name for name in sorted(ENTRIES) if symbols.get(name) != "T"]
    # The program's own copies of the foundation code stay its own.
    failures += ["exported: " + name for name in sorted(symbols)
                 if name.startswith("_Z") and "6mirova" in name and name not in shared and name not in taken]
    failures += ["not exported to its libraries: " + name for name in sorted(taken) if name not in symbols]
    failures += [binary + " needs " + name + " at load time" for binary in [program] + libraries
                 for name in needed_libraries(binary) if name.startswith(("libwebkit2gtk", "libjavascriptcoregtk", "libfreeimage"))]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))
