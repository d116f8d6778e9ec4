"""Expected pixels of a textured face side, worked out with numpy.

Reads on stdin: the image width and height in pixels, the texture size in
model units (one unit a pixel), the texture's width and height in texels,
then its texels (r g b, first row first). The face covers the image with
texture coordinates equal to model coordinates; the texture repeats once per
texture size with t running down, sampled at the nearest texel. Prints the
image's rows, bottom row first, as r g b triples.
"""
import sys

import numpy as np


def main():
    v = [float(x) for x in sys.stdin.read().split()]
    width, height, size_w, size_h, texels_w, texels_h = (int(round(x)) for x in v[:6])
    texels = np.array(v[6:6 + 3 * texels_w * texels_h]).reshape(texels_h, texels_w, 3)
    x = np.arange(width) + 0.5
    y = np.arange(height) + 0.5
    s = x / size_w
    t = -y / size_h
    column = np.floor((s - np.floor(s)) * texels_w).astype(int)
    row = np.floor((t - np.floor(t)) * texels_h).astype(int)
    for r in row:
        print(' '.join('%d %d %d' % tuple(texels[r, c]) for c in column))


if __name__ == '__main__':
    main()
