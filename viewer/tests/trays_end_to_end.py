#!/usr/bin/env python3
"""The trays as a user arranges them, and the arrangement over a restart:
from empty settings folders (the licence answered from the keyboard, as a
new user does), Window > New Tray with Shadow Settings makes Tray 1 a tab
beside Default Tray, a second new tray is floated by its caption's button
and moved, Default Tray's tab is chosen, its column made wider by the
handle and its Display Settings collapsed by their header. The program is
closed by the window manager's request and started again from the files it
wrote; the whole arrangement must come back as it was left. Then Tray 1 is
pinned (auto-hidden) by its caption's button, Default Tray floated and
docked again by its caption's button, and the arrangement goes through a
restart once more. Whatever the trays' places, no panel is wider than its
tray, and no tray runs past the window's edge. Any GTK or GLib critical on
the program's output fails the test.

The program tells where its windows and trays are (their widgets'
allocations and its own model of the trays) through its layout report
(layout_report.py).

usage: trays_end_to_end.py <vellomar-viewer> <sample.qdx>
"""

import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import end_to_end as e2e  # noqa: E402
import layout_report  # noqa: E402
from end_to_end import Failure, run  # noqa: E402
from layout_report import frame_of, panes  # noqa: E402

NEW_TRAY_DIALOG = "New Tray"
SHADOW_SETTINGS = 2347  # the New Tray dialog's check box
ADD = 2348              # and its Add button
FIRST_HEADER, LAST_HEADER = 1218, 1232  # the panel headers' control ids
# Reports that must agree in a row, 0.3 s apart, for a layout to count as settled.
STABLE = 3
EMPTY_TRAY_HINT = 1159  # an empty tray's text, clipped by the tray like any text


class Program:
    """The viewer with its layout report."""

    # Every one started, so that none outlives the test whatever fails.
    started = []

    def __init__(self, program, model, root):
        self.viewer, self.reports = layout_report.start(program, model, root, preset=False)
        Program.started.append(self)
        self.window = None

    def layout(self):
        return self.reports.read()

    def settle(self, what, test):
        """The layout once `test` holds of it and it has stopped changing
        for a while: a tray's panels follow their tray a quarter of a second
        after it changed size."""
        return self.reports.settle(what, test, agreeing=STABLE, pause=e2e.PAUSE * 3)

    def stop(self):
        self.viewer.stop()


def windows(layout):
    return layout["windows"]


def window_with(layout, **wanted):
    for w in windows(layout):
        if all(w.get(key) == value for key, value in wanted.items()):
            return w
    return None


def descendants(layout, handle):
    below = [w for w in windows(layout) if w["parent"] == handle]
    found = list(below)
    for w in below:
        found += descendants(layout, w["handle"])
    return found


def middle(rect):
    return (rect[0] + rect[2]) // 2, (rect[1] + rect[3]) // 2


def click(point):
    x, y = point
    run("xdotool", "mousemove", str(x), str(y))
    time.sleep(e2e.PAUSE * 2)
    run("xdotool", "click", "1")


def drag(start, end):
    run("xdotool", "mousemove", str(start[0]), str(start[1]))
    time.sleep(e2e.PAUSE * 2)
    run("xdotool", "mousedown", "1")
    steps = 10
    for step in range(1, steps + 1):
        x = start[0] + (end[0] - start[0]) * step // steps
        y = start[1] + (end[1] - start[1]) * step // steps
        run("xdotool", "mousemove", str(x), str(y))
        time.sleep(e2e.PAUSE / 2)
    run("xdotool", "mouseup", "1")


