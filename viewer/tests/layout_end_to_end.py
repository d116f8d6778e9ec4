#!/usr/bin/env python3
"""The main window's layout as a new user meets it: started from empty
settings folders and answered at the licence window from the keyboard, then
- the Default Tray pinned with its caption's pin and slid out by resting the
  pointer on its edge tab: it stands clear of the toolbars, the scene tabs
  and the status bar;
- the tray's caption dragged with the first button: the tray floats under
  the pointer; its caption dragged over the frame's right side shows the dock
  preview and the release docks it there; the caption's float button still
  floats and docks it;
- the window made as small as its size hints allow (what the window manager
  enforces): the view, every toolbar (its shown buttons whole), the scene
  tabs and the status bar are on screen and clear of each other and of the
  tray column, and a screenshot shows the sample's background in the view
  and the toolbars' icons where the layout puts them.
Where the widgets are comes from the program itself, through its layout
report (layout_report.py).
Any GTK or GLib critical on the program's output fails the test.

usage: layout_end_to_end.py <vellomar-viewer> <sample.qdx> <sample-camera.json>
"""

import json
import os
import sys
import tempfile
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import layout_report  # noqa: E402
from end_to_end import PAUSE, Failure, accept_licence, cannot_run, end_cleanly, run, stable_capture  # noqa: E402
from layout_report import frame_of, panes  # noqa: E402

