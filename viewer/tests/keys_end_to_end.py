#!/usr/bin/env python3
"""The keyboard as a user meets it in the running viewer, from empty
settings folders with the licence accepted from the keyboard:

- the menus: Alt+F opens the File menu and Escape closes it, F10 opens the
  first menu (File) likewise, and a menu's marked letter chooses its item
  (Alt+F, then x: Exit, which ends the program with status 0 and its
  preferences written);
- walking: Walk chosen from the Camera menu through the keyboard, Up held
  for about a second through real X key events walks for as long as it is
  held and stops with its release; after a click in the view a tap of Left
  turns; Page Down, one of the program's own keys, still goes to the next
  scene.

Any GTK or GLib critical on the program's output fails the test.

usage: keys_end_to_end.py <vellomar-viewer> <sample.qdx> <sample-camera.json>

Every wait is bounded by a count of tries or captures, as in end_to_end.py.
"""

import json
import os
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import silhouette  # noqa: E402

# GTK marks the windows of a menu bar's menus as drop-down menus.
MENU_TYPES = ("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU")
# How far right of the main window's left edge the File menu may open, and
# how far left (a menu keeps its shadow's room on the screen's edge).
FIRST_TITLE = 80
EDGE = 12
# Captures while Up is held, enough for two steps on a slow build.
HELD_CAPTURES = 40


def menus():
    """The screen positions of the mapped menu windows."""
    from Xlib import X, display, error
    connection = display.Display()
    try:
        kind = connection.intern_atom("_NET_WM_WINDOW_TYPE")
        wanted = {connection.intern_atom(name) for name in MENU_TYPES}
        found = []
        for child in connection.screen().root.query_tree().children:
            try:
                if child.get_attributes().map_state != X.IsViewable:
                    continue
                value = child.get_full_property(kind, X.AnyPropertyType)
                if value is not None and wanted & set(value.value):
                    geometry = child.get_geometry()
                    found.append((geometry.x, geometry.y))
            except error.XError:
                continue  # gone while being looked at
        return found
    finally:
        connection.close()


def open_with_keys(keys, window, viewer, name):
    """Presses the keys and waits for a menu under the main window's first title."""
    ox, oy = e2e.window_origin(window)
    e2e.run("xdotool", "key", keys)
    first = lambda: [at for at in menus() if ox - EDGE <= at[0] <= ox + FIRST_TITLE and at[1] >= oy]  # noqa: E731
    e2e.wait_for(f"the File menu after {name}", first, viewer)


def close_with_escape(viewer, name):
    e2e.run("xdotool", "key", "Escape")
    e2e.wait_for(f"no menu after Escape from {name}", lambda: not menus(), viewer)


def walk_with_keys(viewer, window, root, background):
    """Walk from the Camera menu (its last items are Walk and Look Around),
    then Up held: the picture changes while it is held and settles once it
    is released; a click in the view, then a tapped Left turns."""
    before = e2e.stable_capture(window, root, viewer, "before-walk")
    x, y, w, h = silhouette.find_view(before, background)
    e2e.run("xdotool", "key", "alt+c")
    e2e.wait_for("the Camera menu", menus, viewer)
    e2e.run("xdotool", "key", "Up", "Up", "Return")
    e2e.wait_for("the Camera menu to close", lambda: not menus(), viewer)
    start = e2e.stable_capture(window, root, viewer, "walk-chosen")[y:y + h, x:x + w]

    # Held for a second, and longer on a build too slow to have drawn two
    # steps by then: the picture changes and changes again while it is held.
    pictures = [start]
    held = time.monotonic()
    e2e.run("xdotool", "keydown", "Up")
    try:
        for step in range(HELD_CAPTURES):
            if len(pictures) >= 3 and time.monotonic() - held >= 1.0:
                break
            time.sleep(e2e.PAUSE)
            current = e2e.capture(window, os.path.join(root, f"held-{step}.png"))[y:y + h, x:x + w]
            if not numpy.array_equal(current, pictures[-1]):
                pictures.append(current)
    finally:
        e2e.run("xdotool", "keyup", "Up")
    if len(pictures) == 1:
        raise e2e.Failure("holding Up did not change the view")
    if len(pictures) == 2:
        raise e2e.Failure("holding Up walked one step, not for as long as it was held")
    # A walk that ran on after the release would never give two equal captures.
    walked = e2e.stable_capture(window, root, viewer, "walked")[y:y + h, x:x + w]
    print("Up held for a second walked while held and stopped with its release")

    ox, oy = e2e.window_origin(window)
    e2e.run("xdotool", "mousemove", str(ox + x + w // 2), str(oy + y + h // 2), "click", "1")
    clicked = e2e.stable_capture(window, root, viewer, "clicked")[y:y + h, x:x + w]
    if not numpy.array_equal(clicked, walked):
        raise e2e.Failure("a click in place with Walk moved the camera")
    e2e.run("xdotool", "key", "Left")
    turned = e2e.stable_capture(window, root, viewer, "turned")[y:y + h, x:x + w]
    if numpy.array_equal(turned, clicked):
        raise e2e.Failure("a tap of Left after a click in the view did not turn")
    print("after a click in the view a tapped Left turned")

    # The program's own keys still reach it: Page Down goes to the next scene.
    e2e.run("xdotool", "key", "Next")
    e2e.wait_for("the next scene", lambda: not numpy.array_equal(
        e2e.capture(window, os.path.join(root, "scene.png"))[y:y + h, x:x + w], turned), viewer)
    e2e.stable_capture(window, root, viewer, "next-scene")
    print("Page Down went to the next scene")


def menus_from_keys(viewer, window):
    for keys, name in (("alt+f", "Alt+F"), ("F10", "F10")):
        open_with_keys(keys, window, viewer, name)
        close_with_escape(viewer, name)
        print(f"{name} opened the File menu and Escape closed it")


def exit_by_marked_letter(viewer, window, root):
    open_with_keys("alt+f", window, viewer, "Alt+F")
    e2e.run("xdotool", "key", "x")
    status = e2e.wait_exit(viewer)
    if status != 0:
        raise e2e.Failure(f"File > Exit from the keyboard ended the viewer with status {status}")
    preferences = os.path.join(root, "data", "Vellomar", "Viewer", "PrivatePreferences.json")
    if not os.path.exists(preferences):
        raise e2e.Failure("the preferences were not written at Exit")
    if viewer.criticals():
        raise e2e.Failure("toolkit criticals: " + " | ".join(viewer.criticals()))
    print("Alt+F, x chose Exit: status 0 and the preferences written")


def main(argv):
    status = e2e.cannot_run(argv, 4, __doc__)
    if status is not None:
        return status
    program, sample, camera_file = (os.path.abspath(a) for a in argv[1:])
    with open(camera_file, encoding="utf-8") as file:
        background = numpy.asarray(json.load(file)["background"][:3], dtype=int)

    with tempfile.TemporaryDirectory() as root:
        viewer = e2e.Viewer(program, sample, root, preset=False)
        try:
            e2e.accept_licence(viewer, root)
            window = e2e.find_window("sample", viewer)
            e2e.run("xdotool", "windowfocus", "--sync", window, check=False)
            menus_from_keys(viewer, window)
            walk_with_keys(viewer, window, root, background)
            exit_by_marked_letter(viewer, window, root)
        except e2e.Failure as failure:
            return e2e.report(failure, viewer)
        finally:
            viewer.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
