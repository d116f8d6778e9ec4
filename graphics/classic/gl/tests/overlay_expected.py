"""Expected pixels of the overlays, worked out with numpy.

Reads on stdin a mode and its numbers, and prints the picture's rows, bottom
row first, as r g b triples. Pixels count as covered when their centre lies
in a rectangle; a covering colour is blended over by its alpha.

  watermark W H clear(r g b) w h scale position colour(r g b a)
      an image of w x h pixels placed at one of the nine positions of a
      W x H viewport (0-2 top row left to right, 3-5 middle, 6-8 bottom), its
      larger side the scale's share of the viewport's matching side.
  stretched W H clear(r g b) w h colour(r g b a)
      the image over the whole viewport, narrowed symmetrically to keep its
      aspect.
  bands W H clear(r g b) aspect colour(r g b a)
      the viewport outside the centred rectangle of the camera's aspect.
"""
import sys

import numpy as np


def paint(width, height, clear, rects, colour):
    image = np.tile(np.array(clear, dtype=float), (height, width, 1))
    cx = np.arange(width) + 0.5
    cy = np.arange(height) + 0.5
    X, Y = np.meshgrid(cx, cy)
    rgb = np.array(colour[:3], dtype=float)
    alpha = colour[3] / 255.0
    for x0, y0, x1, y1 in rects:
        inside = (X >= x0) & (X < x1) & (Y >= y0) & (Y < y1)
        image[inside] = image[inside] * (1 - alpha) + rgb * alpha
    return image


def main():
    tokens = sys.stdin.read().split()
    mode = tokens[0]
    v = [float(x) for x in tokens[1:]]
    width, height = int(v[0]), int(v[1])
    clear = v[2:5]
    if mode == 'watermark':
        w, h, scale, position = v[5], v[6], v[7], int(v[8])
        colour = v[9:13]
        if h < w:
            qw = width * scale
            qh = h * qw / w
        else:
            qh = height * scale
            qw = w * qh / h
        column, row = position % 3, position // 3
        x0 = [0.0, (width - qw) / 2, width - qw][column]
        y0 = [height - qh, (height - qh) / 2, 0.0][row]
        rects = [(x0, y0, x0 + qw, y0 + qh)]
    elif mode == 'stretched':
        w, h = v[5], v[6]
        colour = v[7:11]
        frame = np.array([0.0, 0.0, width, height])
        e, m = width / height, w / h
        if e >= m:
            d = (1 - m / e) * width / 2
            frame += [d, 0, -d, 0]
        else:
            d = (1 - e / m) * height / 2
            frame += [0, d, 0, -d]
        rects = [tuple(frame)]
    elif mode == 'bands':
        a = v[5]
        colour = v[6:10]
        if a > width / height:
            b = (height - width / a) / 2
            rects = [(0, height - b, width, height), (0, 0, width, b)]
        else:
            b = (width - height * a) / 2
            rects = [(0, 0, b, height), (width - b, 0, width, height)]
    else:
        raise SystemExit('unknown mode ' + mode)
    image = paint(width, height, clear, rects, colour)
    for row in image:
        print(' '.join('%d %d %d' % tuple(np.rint(p)) for p in row))


if __name__ == '__main__':
    main()
