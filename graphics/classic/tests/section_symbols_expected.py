"""Where a section plane's four symbols stand, worked out with numpy.

Reads cases from stdin, one a line: the view direction v and up vector u in
plane coordinates, the symbol radius r, the four face corners (x y z each),
and the x and y axes that the frame about the facing axis a uses (its z axis
being a). Prints a, the facing rotation's x, y and z axes, then for each
corner the placement's origin.
"""
import sys

import numpy as np


def main():
    z = np.array([0.0, 0.0, 1.0])
    for line in sys.stdin:
        values = np.array([float(v) for v in line.split()])
        if values.size == 0:
            continue
        v, u, r = values[0:3], values[3:6], values[6]
        corners = values[7:19].reshape(4, 3)
        rx, ry = values[19:22], values[22:25]
        if abs(v[0]) > abs(v[1]):
            axis, component = np.array([1.0, 0, 0]), v[0]
        else:
            axis, component = np.array([0, 1.0, 0]), v[1]
        a = -axis if component >= 0 else axis
        rotation = np.column_stack([rx, ry, a])
        local = np.linalg.solve(rotation, u)
        s = np.cross(z, a)
        t = np.cross(z, s)
        y = s if abs(s @ local) > abs(t @ local) else t
        if y @ local <= 0:
            y = -y
        x = np.cross(y, z)
        out = list(a) + list(x) + list(y) + list(z)
        centre = (corners.min(axis=0) + corners.max(axis=0)) / 2
        for c in corners:
            n = np.cross(z, a) * r
            if n @ c < n @ centre:
                n = -n
            out += list(c + n)
        print(" ".join("%.17g" % value for value in out))


main()
