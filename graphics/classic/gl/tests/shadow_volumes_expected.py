"""Expected pixels of a frame with face shadows, worked out with numpy.

Reads one JSON document on stdin: the viewport, the perspective camera (eye,
target, up, vertical field of view), the sun direction (towards the sun), the
lighting percentages "dark" and "light", the floor (a horizontal rectangle)
and axis-aligned boxes, all in one colour. Casts one ray per pixel centre to
the nearest surface, then one ray from there towards the sun. Prints, with y
counted from the bottom row, every pixel whose 5 x 5 neighbourhood sees the
same surface in the same light:
  P x y r g b s   s the stencil value on the floor (127 plus 2 for every box
                  the sun ray meets), -1 on a box
"""
import json
import sys

import numpy as np


def normalised(v):
    return v / np.linalg.norm(v)


def ray_box(origins, d, lo, hi):
    """Entry and exit parameters of rays against a box (inf when missed)."""
    with np.errstate(divide="ignore", invalid="ignore"):
        t1 = (lo - origins) / d
        t2 = (hi - origins) / d
    tmin = np.nanmax(np.minimum(t1, t2), axis=-1)
    tmax = np.nanmin(np.maximum(t1, t2), axis=-1)
    miss = tmax < np.maximum(tmin, 0)
    return np.where(miss, np.inf, tmin), np.where(miss, np.inf, tmax)


def main():
    doc = json.load(sys.stdin)
    w, h = doc["width"], doc["height"]
    eye = np.array(doc["eye"], float)
    target = np.array(doc["target"], float)
    up = np.array(doc["up"], float)
    ze = normalised(eye - target)
    xe = normalised(np.cross(up, ze))
    ye = np.cross(ze, xe)
    px, py = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
    nx = px / w * 2 - 1
    ny = py / h * 2 - 1
    t = np.tan(np.radians(doc["fov"]) / 2)
    d = (nx * t * w / h)[..., None] * xe + (ny * t)[..., None] * ye - ze
    origins = np.broadcast_to(eye, d.shape)

    floor = doc["floor"]
    boxes = [(np.array(b[0], float), np.array(b[1], float)) for b in doc["boxes"]]
    # Surface id: 0 nothing, 1 floor, 2 + 8 i + k face k of box i.
    nearest = np.full((h, w), np.inf)
    surface = np.zeros((h, w), int)
    normal = np.zeros((h, w, 3))
    with np.errstate(divide="ignore", invalid="ignore"):
        tf = (floor["z"] - eye[2]) / d[..., 2]
    hit = origins + tf[..., None] * d
    on = (tf > 0) & (hit[..., 0] >= floor["x0"]) & (hit[..., 0] <= floor["x1"]) & \
         (hit[..., 1] >= floor["y0"]) & (hit[..., 1] <= floor["y1"])
    nearest[on] = tf[on]
    surface[on] = 1
    normal[on] = (0, 0, 1)
    for i, (lo, hi) in enumerate(boxes):
        tin, _ = ray_box(origins, d, lo, hi)
        closer = np.isfinite(tin) & (tin > 0) & (tin < nearest)
        p = origins + tin[..., None] * d
        # The face hit: the axis where the entry point lies on the box.
        dist = np.stack([np.abs(p - lo), np.abs(p - hi)], axis=-1)  # h w 3 2
        flat = dist.reshape(h, w, 6)
        k = np.argmin(flat, axis=-1)
        axis, side = k // 2, k % 2
        n = np.zeros((h, w, 3))
        n[np.arange(h)[:, None], np.arange(w)[None, :], axis] = np.where(side == 1, 1.0, -1.0)
        nearest[closer] = tin[closer]
        surface[closer] = 2 + 8 * i + k[closer]
        normal[closer] = n[closer]

    sun = normalised(np.array(doc["sun"], float))
    points = origins + np.where(np.isfinite(nearest), nearest, 0)[..., None] * d + normal * 1e-6
    hits = np.zeros((h, w), int)
    for lo, hi in boxes:
        tin, _ = ray_box(points, np.broadcast_to(sun, points.shape), lo, hi)
        hits += np.isfinite(tin)
    shadowed = hits > 0
    base = np.array(doc["colour"], float)
    ambient = 0.2 + doc["dark"] * 0.01
    lit = np.minimum(ambient + doc["light"] * 0.01 * np.maximum(normal @ sun, 0), 1.0)
    light = np.where(shadowed, ambient, lit)
    colour = np.rint(base * light[..., None]).astype(int)

    key = surface * 2 + shadowed
    same = np.ones((h, w), bool)
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            shifted = np.full((h, w), -1)
            ys = slice(max(dy, 0), h + min(dy, 0))
            yd = slice(max(-dy, 0), h + min(-dy, 0))
            xs = slice(max(dx, 0), w + min(dx, 0))
            xd = slice(max(-dx, 0), w + min(-dx, 0))
            shifted[yd, xd] = key[ys, xs]
            same &= shifted == key
    out = []
    for y, x in zip(*np.nonzero(same & (surface > 0))):
        s = 127 + 2 * hits[y, x] if surface[y, x] == 1 else -1
        r, g, b = colour[y, x]
        out.append(f"P {x} {y} {r} {g} {b} {s}")
    print("\n".join(out))


if __name__ == "__main__":
    main()
