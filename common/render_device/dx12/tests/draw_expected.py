"""What the Direct3D 12 device's draws must leave in an RGBA8 target, worked
out with numpy from the rules of the API, as an independent counterpart of
the device on lavapipe.

Reads one JSON document on stdin:
  width, height, clear: [r, g, b, a] (0 to 1)
  draws: a list of
    triangles: [[vertex, vertex, vertex], ...], a vertex being
               {"position": [x, y, z, w] (clip space), "colour": [r, g, b, a]}
    instances, matrix (4 rows), step: optional; instance i draws every
               position p as matrix · (p + i · step)
    constant: [r, g, b, a] written in place of the colour (optional)
    texture: {"width", "height", "texels": RGBA8 bytes, top row first,
              "clamp": bool}: the colour's first two components sampled
              bilinearly (optional)
    blend: true for source alpha over one minus source alpha, on colour
           and alpha alike (optional)
    depth: true for a depth test (less) with depth writes, against a
           depth buffer cleared to 1 (optional)
    scissor: [x, y, width, height] (optional; the whole target otherwise)
  pattern: [width, height] (optional): the compute pattern instead
Prints two lines: the target's bytes, top row first; then one flag per
pixel, 1 where its centre lies on or next to a triangle's edge, where the
rasteriser's tie rule decides, or where two depths nearly meet. For a pattern, one line of four floats per
texel, top row first.
"""
import json
import sys

import numpy as np

EDGE_MARGIN = 1e-3  # pixels
DEPTH_MARGIN = 1e-4


def sample(texture, uv):
    w, h = texture['width'], texture['height']
    texels = np.array(texture['texels'], dtype=np.float64).reshape(h, w, 4) / 255.0
    x = uv[..., 0] * w - 0.5
    y = uv[..., 1] * h - 0.5
    x0, y0 = np.floor(x), np.floor(y)
    fx, fy = (x - x0)[..., None], (y - y0)[..., None]

    def fetch(ix, iy):
        if texture.get('clamp'):
            ix, iy = np.clip(ix, 0, w - 1), np.clip(iy, 0, h - 1)
        else:
            ix, iy = np.mod(ix, w), np.mod(iy, h)
        return texels[iy.astype(int), ix.astype(int)]

    top = fetch(x0, y0) * (1 - fx) + fetch(x0 + 1, y0) * fx
    bottom = fetch(x0, y0 + 1) * (1 - fx) + fetch(x0 + 1, y0 + 1) * fx
    return top * (1 - fy) + bottom * fy


def rasterise(scene):
    width, height = scene['width'], scene['height']
    colour = np.tile(np.round(np.array(scene['clear'], dtype=np.float64) * 255), (height, width, 1))
    depth = np.ones((height, width))
    unsure = np.zeros((height, width), dtype=bool)
    px, py = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    for draw in scene['draws']:
        scissor = draw.get('scissor') or [0, 0, width, height]
        in_scissor = ((px >= scissor[0]) & (px < scissor[0] + scissor[2]) &
                      (py >= scissor[1]) & (py < scissor[1] + scissor[3]))
        matrix = np.array(draw.get('matrix', np.eye(4)), dtype=np.float64)
        step = np.array(draw.get('step', [0, 0, 0, 0]), dtype=np.float64)
        for instance in range(draw.get('instances', 1)):
            for triangle in draw['triangles']:
                clip = np.array([matrix @ (np.array(v['position'], dtype=np.float64) + instance * step)
                                 for v in triangle])
                attributes = np.array([v['colour'] for v in triangle], dtype=np.float64)
                w = clip[:, 3]
                # Window coordinates: y grows downwards from the top row.
                sx = (clip[:, 0] / w + 1) / 2 * width
                sy = (1 - clip[:, 1] / w) / 2 * height
                sz = clip[:, 2] / w
                area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sy[1] - sy[0]) * (sx[2] - sx[0])
                if area == 0:
                    continue
                weights = []
                nearest = np.full((height, width), np.inf)
                for e in range(3):
                    a, b = (e + 1) % 3, (e + 2) % 3
                    edge = (sx[b] - sx[a]) * (py - sy[a]) - (sy[b] - sy[a]) * (px - sx[a])
                    weights.append(edge / area)
                    nearest = np.minimum(nearest, np.abs(edge) / np.hypot(sx[b] - sx[a], sy[b] - sy[a]))
                weights = np.stack(weights, axis=-1)
                inside = np.all(weights > 0, axis=-1) & in_scissor
                unsure |= (nearest < EDGE_MARGIN) & in_scissor
                # Attributes perspective-correct, depth linear in the window.
                perspective = weights / w
                values = (perspective @ attributes) / perspective.sum(axis=-1, keepdims=True)
                z = weights @ sz
                if 'texture' in draw:
                    values = sample(draw['texture'], values[..., :2])
                if 'constant' in draw:
                    values = np.broadcast_to(np.array(draw['constant'], dtype=np.float64), values.shape)
                if draw.get('depth'):
                    # Where two surfaces meet, rounding decides the nearer.
                    unsure |= inside & (np.abs(z - depth) < DEPTH_MARGIN)
                    inside &= z < depth
                    depth = np.where(inside, z, depth)
                source = np.clip(values, 0, 1)
                if draw.get('blend'):
                    alpha = source[..., 3:4]
                    source = source * alpha + colour / 255.0 * (1 - alpha)
                colour = np.where(inside[..., None], np.round(source * 255), colour)
    return colour.astype(int).ravel(), unsure.astype(int).ravel()


def pattern(width, height):
    y, x = np.indices((height, width), dtype=np.float64)
    texels = np.stack([x, y, 16 * y + x, np.ones_like(x)], axis=-1)
    return texels.ravel()


def main():
    scene = json.load(sys.stdin)
    if 'pattern' in scene:
        print(' '.join('%.1f' % v for v in pattern(*scene['pattern'])))
    else:
        for values in rasterise(scene):
            print(' '.join(str(v) for v in values))


if __name__ == '__main__':
    main()
