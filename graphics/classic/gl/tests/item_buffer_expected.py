# Where the unit cube's edges fall in an item buffer, and which of them the
# cube's own faces hide. Input (JSON on stdin): projection and view
# (16 each, column-major), the buffer's width and height, the eye, and
# x-ray (no face occludes), soft (every edge soft: only outlines are drawn). Output: one line per edge, "visible x y x y x y d"
# with three samples along the edge's middle in buffer pixels (x right,
# y up from the bottom row) and the least distance in pixels from those
# samples to any visible edge but itself.
import json
import sys

import numpy as np

d = json.load(sys.stdin)
P = np.array(d["projection"], dtype=np.float64).reshape(4, 4).T
V = np.array(d["view"], dtype=np.float64).reshape(4, 4).T
w, h = d["width"], d["height"]
eye = np.array(d["eye"], dtype=np.float64)

corners = np.array([[i & 1, (i >> 1) & 1, (i >> 2) & 1] for i in range(8)], dtype=np.float64)
edges = [(a, b) for a in range(8) for b in range(a + 1, 8) if bin(a ^ b).count("1") == 1]
# A face is (axis, side); it sees the eye when the eye is beyond its plane.
def front(axis, side):
    return eye[axis] > 1.0 if side else eye[axis] < 0.0

def window(p):
    clip = P @ V @ np.append(p, 1.0)
    ndc = clip[:3] / clip[3]
    return ((ndc[0] + 1.0) * 0.5 * w, (ndc[1] + 1.0) * 0.5 * h)

def seg_distance(p, a, b):
    p, a, b = np.array(p), np.array(a), np.array(b)
    t = np.clip(np.dot(p - a, b - a) / max(np.dot(b - a, b - a), 1e-12), 0.0, 1.0)
    return float(np.linalg.norm(p - (a + t * (b - a))))

lines = []
for a, b in edges:
    pa, pb = corners[a], corners[b]
    axis = int(np.argmax(np.abs(pb - pa)))
    # The two faces that meet at the edge: the other two axes at the edge's sides.
    faces = [(k, int(pa[k])) for k in range(3) if k != axis]
    fronts = sum(front(k, s) for k, s in faces)
    # Soft edges draw only where they outline the cube: one face seen, one not.
    visible = fronts == 1 if d.get("soft") else (d["xray"] or fronts > 0)
    samples = [window(pa + t * (pb - pa)) for t in (0.35, 0.5, 0.65)]
    lines.append((visible, samples, window(pa), window(pb)))
for i, (visible, samples, wa, wb) in enumerate(lines):
    others = [seg_distance(s, l[2], l[3]) for j, l in enumerate(lines) if j != i and l[0] for s in samples]
    print(int(visible), " ".join("%.3f %.3f" % s for s in samples), "%.3f" % (min(others) if others else 1e9))