def panels(layout, tray):
    """The tray's panels top to bottom, shown or not (a tab behind another,
    a tray slid in): each header's title, and whether the panel's content
    lies below it (not collapsed)."""
    inside = descendants(layout, tray["handle"])
    dialogs = {w["handle"] for w in inside if w["parent"] == tray["handle"]}
    below = [w for w in inside if w["parent"] in dialogs and w["ownVisible"]]
    headers = sorted((w for w in below if FIRST_HEADER <= w["id"] <= LAST_HEADER), key=lambda w: w["windowRect"][1])
    listed = []
    for header in headers:
        title = next((w["text"] for w in descendants(layout, header["handle"]) if w["text"]), "")
        shown = any(w not in headers and abs(w["windowRect"][1] - header["windowRect"][3]) <= 1 for w in below)
        listed.append(title + ("" if shown else " (collapsed)"))
    return listed


def arrangement(layout):
    """Every tray as a restart must give it back: its place, side, tab
    container and active tab, auto-hide, shown, docked width, floating
    rectangle (the program's and its window's size) and panels."""
    trays = {}
    for name, w in panes(layout).items():
        pane = w["pane"]
        entry = {
            "place": pane["place"], "side": pane["alignment"], "autoHide": pane["autoHide"],
            "shown": w["visible"] or pane["autoHide"], "tabs": pane["tabs"], "width": pane["dockedWidth"],
            "panels": panels(layout, w),
        }
        if pane["autoHide"] and pane["slide"] != "out":
            # Slid in, a tray hides its panels' contents as well: their titles and order tell.
            entry["panels"] = [title.replace(" (collapsed)", "") for title in entry["panels"]]
        if pane["place"] in ("docked", "tabbed") and not pane["autoHide"] and w["visible"]:
            column = pane["column"]
            entry["column width"] = column[2] - column[0] if column else None
        if pane["place"] == "floating":
            entry["floating"] = pane["floatingRect"]
            window = pane["floatingWindow"]
            entry["floating size"] = [window[2] - window[0], window[3] - window[1]] if window else None
        trays[name] = entry
    return trays


def check_fit(layout, frame_rect, when):
    """No panel wider than its tray (the tray's dialog, the panels' headers
    and contents: what lies further in is clipped by them), no shown docked
    tray past the window's edge."""
    for name, w in panes(layout).items():
        pane = w["pane"]
        if not w["visible"] or w["rect"] is None:
            continue
        tray = w["rect"]
        dialogs = [inner for inner in windows(layout) if inner["parent"] == w["handle"]]
        for dialog in dialogs:
            for inner in [dialog] + [p for p in windows(layout) if p["parent"] == dialog["handle"]]:
                rect = inner["rect"]
                if not inner["visible"] or rect is None or inner["id"] == EMPTY_TRAY_HINT:
                    continue
                if rect[0] < tray[0] or rect[2] > tray[2]:
                    raise Failure(f"{when}: panel window {inner['id']} at {rect} lies outside tray {name!r} at {tray}")
        if pane["place"] in ("docked", "tabbed") and tray[2] > frame_rect[2]:
            raise Failure(f"{when}: tray {name!r} at {tray} runs past the window's right edge {frame_rect[2]}")


def main_rect(layout):
    """The frame's area: its client area and its tray columns together."""
    frame = frame_of(layout)
    return frame["dockPaned"] or frame["rect"]


def menu_item(layout, label):
    return next((item for item in layout["menuItems"] if item["label"] == label and item["rect"]), None)


def choose(program, *path):
    """Menu items clicked one after the other, each once it is on the screen."""
    for label in path:
        layout = program.settle(f"the menu item {label!r}", lambda l: menu_item(l, label) is not None)
        click(middle(menu_item(layout, label)["rect"]))


def new_tray(program, shadows):
    """Window > New Tray; Shadow Settings ticked when asked; Add."""
    choose(program, "Window", "New Tray")
    e2e.find_window(NEW_TRAY_DIALOG, program.viewer)
    dialog = program.settle("the New Tray dialog", lambda l: window_with(l, id=ADD) is not None
                            and window_with(l, id=ADD)["rect"] is not None)
    if shadows:
        click(middle(window_with(dialog, id=SHADOW_SETTINGS)["rect"]))
        program.settle("Shadow Settings ticked", lambda l: True)
    click(middle(window_with(dialog, id=ADD)["rect"]))
    for _ in range(e2e.TRIES):
        if not e2e.visible(NEW_TRAY_DIALOG):
            return
        time.sleep(e2e.PAUSE)
    raise Failure("the New Tray dialog stayed")


