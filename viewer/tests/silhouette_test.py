#!/usr/bin/env python3
"""The silhouette check on pictures painted here, whose answers follow from
the camera by hand: a 10 x 10 square at z = 0 seen from 10 above with a
vertical field of 90 degrees spans the middle half of the view's height."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

import numpy
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import silhouette  # noqa: E402

BACKGROUND = (210, 230, 250)
SQUARE = [[[-5, -5, 0], [5, -5, 0], [5, 5, 0]], [[-5, -5, 0], [5, 5, 0], [-5, 5, 0]]]


def camera(label=None):
    data = {"eye": [0, 0, 10], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 90.0, "fov_is_height": True,
            "background": list(BACKGROUND), "triangles": SQUARE}
    if label:
        data["label"] = label
    return data


def picture(width, height, box, colour=(180, 70, 50)):
    pixels = numpy.empty((height, width, 3), dtype=numpy.uint8)
    pixels[:] = BACKGROUND
    x0, y0, x1, y1 = box
    pixels[y0:y1, x0:x1] = colour
    return pixels


class SilhouetteTest(unittest.TestCase):
    def test_pictures_match_only_where_the_projection_says(self):
        # Square at x, y in [50, 150) of 200 x 200; in a 300 x 200 view the
        # vertical field stays and the square sits at [100, 200) across.
        cases = [
            ("square where projected", 200, 200, (50, 50, 150, 150), True),
            ("wider view keeps the height", 300, 200, (100, 50, 200, 150), True),
            ("edge anti-aliasing within the margin", 200, 200, (49, 51, 151, 149), True),
            ("square moved by four pixels", 200, 200, (54, 50, 154, 150), False),
            ("wider view drawn as if square", 300, 200, (50, 50, 150, 150), False),
            ("nothing drawn", 200, 200, (0, 0, 0, 0), False),
        ]
        for name, width, height, box, expected in cases:
            with self.subTest(name):
                matches, report = silhouette.check(picture(width, height, box), camera())
                self.assertEqual(matches, expected, report)

    def test_a_background_hole_or_a_stray_pixel_fails_but_the_label_is_left_out(self):
        pixels = picture(200, 200, (50, 50, 150, 150))
        pixels[100, 100] = BACKGROUND
        self.assertFalse(silhouette.check(pixels, camera())[0])
        pixels = picture(200, 200, (50, 50, 150, 150))
        pixels[20, 180] = (0, 0, 0)
        self.assertFalse(silhouette.check(pixels, camera())[0])
        # Within the tolerance the background still counts as background.
        pixels = picture(200, 200, (50, 50, 150, 150))
        pixels[20, 180] = (213, 227, 250)
        self.assertTrue(silhouette.check(pixels, camera())[0])
        # Text beside the leader's end (projected at 175, 25) is ignored.
        label = {"anchor": [5, 5, 0], "leader": [2.5, 2.5, 0]}
        pixels = picture(200, 200, (50, 50, 150, 150))
        pixels[20:30, 165:195] = (0, 0, 0)
        pixels[30:50, 150:175] = (0, 0, 0)
        self.assertTrue(silhouette.check(pixels, camera(label))[0])

    def test_the_command_finds_the_view_inside_a_window_and_reports_by_status(self):
        window = numpy.full((260, 340, 3), 240, dtype=numpy.uint8)
        window[40:240, 20:320] = picture(300, 200, (100, 50, 200, 150))
        with tempfile.TemporaryDirectory() as folder:
            image = os.path.join(folder, "capture.png")
            camera_file = os.path.join(folder, "camera.json")
            Image.fromarray(window).save(image)
            with open(camera_file, "w", encoding="utf-8") as file:
                json.dump(camera(), file)
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "silhouette.py")

            def run(*args):
                return subprocess.run([sys.executable, script, *args], capture_output=True, text=True)

            found = run(image, camera_file, "--find-view")
            self.assertEqual(found.returncode, 0, found.stdout + found.stderr)
            self.assertIn("view at 20,40", found.stdout)
            self.assertEqual(run(image, camera_file, "--view", "20", "40", "300", "200").returncode, 0)
            self.assertEqual(run(image, camera_file, "--view", "24", "40", "300", "200").returncode, 1)
            self.assertEqual(run(os.path.join(folder, "missing.png"), camera_file).returncode, 2)


if __name__ == "__main__":
    unittest.main()
