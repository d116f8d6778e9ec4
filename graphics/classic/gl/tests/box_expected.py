"""The window rectangle a box covers, with numpy.

Reads on stdin the viewport width and height, the clip matrix (projection
times model-view, 16 values column-major), the box's minimum and maximum
corners and a distance to grow it by on every side; prints the smallest and largest window x and y of its eight
projected corners, y counted upward from the bottom row.
"""
import itertools
import sys

import numpy as np


def main():
    v = [float(x) for x in sys.stdin.read().split()]
    width, height = v[0], v[1]
    clip = np.array(v[2:18]).reshape(4, 4).T
    grow = v[24]
    low, high = np.array(v[18:21]) - grow, np.array(v[21:24]) + grow
    points = []
    for pick in itertools.product([0, 1], repeat=3):
        corner = np.where(np.array(pick) == 1, high, low)
        q = clip @ np.append(corner, 1.0)
        ndc = q[:2] / q[3]
        points.append([(ndc[0] + 1) / 2 * width, (ndc[1] + 1) / 2 * height])
    points = np.array(points)
    print(points[:, 0].min(), points[:, 0].max(), points[:, 1].min(), points[:, 1].max())


if __name__ == '__main__':
    main()
