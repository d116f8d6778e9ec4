"""Asking the running program where its widgets are.

Started with VELLOMAR_LAYOUT_REPORT naming a file, the program writes there,
whenever that name followed by ".request" exists, a JSON report of its
windows (their widgets' allocations on the screen, toolbars, menu bars),
its trays (the model's place and the widgets showing it) and the dock
preview, then removes the request.
"""

import json
import os
import time

from end_to_end import PAUSE, TRIES, Failure, Viewer, wait_for

VARIABLE = "VELLOMAR_LAYOUT_REPORT"


class Layout:
    """The reports of one program run."""

    def __init__(self, viewer, path):
        self.viewer, self.path = viewer, path

    def read(self):
        """The program's report, asked for afresh."""
        if os.path.exists(self.path):
            os.remove(self.path)
        with open(self.path + ".request", "w", encoding="utf-8"):
            pass

        def written():
            try:
                with open(self.path, encoding="utf-8") as file:
                    return json.load(file)
            except (OSError, ValueError):
                return None
        return wait_for("the layout report", written, self.viewer)

    def settle(self, what, test, agreeing=1, pause=PAUSE):
        """The report once `test` holds of it and `agreeing` more reports,
        `pause` seconds apart, are the same: the program lays out over a few
        turns of its loop."""
        last, same = None, 0
        for _ in range(TRIES):
            report = self.read()
            if not test(report):
                last, same = None, 0
            elif report == last:
                same += 1
                if same >= agreeing:
                    return report
            else:
                last, same = report, 0
            time.sleep(pause)
        raise Failure(f"no settled layout with {what}")


def start(program, model, root, **viewer_args):
    """The viewer started from `root` with its report asked for there, and its Layout."""
    path = os.path.join(root, "layout.json")
    viewer = Viewer(program, model, root, environment={VARIABLE: path}, **viewer_args)
    return viewer, Layout(viewer, path)


def frame_of(report):
    """The main window: the framework window with the docking paned."""
    for window in report["windows"]:
        if "dockPaned" in window:
            return window
    raise Failure("no main window in the layout report")


def panes(report):
    """The trays' windows by their names."""
    return {window["text"]: window for window in report["windows"] if "pane" in window}
