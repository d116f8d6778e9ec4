"""Expected colours where transparent quads lie over an opaque background.

Reads cases from stdin, one a line: the mode ("recorded" or "peeled"), the
layer count of the peel, the light (ambient plus diffuse of a light along the
view, which every face here faces: each colour channel is lit by it and
clamped), the opaque background's depth and colour r g b
(0..255), then the layers as r g b a depth, in recording order (a 0..1,
depth the distance from the eye). Layers behind the background are hidden.
"recorded" blends the others over the background in recording order;
"peeled" keeps the nearest layer-count of them and blends those back to front.
Prints r g b per case, each 0..255.
"""
import sys

import numpy as np


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        mode, count, light = parts[0], int(parts[1]), float(parts[2])
        values = np.array([float(v) for v in parts[3:]])
        background_depth = values[0]
        colour = np.minimum(light * values[1:4] / 255.0, 1.0)
        layers = values[4:].reshape(-1, 5)
        layers = layers[layers[:, 4] < background_depth]
        if mode == "peeled":
            layers = layers[np.argsort(layers[:, 4], kind="stable")][:count][::-1]
        for r, g, b, a, _ in layers:
            colour = a * np.minimum(light * np.array([r, g, b]) / 255.0, 1.0) + (1 - a) * colour
        print(" ".join(str(int(round(c * 255))) for c in colour))


main()
