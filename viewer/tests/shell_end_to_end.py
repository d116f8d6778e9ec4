#!/usr/bin/env python3
"""The program's shell as a new user meets it: the command line (help
without a display, what it ignores told on the error stream), the files a
first start leaves in empty settings folders, File > Open starting in the
model's folder, and File > Print Setup choosing the paper of the next print.
Any GTK or GLib critical on the program's output fails the test.

usage: shell_end_to_end.py <vellomar-viewer> <sample.qdx> <second.qdx>

Every wait is bounded by a count of tries or captures, as in end_to_end.py.
"""

import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import print_end_to_end as p2e  # noqa: E402

# A start that prints its usage loads the program's libraries and nothing more.
HELP_SECONDS = 60


@contextlib.contextmanager
def started(program, model, root, extra=()):
    """The viewer on the model; its output is shown when the case fails, and
    it is stopped at the end."""
    viewer = e2e.Viewer(program, model, root, extra=extra)
    try:
        yield viewer
    except e2e.Failure:
        print(viewer.output())
        raise
    finally:
        viewer.stop()


def help_without_display(program):
    """--help and -h print the usage and end with status 0 without a display
    and without asking for the licence; nothing is written."""
    for option in ("--help", "-h"):
        with tempfile.TemporaryDirectory() as root:
            env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
            env.update(XDG_CONFIG_HOME=os.path.join(root, "config"), XDG_DATA_HOME=os.path.join(root, "data"),
                       XDG_CACHE_HOME=os.path.join(root, "cache"), HOME=root)
            done = subprocess.run([program, option], env=env, cwd=root, capture_output=True, text=True,
                                  timeout=HELP_SECONDS)
            if done.returncode != 0:
                raise e2e.Failure(f"{option} ended with status {done.returncode}: {done.stderr.strip()}")
            if not done.stdout.startswith("Usage: vellomar-viewer") or "--help" not in done.stdout:
                raise e2e.Failure(f"{option} printed no usage: {done.stdout!r}")
            if done.stderr.strip():
                raise e2e.Failure(f"{option} wrote to the error stream: {done.stderr.strip()}")
            left = [os.path.relpath(os.path.join(folder, name), root)
                    for folder, folders, files in os.walk(root) for name in folders + files]
            if left:
                raise e2e.Failure(f"{option} left files behind: {left}")
    print("--help and -h: the usage on standard output, status 0, no display needed, nothing written")


def command_line_notes(program, sample, second):
    """An unknown option and a second model are each named in one line on the
    error stream; the first model opens as ever."""
    with tempfile.TemporaryDirectory() as root:
        with started(program, sample, root, extra=(second, "--bogus")) as viewer:
            window = e2e.find_window("sample", viewer)
            e2e.stable_capture(window, root, viewer, "noted")
            output = viewer.output()
            for line in ("vellomar-viewer: unknown option --bogus ignored",
                         f"vellomar-viewer: one model is opened at a time: \"{second}\" is ignored"):
                if line not in output.splitlines():
                    raise e2e.Failure(f"no line {line!r} in the output")
            e2e.end_cleanly(viewer, window)
    print("an unknown option and a second model were told on the error stream; the first model opened")


def made_under(root):
    """Every file and folder under the settings folders, relative to the root."""
    made = set()
    for base in ("config", "data", "cache"):
        for folder, folders, files in os.walk(os.path.join(root, base)):
            for name in folders + files:
                made.add(os.path.relpath(os.path.join(folder, name), root))
    return made


# What a first start writes, as README.md names it; the web engine's folder
# is matched by its start and may hold what the engine keeps there.
EXPECTED = {
    "config/Vellomar",
    "config/Vellomar/Viewer.ini",
    "config/Vellomar/Viewer",
    "config/Vellomar/Viewer/SharedPreferences.json",
    "config/Vellomar/Vellomar 2021",
    "config/Vellomar/Vellomar 2021/Vellomar",
    "config/Vellomar/Vellomar 2021/Vellomar/SharedPreferences.json",
    "data/Vellomar",
    "data/Vellomar/Viewer",
    "data/Vellomar/Viewer/PrivatePreferences.json",
    "data/Vellomar/Vellomar 2021",
    "data/Vellomar/Vellomar 2021/Vellomar",
}
WEB_CACHE = "config/Vellomar/Vellomar 2021/WebCache-"
# Kept by the system's libraries for every program, not by the viewer.
SYSTEM_CACHES = ("cache/mesa_shader_cache", "cache/fontconfig")


