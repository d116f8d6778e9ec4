#!/usr/bin/env python3
"""The viewer started on settings a user's machine can hand it: values no
setting could use, a Viewer.ini far larger than any, settings files the user
marked read-only, and the settings, cache and data folders on a full file
system. Each start must show the sample model and close with status 0 on the
window manager's request, without a GTK critical; every damaged value or file
is told in PreferencesErrors.txt and no settings file is lost.

usage: damaged_settings_end_to_end.py <vellomar-viewer> <sample.qdx> <sample-camera.json>

The full file system is a small tmpfs mounted for the test, which needs root;
where it cannot be mounted that case is skipped and says why.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import silhouette  # noqa: E402

PRODUCT = os.path.join("Vellomar", "Vellomar 2021", "Vellomar")
VIEWER = os.path.join("Vellomar", "Viewer")
# The program's message boxes carry its name alone.
SETTINGS_BOX = "^Viewer$"


def error_log(root):
    """Both generations' PreferencesErrors.txt (each in its private folder):
    the 2021 generation's settings are read, and logged, first."""
    text = ""
    for product in (PRODUCT, VIEWER):
        try:
            with open(os.path.join(root, "data", product, "PreferencesErrors.txt"), encoding="utf-8") as file:
                text += file.read()
        except OSError:
            pass
    return text