def start(program_path, model, root):
    program = Program(program_path, model, root)
    program.window = e2e.find_window(os.path.splitext(os.path.basename(model))[0], program.viewer)
    return program


def first_start(program_path, model, root):
    """A new user: the licence first, ticked and accepted from the keyboard."""
    program = Program(program_path, model, root)
    licence = e2e.find_window(e2e.LICENCE, program.viewer)
    run("xdotool", "windowfocus", "--sync", licence, check=False)
    e2e.stable_capture(licence, root, program.viewer, "licence")
    run("xdotool", "key", "space")
    e2e.stable_capture(licence, root, program.viewer, "ticked")
    run("xdotool", "key", "Return")
    program.window = e2e.find_window(os.path.splitext(os.path.basename(model))[0], program.viewer)
    return program


def close(program):
    e2e.end_cleanly(program.viewer, program.window)


def tabs_of(layout, name):
    pane = panes(layout).get(name)
    return pane["pane"]["tabs"] if pane is not None else None


def pane_of(layout, name):
    found = panes(layout).get(name)
    if found is None:
        raise Failure(f"no tray {name!r} in the layout")
    return found["pane"]


def restarted(program, program_path, model, root, left, when):
    """Closed by the window manager's request, started again; the
    arrangement must be the one left."""
    close(program)
    program = start(program_path, model, root)
    names = set(left)
    layout = program.settle("the trays back", lambda l: set(panes(l)) == names)
    back = arrangement(layout)
    if back != left:
        raise Failure(f"{when}: the arrangement did not come back:\nleft  {json.dumps(left, sort_keys=True)}\n"
                      f"back  {json.dumps(back, sort_keys=True)}")
    check_fit(layout, main_rect(layout), f"{when}, after the restart")
    print(f"{when}: the arrangement came back whole over a restart")
    return program, layout


def handle_of(column):
    """A point on the paned's handle, just left of the tray column."""
    return column[0] - 2, (column[1] + column[3]) // 2


