#!/usr/bin/env python3
"""Checks a picture of the sample model against an independent projection.

The camera file (written with the sample) gives the first scene's eye,
target, up and field of view, the background colour, the triangles of the
model's faces in model coordinates and the label's anchor and leader. The
triangles are projected through that camera, as a perspective of the view's
aspect, into a mask of the view's pixels. The picture matches when no pixel
inside the mask shrunk by MARGIN has the background colour and every pixel
outside the mask grown by MARGIN has it (within TOLERANCE a channel); the
box around the label and its leader is left out of both.

usage: silhouette.py <picture> <camera.json> [--view X Y W H] [--find-view]
  --view       the view's rectangle within the picture (default: all of it)
  --find-view  the view's rectangle is the box of the background's pixels
Prints what it found; exit status 0 when the picture matches, 1 when not,
2 when it cannot read its input.
"""

import json
import sys

import numpy
from PIL import Image

MARGIN = 2
TOLERANCE = 3
# Room around the projected leader's end for the label's text: the text
# stands beside the end with a gap, so a wide word reaches past 80 pixels.
LABEL_HALF_WIDTH = 100
LABEL_HALF_HEIGHT = 24
LEADER_PAD = 6


def _normalised(v):
    return v / numpy.linalg.norm(v)


def project(camera, width, height, points):
    """Pixel coordinates (x right, y down, pixel centres at .5) of the points
    seen through the camera in a view of the size."""
    eye = numpy.asarray(camera["eye"], dtype=float)
    target = numpy.asarray(camera["target"], dtype=float)
    up = numpy.asarray(camera["up"], dtype=float)
    forward = _normalised(target - eye)
    right = _normalised(numpy.cross(forward, up))
    true_up = numpy.cross(right, forward)
    half = numpy.radians(camera["fov"]) / 2.0
    aspect = width / height
    if camera.get("fov_is_height", True):
        tan_y = numpy.tan(half)
        tan_x = tan_y * aspect
    else:
        tan_x = numpy.tan(half)
        tan_y = tan_x / aspect
    relative = numpy.asarray(points, dtype=float) - eye
    depth = relative @ forward
    if numpy.any(depth <= 0):
        raise ValueError("a point lies behind the eye")
    ndc_x = (relative @ right) / depth / tan_x
    ndc_y = (relative @ true_up) / depth / tan_y
    return numpy.stack([(ndc_x + 1.0) * 0.5 * width, (1.0 - ndc_y) * 0.5 * height], axis=-1)


