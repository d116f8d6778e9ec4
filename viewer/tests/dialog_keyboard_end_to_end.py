#!/usr/bin/env python3
"""The dialogs worked from the keyboard alone, as a new user does (empty
settings folders): on the first start the licence window's Tab and Shift+Tab
go round its agreement box, its buttons and its page and back, without the
focus ever resting on the dialog itself, and after that round Space ticks
the box and Return goes on to the model; then Preferences, the OpenGL
details it opens, About, New Tray, Rename Tray and Model Info, each opened
from the menu bar: the first focus lands where the user starts (OK, the
default button, in Preferences; the name in the tray dialogs), Tab goes round every control
of the dialog and back to the start, Shift+Tab goes the same way back, and
Escape closes the dialog. Where the keys are is read from the program's
layout report (GTK's focus widget, and the window of ours it lies in). Any
GTK or GLib critical on the program's output fails the test.

usage: dialog_keyboard_end_to_end.py <vellomar-viewer> <sample.qdx>

Every wait is bounded by a count of tries, as in end_to_end.py.
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialogs_end_to_end as dialogs  # noqa: E402
import end_to_end as e2e  # noqa: E402
import layout_report  # noqa: E402

IDOK, IDCANCEL = 1, 2
# The licence window's agreement box and page.
AGREE, PAGE = 1000, 1001
# Presses allowed for one way round a dialog: a web page adds its links.
MOST_PRESSES = 40
# Tries, PAUSE apart, a web page has to answer a key: it answers in a
# process of its own, a second or more late on a busy machine.
PAGE_ANSWER_TRIES = 50


class Walk:
    """A dialog by its Dialog in dialogs_end_to_end.py, the control the keys
    start at (its id, the id's window being a child of the dialog itself or
    of a page in it) and ids the Tab order must hold."""

    def __init__(self, name, first, holds):
        self.dialog = next(d for d in dialogs.DIALOGS if d.name == name)
        self.first, self.holds = first, holds


# The ids of the program's templates: Preferences starts at its default
# button and its round holds its page's list (1178), two boxes and Details;
# the tray dialogs start at their name box; OpenGL Details and About have
# their one button.
WALKS = (
    Walk("Preferences", IDOK, {1178, 1386, 1387, 1205, IDOK, IDCANCEL}),
    Walk("OpenGL Details", IDOK, {IDOK}),
    Walk("About", IDOK, {IDOK}),
    Walk("New Tray", 2349, {2349, 2346, 2347, 2348, IDCANCEL}),
    Walk("Rename Tray", 2349, {2349, 1176, IDCANCEL}),
    # The tool dialog starts at its page list; its shown page's location
    # (2220) is in the round.
    Walk("Model Info", 2205, {2205, 2220}),
)


def dialog_windows(report, title):
    """The open dialog's window and every window inside it, by handle."""
    tops = [w for w in report["windows"] if "toplevel" in w and w.get("visible") and w.get("text") == title]
    if not tops:
        return None, {}
    top = tops[-1]
    inside = {top["handle"]: top}
    grown = True
    while grown:
        grown = False
        for window in report["windows"]:
            if window["handle"] not in inside and window["parent"] in inside:
                inside[window["handle"]] = window
                grown = True
    return top, inside


def keys_at(layout, title):
    """Where the keys of the dialog go: (id, handle, GTK widget type) of the
    window of ours holding GTK's focus widget. The dialog itself is the
    fault this test is for; a window outside it is none of its."""
    def found():
        top, inside = dialog_windows(layout.read(), title)
        if top is None:
            return None
        held = [w for w in inside.values() if w.get("keyboard")]
        if not held:
            return None
        return held[0]
    window = e2e.wait_for(f"the keyboard in {title!r}", found, layout.viewer)
    top, _ = dialog_windows(layout.read(), title)
    if top is not None and window["handle"] == top["handle"]:
        raise e2e.Failure(f"the keys of {title!r} went to the dialog itself, no control of it")
    return window["id"], window["handle"], window.get("keyboardWidget", "")


def press(window, key):
    dialogs.xdo("windowfocus", "--sync", window)
    dialogs.xdo("key", "--clearmodifiers", key)
    time.sleep(e2e.PAUSE)


