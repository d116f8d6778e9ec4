#!/usr/bin/env python3
"""The viewer as a user meets it: a first start from empty settings folders,
answered at the licence window with the keyboard (Continue once, Exit once),
and a start as a returning user: the program started on the sample model
under the test display, looked at, turned with the middle button, given a
second model through File Open and closed by the window manager's request.
Any GTK or GLib critical on the program's output fails the test.

usage: end_to_end.py <vellomar-viewer> <sample.qdx> <second.qdx> <sample-camera.json>

Every wait is bounded by a count of tries or captures; the pauses between
tries only keep the loop from spinning.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import silhouette  # noqa: E402

SKIP = 77
TRIES = 600
PAUSE = 0.1
SETTLE = 20
CAPTURES = 100
# The share of black above which a capture is of a window not wholly drawn.
UNDRAWN = 0.2


class Failure(Exception):
    pass


def run(*args, check=True):
    done = subprocess.run(list(args), capture_output=True, text=True)
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({done.returncode}): {done.stderr.strip()}")
    return done.stdout


def preset_preferences(root):
    """Preferences of a user who has accepted the licence, is not to be
    reminded of the graphics report for years, and whose main window was
    last 1024 x 768."""
    config = os.path.join(root, "config")
    data = os.path.join(root, "data")
    later = int(time.time() // 86400) + 3650
    shared = {"Common": {"AcceptedEULA": True}, "GlInitInformationDlg": {"RemindDay": later}}
    for product in ("Vellomar/Vellomar 2021/Vellomar", "Vellomar/Viewer"):
        folder = os.path.join(config, product)
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "SharedPreferences.json"), "w", encoding="utf-8") as file:
            json.dump(shared, file, indent=4)
        os.makedirs(os.path.join(data, product), exist_ok=True)
    placement = {"wp.showCmd": 1, "wp.flags": 0, "wp.ptMinPosition.x": -1, "wp.ptMinPosition.y": -1,
                 "wp.ptMaxPosition.x": -1, "wp.ptMaxPosition.y": -1,
                 "wp.left": 0, "wp.top": 0, "wp.right": 1024, "wp.bottom": 768}
    os.makedirs(os.path.join(config, "Vellomar"), exist_ok=True)
    with open(os.path.join(config, "Vellomar", "Viewer.ini"), "w", encoding="utf-8") as file:
        file.write("[MainFrame]\n" + "".join(f"{key}={value}\n" for key, value in placement.items()))
    # A text caret that blinks keeps two captures of a dialog from agreeing
    # on a busy machine: GTK's own setting stops it.
    os.makedirs(os.path.join(config, "gtk-3.0"), exist_ok=True)
    with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w", encoding="utf-8") as file:
        file.write("[Settings]\ngtk-cursor-blink=false\n")
    return config, data


def settings_folders(root):
    return os.path.join(root, "config"), os.path.join(root, "data")


def park_pointer():
    """The pointer to the screen's bottom-right corner, off the window the
    tests place at the top left. The display outlives each test: a pointer
    an earlier test left resting over a button of the new window raises the
    button's tip, which covers part of the view the test looks at."""
    geometry = run("xdotool", "getdisplaygeometry", check=False).split()
    if len(geometry) == 2:
        run("xdotool", "mousemove", str(int(geometry[0]) - 1), str(int(geometry[1]) - 1), check=False)


