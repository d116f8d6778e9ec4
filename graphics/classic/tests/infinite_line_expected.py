"""Lines to infinity clipped in homogeneous coordinates, worked out with numpy.

Reads cases from stdin, one a line: the 16 elements of the clip matrix
(column-major), n, then n planes (a b c d, kept where a x + b y + c z + d >= 0),
then the start point (x y z w) and the end (x y z w; w 0 for a direction).
Prints per case the number of points, then the points (x y z).
"""
import sys

import numpy as np

TOLERANCE = 1e-10
DEPTH = 0.9999


def side(plane, p):
    return plane[:3] @ p[:3] + plane[3]


def cut_by_plane(plane, a, b):
    """The part of the segment or ray kept by the plane, or None."""
    ha = side(plane, a)
    if abs(b[3]) >= TOLERANCE:
        bp = np.append(b[:3] / b[3], 1.0)
        hb = side(plane, bp)
        if ha >= 0 and hb >= 0:
            return a, b
        if ha < 0 and hb < 0:
            return None
        p = a + (bp - a) * (ha / (ha - hb))
        return (a, p) if ha >= 0 else (p, b)
    rate = plane[:3] @ b[:3]
    if abs(rate) < TOLERANCE:
        return (a, b) if ha >= 0 else None
    t = -ha / rate
    if t < 0:
        return (a, b) if ha >= 0 else None
    p = np.append(a[:3] + t * b[:3], 1.0)
    return (a, p) if ha >= 0 else (p, b)


def parameter_range(a, s, limits):
    """t0, t1 of the segment a + t s, 0 <= t <= 1, inside every limit
    (coefficients k, meaning k . p >= 0), or None when nothing is inside."""
    t0, t1 = 0.0, 1.0
    for k in limits:
        va, vs = k @ a, k @ s
        if vs == 0:
            if va < 0:
                return None
            continue
        t = -va / vs
        if vs > 0:
            t0 = max(t0, t)
        else:
            t1 = min(t1, t)
    if t0 > t1:
        return None
    return t0, t1


def clamp_depth(p):
    d = p[2] / p[3]
    q = p.copy()
    q[2] = p[3] * min(max(d, -DEPTH), DEPTH)
    return q


def clip_line(m, planes, a, b):
    for plane in planes:
        kept = cut_by_plane(plane, a, b)
        if kept is None:
            return []
        a, b = kept
    ca, cb = m @ a, m @ b
    sides = [np.array(k, dtype=float) for k in
             ((1, 0, 0, 1), (-1, 0, 0, 1), (0, 1, 0, 1), (0, -1, 0, 1))]
    r = parameter_range(ca, cb - ca, sides)
    if r is None:
        return []
    s = cb - ca
    ca, cb = ca + r[0] * s, ca + r[1] * s
    if abs(cb[3]) < 1e-6:
        return []
    s = cb - ca
    limits = [np.array((0, 0, 1, DEPTH)), np.array((0, 0, -1, DEPTH))]
    inside_a = all(k @ ca >= 0 for k in limits)
    inside_b = all(k @ cb >= 0 for k in limits)
    depth = parameter_range(ca, s, limits)
    if inside_a and inside_b:
        points = [ca, cb]
    elif depth is None:
        points = [clamp_depth(ca), clamp_depth(cb)]
    else:
        points = [clamp_depth(ca)]
        if depth[0] > 0:
            points.append(ca + depth[0] * s)
        if depth[1] < 1:
            points.append(ca + depth[1] * s)
        points.append(clamp_depth(cb))
    try:
        inverse = np.linalg.inv(m)
    except np.linalg.LinAlgError:
        inverse = np.eye(4)
    out = []
    for p in points:
        q = inverse @ p
        out.append(q[:3] / q[3])
    return out


def main():
    for line in sys.stdin:
        v = [float(x) for x in line.split()]
        if not v:
            continue
        m = np.array(v[:16]).reshape(4, 4).T
        n = int(v[16])
        planes = [np.array(v[17 + 4 * i:21 + 4 * i]) for i in range(n)]
        at = 17 + 4 * n
        a = np.array(v[at:at + 4])
        b = np.array(v[at + 4:at + 8])
        points = clip_line(m, planes, a, b)
        print(len(points), ' '.join('%.12g %.12g %.12g' % tuple(p) for p in points))


if __name__ == '__main__':
    main()
