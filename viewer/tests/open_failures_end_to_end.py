#!/usr/bin/env python3
"""A model that cannot be opened, met as a user meets it: with the sample
open, File > Open of a file the user may not read (its path typed into the
chooser), and a recent file that was removed from the disk, chosen from the
File menu. Each is told in one message box that names the reason; the box
is dismissed with Escape once and with Return once; the sample stays shown,
and the recent entry that no longer exists leaves the list (also in
Viewer.ini after the close). Any GTK or GLib critical fails the test.

usage: open_failures_end_to_end.py <vellomar-viewer> <sample.qdx> <second.qdx> <sample-camera.json>

The superuser reads any file: run as root, the program is started without
the two capabilities that let it pass over a file's permissions (setpriv),
so that the unreadable file is refused as it is for any other user.
"""

import json
import os
import shutil
import stat
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import layout_report  # noqa: E402
import silhouette  # noqa: E402

DROPPED = "-dac_override,-dac_read_search"


def without_override(program, root):
    """The program itself, or as root a script that starts it without the
    right to read what its permissions forbid."""
    if os.geteuid() != 0:
        return program
    wrapper = os.path.join(root, "vellomar-viewer")
    with open(wrapper, "w", encoding="utf-8") as file:
        file.write(f'#!/bin/sh\nexec setpriv --inh-caps={DROPPED} --bounding-set={DROPPED} "{program}" "$@"\n')
    os.chmod(wrapper, stat.S_IRWXU)
    return wrapper


def sample_shown(window, root, viewer, camera, name):
    """Raises unless the window shows the sample as its camera puts it."""
    if "sample" not in e2e.run("xdotool", "getwindowname", window, check=False):
        raise e2e.Failure(f"{name}: the title no longer names the sample")
    background = numpy.asarray(camera["background"], dtype=int)
    for _ in range(e2e.SETTLE):
        picture = e2e.stable_capture(window, root, viewer, name)
        x, y, w, h = silhouette.find_view(picture, background)
        matches, account = silhouette.check(picture[y:y + h, x:x + w], camera)
        if matches:
            return
        time.sleep(e2e.PAUSE)
    raise e2e.Failure(f"{name}: the sample is not shown as before ({account})")


def answer_box(reports, expected, key, viewer):
    """The one message box up says `expected`; `key` dismisses it."""
    def up(report):
        return report["messageBoxes"]
    report = reports.settle("a message box", up)
    boxes = report["messageBoxes"]
    if len(boxes) != 1 or boxes[0]["text"] != expected:
        raise e2e.Failure(f"expected one box saying {expected!r}, found {boxes}")
    box = e2e.find_window(f"^{boxes[0]['title']}$", viewer)
    e2e.run("xdotool", "windowfocus", "--sync", box, check=False)
    e2e.run("xdotool", "key", key)
    reports.settle("the box dismissed", lambda r: not up(r))
    # One failure, one message: no second box follows.
    time.sleep(1)
    if up(reports.read()):
        raise e2e.Failure(f"a second box after {key}: {reports.read()['messageBoxes']}")


def recent_item(report, name):
    """The File menu's recent entry of the file (its path may be shortened)."""
    return next((item for item in report["menuItems"] if item["rect"] and item["label"][:1].isdigit()
                 and item["label"].endswith(("/" + name, " " + name))), None)


def file_menu(reports, window):
    """The File menu opened with the pointer; the settled report."""
    file_item = reports.settle("the File menu's title", lambda r: any(
        item["label"] == "File" and item["rect"] for item in r["menuItems"]))
    rect = next(item["rect"] for item in file_item["menuItems"] if item["label"] == "File")
    e2e.run("xdotool", "mousemove", str((rect[0] + rect[2]) // 2), str((rect[1] + rect[3]) // 2), "click", "1")
    return reports.settle("the File menu open", lambda r: any(
        item["label"].startswith("Open") and item["rect"] for item in r["menuItems"]))


def click(rect):
    e2e.run("xdotool", "mousemove", str((rect[0] + rect[2]) // 2), str((rect[1] + rect[3]) // 2))
    time.sleep(e2e.PAUSE * 2)
    e2e.run("xdotool", "click", "1")


def main(argv):
    status = e2e.cannot_run(argv, 5, __doc__)
    if status is not None:
        return status
    if os.geteuid() == 0 and shutil.which("setpriv") is None:
        print("needs setpriv to start the program without the superuser's reading rights")
        return e2e.SKIP
    program, sample, second, camera_file = (os.path.abspath(a) for a in argv[1:])
    with open(camera_file, encoding="utf-8") as file:
        camera = json.load(file)

    with tempfile.TemporaryDirectory() as root:
        models = os.path.join(root, "models")
        os.makedirs(models)
        gone, locked = os.path.join(models, "gone.qdx"), os.path.join(models, "locked.qdx")
        for copy in (gone, locked):
            shutil.copyfile(second, copy)
        os.chmod(locked, 0)
        # The first start opens gone.qdx, so that it is a recent file; the
        # sample then comes through File > Open.
        viewer, reports = layout_report.start(without_override(program, root), gone, root)
        try:
            window = e2e.find_window("gone", viewer)
            e2e.stable_capture(window, root, viewer, "gone")
            e2e.open_through_chooser(window, sample, root, viewer)
            sample_shown(window, root, viewer, camera, "sample")

            for key in ("Escape", "Return"):
                e2e.type_into_chooser(window, locked, root, viewer)
                answer_box(reports, f"Vellomar could not open {locked}.\n\nYou do not have permission to open it.",
                           key, viewer)
                sample_shown(window, root, viewer, camera, f"after-locked-{key}")
                print(f"File > Open of an unreadable file: one box with the reason, dismissed with {key};"
                      " the sample stays")

            os.remove(gone)
            report = file_menu(reports, window)
            item = recent_item(report, "gone.qdx")
            if item is None:
                raise e2e.Failure(f"no recent entry for gone.qdx in {[i['label'] for i in report['menuItems']]}")
            click(item["rect"])
            answer_box(reports, f"Vellomar could not open {gone}.\n\nIt does not exist.", "Return", viewer)
            sample_shown(window, root, viewer, camera, "after-gone")
            report = file_menu(reports, window)
            if recent_item(report, "gone.qdx") is not None:
                raise e2e.Failure("the recent entry that no longer exists is still listed")
            if recent_item(report, "sample.qdx") is None:
                raise e2e.Failure("the sample is not listed as a recent file")
            e2e.run("xdotool", "key", "Escape")
            reports.settle("the File menu closed", lambda r: recent_item(r, "sample.qdx") is None)
            print("a recent file removed from the disk: one box with the reason; the entry left the list")

            e2e.end_cleanly(viewer, window, allowed=(e2e.CHOOSER_COMPLETION,))
            with open(os.path.join(root, "config", "Vellomar", "Viewer.ini"), encoding="utf-8") as file:
                profile = file.read()
            if f"={sample}\n" not in profile or "gone.qdx" in profile or "locked.qdx" in profile:
                raise e2e.Failure(f"Viewer.ini's recent files should hold the sample alone:\n{profile}")
            print("closed with status 0; Viewer.ini lists the sample, not the files that failed")
        except e2e.Failure as failure:
            return e2e.report(failure, viewer)
        finally:
            viewer.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
