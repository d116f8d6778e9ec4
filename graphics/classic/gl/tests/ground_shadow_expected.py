"""Where a box's shadow falls on z = 0, worked out with numpy.

Reads one JSON document on stdin: width, height, the model-to-clip matrix
(16 numbers, column-major), the box's 8 corners and the sun direction (the
light travels the other way). Projects the corners along the light onto
z = 0, takes the convex hull of what lands there, and prints pixels (x, y,
counted from the bottom-left) as lines "S x y" for pixels 2 px or more inside
the hull and "G x y" for pixels 2 to 12 px outside it, leaving out every
pixel within 2 px of the box's own image.
"""
import json
import sys

import numpy as np


def hull(points):
    pts = sorted(set(map(tuple, points)))
    if len(pts) < 3:
        return np.array(pts)

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return np.array(lower[:-1] + upper[:-1])


def signed_distance(poly, xy):
    """Positive inside a counter-clockwise convex polygon: the least distance to its sides."""
    d = np.full(xy.shape[0], np.inf)
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        e = b - a
        n = np.array([-e[1], e[0]]) / np.linalg.norm(e)
        d = np.minimum(d, (xy - a) @ n)
    return d


def to_pixels(matrix, points, width, height):
    h = np.c_[points, np.ones(len(points))] @ matrix.T
    ndc = h[:, :2] / h[:, 3:4]
    return np.c_[(ndc[:, 0] + 1) * width / 2, (ndc[:, 1] + 1) * height / 2]


def main():
    doc = json.load(sys.stdin)
    width, height = doc["width"], doc["height"]
    matrix = np.array(doc["matrix"], dtype=float).reshape(4, 4).T
    corners = np.array(doc["corners"], dtype=float)
    light = -np.array(doc["sun"], dtype=float)
    ground = corners - np.outer(corners[:, 2] / light[2], light)
    shadow = hull(to_pixels(matrix, ground, width, height))
    box = hull(to_pixels(matrix, corners, width, height))
    ys, xs = np.mgrid[0:height, 0:width]
    centres = np.c_[xs.ravel() + 0.5, ys.ravel() + 0.5]
    inside = signed_distance(shadow, centres)
    off_box = signed_distance(box, centres) <= -2.0
    for (x, y), d, free in zip(centres, inside, off_box):
        if not free:
            continue
        if d >= 2.0:
            print("S", int(x), int(y))
        elif -12.0 <= d <= -2.0:
            print("G", int(x), int(y))


main()
