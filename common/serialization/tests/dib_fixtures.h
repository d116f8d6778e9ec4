// Image files made by Pillow at test time, shared by the bitmap, image
// reference and texture tests.
#pragma once

#include <filesystem>
#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::serialization::testing {

// rgba.png: 4 x 2 with 3 opaque, 2 transparent and 3 partial pixels;
// rgb.jpg: 16 x 8 at quality 90; grey.png: 5 x 3 8-bit grey; img.gif: 6 x 4;
// img.tga: 4 x 4 RGB; cut.png: a 64 x 32 PNG cut short after its header;
// wide.png: 300 x 200 RGB; strip.png: 3000 x 100 RGB; square.png: 256 x 256
// RGBA; big.jpg: 1024 x 64 RGB. True when Pillow made them all.
inline bool MakeImageFixtures(const std::filesystem::path& folder) {
  const char* script = R"(import sys, os, io
from PIL import Image
d = sys.stdin.read()
p = lambda n: os.path.join(d, n)
im = Image.new('RGBA', (4, 2))
im.putdata([(255,0,0,255),(0,255,0,0),(0,0,255,128),(10,20,30,255),
            (255,255,255,255),(0,0,0,0),(1,2,3,1),(4,5,6,254)])
im.save(p('rgba.png'))
Image.new('RGB', (16, 8), (200, 100, 50)).save(p('rgb.jpg'), quality=90)
g = Image.new('L', (5, 3)); g.putdata(list(range(0, 150, 10))); g.save(p('grey.png'))
Image.new('RGB', (6, 4), (10, 200, 30)).convert('P').save(p('img.gif'))
Image.new('RGB', (4, 4), (1, 2, 3)).save(p('img.tga'))
big = Image.new('RGB', (64, 32))
big.putdata([((x * 4) % 256, (y * 8) % 256, (x + y) % 256) for y in range(32) for x in range(64)])
b = io.BytesIO(); big.save(b, 'PNG'); open(p('cut.png'), 'wb').write(b.getvalue()[:33 + 20])
Image.new('RGB', (300, 200), (90, 120, 150)).save(p('wide.png'))
Image.new('RGB', (3000, 100), (90, 120, 150)).save(p('strip.png'))
Image.new('RGBA', (256, 256), (90, 120, 150, 255)).save(p('square.png'))
j = Image.new('RGB', (1024, 64))
j.putdata([((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256) for y in range(64) for x in range(1024)])
j.save(p('big.jpg'), quality=80)
print('ok')
)";
  return mirova::testing::RunPython(script, folder.string()).value_or("") == "ok\n";
}

}  // namespace mirova::serialization::testing
