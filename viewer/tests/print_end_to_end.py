#!/usr/bin/env python3
"""Printing as a user meets it on a machine without a print server: the
program started on the sample model under the test display, Ctrl+P, the
print dialog's file printer chosen with the keyboard and a PDF named in its
file field, then the window closed by the window manager's request. The PDF
must have one page whose model area has the shape of the model on screen,
and the program must end with status 0.

usage: print_end_to_end.py <vellomar-viewer> <sample.qdx> <sample-camera.json>

Every wait is bounded by a count of tries or captures, as in end_to_end.py.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import silhouette  # noqa: E402

# The share of the model's cells on screen and on paper that must agree.
AGREEMENT = 0.85
# The grid the two model areas are compared on.
CELLS = 48
# A channel this far from the background counts as the model's.
INK = 24


def model_box(pixels, *grounds):
    """The box (x0, y0, x1, y1) of the pixels that differ from each of the
    grounds (the view's background, and on paper the paper's white)."""
    ink = numpy.ones(pixels.shape[:2], dtype=bool)
    for ground in grounds:
        ink &= numpy.any(numpy.abs(pixels.astype(int) - ground) > INK, axis=2)
    ys, xs = numpy.nonzero(ink)
    if len(xs) == 0:
        return None, ink
    return (xs.min(), ys.min(), xs.max() + 1, ys.max() + 1), ink


def cells(ink, box):
    """The model's box cut into CELLS x CELLS cells, each true when it holds ink."""
    x0, y0, x1, y1 = box
    part = ink[y0:y1, x0:x1]
    picture = Image.fromarray((part * 255).astype(numpy.uint8)).resize((CELLS, CELLS), Image.BOX)
    return numpy.asarray(picture) > 32


def agreement(screen, paper):
    both = numpy.logical_and(screen, paper).sum()
    either = numpy.logical_or(screen, paper).sum()
    return both / either if either else 0.0


def settle(window, root, viewer, name):
    """Waits for the window to hold still before the next keys; one that keeps
    changing (a spinner, a busy machine's slow redraws) is taken as it is once
    the captures are spent, since the keys queue behind what it still does."""
    try:
        e2e.stable_capture(window, root, viewer, name)
    except e2e.Failure:
        if not viewer.alive():
            raise


def print_to_file(dialog, pdf, viewer, root):
    """The printer list holds the file printer only (no print server): Down
    chooses it, its File button (the next in the tab order) opens the file
    chooser, which takes the PDF's path, and Alt+P presses Print."""
    e2e.run("xdotool", "windowfocus", "--sync", dialog, check=False)
    settle(dialog, root, viewer, "dialog")
    e2e.run("xdotool", "key", "Down")
    settle(dialog, root, viewer, "file printer")
    e2e.run("xdotool", "key", "Tab", "space")
    chooser = e2e.find_window("^Select a filename$", viewer)
    e2e.run("xdotool", "windowfocus", "--sync", chooser, check=False)
    settle(chooser, root, viewer, "chooser")
    e2e.run("xdotool", "key", "ctrl+a")
    e2e.run("xdotool", "type", "--delay", "5", pdf)
    settle(chooser, root, viewer, "named")
    e2e.run("xdotool", "key", "Return")
    e2e.wait_for("the chooser closed",
                 lambda: not e2e.run("xdotool", "search", "--onlyvisible", "--name", "^Select a filename$",
                                     check=False).split(), viewer)
    e2e.run("xdotool", "windowfocus", "--sync", dialog, check=False)
    settle(dialog, root, viewer, "ready")
    e2e.run("xdotool", "key", "alt+p")


def main(argv):
    if (status := e2e.cannot_run(argv, 4, __doc__, ("xdotool", "import", "pdfinfo", "pdftoppm"))) is not None:
        return status
    program, sample, camera_file = (os.path.abspath(a) for a in argv[1:])
    with open(camera_file, encoding="utf-8") as file:
        camera = json.load(file)
    background = numpy.asarray(camera["background"], dtype=int)

    with tempfile.TemporaryDirectory() as root:
        pdf = os.path.join(root, "printed sample.pdf")
        viewer = e2e.Viewer(program, sample, root)
        try:
            window = e2e.find_window("sample", viewer)
            for _ in range(e2e.SETTLE):
                first = e2e.stable_capture(window, root, viewer, "first")
                x, y, w, h = silhouette.find_view(first, background)
                matches, report = silhouette.check(first[y:y + h, x:x + w], camera)
                if matches:
                    break
                time.sleep(e2e.PAUSE)
            if not matches:
                raise e2e.Failure(f"the sample is not where its camera puts it: {report}")
            screen_box, screen_ink = model_box(first[y:y + h, x:x + w], background)

            e2e.run("xdotool", "windowfocus", "--sync", window, check=False)
            e2e.run("xdotool", "key", "--clearmodifiers", "ctrl+p")
            dialog = e2e.find_window("^Print$", viewer)
            print_to_file(dialog, pdf, viewer, root)
            e2e.wait_for("the PDF", lambda: os.path.exists(pdf) and "Pages:" in e2e.run("pdfinfo", pdf, check=False),
                         viewer)
            info = e2e.run("pdfinfo", pdf)
            pages = int(info.split("Pages:")[1].split()[0])
            if pages != 1:
                raise e2e.Failure(f"the PDF has {pages} pages")
            e2e.run("pdftoppm", "-r", "72", "-png", "-singlefile", pdf, os.path.join(root, "page"))
            page = numpy.asarray(Image.open(os.path.join(root, "page.png")).convert("RGB"))
            paper_box, paper_ink = model_box(page, background, numpy.array([255, 255, 255]))
            if paper_box is None:
                raise e2e.Failure("the printed page shows no model")
            share = agreement(cells(screen_ink, screen_box), cells(paper_ink, paper_box))
            screen_aspect = (screen_box[2] - screen_box[0]) / (screen_box[3] - screen_box[1])
            paper_aspect = (paper_box[2] - paper_box[0]) / (paper_box[3] - paper_box[1])
            print(f"printed: {pages} page; model area agrees on {share:.2f} of its cells, "
                  f"aspect {paper_aspect:.2f} on paper, {screen_aspect:.2f} on screen")
            if share < AGREEMENT or abs(paper_aspect / screen_aspect - 1) > 0.1:
                raise e2e.Failure("the printed model does not have the shape of the model on screen")

            e2e.close_window(window)
            status = e2e.wait_exit(viewer)
            if status != 0:
                raise e2e.Failure(f"the viewer ended with status {status}")
            print("closed with status 0")
        except e2e.Failure as failure:
            print(f"FAILED: {failure}")
            print("--- viewer output ---")
            print(viewer.output())
            return 1
        finally:
            viewer.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
