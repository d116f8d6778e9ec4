"""Checks that the program exports the entries its libraries look up by name, and none of its own C++ code."""
import subprocess
import sys

ENTRIES = {"ZRMainStringTableLookUp", "vellomar_webengine_host"}


def main(program):
    lines = subprocess.run(["nm", "-D", "--defined-only", program], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    symbols = {parts[-1]: parts[-2] for parts in (line.split() for line in lines) if len(parts) >= 2}
    failures = ["not exported as code: " + name for name in sorted(ENTRIES) if symbols.get(name) != "T"]
    # The program's own copies of the foundation code stay its own.
    failures += ["exported: " + name for name in sorted(symbols) if name.startswith("_Z") and "6mirova" in name]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
