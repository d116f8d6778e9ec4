"""Checks that libfrontkit.so exports exactly the names its version script lets through, and that it
takes the window layer from its host instead of carrying a copy of its own."""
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
                "LoadFrontkitResourceDll(char16_t const*)", "Analytics::Log(*", "vtable for Analytics",
                "Grentova::IWelcomeFiles::CallAction(*", "vtable for Grentova::IWelcomeUrls",
                "mirova::application::CreateLoginDialogAndDoModal(*"]
    missing = [p for p in expected if not any(fnmatch.fnmatchcase(name, p) for name in names)]
    for name in missing:
        print("not exported:", name)

    # The window layer is the process's: its backend and dialogs come from
    # the host, and none of its GTypes is registered from inside the library.
    lines = subprocess.run(["nm", "-D", "--undefined-only", "-C", library], check=True,
                           capture_output=True, text=True).stdout.splitlines()
    imported = [line.split(None, 1)[1] for line in lines if line.strip().startswith("U ")]
    from_host = ["mirova::gtk::GtkBackend::Instance()", "mirova::mfc::CDialog::DoModal()"]
    copied = [name for name in from_host if name not in imported]
    for name in copied:
        print("not taken from the host:", name)
    binary = open(library, "rb").read()
    types = [name for name in (b"MirovaClientArea", b"MirovaStaticLabel", b"MirovaPaneSlot") if name in binary]
    for name in types:
        print("registers the window layer's GType:", name.decode())
    return 1 if stray or missing or copied or types else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