def go_round(layout, window, title, key, start):
    """The windows the key visits from `start` until it is back there (the
    same window of ours; a page's own links count as its placeholder)."""
    seen = []
    at = start
    for _ in range(MOST_PRESSES):
        before = at
        press(window, key)
        at = keys_at(layout, title)
        # Keys still in a web page went to a link of its own or are not
        # answered yet; the next press must wait for the answer, or it is a
        # second press the page answers in turn, not the next step round.
        for _ in range(PAGE_ANSWER_TRIES):
            if at[1] != before[1] or not at[2].startswith("WebKit"):
                break
            time.sleep(e2e.PAUSE)
            at = keys_at(layout, title)
        if at[1] == start[1]:
            return seen
        if not seen or seen[-1][1] != at[1]:
            seen.append(at)
    raise e2e.Failure(f"{key} in {title!r} did not come back to where it began after {MOST_PRESSES} presses; "
                      f"it went through {[s[0] for s in seen]}")


def licence_round(viewer, layout, root):
    """The licence window: the agreement box first, Tab and Shift+Tab round
    the whole window (its page included), then Space and Return go on."""
    title = e2e.LICENCE
    licence = e2e.find_window(title, viewer)
    dialogs.xdo("windowfocus", "--sync", licence)
    start = keys_at(layout, title)
    if start[0] != AGREE:
        raise e2e.Failure(f"the licence window opened with the keys at {start[0]}, not at its agreement box")
    forward = go_round(layout, licence, title, "Tab", start)
    ids = [AGREE] + [at[0] for at in forward]
    # Continue is off until the box is ticked: Tab goes on to Exit.
    if ids[1:2] != [IDCANCEL] or PAGE not in ids:
        raise e2e.Failure(f"Tab round the licence window went through {ids}, not Exit and then its page")
    back = go_round(layout, licence, title, "shift+Tab", start)
    if [at[1] for at in back] != [at[1] for at in reversed(forward)]:
        raise e2e.Failure(f"Shift+Tab round the licence window went through {[at[0] for at in back]}, "
                          f"not Tab's way {ids} back")
    e2e.stable_capture(licence, root, viewer, "licence-after-tabs")
    press(licence, "space")
    press(licence, "Return")
    print(f"licence: keys start at the box, Tab goes {ids} and back, Shift+Tab {[at[0] for at in back]}; "
          "Space and Return then go on")
    return e2e.find_window("sample", viewer)


def dialog_round(walk, window, layout, viewer):
    dialog = walk.dialog
    found = dialogs.open_from_menu(dialog, window, viewer)
    dialogs.xdo("windowfocus", "--sync", found)
    start = keys_at(layout, dialog.title)
    if walk.first is not None and start[0] != walk.first:
        raise e2e.Failure(f"{dialog.name} opened with the keys at {start[0]}, not at {walk.first}")
    forward = [start] + go_round(layout, found, dialog.title, "Tab", start)
    back = [start] + go_round(layout, found, dialog.title, "shift+Tab", start)
    ids = [at[0] for at in forward]
    if not walk.holds <= set(ids):
        raise e2e.Failure(f"Tab round {dialog.name} went through {ids}, missing {sorted(walk.holds - set(ids))}")
    if [at[1] for at in back] != [forward[0][1]] + [at[1] for at in reversed(forward[1:])]:
        raise e2e.Failure(f"Shift+Tab round {dialog.name} went {[at[0] for at in back]}, not Tab's way {ids} back")
    dialogs.press_escape(found)
    dialogs.wait_gone(dialog.title, viewer, "Escape after the Tab rounds")
    if dialog.inside is not None:
        outer = dialogs.wait_shown(dialog.inside.title, viewer)
        if outer:
            dialogs.press_escape(outer)
            dialogs.wait_gone(dialog.inside.title, viewer, "Escape")
    print(f"{dialog.name}: keys start at {start[0]}, Tab goes {ids} and Shift+Tab the same way back; Escape closes it")


def main(argv):
    if (status := e2e.cannot_run(argv, 3, __doc__)) is not None:
        return status
    program, sample = (os.path.abspath(a) for a in argv[1:3])
    with tempfile.TemporaryDirectory() as root:
        viewer, layout = layout_report.start(program, sample, root, preset=False)
        try:
            window = licence_round(viewer, layout, root)
            e2e.stable_capture(window, root, viewer, "main")
            for walk in WALKS:
                dialog_round(walk, window, layout, viewer)
            e2e.end_cleanly(viewer, window)
            print("the viewer ended with status 0")
        except e2e.Failure as failure:
            e2e.report(str(failure), viewer)
            return 1
        finally:
            viewer.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
