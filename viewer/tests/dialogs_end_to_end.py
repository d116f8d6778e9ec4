#!/usr/bin/env python3
"""Every dialog the menus open, left as a person leaves it, and then the
program closed: a new user's start (empty settings folders, the licence
ticked and accepted from the keyboard), the dialog opened from the menu bar
with the pointer and the keyboard, left with Escape, opened again and left
with the close box of its caption (the window manager's close request, or
the close box a tool dialog draws itself, clicked), and the main window
closed. Each time the dialog must go, the program must end within 10
seconds with status 0 and have written its private preferences; any GTK or
GLib critical on its output fails the test.

usage: dialogs_end_to_end.py <vellomar-viewer> <sample.qdx>

Every wait is bounded by a count of tries, as in end_to_end.py.
"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402

# The program must be gone this long after the close request.
EXIT_SECONDS = 10
# Tries at opening a dialog from the menu: keys typed before a menu is up are lost.
MENU_TRIES = 5
# Tries at seeing a dialog come or go.
SHOW_TRIES = 50

# The menu bar's menus, in order; a menu is reached from the first with Right.
MENUS = ("File", "View", "Camera", "Window", "Help")


class Dialog:
    """A dialog, how the menus open it (the menu and the keys pressed in it)
    and the title its window has."""

    def __init__(self, name, title, menu, keys, drawn_caption=False, inside=None):
        self.name = name
        self.title = title
        self.menu = menu
        self.keys = keys
        # A tool dialog without the window manager's frame: its close box is
        # the one it draws at the right of its caption strip.
        self.drawn_caption = drawn_caption
        # A dialog opened from another one: that one's Dialog and the keys
        # that open this one in it.
        self.inside = inside


# Items are reached with Down from the menu's top (Up from its end); the
# keys skip separators and items that are off.
PREFERENCES = Dialog("Preferences", "System Preferences", "Window", ["Down", "Down", "Down", "Return"])
DIALOGS = [
    PREFERENCES,
    Dialog("About", "About Vellomar Viewer", "Help", ["Down", "Return"]),
    Dialog("New Tray", "New Tray", "Window", ["Down", "Return"]),
    # The first tray's own menu, under its name: Hide, then Rename.
    Dialog("Rename Tray", "Rename Tray", "Window", ["Down", "Down", "Right", "Down", "Return"]),
    Dialog("Animation", "Animation", "View", ["Up", "Up", "Return"]),
    Dialog("Model Info", "Model Info", "View", ["Up", "Return"], drawn_caption=True),
    Dialog("Open", "^Open$", "File", ["Down", "Return"]),
    Dialog("Print", "^Print$", "File", ["Down", "Down", "Return"]),
    Dialog("Print Setup", "^Print Setup$|^Page Setup$|^Print$", "File", ["Down", "Down", "Down", "Down", "Return"]),
    Dialog("OpenGL Details", "OpenGL Details", None, ["alt+d"], inside=PREFERENCES),
]


def xdo(*args):
    return e2e.run("xdotool", *args, check=False)


def shown(title):
    return e2e.visible(title)


def wait_shown(title, viewer, tries=SHOW_TRIES):
    for _ in range(tries):
        if not viewer.alive():
            raise e2e.Failure(f"the viewer ended ({viewer.process.returncode}) while {title!r} was awaited")
        windows = shown(title)
        if windows:
            return windows[-1]
        time.sleep(e2e.PAUSE)
    return None


def wait_gone(title, viewer, what):
    for _ in range(SHOW_TRIES):
        if not viewer.alive():
            raise e2e.Failure(f"the viewer ended ({viewer.process.returncode}) after {what}")
        if not shown(title):
            return
        time.sleep(e2e.PAUSE)
    raise e2e.Failure(f"{what} left the dialog {title!r} on the screen")


def client_origin(window):
    """The window's top-left corner on the screen as the X server has it, the
    window manager's frame left out (xdotool counts a reparenting manager's
    frame twice)."""
    from Xlib import display
    connection = display.Display()
    try:
        target = connection.create_resource_object("window", int(window))
        place = target.translate_coords(connection.screen().root, 0, 0)
        return -place.x, -place.y
    finally:
        connection.close()


def open_from_menu(dialog, window, viewer):
    """Opens the dialog as a person does: a click on the menu bar's first
    menu, Right to the dialog's menu, then the item's keys."""
    if dialog.inside is not None:
        outer = open_from_menu(dialog.inside, window, viewer)
        for _ in range(MENU_TRIES):
            xdo("windowfocus", "--sync", outer)
            xdo("key", "--clearmodifiers", *dialog.keys)
            found = wait_shown(dialog.title, viewer)
            if found:
                return found
        raise e2e.Failure(f"{dialog.name} did not open from {dialog.inside.name}")
    ox, oy = client_origin(window)
    for _ in range(MENU_TRIES):
        xdo("windowfocus", "--sync", window)
        xdo("mousemove", str(ox + 20), str(oy + 12), "click", "1")
        time.sleep(e2e.PAUSE * 10)
        for _ in range(MENUS.index(dialog.menu)):
            xdo("key", "Right")
        for key in dialog.keys:
            xdo("key", key)
        found = wait_shown(dialog.title, viewer)
        if found:
            return found
        # The menu may still be up: it goes before the next try.
        xdo("key", "Escape")
        xdo("key", "Escape")
    raise e2e.Failure(f"{dialog.name} did not open from the {dialog.menu} menu")


def press_escape(dialog_window):
    xdo("windowactivate", "--sync", dialog_window)
    xdo("windowfocus", "--sync", dialog_window)
    xdo("key", "Escape")


def press_close_box(dialog, dialog_window):
    if dialog.drawn_caption:
        # The close box sits at the right end of the caption strip, 9 pixels in.
        geometry = xdo("getwindowgeometry", "--shell", dialog_window)
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        left, top = client_origin(dialog_window)
        x = left + int(values["WIDTH"]) - 9
        y = top + 9
        xdo("mousemove", str(x), str(y), "click", "1")
    else:
        e2e.close_window(dialog_window)


def private_preferences(root):
    return os.path.join(root, "data", "Vellomar", "Viewer", "PrivatePreferences.json")


def walk(program, sample, dialog):
    with tempfile.TemporaryDirectory() as root:
        viewer = e2e.Viewer(program, sample, root, preset=False)
        try:
            window = e2e.accept_licence(viewer, root, "sample")
            e2e.stable_capture(window, root, viewer, "main")
            for way in ("Escape", "close box"):
                found = open_from_menu(dialog, window, viewer)
                if way == "Escape":
                    press_escape(found)
                else:
                    press_close_box(dialog, found)
                wait_gone(dialog.title, viewer, way)
            if dialog.inside is not None:
                outer = wait_shown(dialog.inside.title, viewer)
                if outer:
                    press_escape(outer)
                    wait_gone(dialog.inside.title, viewer, "Escape")
            e2e.close_window(window)
            deadline = time.monotonic() + EXIT_SECONDS
            while viewer.alive() and time.monotonic() < deadline:
                time.sleep(e2e.PAUSE)
            if viewer.alive():
                raise e2e.Failure(f"the viewer still ran {EXIT_SECONDS} s after the close request")
            if viewer.process.returncode != 0:
                raise e2e.Failure(f"the viewer ended with status {viewer.process.returncode}")
            if not os.path.exists(private_preferences(root)):
                raise e2e.Failure("PrivatePreferences.json was not written")
            if viewer.criticals((e2e.CHOOSER_COMPLETION,)):
                raise e2e.Failure("toolkit criticals: " + " | ".join(viewer.criticals()))
            print(f"{dialog.name}: Escape and the close box each closed it; the viewer ended with status 0")
        except e2e.Failure:
            print(f"--- viewer output ({dialog.name}) ---")
            print(viewer.output())
            raise
        finally:
            viewer.stop()


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs an X display")
        return e2e.SKIP
    for tool in ("xdotool", "import"):
        if shutil.which(tool) is None:
            print(f"needs {tool}")
            return e2e.SKIP
    program, sample = (os.path.abspath(a) for a in argv[1:3])
    chosen = argv[3:]
    failed = []
    for dialog in DIALOGS:
        if chosen and dialog.name not in chosen:
            continue
        try:
            walk(program, sample, dialog)
        except e2e.Failure as failure:
            print(f"FAILED: {dialog.name}: {failure}")
            failed.append(dialog.name)
    if failed:
        print("FAILED: " + ", ".join(failed))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