def first_start_files(program, sample):
    """A first start from empty settings folders (licence accepted, the
    window closed, then a second start) writes only what README.md names:
    no sign-in session without a sign-in, and the web engine's data in its
    WebCache folder."""
    with tempfile.TemporaryDirectory() as root:
        e2e.first_start(program, sample, root)
        made = made_under(root)
        unexpected = sorted(path for path in made - EXPECTED
                            if not path.startswith(WEB_CACHE) and not path.startswith(SYSTEM_CACHES))
        missing = sorted(EXPECTED - made)
        if unexpected or missing:
            raise e2e.Failure(f"the first start made {unexpected} that README.md does not name"
                              f" and not {missing} that it does")
    print("a first start wrote only the files README.md names")


def open_starts_in_the_models_folder(program, sample, second):
    """File > Open starts in the open model's folder: a bare name typed into
    the chooser's location field names the model beside it."""
    with tempfile.TemporaryDirectory() as root:
        with started(program, sample, root) as viewer:
            window = e2e.find_window("sample", viewer)
            e2e.stable_capture(window, root, viewer, "before-open")
            e2e.open_through_chooser(window, os.path.basename(second), root, viewer)
            e2e.end_cleanly(viewer, window, allowed=(e2e.CHOOSER_COMPLETION,))
    print("File > Open started in the model's folder: a bare name opened the model beside it")


def choose_from_file_menu(window, downs, viewer):
    """The File menu opened with the mouse at the menu bar's first item, then
    Down `downs` times and Return once it has had time to open."""
    ox, oy = e2e.window_origin(window)
    e2e.run("xdotool", "mousemove", str(ox + 20), str(oy + 12), "click", "1")
    for _ in range(e2e.SETTLE):
        if not viewer.alive():
            break
        time.sleep(e2e.PAUSE)
    e2e.run("xdotool", "key", *(["Down"] * downs), "Return")


def print_setup_turns_the_page(program, sample):
    """File > Print Setup shows GTK's page set-up, not the print dialog;
    Landscape chosen there (Alt+O to the orientations, Down to the one below
    Portrait) turns the page the next print writes."""
    with tempfile.TemporaryDirectory() as root:
        pdf = os.path.join(root, "turned.pdf")
        with started(program, sample, root) as viewer:
            window = e2e.find_window("sample", viewer)
            e2e.stable_capture(window, root, viewer, "before-setup")
            # Open, Print, Print Preview, Print Setup.
            choose_from_file_menu(window, 4, viewer)
            setup = e2e.find_window("^Page Setup$", viewer)
            if e2e.visible("^Print$"):
                raise e2e.Failure("Print Setup showed the print dialog")
            e2e.run("xdotool", "windowfocus", "--sync", setup, check=False)
            p2e.settle(setup, root, viewer, "page-setup")
            e2e.run("xdotool", "key", "alt+o")
            p2e.settle(setup, root, viewer, "orientation")
            e2e.run("xdotool", "key", "Down")
            p2e.settle(setup, root, viewer, "landscape")
            e2e.run("xdotool", "key", "Return")
            e2e.wait_for("the page set-up closed", lambda: not e2e.visible("^Page Setup$"), viewer)

            e2e.run("xdotool", "windowfocus", "--sync", window, check=False)
            e2e.run("xdotool", "key", "--clearmodifiers", "ctrl+p")
            dialog = e2e.find_window("^Print$", viewer)
            p2e.print_to_file(dialog, pdf, viewer, root)
            e2e.wait_for("the PDF", lambda: os.path.exists(pdf) and "Page size:" in e2e.run("pdfinfo", pdf, check=False),
                         viewer)
            size = e2e.run("pdfinfo", pdf).split("Page size:")[1].split()
            width, height = float(size[0]), float(size[2])
            print(f"after Print Setup with Landscape the page is {width:g} x {height:g} pts")
            if width <= height:
                raise e2e.Failure("the printed page is not turned")
            e2e.end_cleanly(viewer, window)
    print("Print Setup chose the page set-up that the next print used")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    program, sample, second = (os.path.abspath(a) for a in argv[1:])
    try:
        help_without_display(program)
    except (e2e.Failure, subprocess.TimeoutExpired) as failure:
        print(f"FAILED: {failure}")
        return 1
    if not os.environ.get("DISPLAY"):
        print("needs an X display for the rest")
        return e2e.SKIP
    for tool in ("xdotool", "import", "pdfinfo"):
        if shutil.which(tool) is None:
            print(f"needs {tool}")
            return e2e.SKIP
    try:
        command_line_notes(program, sample, second)
        first_start_files(program, sample)
        open_starts_in_the_models_folder(program, sample, second)
        print_setup_turns_the_page(program, sample)
    except e2e.Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