STATUS_BAR_ID = 59393
SCENE_TABS_ID = 59402
VIEW_ID = 0xE900
# The smallest side of the view the window keeps at its smallest.
SMALLEST_VIEW = 24


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def inside(inner, outer):
    return inner[0] >= outer[0] and inner[1] >= outer[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def area(rect):
    return max(rect[2] - rect[0], 0) * max(rect[3] - rect[1], 0) if rect else 0


def children(report, frame):
    """The frame's child windows on the screen."""
    return [w for w in report["windows"] if w["parent"] == frame["handle"] and w["rect"]]


def by_id(report, frame, ident):
    found = [w for w in children(report, frame) if w["id"] == ident]
    return found[0] if found else None


def tray(report, name="Default Tray"):
    found = panes(report).get(name)
    if found is None:
        raise Failure(f"no tray {name!r} in the layout report: {sorted(panes(report))}")
    return found["pane"]


def pinned(pane):
    return pane["place"] == "docked" and pane["autoHide"]


def toolbars(report, frame):
    return [w for w in children(report, frame) if "toolbar" in w]


def centre(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def click(x, y):
    run("xdotool", "mousemove", str(x), str(y))
    time.sleep(PAUSE)
    run("xdotool", "click", "1")


def drag(start, end, steps=12):
    """A press at start, moves in steps, a release at end: real pointer events."""
    run("xdotool", "mousemove", str(start[0]), str(start[1]))
    time.sleep(PAUSE)
    run("xdotool", "mousedown", "1")
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        run("xdotool", "mousemove", str(x), str(y))
        time.sleep(PAUSE / 2)


def release():
    run("xdotool", "mouseup", "1")


def grip(caption):
    """A point on the caption's title, away from its buttons."""
    return caption[0] + 20, (caption[1] + caption[3]) // 2


def check_chrome_clear(report, frame, rect, what):
    """The rectangle covers no toolbar, no scene tabs and no status bar."""
    for bar in toolbars(report, frame):
        if overlap(rect, bar["rect"]):
            raise Failure(f"{what} {rect} covers a toolbar at {bar['rect']}")
    for ident, name in ((SCENE_TABS_ID, "scene tabs"), (STATUS_BAR_ID, "status bar")):
        window = by_id(report, frame, ident)
        if window is not None and overlap(rect, window["rect"]):
            raise Failure(f"{what} {rect} covers the {name} at {window['rect']}")


def slide_out(layout):
    """Pinned with the caption's pin, slid out from its edge tab."""
    report = layout.read()
    pane = tray(report)
    if pane["place"] != "docked" or pinned(pane) or not pane["autoHideButton"]:
        raise Failure(f"the Default Tray is not docked with a pin: {pane}")
    click(*centre(pane["autoHideButton"]))
    report = layout.settle("the tray pinned to its edge", lambda r: pinned(tray(r))
                           and tray(r)["edgeButton"] and tray(r)["slide"] == "in")
    edge = tray(report)["edgeButton"]
    run("xdotool", "mousemove", *map(str, centre(edge)))
    report = layout.settle("the tray slid out", lambda r: tray(r)["slide"] == "out" and area(tray(r)["box"]) > 0)
    frame = frame_of(report)
    box = tray(report)["box"]
    check_chrome_clear(report, frame, box, "the slid-out tray")
    # The view starts right below the toolbar rows.
    view = by_id(report, frame, VIEW_ID)["rect"]
    if box[1] != view[1]:
        raise Failure(f"the slid-out tray {box} does not start below the toolbar rows, with the view at {view}")
    if not inside(box, frame["rect"]):
        raise Failure(f"the slid-out tray {box} leaves the client area {frame['rect']}")
    tabs = by_id(report, frame, SCENE_TABS_ID)
    below = tabs if tabs is not None else by_id(report, frame, STATUS_BAR_ID)
    if below is not None and box[3] != below["rect"][1]:
        raise Failure(f"the slid-out tray {box} does not reach down to {below['rect']}")
    print(f"slid-out tray at {box}: below the toolbars, above the tabs")
    # Unpinned again from the slid-out tray's own pin.
    click(*centre(tray(report)["autoHideButton"]))
    layout.settle("the tray docked again", lambda r: tray(r)["place"] == "docked" and not pinned(tray(r))
                  and tray(r)["box"])


def float_and_dock_by_dragging(layout):
    report = layout.read()
    frame = frame_of(report)
    pane = tray(report)
    view = by_id(report, frame, VIEW_ID)
    target = centre(view["rect"])
    drag(grip(pane["caption"]), target)
    release()
    report = layout.settle("the tray floating after its caption was dragged",
                           lambda r: tray(r)["place"] == "floating" and tray(r)["box"])
    caption = tray(report)["caption"]
    held = grip(caption)
    if abs(held[0] - target[0]) > 40 or abs(held[1] - target[1]) > 40:
        raise Failure(f"the floating tray's caption {caption} is not under the pointer at {target}")
    print(f"caption drag floated the tray; its caption at {caption}")

    # Over the frame's right side: the preview shows, the release docks.
    client = frame["rect"]
    right = (frame["toplevel"][2] - 30, (client[1] + client[3]) // 2)
    drag(grip(caption), right)
    report = layout.settle("the dock preview", lambda r: r["dockPreview"])
    preview = report["dockPreview"]
    if not (preview[0] <= right[0] < preview[2] and preview[1] <= right[1] < preview[3]):
        raise Failure(f"the dock preview {preview} is not under the pointer at {right}")
    release()
    report = layout.settle("the tray docked by dragging",
                           lambda r: tray(r)["place"] == "docked" and tray(r)["box"] and not r["dockPreview"])
    box = tray(report)["box"]
    if not inside(box, frame_of(report)["toplevel"]) or overlap(box, frame_of(report)["rect"]):
        raise Failure(f"the docked tray {box} is not beside the client area")
    print(f"dragged over the right side: preview at {preview}, docked at {box}")

    # The caption's buttons keep working: float, then dock.
    click(*centre(tray(report)["floatButton"]))
    report = layout.settle("the tray floated by its button", lambda r: tray(r)["place"] == "floating")
    click(*centre(tray(report)["floatButton"]))
    layout.settle("the tray docked by its button", lambda r: tray(r)["place"] == "docked" and tray(r)["box"])
    print("the caption's float button floats and docks the tray")


def window_manager_running():
    from Xlib import display
    connection = display.Display()
    try:
        check = connection.intern_atom("_NET_SUPPORTING_WM_CHECK")
        return connection.screen().root.get_full_property(check, 0) is not None
    finally:
        connection.close()


def resized(layout, window, width, height):
    run("xdotool", "windowsize", window, str(width), str(height))

    def at_size(report):
        r = frame_of(report)["toplevel"]
        return (r[2] - r[0], r[3] - r[1]) == (width, height) and by_id(report, frame_of(report), VIEW_ID)
    return layout.settle(f"the window at {width}x{height}", at_size)


def smallest_window(layout, window, root, viewer, background):
    from Xlib import display
    connection = display.Display()
    hints = connection.create_resource_object("window", int(window)).get_wm_normal_hints()
    connection.close()
    width, height = hints.min_width, hints.min_height
    if width <= 0 or height <= 0:
        raise Failure(f"the window names no minimum size: {hints}")
    # A little above the minimum the tray column is at its own smallest and
    # the view has the rest: the column gave up its room first.
    report = resized(layout, window, width + 120, height)
    roomy_view = by_id(report, frame_of(report), VIEW_ID)["rect"]
    roomy_tray = tray(report)["box"]
    if window_manager_running():
        # Smaller than the hints: the window manager holds the window at them.
        run("xdotool", "windowsize", window, "100", "100")
        time.sleep(PAUSE * 5)
        r = frame_of(layout.read())["toplevel"]
        if r[2] - r[0] < width or r[3] - r[1] < height:
            raise Failure(f"the window manager let the window shrink to {r}, below {width}x{height}")
    report = resized(layout, window, width, height)
    view = by_id(report, frame_of(report), VIEW_ID)["rect"]
    if roomy_tray[2] - roomy_tray[0] != tray(report)["box"][2] - tray(report)["box"][0] or \
            roomy_view[2] - roomy_view[0] != view[2] - view[0] + 120:
        raise Failure(f"120 pixels above the minimum the tray {roomy_tray} and view {roomy_view} do not "
                      f"show the tray at its smallest and the view with the room (at the minimum: tray "
                      f"{tray(report)['box']}, view {view})")
    report = layout.settle("the layout at the minimum", lambda r: by_id(r, frame_of(r), VIEW_ID) is not None)
    frame = frame_of(report)
    client = frame["rect"]
    view = by_id(report, frame, VIEW_ID)["rect"]
    if view[2] - view[0] < SMALLEST_VIEW or view[3] - view[1] < SMALLEST_VIEW:
        raise Failure(f"the view {view} is smaller than {SMALLEST_VIEW} pixels at the minimum size")
    shown = [("view", view)]
    bars = toolbars(report, frame)
    if len(bars) < 4:
        raise Failure(f"only {len(bars)} toolbars on screen at the minimum size")
    for bar in bars:
        items = bar["toolbar"]["items"]
        if not items:
            raise Failure(f"a toolbar at {bar['rect']} shows no button at the minimum size")
        for item in items:
            if not inside(item, bar["rect"]) or not inside(item, client):
                raise Failure(f"a toolbar button at {item} is cut (bar {bar['rect']}, client {client})")
        shown.append(("toolbar", bar["rect"]))
    for ident, name in ((SCENE_TABS_ID, "scene tabs"), (STATUS_BAR_ID, "status bar")):
        child = by_id(report, frame, ident)
        if child is None or area(child["rect"]) == 0 or not inside(child["rect"], client):
            raise Failure(f"the {name} are not on screen at the minimum size: {child}")
        shown.append((name, child["rect"]))
    for i, (name, rect) in enumerate(shown):
        if not inside(rect, client):
            raise Failure(f"the {name} at {rect} leaves the client area {client}")
        for other, second in shown[i + 1:]:
            if overlap(rect, second):
                raise Failure(f"the {name} at {rect} overlaps the {other} at {second}")
    pane = tray(report)
    if pane["box"] and overlap(pane["box"], client):
        raise Failure(f"the tray column {pane['box']} covers the client area {client}")
    menubar = frame["menuBar"]
    if menubar[2] - menubar[0] < width - 2:
        raise Failure(f"the menu bar {menubar} does not span the window")

    # The screenshot agrees: the model's background in the view, icons on the toolbars.
    picture = stable_capture(window, root, viewer, "smallest")
    ox, oy = frame["toplevel"][0], frame["toplevel"][1]

    def pixels(rect):
        return picture[rect[1] - oy:rect[3] - oy, rect[0] - ox:rect[2] - ox]
    corner = picture[view[1] - oy + 2, view[0] - ox + 2].astype(int)
    if numpy.abs(corner - background).max() > 12:
        raise Failure(f"the view's corner shows {corner.tolist()}, not the background {background.tolist()}")
    for bar in bars:
        for item in bar["toolbar"]["items"]:
            drawn = pixels(item)
            if drawn.size == 0 or numpy.all(drawn == drawn[0, 0]):
                raise Failure(f"the toolbar button at {item} shows nothing on the screenshot")
    print(f"at its minimum {width}x{height}: view {view}, {len(bars)} toolbars whole, tabs and status bar shown")


def scenario(program, sample, background, name, steps):
    with tempfile.TemporaryDirectory() as root:
        viewer, layout = layout_report.start(program, sample, root, preset=False)
        try:
            window = accept_licence(viewer, root, "sample")
            stable_capture(window, root, viewer, "started")
            for step in steps:
                step(layout, window, root, viewer, background)
            end_cleanly(viewer, window)
            print(f"{name}: closed with status 0")
        except Failure:
            print("--- viewer output ---")
            print(viewer.output())
            raise
        finally:
            release_quietly()
            viewer.stop()


def release_quietly():
    run("xdotool", "mouseup", "1", check=False)


def main(argv):
    if (status := cannot_run(argv, 4, __doc__)) is not None:
        return status
    program, sample, camera_file = (os.path.abspath(a) for a in argv[1:])
    with open(camera_file, encoding="utf-8") as file:
        background = numpy.asarray(json.load(file)["background"], dtype=int)
    try:
        scenario(program, sample, background, "slide out",
                 [lambda layout, *_: slide_out(layout)])
        scenario(program, sample, background, "drag",
                 [lambda layout, *_: float_and_dock_by_dragging(layout)])
        scenario(program, sample, background, "smallest",
                 [lambda layout, window, root, viewer, bg: smallest_window(layout, window, root, viewer, bg)])
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
