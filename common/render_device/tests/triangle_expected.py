"""Which pixels of a square target a triangle covers, with numpy.

Reads on stdin the target's size and the triangle's three corners in clip
space (x y, counter-clockwise). Prints one value per pixel, bottom row first:
the signed distance in pixels from the pixel's centre to the nearest edge
line it lies behind, positive inside the triangle, negative outside, 0 on an
edge (where the rasteriser's tie rule decides).
"""
import sys

import numpy as np


def main():
    v = [float(x) for x in sys.stdin.read().split()]
    size = int(v[0])
    corners = np.array(v[1:7]).reshape(3, 2)
    centres = (np.arange(size) + 0.5) / size * 2 - 1
    px, py = np.meshgrid(centres, centres)  # rows are y, bottom first
    distance = np.full((size, size), np.inf)
    for e in range(3):
        a, b = corners[e], corners[(e + 1) % 3]
        edge = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])
        # Clip-space units to pixels: the target spans 2 units.
        distance = np.minimum(distance, edge / np.hypot(*(b - a)) * size / 2)
    distance[np.abs(distance) < 1e-6] = 0
    print(' '.join('%.4f' % d for d in distance.ravel()))


if __name__ == '__main__':
    main()
