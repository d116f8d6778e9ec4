"""Expected pixels of an unlit floor seen through linear fog, with numpy.

Reads on stdin the viewport width and height, the clip matrix (projection
times model-view) and the model-view matrix (16 values each, column-major),
the floor's height y0 (the floor is the plane y = y0, everywhere), the floor
colour (r g b), the fog colour (r g b), the fog's start and end distances and
whether fog is on (1 or 0), and the clear colour (r g b). Each pixel centre's
ray is cut with the floor; the eye-space depth there gives the fog factor
clamp((end - depth) / (end - start), 0, 1), which mixes fog and floor colour.
Pixels whose ray misses the floor, or meets it deeper than 300 units, print
-1 -1 -1 (not compared). Rows bottom first, r g b per pixel.
"""
import sys

import numpy as np


def main():
    v = [float(x) for x in sys.stdin.read().split()]
    width, height = int(v[0]), int(v[1])
    clip = np.array(v[2:18]).reshape(4, 4).T
    view = np.array(v[18:34]).reshape(4, 4).T
    y0 = v[34]
    floor = np.array(v[35:38])
    fog = np.array(v[38:41])
    start, end, on = v[41], v[42], v[43] != 0
    inverse = np.linalg.inv(clip)
    for row in range(height):
        out = []
        for column in range(width):
            ndc_x = (column + 0.5) / width * 2 - 1
            ndc_y = (row + 0.5) / height * 2 - 1
            a = inverse @ np.array([ndc_x, ndc_y, -1.0, 1.0])
            b = inverse @ np.array([ndc_x, ndc_y, 1.0, 1.0])
            a, b = a[:3] / a[3], b[:3] / b[3]
            d = b - a
            if abs(d[1]) < 1e-12:
                out.append('-1 -1 -1')
                continue
            t = (y0 - a[1]) / d[1]
            if t < 0 or t > 1:
                out.append('-1 -1 -1')
                continue
            p = a + t * d
            depth = -(view @ np.append(p, 1.0))[2]
            if depth > 300:
                out.append('-1 -1 -1')
                continue
            colour = floor
            if on:
                f = np.clip((end - depth) / (end - start), 0.0, 1.0)
                colour = fog * (1 - f) + floor * f
            out.append('%d %d %d' % tuple(np.rint(colour)))
        print(' '.join(out))


if __name__ == '__main__':
    main()
