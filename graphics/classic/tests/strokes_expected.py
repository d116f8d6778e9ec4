# The strokes of sketchy edges, computed from the stroke rules: sampling a
# polyline's screen segments against an item buffer, then the triangle strip
# of every stroke. Input (JSON on stdin): a list of scenarios; output: per
# scenario a line "scenario <index>", then "C <alpha byte>", "X <textured>",
# "T s t" and "V x y z" lines in drawing order.
import json
import math
import sys

import numpy as np


def is_visible(sc, x, y):
    buf = sc.get("buffer")
    if buf is None:
        return True
    w, h, scale, pad = buf["width"], buf["height"], buf["scale"], max(buf["pad"], 0)
    px = int(scale * x + 0.5)
    py = h - int(scale * y + 0.5)
    if px < pad or px >= w - pad or py < pad or py >= h - pad:
        return False
    ids = {(p[0], p[1]): p[2] for p in buf["pixels"]}
    for row in range(py - pad, py + pad + 1):
        for col in range(px - pad, px + pad + 1):
            if ids.get((col, row)) == sc["counter"]:
                return True
    return False


def emit(sc, out, pts, depths, L, F, starts_inside, ends_inside):
    pts = [np.array(p, dtype=np.float64) for p in pts]
    P = 1.0
    lw = sc["lineWidth"]
    last = len(pts) - 1

    def move(i, toward, dist):
        d = pts[toward] - pts[i]
        n = math.hypot(d[0], d[1])
        if n > 0:
            pts[i] = pts[i] + d / n * dist

    if sc["useHalo"]:
        halo = sc["haloLength"] * P
        if starts_inside:
            move(0, 1, halo)
        if ends_inside:
            seg = math.hypot(*(pts[last] - pts[last - 1]))
            move(last, last - 1, min(halo, 0.5 * seg))
    if sc["extendLines"]:
        ext = sc["lineExtension"] * P
        if not starts_inside:
            seg = math.hypot(*(pts[1] - pts[0]))
            move(0, 1, -min(ext, 0.5 * seg))
        if not ends_inside:
            move(last, last - 1, -ext)
    lengths = [math.hypot(*(pts[k + 1] - pts[k])) for k in range(last)]
    dirs = [(pts[k + 1] - pts[k]) / lengths[k] if lengths[k] > 0 else np.zeros(2) for k in range(last)]
    S = sum(lengths)
    if S < L:
        return
    alpha = sc["alpha"]
    if S < F and F > L:
        alpha = (S - L) / (F - L)
    out.append("C %d" % int(min(max(alpha, 0.0), 1.0) * 255.0))
    out.append("X %d" % (1 if sc.get("textured") else 0))
    width = sc["width"]
    Hv = sc["height"]
    along = 0.0
    for k in range(last):
        w0 = w1 = 1.0
        if sc["depthCue"]:
            w0 = 1.15 * depths[k] + 0.1
            w1 = 1.15 * depths[k + 1] + 0.1
        if sc["profile"]:
            w0, w1 = max(w0, 1.25), max(w1, 1.25)
        h0 = width / 2.0 * w0 * lw
        h1 = width / 2.0 * w1 * lw
        ln, d = lengths[k], dirs[k]
        q = int(ln / (2.0 * width) + 1.5)
        for j in range(1 if k > 0 else 0, q + 1):
            t = j / q
            r = h0 + t * (h1 - h0)
            c = pts[k] + d * ln * t
            n = np.array([-d[1], d[0]])
            if j == q and k + 1 < last:
                s2 = d + dirs[k + 1]
                nn = math.hypot(*s2)
                if nn > 0:
                    s2 = s2 / nn
                    n = np.array([-s2[1], s2[0]])
            s = (along + ln * t) / S if S > 0 else 0.0
            out.append("T %.9f 0" % s)
            out.append("V %.9f %.9f 0.5" % (c[0] + r * n[0], Hv - (c[1] + r * n[1])))
            out.append("T %.9f 1" % s)
            out.append("V %.9f %.9f 0.5" % (c[0] - r * n[0], Hv - (c[1] - r * n[1])))
        along += ln


def generate(sc, out):
    W, H = sc["width_px"], sc["height"]
    VP = np.array(sc["viewProjection"], dtype=np.float64).reshape(4, 4).T
    eye = np.array(sc["eye"])
    near, far = sc["near"], sc["far"]
    D = math.sqrt(W * W + H * H)
    L = sc["dropout"] * D
    F = sc["dropout"] * sc["fade"] * D
    s = max(sc["spacing"], 1)
    M = max(2, int(L / s))
    pts3 = [np.array(p, dtype=np.float64) for p in sc["points"]]
    n = len(pts3)
    depth, win = [], []
    for p in pts3:
        depth.append(1.0 - (np.linalg.norm(p - eye) - near) / (far - near) if sc["depthCue"] else 1.0)
        v = VP @ np.append(p, 1.0)
        v = v[:3] / v[3]
        win.append(np.array([(v[0] + 1.0) * W / 2.0, H - (v[1] + 1.0) * H / 2.0]))
    state = {"open": False, "samples": 0, "pts": [], "depth": [], "starts": False}

    def close(ends_inside):
        if state["open"] and state["samples"] >= M:
            emit(sc, out, state["pts"], state["depth"], L, F, state["starts"], ends_inside)
        state["open"] = False

    for k in range(n - 1):
        lastseg = k + 2 == n
        a, b, da, db = win[k], win[k + 1], depth[k], depth[k + 1]
        X = math.hypot(*(b - a))
        if X < L and n == 2:
            return
        m = int(X / s + 1.0)
        for i in range(m + 1):
            if i < m:
                t = (i + 0.5) / m
                smp = a + (b - a) * t
                if is_visible(sc, smp[0], smp[1]):
                    if not state["open"]:
                        state["open"] = True
                        state["samples"] = 0
                        t0 = 0.0 if (k == 0 and i == 0) else t
                        state["starts"] = t0 != 0.0
                        state["pts"] = [a + (b - a) * t0]
                        state["depth"] = [da + (db - da) * t0]
                    state["samples"] += 1
                    continue
            if not state["open"]:
                continue
            if i == m and not lastseg:
                state["pts"].append(b)
                state["depth"].append(db)
                continue
            if i > 0:
                t = i / m
                state["pts"].append(a + (b - a) * t)
                state["depth"].append(da + (db - da) * t)
            close(not (i == m and lastseg))
    close(False)


for index, sc in enumerate(json.load(sys.stdin)):
    out = ["scenario %d" % index]
    if "emit" in sc:
        e = sc["emit"]
        emit(sc, out, e["points"], e["depths"], e["L"], e["F"], e["startsInside"], e["endsInside"])
    else:
        generate(sc, out)
    print("\n".join(out))
