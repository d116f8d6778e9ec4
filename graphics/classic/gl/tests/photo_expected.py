"""Expected pixels of a matched photo under its red outline, worked out with numpy.

Reads on stdin: the viewport width and height in pixels, the photo's width
and height in pixels, its colour (r g b), the clear colour (r g b) and the
outline's width in pixels. The photo keeps its aspect and is fitted to the
view, centred; its outline, red at half opacity, is blended once for every
side whose band (the side widened by half the line width either way) holds
the pixel's centre. Prints the rows, bottom row first, as r g b triples.
"""
import sys

import numpy as np


def main():
    v = [float(x) for x in sys.stdin.read().split()]
    width, height, photo_w, photo_h = (int(round(x)) for x in v[:4])
    photo = np.array(v[4:7])
    clear = np.array(v[7:10])
    line = v[10]
    image = np.tile(clear, (height, width, 1))
    if photo_w > 0 and photo_h > 0:
        a = width / height
        c = photo_w / photo_h
        extent_w = max(a, c)
        half = 0.5 if a >= c else c / a / 2
        x0 = (-c / 2 + extent_w / 2) / extent_w * width
        x1 = (c / 2 + extent_w / 2) / extent_w * width
        y0 = (-0.5 + half) / (2 * half) * height
        y1 = (0.5 + half) / (2 * half) * height
        cx = np.arange(width) + 0.5
        cy = np.arange(height) + 0.5
        X, Y = np.meshgrid(cx, cy)
        inside = (X >= x0) & (X < x1) & (Y >= y0) & (Y < y1)
        image[inside] = photo
        h = line / 2
        bands = [
            (np.abs(X - x0) <= h) & (Y >= y0) & (Y < y1),
            (np.abs(X - x1) <= h) & (Y >= y0) & (Y < y1),
            (np.abs(Y - y0) <= h) & (X >= x0) & (X < x1),
            (np.abs(Y - y1) <= h) & (X >= x0) & (X < x1),
        ]
        red = np.array([255.0, 0.0, 0.0])
        for band in bands:
            image[band] = image[band] * 0.5 + red * 0.5
    for row in image:
        print(' '.join('%d %d %d' % tuple(np.rint(p)) for p in row))


if __name__ == '__main__':
    main()
