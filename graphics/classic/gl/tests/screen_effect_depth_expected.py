# The grey a depth effect should paint: each pixel's eye-space distance from
# the camera plane, found by unprojecting its window depth through the
# inverse projection with a homogeneous divide, divided by the effect's scale.
# Input (JSON on stdin): width, height, projection (16, column-major), depth
# (rows from the bottom), scale. Output: one grey byte per pixel, same order.
import json
import sys

import numpy as np

d = json.load(sys.stdin)
w, h = d["width"], d["height"]
P = np.array(d["projection"], dtype=np.float64).reshape(4, 4).T
depth = np.array(d["depth"], dtype=np.float64).reshape(h, w)
ys, xs = np.mgrid[0:h, 0:w]
ndc = np.stack([2.0 * (xs + 0.5) / w - 1.0, 2.0 * (ys + 0.5) / h - 1.0, 2.0 * depth - 1.0, np.ones_like(depth)], -1)
eye = ndc @ np.linalg.inv(P).T
z = np.abs(eye[..., 2] / eye[..., 3])
grey = np.clip(z / d["scale"], 0.0, 1.0) * 255.0
print(" ".join(str(int(v)) for v in np.rint(grey).ravel()))
