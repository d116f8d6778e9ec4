"""Polygons clipped to the inside of a set of planes, worked out with numpy.

Reads cases from stdin, one a line: n, then n planes (a b c d), then m, then
m points (x y z). A point is inside a plane where a x + b y + c z + d >= 0.
Prints per case: the result code (0 nothing left, 1 untouched, 2 clipped),
the number of points left and the points.
"""
import sys

import numpy as np


def clip(planes, polygon):
    values = polygon @ planes[:, :3].T + planes[:, 3]
    outside = values < 0
    if np.any(np.all(outside, axis=0)):
        return 0, np.zeros((0, 3))
    if not np.any(outside):
        return 1, polygon
    for k, plane in enumerate(planes):
        if not np.any(outside[:, k]) or len(polygon) == 0:
            continue
        d = polygon @ plane[:3] + plane[3]
        kept = []
        for i in range(len(polygon)):
            j = i - 1
            if (d[j] < 0) != (d[i] < 0):
                t = d[j] / (d[j] - d[i])
                kept.append(polygon[j] + (polygon[i] - polygon[j]) * t)
            if d[i] >= 0:
                kept.append(polygon[i])
        polygon = np.array(kept).reshape(-1, 3)
    return (0, polygon) if len(polygon) == 0 else (2, polygon)


def main():
    for line in sys.stdin:
        values = [float(v) for v in line.split()]
        if not values:
            continue
        n = int(values[0])
        planes = np.array(values[1:1 + 4 * n]).reshape(n, 4)
        m = int(values[1 + 4 * n])
        points = np.array(values[2 + 4 * n:2 + 4 * n + 3 * m]).reshape(m, 3)
        code, result = clip(planes, points)
        print(code, len(result), " ".join("%.17g" % v for v in result.flatten()))


main()
