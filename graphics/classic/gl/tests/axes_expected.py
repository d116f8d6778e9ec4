"""Where numpy puts half-lines on screen.

Reads on stdin the viewport width and height, the clip matrix (projection
times model-view, 16 values column-major), the common origin, the range of t
(from, to) and any number of directions (x y z each). For each half-line it
projects points of the origin plus t times the direction, keeps those in front of the eye, inside
the viewport by a margin of 3 pixels and at least 6 pixels from the projected
origin, and prints their count followed by the kept points' pixel coordinates, one "x y" per line, with y
counted upward from the bottom row.
"""
import sys

import numpy as np


def main():
    v = [float(x) for x in sys.stdin.read().split()]
    width, height = v[0], v[1]
    clip = np.array(v[2:18]).reshape(4, 4).T
    origin = np.array(v[18:21])
    t0, t1 = v[21], v[22]
    rest = v[23:]

    def project(p):
        q = clip @ np.append(p, 1.0)
        if q[3] <= 1e-9:
            return None
        ndc = q[:3] / q[3]
        return np.array([(ndc[0] + 1) / 2 * width, (ndc[1] + 1) / 2 * height])

    o = project(origin)
    for i in range(0, len(rest), 3):
        d = np.array(rest[i:i + 3])
        points = []
        for t in np.geomspace(t0, t1, 6000):
            s = project(origin + t * d)
            if s is None or o is None:
                continue
            if not (3 <= s[0] <= width - 3 and 3 <= s[1] <= height - 3):
                continue
            if np.hypot(*(s - o)) < 6:
                continue
            points.append(s)
        print(len(points))
        for p in points:
            print(p[0], p[1])


if __name__ == '__main__':
    main()
