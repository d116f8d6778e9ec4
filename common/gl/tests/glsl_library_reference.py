# What the shared GLSL functions give, computed with numpy in float32, for
# the cases the rendering test draws. One case a line on standard input:
# its kind and its numbers; one line of four colour bytes out per case.
import sys

import numpy as np

f32 = np.float32
GL_LESS, GL_EQUAL, GL_GREATER, GL_NOTEQUAL = 513, 514, 516, 517
RGBA_TOL = f32(0.001953)
CLEAR = np.array([0.0, 0.0, 0.0, 0.0], dtype=f32)
WRITTEN = np.array([1.0, 0.5, 0.25, 1.0], dtype=f32)
STIPPLE_TEXELS = 256


def lighting(p):
    normal, unlit, enabled = p[0:3], p[3:7], p[7]
    direction, diffuse, ambient, scene = p[8:11], p[11:15], p[15:19], p[19:23]
    if enabled:
        n = normal / np.linalg.norm(normal)
        c = diffuse * max(f32(np.dot(n, direction)), f32(0)) + ambient + scene
        return np.append(np.minimum(unlit[:3] * c[:3], f32(1)), unlit[3])
    return np.append(unlit[:3] * scene[:3], unlit[3])


def fog(p):
    eye, near, far, fog_color, frag = p[0:4], p[4], p[5], p[6:10], p[10:14]
    depth = -eye[2] / eye[3]
    factor = np.clip((far - depth) / (far - near), 0, 1)
    return np.append(fog_color[:3] * (1 - factor) + frag[:3] * factor, frag[3])


def combine(p):
    modulate, alpha_only, texel, frag = p[0], p[1], p[2:6] / f32(255), p[6:10]
    # An alpha-only texture is a red one: its sample is (r, 0, 0, 1).
    sample = np.array([texel[0], 0, 0, 1], dtype=f32) if alpha_only else texel
    if modulate:
        return sample[0] * frag if alpha_only else sample * frag
    return np.append(frag[:3], sample[0]) if alpha_only else sample


def alpha_test(p):
    func, alpha, ref = int(p[0]), p[1], p[2]
    d = alpha - ref
    passes = {
        GL_LESS: d <= -RGBA_TOL,
        GL_EQUAL: abs(d) < RGBA_TOL,
        GL_GREATER: d >= RGBA_TOL,
        GL_NOTEQUAL: not abs(d) < RGBA_TOL,
    }.get(func, False)
    return WRITTEN if passes else CLEAR


def line_stipple(p):
    distance, scale = p[0], p[1]
    s = distance / (f32(16) * scale)
    texel = int(np.floor((s - np.floor(s)) * STIPPLE_TEXELS))
    return np.array([texel / 255.0, 0, 0, 1], dtype=f32)


KINDS = {"lighting": lighting, "fog": fog, "combine": combine, "alpha": alpha_test, "stipple": line_stipple}

for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    color = KINDS[words[0]](np.array([float(w) for w in words[1:]], dtype=f32))
    print(" ".join(str(int(b)) for b in np.round(np.clip(color, 0, 1) * 255)))