def triangle_mask(camera, width, height):
    """True where a pixel's centre lies inside a projected triangle."""
    mask = numpy.zeros((height, width), dtype=bool)
    ys, xs = numpy.mgrid[0:height, 0:width]
    centres_x = xs + 0.5
    centres_y = ys + 0.5
    for triangle in camera["triangles"]:
        (ax, ay), (bx, by), (cx, cy) = project(camera, width, height, triangle)
        area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
        if abs(area) < 1e-9:
            continue
        x0 = max(int(numpy.floor(min(ax, bx, cx))), 0)
        x1 = min(int(numpy.ceil(max(ax, bx, cx))) + 1, width)
        y0 = max(int(numpy.floor(min(ay, by, cy))), 0)
        y1 = min(int(numpy.ceil(max(ay, by, cy))) + 1, height)
        if x0 >= x1 or y0 >= y1:
            continue
        px = centres_x[y0:y1, x0:x1]
        py = centres_y[y0:y1, x0:x1]
        w0 = ((bx - px) * (cy - py) - (by - py) * (cx - px)) / area
        w1 = ((cx - px) * (ay - py) - (cy - py) * (ax - px)) / area
        w2 = 1.0 - w0 - w1
        mask[y0:y1, x0:x1] |= (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
    return mask


def _spread(mask, steps, grow):
    """The mask grown (or shrunk) by `steps` pixels in every direction, the
    square neighbourhood at each step."""
    out = mask.copy()
    for _ in range(steps):
        padded = numpy.pad(out, 1, constant_values=not grow)
        shifted = [padded[1 + dy:padded.shape[0] - 1 + dy, 1 + dx:padded.shape[1] - 1 + dx]
                   for dy in (-1, 0, 1) for dx in (-1, 0, 1)]
        out = numpy.logical_or.reduce(shifted) if grow else numpy.logical_and.reduce(shifted)
    return out


def label_box(camera, width, height):
    """Pixels of the label's text and leader: the box of the projected anchor
    and leader end, padded, and room for the text around the leader's end."""
    box = numpy.zeros((height, width), dtype=bool)
    label = camera.get("label")
    if not label:
        return box
    anchor = numpy.asarray(label["anchor"], dtype=float)
    end = anchor + numpy.asarray(label.get("leader", [0, 0, 0]), dtype=float)
    (ax, ay), (ex, ey) = project(camera, width, height, [anchor, end])

    def fill(x0, y0, x1, y1):
        x0, y0 = max(int(x0), 0), max(int(y0), 0)
        x1, y1 = min(int(numpy.ceil(x1)), width), min(int(numpy.ceil(y1)), height)
        if x0 < x1 and y0 < y1:
            box[y0:y1, x0:x1] = True

    fill(min(ax, ex) - LEADER_PAD, min(ay, ey) - LEADER_PAD, max(ax, ex) + LEADER_PAD, max(ay, ey) + LEADER_PAD)
    fill(ex - LABEL_HALF_WIDTH, ey - LABEL_HALF_HEIGHT, ex + LABEL_HALF_WIDTH, ey + LABEL_HALF_HEIGHT)
    return box


def find_view(pixels, background):
    """The box (x, y, w, h) of the picture's background-coloured pixels: the
    view, whose corners show the background around the model."""
    near = numpy.all(numpy.abs(pixels.astype(int) - background) <= TOLERANCE, axis=-1)
    rows = numpy.flatnonzero(near.any(axis=1))
    columns = numpy.flatnonzero(near.any(axis=0))
    if rows.size == 0:
        raise ValueError("no pixel has the background colour")
    return int(columns[0]), int(rows[0]), int(columns[-1] - columns[0] + 1), int(rows[-1] - rows[0] + 1)


def check(pixels, camera):
    """(matches, report) for the view's pixels (an H x W x 3 array)."""
    height, width = pixels.shape[:2]
    background = numpy.asarray(camera["background"][:3], dtype=int)
    mask = triangle_mask(camera, width, height)
    excluded = label_box(camera, width, height)
    is_background = numpy.all(numpy.abs(pixels[:, :, :3].astype(int) - background) <= TOLERANCE, axis=-1)
    inside = _spread(mask, MARGIN, grow=False) & ~excluded
    outside = ~_spread(mask, MARGIN, grow=True) & ~excluded
    holes = int(numpy.count_nonzero(inside & is_background))
    strays = int(numpy.count_nonzero(outside & ~is_background))
    report = (f"view {width}x{height}: {int(numpy.count_nonzero(mask))} pixels in the projection, "
              f"{holes} of {int(numpy.count_nonzero(inside))} inside show the background, "
              f"{strays} of {int(numpy.count_nonzero(outside))} outside do not")
    if strays:
        ys, xs = numpy.nonzero(outside & ~is_background)
        report += f" (first at {int(xs[0])},{int(ys[0])}: {pixels[ys[0], xs[0], :3].tolist()})"
    if holes:
        ys, xs = numpy.nonzero(inside & is_background)
        report += f" (first hole at {int(xs[0])},{int(ys[0])})"
    return holes == 0 and strays == 0 and numpy.count_nonzero(inside) > 0, report


def main(argv):
    args = list(argv[1:])
    view = None
    find = False
    if "--find-view" in args:
        args.remove("--find-view")
        find = True
    if "--view" in args:
        at = args.index("--view")
        view = [int(v) for v in args[at + 1:at + 5]]
        del args[at:at + 5]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        pixels = numpy.asarray(Image.open(args[0]).convert("RGB"))
        with open(args[1], encoding="utf-8") as file:
            camera = json.load(file)
        if find:
            view = find_view(pixels, numpy.asarray(camera["background"][:3], dtype=int))
    except (OSError, ValueError, KeyError) as error:
        print(f"silhouette: {error}", file=sys.stderr)
        return 2
    if view is not None:
        x, y, w, h = view
        pixels = pixels[y:y + h, x:x + w]
        print(f"view at {x},{y}")
    matches, report = check(pixels, camera)
    print(("match: " if matches else "no match: ") + report)
    return 0 if matches else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