def settings_files(root):
    """Every settings file below the folders, by path: its bytes."""
    found = {}
    for top in ("config", "data"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                path = os.path.join(folder, name)
                if name.endswith((".json", ".ini")):
                    with open(path, "rb") as file:
                        found[path] = file.read()
    return found


def shows_sample(viewer, window, root, camera):
    background = numpy.asarray(camera["background"], dtype=int)
    for _ in range(e2e.SETTLE):
        picture = e2e.stable_capture(window, root, viewer, "sample")
        x, y, w, h = silhouette.find_view(picture, background)
        matches, report = silhouette.check(picture[y:y + h, x:x + w], camera)
        if matches:
            return report
        time.sleep(e2e.PAUSE)
    raise e2e.Failure(f"the sample is not where its camera puts it: {report}")


def start_and_close(program, sample, root, camera, told=False):
    """Starts the viewer on the settings below root, answers the box that
    tells the settings cannot be saved when one is due, checks the sample is
    shown and closes it; answers the viewer (its output and end)."""
    viewer = e2e.Viewer(program, sample, root, preset=False)
    try:
        window = e2e.find_window("sample", viewer)
        if told:
            answer_settings_box(viewer, window)
        print("  " + shows_sample(viewer, window, root, camera))
        e2e.end_cleanly(viewer, window)
        return viewer
    except e2e.Failure:
        print(viewer.output())
        raise
    finally:
        viewer.stop()


def harmed(root, before):
    """The settings files of `before` whose bytes are no longer the same."""
    after = settings_files(root)
    return [path for path in before if after.get(path) != before[path]]


def answer_settings_box(viewer, window):
    """The box that tells, once, as soon as the main window is up, that the
    settings cannot be saved: answered with the keyboard."""
    def boxes():
        return [w for w in e2e.visible(SETTINGS_BOX) if w != window]
    box = e2e.wait_for("the box telling that the settings cannot be saved", boxes, viewer)[0]
    e2e.run("xdotool", "windowfocus", "--sync", box, check=False)
    e2e.run("xdotool", "key", "Return")
    e2e.wait_for("the box to close", lambda: not boxes(), viewer)
    time.sleep(1)
    if boxes():
        raise e2e.Failure("the user was told more than once")


def write_json(path, values):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        json.dump(values, file, indent=4)


def values_out_of_range(program, sample, camera):
    """A display scale of 2^32-1 gave a black window and a culling size of
    2^31-1 hid the model; a tray place of two thousand million pixels
    overflowed the placement's arithmetic."""
    with tempfile.TemporaryDirectory() as root:
        config, _ = e2e.preset_preferences(root)
        shared = os.path.join(config, PRODUCT, "SharedPreferences.json")
        with open(shared, encoding="utf-8") as file:
            values = json.load(file)
        values["HighDpiDebug"] = {"DpiScaleFactor": 4294967295}
        values["Preferences"] = {"MinFeatureCullingSizeInPixels": 2147483647, "MaxUndo": -1}
        write_json(shared, values)
        with open(os.path.join(config, "Vellomar", "Viewer.ini"), "a", encoding="utf-8") as file:
            file.write("[Trays-104]\nPlace=4\nAlignment=16384\nFloatLeft=-2000000000\nFloatTop=0\n"
                       "FloatRight=2000000000\nFloatBottom=600\n")
        start_and_close(program, sample, root, camera)
        log = error_log(root)
        for told in ('"DpiScaleFactor"', '"MinFeatureCullingSizeInPixels"', '"FloatLeft"', '"FloatRight"'):
            if told not in log:
                raise e2e.Failure(f"{told} out of range was not told in PreferencesErrors.txt:\n{log}")
        print("values out of range: the sample shown, each value told, closed with status 0")


def huge_viewer_ini(program, sample, camera):
    """A Viewer.ini of 100 MB was read whole (530 MB of memory) and written
    back whole: now it is kept aside as damaged and the defaults are used."""
    with tempfile.TemporaryDirectory() as root:
        config, _ = e2e.preset_preferences(root)
        ini = os.path.join(config, "Vellomar", "Viewer.ini")
        with open(ini, "a", encoding="utf-8") as file:
            line = "#" + "x" * 1022 + "\n"
            for _ in range(100 * 1024):
                file.write(line)
        size = os.path.getsize(ini)
        start_and_close(program, sample, root, camera)
        bad = ini + ".bad"
        if not os.path.exists(bad) or os.path.getsize(bad) != size:
            raise e2e.Failure("the huge Viewer.ini was not kept as Viewer.ini.bad")
        if os.path.getsize(ini) >= size:
            raise e2e.Failure("the huge Viewer.ini was written back")
        if "is larger than any settings file" not in error_log(root):
            raise e2e.Failure("the huge Viewer.ini was not told:\n" + error_log(root))
        print(f"a Viewer.ini of {size >> 20} MB: kept aside, the defaults used, closed with status 0")


def read_only_files(program, sample, camera):
    """Files the user marked read-only were replaced at exit through the
    temporary file and rename: now they are left as they are, and told."""
    with tempfile.TemporaryDirectory() as root:
        e2e.preset_preferences(root)
        before = settings_files(root)
        for path in before:
            os.chmod(path, 0o444)
        start_and_close(program, sample, root, camera, told=True)
        if harmed(root, before):
            raise e2e.Failure(f"read-only settings files were replaced: {harmed(root, before)}")
        if "is marked read-only" not in error_log(root):
            raise e2e.Failure("the read-only files were not told:\n" + error_log(root))
        print("read-only settings: left as they were, told once, closed with status 0")


def full_disk(program, sample, camera):
    """The settings, data and cache folders on a full file system: the GL
    driver's disk cache died of SIGBUS before any window. Now the start
    shows the model, the user is told the settings cannot be saved, and no
    settings file is harmed."""
    if os.geteuid() != 0:
        return "mounting a small file system needs root"
    with tempfile.TemporaryDirectory() as root:
        small = os.path.join(root, "small")
        os.makedirs(small)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1M", "tmpfs", small],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            return "cannot mount a tmpfs here: " + mounted.stderr.strip()
        try:
            for name in ("config", "data", "cache"):
                os.makedirs(os.path.join(small, name))
                os.symlink(os.path.join(small, name), os.path.join(root, name))
            e2e.preset_preferences(root)
            before = settings_files(root)
            # Filled to the last byte.
            try:
                with open(os.path.join(small, "filler"), "wb") as file:
                    while True:
                        file.write(b"\0" * 4096)
                        file.flush()
            except OSError:
                pass
            viewer = start_and_close(program, sample, root, camera, told=True)
            if "shader cache is off" not in viewer.output():
                raise e2e.Failure("the driver's disk cache was not turned off:\n" + viewer.output())
            if harmed(root, before):
                raise e2e.Failure(f"settings files were harmed on the full disk: {harmed(root, before)}")
        finally:
            subprocess.run(["umount", small], check=False)
    print("a full disk: the driver's cache off, the sample shown, the user told once, closed with status 0")
    return None


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs an X display")
        return e2e.SKIP
    for tool in ("xdotool", "import"):
        if shutil.which(tool) is None:
            print(f"needs {tool}")
            return e2e.SKIP
    program, sample, camera_file = (os.path.abspath(a) for a in argv[1:])
    with open(camera_file, encoding="utf-8") as file:
        camera = json.load(file)
    try:
        values_out_of_range(program, sample, camera)
        huge_viewer_ini(program, sample, camera)
        read_only_files(program, sample, camera)
        skipped = full_disk(program, sample, camera)
    except e2e.Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    if skipped:
        print(f"the full disk case was skipped: {skipped}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
