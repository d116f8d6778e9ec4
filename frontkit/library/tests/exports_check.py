"""Checks that libfrontkit.so exports exactly the names its version script lets through."""
import fnmatch
import glob
import subprocess
import sys


def patterns(map_file):
    text = open(map_file, encoding="utf-8").read()
    block = text[text.index("{", text.index('extern "C++"')) + 1:text.index("}", text.index('extern "C++"'))]
    # A quoted entry is matched exactly, an unquoted one as a pattern.
    entries = [entry.strip() for entry in block.split(";") if entry.strip()]
    return [glob.escape(entry[1:-1]) if entry.startswith('"') else entry for entry in entries]


def main(library, map_file):
    allowed = patterns(map_file)
    lines = subprocess.run(["nm", "-D", "--defined-only", "-C", library], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    names = [line.split(" ", 2)[2] for line in lines if line.count(" ") >= 2]
    stray = [name for name in names if not any(fnmatch.fnmatchcase(name, p) for p in allowed)]
    for name in stray:
        print("exported but not listed:", name)
    expected = ["common::application::CleanUp()", "Vellomar::ImageExport::ParseLineScale(*",
                "LoadFrontkitResourceDll(char16_t const*)", "common::application::SetMainNativeWindow(void*)", "Analytics::Log(*", "vtable for Analytics",
                "Grentova::IWelcomeFiles::CallAction(*", "vtable for Grentova::IWelcomeUrls",
                "mirova::application::CreateLoginDialogAndDoModal(*"]
    missing = [p for p in expected if not any(fnmatch.fnmatchcase(name, p) for name in names)]
    for name in missing:
        print("not exported:", name)
    return 1 if stray or missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