class Viewer:
    def __init__(self, program, model, root, preset=True, extra=(), environment=None):
        park_pointer()
        config, data = preset_preferences(root) if preset else settings_folders(root)
        env = dict(os.environ, XDG_CONFIG_HOME=config, XDG_DATA_HOME=data,
                   XDG_CACHE_HOME=os.path.join(root, "cache"), XDG_RUNTIME_DIR=root, HOME=root,
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", GSETTINGS_BACKEND="memory", **(environment or {}))
        self.log = open(os.path.join(root, "viewer.log"), "a+", encoding="utf-8")
        self.log.seek(0, os.SEEK_END)
        self.start = self.log.tell()
        self.process = subprocess.Popen([program, model, *extra], env=env, cwd=root, stdout=self.log, stderr=subprocess.STDOUT)

    def alive(self):
        return self.process.poll() is None

    def output(self):
        self.log.flush()
        self.log.seek(self.start)
        return self.log.read()

    def criticals(self, allowed=()):
        """The lines of this run's output that report a toolkit fault."""
        return [line for line in self.output().splitlines()
                if ("CRITICAL" in line or "cannot register existing type" in line)
                and not any(known in line for known in allowed)]

    def stop(self):
        if self.alive():
            self.process.kill()
            self.process.wait()


def wait_for(what, test, viewer):
    for _ in range(TRIES):
        if not viewer.alive():
            raise Failure(f"the viewer ended ({viewer.process.returncode}) while waiting for {what}")
        answer = test()
        if answer:
            return answer
        time.sleep(PAUSE)
    raise Failure(f"no {what} after {TRIES} tries")


def find_window(name, viewer):
    """The largest mapped window whose title matches."""
    def search():
        out = run("xdotool", "search", "--onlyvisible", "--name", name, check=False).split()
        best, best_area = None, 0
        for window in out:
            geometry = run("xdotool", "getwindowgeometry", "--shell", window, check=False)
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            area = int(values.get("WIDTH", 0)) * int(values.get("HEIGHT", 0))
            if area > best_area:
                best, best_area = window, area
        return best
    return wait_for(f"window named {name!r}", search, viewer)


def capture(window, path):
    run("import", "-window", window, f"png:{path}")
    return numpy.asarray(Image.open(path).convert("RGB"))


def stable_capture(window, folder, viewer, name):
    """Captures until two in a row agree."""
    path = os.path.join(os.environ.get("MIROVA_KEEP_CAPTURES", folder), name + ".png")
    last = None
    for _ in range(CAPTURES):
        if not viewer.alive():
            raise Failure("the viewer ended while being captured")
        current = capture(window, path)
        # A window not drawn yet is one colour, and stays so for a while;
        # one drawn in part shows the server's black where it is not yet
        # (a slow program, as under the sanitizers, shows that for long).
        drawn = numpy.any(current != current[0, 0]) and numpy.all(current == 0, axis=2).mean() < UNDRAWN
        if drawn and last is not None and last.shape == current.shape and numpy.array_equal(last, current):
            return current
        last = current
        time.sleep(PAUSE)
    raise Failure(f"no two captures of {name} agreed in {CAPTURES}")


def window_origin(window):
    geometry = run("xdotool", "getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    return int(values["X"]), int(values["Y"])


def close_window(window):
    """WM_DELETE_WINDOW, as a window manager sends it."""
    from Xlib import X, display, protocol
    connection = display.Display()
    target = connection.create_resource_object("window", int(window))
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete = connection.intern_atom("WM_DELETE_WINDOW")
    event = protocol.event.ClientMessage(window=target, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    target.send_event(event, event_mask=X.NoEventMask)
    # A round trip before hanging up: the X server closes a client whose
    # socket has hung up without reading what is still queued on it, so a
    # busy server could drop the request unseen.
    connection.sync()
    connection.close()


def wait_exit(viewer):
    for _ in range(TRIES):
        if not viewer.alive():
            return viewer.process.returncode
        time.sleep(PAUSE)
    raise Failure(f"the viewer did not end in {TRIES} tries after the close request")


LICENCE = "Vellomar License Agreement"


def licence_answer(root):
    """The licence answer kept in the 2021 generation's shared preferences, or None."""
    path = os.path.join(root, "config", "Vellomar", "Vellomar 2021", "Vellomar", "SharedPreferences.json")
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file).get("Common", {}).get("AcceptedEULA")
    except (OSError, ValueError):
        return None


def visible(name):
    return run("xdotool", "search", "--onlyvisible", "--name", name, check=False).split()


# GTK's own: its file chooser's location field hands a typed key to its
# completion list before that list is realized (a plain GtkFileChooserDialog
# with a path typed after Ctrl+L shows the same line).
CHOOSER_COMPLETION = "gtk_widget_event: assertion 'WIDGET_REALIZED_FOR_EVENT (widget, event)' failed"


def end_cleanly(viewer, window, allowed=()):
    close_window(window)
    status = wait_exit(viewer)
    if status != 0:
        raise Failure(f"the viewer ended with status {status}")
    if viewer.criticals(allowed):
        raise Failure("toolkit criticals: " + " | ".join(viewer.criticals(allowed)))


def open_through_chooser(window, typed, root, viewer):
    """Ctrl+O, then the text typed into the chooser's location field and
    Return; waits for the window's title to name the model typed."""
    type_into_chooser(window, typed, root, viewer)
    name = os.path.splitext(os.path.basename(typed))[0]
    wait_for(f"title naming {name}", lambda: name in run("xdotool", "getwindowname", window, check=False), viewer)


def type_into_chooser(window, typed, root, viewer):
    """Ctrl+O, then the text typed into the chooser's location field and Return."""
    run("xdotool", "windowfocus", "--sync", window, check=False)
    run("xdotool", "key", "--clearmodifiers", "ctrl+o")
    chooser = find_window("Open", viewer)
    run("xdotool", "windowfocus", "--sync", chooser, check=False)
    # Keys typed before the location field has the focus are lost, and the
    # field completes as it is typed into: each waits for the chooser to settle.
    run("xdotool", "key", "ctrl+l")
    stable_capture(chooser, root, viewer, "location")
    run("xdotool", "type", "--delay", "5", typed)
    stable_capture(chooser, root, viewer, "typed")
    run("xdotool", "key", "Return")


def accept_licence(viewer, root, title=None):
    """The licence window answered from the keyboard as a new user does; with
    a title, the main window that follows."""
    licence = find_window(LICENCE, viewer)
    run("xdotool", "windowfocus", "--sync", licence, check=False)
    stable_capture(licence, root, viewer, "licence")
    # The box has the focus first; Return then presses Continue, the
    # default button, once the box is ticked.
    run("xdotool", "key", "space")
    stable_capture(licence, root, viewer, "ticked")
    run("xdotool", "key", "Return")
    return find_window(title, viewer) if title else None


def first_start(program, sample, root):
    """A new user: nothing in the settings folders. The licence window comes
    first; the box is ticked and Continue pressed from the keyboard, the
    model appears, and the next start goes straight to it."""
    viewer = Viewer(program, sample, root, preset=False)
    try:
        window = accept_licence(viewer, root, "sample")
        stable_capture(window, root, viewer, "after-licence")
        if visible(LICENCE):
            raise Failure("the licence window stayed after Continue")
        end_cleanly(viewer, window)
        if licence_answer(root) is not True:
            raise Failure("the accepted licence was not kept")
        print("first start: licence accepted, the model shown, closed with status 0")
    except Failure:
        print(viewer.output())
        raise
    finally:
        viewer.stop()

    viewer = Viewer(program, sample, root, preset=False)
    try:
        window = find_window("sample", viewer)
        if visible(LICENCE):
            raise Failure("the licence was asked again")
        end_cleanly(viewer, window)
        print("second start: no licence window, closed with status 0")
    except Failure:
        print(viewer.output())
        raise
    finally:
        viewer.stop()


def licence_refused(program, sample, root):
    """Exit at the licence window (Escape) ends the program and keeps no answer."""
    viewer = Viewer(program, sample, root, preset=False)
    try:
        licence = find_window(LICENCE, viewer)
        run("xdotool", "windowfocus", "--sync", licence, check=False)
        stable_capture(licence, root, viewer, "licence-exit")
        run("xdotool", "key", "Escape")
        status = wait_exit(viewer)
        if status != 0:
            raise Failure(f"Exit ended the viewer with status {status}")
        if licence_answer(root) is not None:
            raise Failure("a refused licence left an answer behind")
        if viewer.criticals():
            raise Failure("toolkit criticals: " + " | ".join(viewer.criticals()))
        print("licence refused: the viewer ended with status 0 and kept nothing")
    except Failure:
        print(viewer.output())
        raise
    finally:
        viewer.stop()


def exit_from_menu(program, model, root):
    """File > Exit chosen from the menu, as a user does: the program ends
    with status 0 and has written what it keeps for the next start."""
    viewer = Viewer(program, model, root)
    try:
        window = find_window(os.path.splitext(os.path.basename(model))[0], viewer)
        stable_capture(window, root, viewer, "before-exit")
        # The File menu opened with the mouse at the menu bar's first item;
        # Up takes the menu's last item, Exit. A try whose keys came before
        # the menu was up leaves the viewer running, and the next one opens
        # the menu again.
        ox, oy = window_origin(window)
        for _ in range(5):
            run("xdotool", "mousemove", str(ox + 20), str(oy + 12), "click", "1")
            time.sleep(PAUSE * 10)
            run("xdotool", "key", "Up", check=False)
            run("xdotool", "key", "Return", check=False)
            for _ in range(SETTLE * 2):
                if not viewer.alive():
                    break
                time.sleep(PAUSE)
            if not viewer.alive():
                break
            run("xdotool", "key", "Escape", check=False)
        status = wait_exit(viewer)
        if status != 0:
            raise Failure(f"Exit ended the viewer with status {status}")
        with open(os.path.join(root, "config", "Vellomar", "Viewer.ini"), encoding="utf-8") as file:
            profile = file.read()
        for expected in ("[MainFrame]", "wp.right=", "[Recent File List]", f"File1={os.path.abspath(model)}",
                         "Visible=1"):
            if expected not in profile:
                raise Failure(f"Viewer.ini lacks {expected!r} after Exit:\n{profile}")
        with open(os.path.join(root, "data", "Vellomar", "Viewer", "PrivatePreferences.json"), encoding="utf-8") as file:
            if "Workspace\\\\Trays" not in file.read():
                raise Failure("the trays' layout was not written at Exit")
        print("File > Exit closed with status 0 and wrote the settings")
    except Failure:
        print("--- viewer output ---")
        print(viewer.output())
        raise
    finally:
        viewer.stop()


def cannot_run(argv, count, usage, tools=("xdotool", "import")):
    """The exit status of a process test that cannot run here (wrong
    arguments, no display, a tool missing), or None when it can."""
    if len(argv) != count:
        print(usage, file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("needs an X display")
        return SKIP
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"needs {tool}")
            return SKIP
    return None


def report(failure, viewer):
    print(f"FAILED: {failure}")
    print("--- viewer output ---")
    print(viewer.output())
    return 1


def main(argv):
    status = cannot_run(argv, 5, __doc__)
    if status is not None:
        return status
    program, sample, second, camera_file = (os.path.abspath(a) for a in argv[1:])
    with open(camera_file, encoding="utf-8") as file:
        camera = json.load(file)
    background = numpy.asarray(camera["background"], dtype=int)

    try:
        with tempfile.TemporaryDirectory() as root:
            first_start(program, sample, root)
        with tempfile.TemporaryDirectory() as root:
            licence_refused(program, sample, root)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1

    with tempfile.TemporaryDirectory() as root:
        viewer = Viewer(program, sample, root)
        try:
            window = find_window("sample", viewer)
            # A slow program can hold still between drawing the view and
            # laying out the panels beside it, which narrows the view and
            # changes its camera's aspect: the picture counts once settled.
            for _ in range(SETTLE):
                first = stable_capture(window, root, viewer, "first")
                x, y, w, h = silhouette.find_view(first, background)
                matches, account = silhouette.check(first[y:y + h, x:x + w], camera)
                if matches:
                    break
                time.sleep(PAUSE)
            print(f"first picture, view at {x},{y}: {account}")
            if not matches:
                raise Failure("the sample is not where its camera puts it")

            # Turn it with the middle button, from the view's middle to the right.
            ox, oy = window_origin(window)
            cx, cy = ox + x + w // 2, oy + y + h // 2
            run("xdotool", "mousemove", str(cx), str(cy))
            run("xdotool", "mousedown", "2")
            for step in range(1, 11):
                run("xdotool", "mousemove", str(cx + 12 * step), str(cy + 3 * step))
            run("xdotool", "mouseup", "2")
            turned = stable_capture(window, root, viewer, "turned")
            if numpy.array_equal(turned, first):
                raise Failure("the middle-button drag changed nothing")
            matches, account = silhouette.check(turned[y:y + h, x:x + w], camera)
            print(f"after the drag: {account}")
            if matches:
                raise Failure("the turned picture still matches the first camera")

            # A second model through File Open: the chooser's location field takes the path.
            open_through_chooser(window, os.path.abspath(second), root, viewer)
            print("File Open brought in second.qdx")

            end_cleanly(viewer, window, allowed=(CHOOSER_COMPLETION,))
            print("closed with status 0")
        except Failure as failure:
            return report(failure, viewer)
        finally:
            viewer.stop()
    with tempfile.TemporaryDirectory() as root:
        try:
            exit_from_menu(program, sample, root)
        except Failure as failure:
            print(f"FAILED: {failure}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
