#!/usr/bin/env python3
"""The dialogs with buttons of their own, left by those buttons and by
Return, with the main window small (640x480) and large: a new user's start
(empty settings folders, the licence accepted from the keyboard), each dialog
opened from the menu bar, left once with a click on its Cancel button (its
Close or OK where it has no Cancel) and once with Return; then a new tray
named by typing straight into the New Tray dialog as it opens, which must
give a tray of that name. Each time the dialog must go; the program must end
with status 0 when its window is closed, and any GTK or GLib critical on its
output fails the test. Escape and the close box have their test in
dialogs_end_to_end.py.

usage: dialog_buttons_end_to_end.py <vellomar-viewer> <sample.qdx>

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

# The dialogs whose buttons are the program's own (the file chooser and the
# print dialogs are the toolkit's, answered by Escape in dialogs_end_to_end.py),
# New Tray last: a tray it adds moves the Window menu's later items down.
WITH_BUTTONS = ("Preferences", "OpenGL Details", "About", "Rename Tray", "New Tray")
# A button's id: Cancel, else OK (the About box's only button, OpenGL Details' Close).
IDCANCEL, IDOK = 2, 1
TYPED_NAME = "Sketches"


def leaving_button(report, title):
    """The screen centre of the open dialog's Cancel button, else its OK."""
    dialog = [w for w in report["windows"] if w.get("toplevel") and w.get("visible") and w.get("text") == title]
    if not dialog:
        return None
    handle = dialog[-1]["handle"]
    buttons = {w["id"]: w["rect"] for w in report["windows"] if w.get("parent") == handle and w.get("visible")}
    for ident in (IDCANCEL, IDOK):
        if ident in buttons:
            left, top, right, bottom = buttons[ident]
            return (left + right) // 2, (top + bottom) // 2
    return None


def close_dialog(dialog, window, layout, viewer, way):
    found = dialogs.open_from_menu(dialog, window, viewer)
    if way == "button":
        place = e2e.wait_for(f"the buttons of {dialog.name}",
                             lambda: leaving_button(layout.read(), dialog.title), viewer)
        dialogs.xdo("mousemove", str(place[0]), str(place[1]), "click", "1")
    else:
        dialogs.xdo("windowfocus", "--sync", found)
        dialogs.xdo("key", "Return")
    dialogs.wait_gone(dialog.title, viewer, way)
    if dialog.inside is not None:
        outer = dialogs.wait_shown(dialog.inside.title, viewer)
        if outer:
            dialogs.press_escape(outer)
            dialogs.wait_gone(dialog.inside.title, viewer, "Escape")


def name_a_tray(window, layout, viewer):
    """The name typed as the dialog opens, with nothing clicked first, names the new tray."""
    new_tray = next(d for d in dialogs.DIALOGS if d.name == "New Tray")
    found = dialogs.open_from_menu(new_tray, window, viewer)
    dialogs.xdo("windowfocus", "--sync", found)
    dialogs.xdo("type", TYPED_NAME)
    dialogs.xdo("key", "Return")
    dialogs.wait_gone(new_tray.title, viewer, "Return after typing a name")
    layout.settle(f"a tray named {TYPED_NAME}", lambda report: TYPED_NAME in layout_report.panes(report))


def walk(program, sample, size):
    with tempfile.TemporaryDirectory() as root:
        viewer, layout = layout_report.start(program, sample, root, preset=False)
        try:
            window = e2e.accept_licence(viewer, root, "sample")
            dialogs.xdo("windowsize", "--sync", window, str(size[0]), str(size[1]))
            e2e.stable_capture(window, root, viewer, "main")
            for name in WITH_BUTTONS:
                dialog = next(d for d in dialogs.DIALOGS if d.name == name)
                for way in ("button", "Return"):
                    close_dialog(dialog, window, layout, viewer, way)
            name_a_tray(window, layout, viewer)
            e2e.end_cleanly(viewer, window)
            print(f"{size[0]}x{size[1]}: every dialog left by its button and by Return, "
                  f"a typed name named the new tray, the viewer ended with status 0")
        except e2e.Failure as failure:
            e2e.report(f"{size[0]}x{size[1]}: {failure}", viewer)
            return False
        finally:
            viewer.stop()
    return True


def main(argv):
    if (status := e2e.cannot_run(argv, 3, __doc__)) is not None:
        return status
    program, sample = (os.path.abspath(a) for a in argv[1:3])
    screen = [int(v) for v in e2e.run("xdotool", "getdisplaygeometry").split()]
    passed = [walk(program, sample, size) for size in ((640, 480), (screen[0] - 10, screen[1] - 40))]
    return 0 if all(passed) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