def scenario(program_path, model, root):
    program = first_start(program_path, model, root)
    try:
        layout = program.settle("the default tray", lambda l: "Default Tray" in panes(l))
        check_fit(layout, main_rect(layout), "first start")

        # Window > New Tray with Shadow Settings: Tray 1 a tab beside Default Tray.
        new_tray(program, shadows=True)
        layout = program.settle("Tray 1 a tab", lambda l: tabs_of(l, "Tray 1") is not None)
        if tabs_of(layout, "Tray 1")["members"] != ["Default Tray", "Tray 1"]:
            raise Failure(f"Tray 1 is not a tab beside Default Tray: {tabs_of(layout, 'Tray 1')}")
        check_fit(layout, main_rect(layout), "Tray 1 made")

        # A second new tray, floated by its caption's button and moved.
        new_tray(program, shadows=False)
        layout = program.settle("Tray 2", lambda l: "Tray 2" in panes(l) and pane_of(l, "Tray 2")["floatButton"])
        click(middle(pane_of(layout, "Tray 2")["floatButton"]))
        layout = program.settle("Tray 2 floating", lambda l: pane_of(l, "Tray 2")["floatingWindow"] is not None)
        floating = e2e.find_window("^Tray 2$", program.viewer)
        run("xdotool", "windowmove", "--sync", floating, "420", "260", check=False)
        run("xdotool", "windowsize", "--sync", floating, "300", "420", check=False)
        layout = program.settle("Tray 2 moved", lambda l: pane_of(l, "Tray 2")["floatingWindow"][1] > 200)

        # Default Tray's tab chosen; its column widened by the handle.
        tabs = pane_of(layout, "Default Tray")["notebook"]["tabs"]
        click(middle(tabs[0]))
        layout = program.settle("Default Tray in front", lambda l: tabs_of(l, "Default Tray")["active"] == "Default Tray")
        column = pane_of(layout, "Default Tray")["column"]
        start_x, y = handle_of(column)
        drag((start_x, y), (start_x - 60, y))
        layout = program.settle("a wider column", lambda l: pane_of(l, "Default Tray")["column"][0] < column[0] - 30)
        check_fit(layout, main_rect(layout), "the column widened")

        # Display Settings collapsed by a click on its header.
        tray = panes(layout)["Default Tray"]
        display = next(w for w in descendants(layout, tray["handle"])
                       if FIRST_HEADER <= w["id"] <= LAST_HEADER and w["visible"] and w["rect"])
        click((display["rect"][0] + 8, middle(display["rect"])[1]))
        layout = program.settle("Display Settings collapsed",
                                lambda l: panels(l, panes(l)["Default Tray"]) == ["Display Settings (collapsed)"])
        left = arrangement(layout)
        print("left:", json.dumps(left, sort_keys=True))
        program, layout = restarted(program, program_path, model, root, left, "two tabs and a floating tray")

        # Tray 1 in front, then pinned by its caption's button: auto-hidden at the side.
        tabs = pane_of(layout, "Tray 1")["notebook"]["tabs"]
        click(middle(tabs[1]))
        layout = program.settle("Tray 1 in front", lambda l: tabs_of(l, "Tray 1")["active"] == "Tray 1")
        click(middle(pane_of(layout, "Tray 1")["autoHideButton"]))
        layout = program.settle("Tray 1 auto-hidden", lambda l: pane_of(l, "Tray 1")["autoHide"]
                                and pane_of(l, "Tray 1")["edgeButton"] is not None)
        # Default Tray floated and docked again by its caption's button: it
        # fits its column as before.
        width = pane_of(layout, "Default Tray")["column"]
        click(middle(pane_of(layout, "Default Tray")["floatButton"]))
        layout = program.settle("Default Tray floating", lambda l: pane_of(l, "Default Tray")["floatingWindow"])
        check_fit(layout, main_rect(layout), "Default Tray floated")
        click(middle(pane_of(layout, "Default Tray")["floatButton"]))
        layout = program.settle("Default Tray docked", lambda l: pane_of(l, "Default Tray")["place"] == "docked"
                                and pane_of(l, "Default Tray")["column"] is not None)
        check_fit(layout, main_rect(layout), "Default Tray docked again")
        docked = pane_of(layout, "Default Tray")["column"]
        if docked[2] - docked[0] != width[2] - width[0]:
            raise Failure(f"Default Tray came back {docked} wide, not as its column was: {width}")
        # Its column narrowed by the handle: the panels follow it.
        start_x, y = handle_of(docked)
        drag((start_x, y), (start_x + 40, y))
        layout = program.settle("a narrower column", lambda l: pane_of(l, "Default Tray")["column"][0] > docked[0] + 20)
        check_fit(layout, main_rect(layout), "the column narrowed")
        left = arrangement(layout)
        print("left:", json.dumps(left, sort_keys=True))
        program, layout = restarted(program, program_path, model, root, left, "a pinned tray and a docked one")
        close(program)
    except Failure:
        # The screen as the failure left it, kept where the captures go.
        keep = os.environ.get("MIROVA_KEEP_CAPTURES", root)
        run("import", "-window", "root", os.path.join(keep, "trays-failure.png"), check=False)
        print("--- viewer output ---")
        print(Program.started[-1].viewer.output())
        raise
    finally:
        for started in Program.started:
            started.stop()


def main(argv):
    if (status := e2e.cannot_run(argv, 3, __doc__)) is not None:
        return status
    program_path, model = (os.path.abspath(a) for a in argv[1:])
    with tempfile.TemporaryDirectory() as root:
        try:
            scenario(program_path, model, root)
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
