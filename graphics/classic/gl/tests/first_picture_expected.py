"""Expected pixels of a frame, worked out with numpy from the camera alone.

Reads one JSON document on stdin: the viewport, the camera (eye, target, up,
vertical field of view or parallel height), the lighting (scene ambient,
light ambient, light diffuse of a light along the view), the polygons in model
coordinates (outer loop, holes, front and back colour) and the edges. Casts
one ray per pixel centre and prints, with y counted from the bottom row:
  I x y r g b   a pixel well inside a face, in its lit colour
  B x y         a pixel well clear of every face and edge: the clear colour
  E x y         the nearest pixel to the middle of a visible edge
"""
import json
import sys

import numpy as np


def normalised(v):
    return v / np.linalg.norm(v)


def main():
    doc = json.load(sys.stdin)
    w, h = doc["width"], doc["height"]
    eye = np.array(doc["eye"], float)
    target = np.array(doc["target"], float)
    up = np.array(doc["up"], float)
    ze = normalised(eye - target)
    xe = normalised(np.cross(up, ze))
    ye = np.cross(ze, xe)
    aspect = w / h
    px, py = np.meshgrid(np.arange(w) + 0.5, np.arange(h) + 0.5)
    nx = px / w * 2 - 1
    ny = py / h * 2 - 1
    if doc["perspective"]:
        t = np.tan(np.radians(doc["fov"]) / 2)
        d = (nx * t * aspect)[..., None] * xe + (ny * t)[..., None] * ye - ze
        origins = np.broadcast_to(eye, d.shape)
    else:
        half = doc["height3d"] / 2
        origins = eye + (nx * half * aspect)[..., None] * xe + (ny * half)[..., None] * ye
        d = np.broadcast_to(-ze, origins.shape)

    nearest = np.full((h, w), np.inf)
    colour = np.zeros((h, w, 3))
    ambient = doc["sceneAmbient"] + doc["lightAmbient"]
    for poly in doc["polygons"]:
        outer = np.array(poly["outer"], float)
        normal = normalised(np.array(poly["normal"], float))
        denom = d @ normal
        with np.errstate(divide="ignore", invalid="ignore"):
            tt = ((outer[0] - origins) @ normal) / denom
        hit = origins + tt[..., None] * d
        axis = int(np.argmax(np.abs(normal)))
        keep = [i for i in range(3) if i != axis]
        inside = np.zeros((h, w), bool)
        for loop in [outer] + [np.array(x, float) for x in poly["holes"]]:
            a = loop[:, keep]
            b = np.roll(a, -1, axis=0)
            hx, hy = hit[..., keep[0]], hit[..., keep[1]]
            for (x0, y0), (x1, y1) in zip(a, b):
                crosses = (y0 > hy) != (y1 > hy)
                with np.errstate(divide="ignore", invalid="ignore"):
                    xc = x0 + (hy - y0) * (x1 - x0) / (y1 - y0)
                inside ^= crosses & (hx < xc)
        front = denom < 0
        better = inside & (tt > 1e-9) & (tt < nearest)
        n_eye_z = np.where(front, normal @ ze, -(normal @ ze))
        light = np.minimum(doc["lightDiffuse"] * np.maximum(n_eye_z, 0) + ambient, 1.0)
        base = np.where(front[..., None], np.array(poly["front"], float), np.array(poly["back"], float))
        nearest = np.where(better, tt, nearest)
        colour = np.where(better[..., None], base * light[..., None], colour)

    # Window positions of the edge ends, for the margins around every edge.
    def to_window(p):
        v = p - eye
        xv, yv, zv = v @ xe, v @ ye, v @ ze
        if doc["perspective"]:
            t = np.tan(np.radians(doc["fov"]) / 2)
            sx, sy = xv / (-zv * t * aspect), yv / (-zv * t)
        else:
            half = doc["height3d"] / 2
            sx, sy = xv / (half * aspect), yv / half
        return np.array([(sx + 1) / 2 * w, (sy + 1) / 2 * h])

    near_edge = np.full((h, w), np.inf)
    samples = []
    for p, q in doc["edges"]:
        p, q = np.array(p, float), np.array(q, float)
        a, b = to_window(p), to_window(q)
        ab = b - a
        length2 = max(ab @ ab, 1e-12)
        s = np.clip(((px - a[0]) * ab[0] + (py - a[1]) * ab[1]) / length2, 0, 1)
        dist = np.hypot(px - (a[0] + s * ab[0]), py - (a[1] + s * ab[1]))
        near_edge = np.minimum(near_edge, dist)
        m = (p + q) / 2
        mw = to_window(m)
        ix, iy = int(mw[0]), int(mw[1])
        if not (1 <= ix < w - 1 and 1 <= iy < h - 1):
            continue
        # Visible when no face lies in front of the middle along its own ray.
        if doc["perspective"]:
            tm = np.linalg.norm(m - eye)
            ray = (m - eye) / tm
            o = eye
        else:
            ray = -ze
            o = m + ze * 1e3
            tm = 1e3
        hidden = False
        for poly in doc["polygons"]:
            outer = np.array(poly["outer"], float)
            normal = normalised(np.array(poly["normal"], float))
            den = ray @ normal
            if abs(den) < 1e-12:
                continue
            t = ((outer[0] - o) @ normal) / den
            if not (1e-9 < t < tm * (1 - 1e-6)):
                continue
            hp = o + t * ray
            axis = int(np.argmax(np.abs(normal)))
            keep = [i for i in range(3) if i != axis]
            inside = False
            for loop in [outer] + [np.array(x, float) for x in poly["holes"]]:
                loop2 = loop[:, keep]
                for (x0, y0), (x1, y1) in zip(loop2, np.roll(loop2, -1, axis=0)):
                    if (y0 > hp[keep[1]]) != (y1 > hp[keep[1]]):
                        if hp[keep[0]] < x0 + (hp[keep[1]] - y0) * (x1 - x0) / (y1 - y0):
                            inside = not inside
            if inside:
                hidden = True
                break
        if not hidden:
            samples.append((ix, iy))

    out = []
    clear = near_edge >= 2.5
    for y in range(h):
        for x in range(w):
            if not clear[y, x]:
                continue
            if np.isfinite(nearest[y, x]):
                r, g, b = np.rint(colour[y, x]).astype(int)
                out.append(f"I {x} {y} {r} {g} {b}")
            else:
                out.append(f"B {x} {y}")
    out += [f"E {x} {y}" for x, y in samples]
    print("\n".join(out))


if __name__ == "__main__":
    main()
