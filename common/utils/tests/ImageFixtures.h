// Image files made at test time with Pillow, and Pillow's own decoding of them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::imageutils::testing {

// Writes the fixtures into `folder`:
//   clear.png      4×3 RGBA, every pixel (10, 20, 30, 0)
//   grey.png       5×4 8-bit grey, value 40x + y
//   wide.png       1000×500 RGB gradient, red top row
//   photo.jpg      1600×800 RGB gradient, quality 90
//   grey.jpg       64×32 one-component JPEG
//   cmyk.jpg       32×16 four-component JPEG
//   long.png       70000×1 grey (wider than any decoded image may be)
//   huge.png       a valid header claiming 9000×8000 RGBA (over the in-memory
//                  decoding cap, yet cheap to attempt from a file), then a few bytes
//   fake.png       a text file
inline bool MakeImageFixtures(const std::filesystem::path& folder) {
  const std::string script = R"(
import sys, struct, zlib
from PIL import Image
d = sys.argv[1] if len(sys.argv) > 1 else sys.stdin.read().strip()
Image.new('RGBA', (4, 3), (10, 20, 30, 0)).save(d + '/clear.png')
g = Image.new('L', (5, 4))
g.putdata([40 * x + y for y in range(4) for x in range(5)])
g.save(d + '/grey.png')
w = Image.new('RGB', (1000, 500))
w.putdata([(x % 256, y % 256, (x * 3 + y) % 256) for y in range(500) for x in range(1000)])
for x in range(1000): w.putpixel((x, 0), (255, 0, 0))
w.save(d + '/wide.png')
p = Image.new('RGB', (1600, 800))
p.putdata([((x // 7) % 256, (y // 3) % 256, ((x + y) // 11) % 256) for y in range(800) for x in range(1600)])
p.save(d + '/photo.jpg', quality=90)
Image.new('L', (64, 32), 90).save(d + '/grey.jpg')
Image.new('CMYK', (32, 16), (10, 200, 30, 0)).save(d + '/cmyk.jpg')
Image.new('L', (70000, 1), 5).save(d + '/long.png')
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
huge = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack(">IIBBBBB", 9000, 8000, 8, 6, 0, 0, 0))
huge += chunk(b'IDAT', zlib.compress(b'\0' * 64)) + chunk(b'IEND', b'')
open(d + '/huge.png', 'wb').write(huge)
open(d + '/fake.png', 'w').write('not an image at all, just text\n' * 4)
print('ok')
)";
  const auto out = mirova::testing::RunPython(script, folder.string());
  return out && out->find("ok") != std::string::npos;
}

// Pillow's decoding of an image file as straight RGBA bytes, rows top first.
inline std::optional<std::string> PillowRgba(const std::filesystem::path& file) {
  return mirova::testing::RunPython(
      "import sys\nfrom PIL import Image\n"
      "sys.stdout.buffer.write(Image.open(sys.stdin.read()).convert('RGBA').tobytes())\n",
      file.string());
}

// djpeg's decoding with the given options, as straight RGBA bytes.
inline std::string Djpeg(const std::filesystem::path& file, const std::vector<std::string>& options) {
  std::string arguments;
  for (const std::string& option : options) arguments += "'" + option + "', ";
  const auto ppm = mirova::testing::RunPython(
      "import sys, subprocess\n"
      "sys.stdout.buffer.write(subprocess.run(['djpeg', " + arguments +
          "'-ppm', sys.stdin.read()], check=True, capture_output=True).stdout)\n",
      file.string());
  if (!ppm) return {};
  std::istringstream in(*ppm);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  std::string rgba;
  for (int k = 0; k < width * height; ++k) {
    char rgb[3];
    in.read(rgb, 3);
    rgba.append(rgb, 3);
    rgba += static_cast<char>(255);
  }
  return rgba;
}

// The image's pixels as straight RGBA bytes (alpha 255 without alpha), the
// form Pillow gives.
inline std::string ImageRgba(const ImageRep& image) {
  std::string out;
  for (int32_t y = 0; y < image.GetHeight(); ++y) {
    const uint8_t* p = image.GetRow(y);
    for (int32_t x = 0; x < image.GetWidth(); ++x, p += image.GetBytesPerPixel()) {
      if (image.IsGrey()) {
        out += {static_cast<char>(p[0]), static_cast<char>(p[0]), static_cast<char>(p[0]), static_cast<char>(255)};
      } else {
        out += {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0]),
                static_cast<char>(image.IsRGBA() ? p[3] : 255)};
      }
    }
  }
  return out;
}

// The largest difference of any byte; -1 when the sizes differ.
inline int MaxByteDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return -1;
  int worst = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const int d = std::abs(static_cast<unsigned char>(a[k]) - static_cast<unsigned char>(b[k]));
    if (d > worst) worst = d;
  }
  return worst;
}

// A 32-bit BMP (BI_RGB) whose alpha bytes are all zero, built by hand:
// 2×2, bottom-up rows; top row red, green; bottom row blue, white.
inline std::string ZeroAlphaBmp() {
  std::string bmp;
  auto u16 = [&bmp](uint32_t v) { bmp += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  bmp += "BM";
  u32(14 + 40 + 16);
  u32(0);
  u32(14 + 40);
  u32(40);
  u32(2);
  u32(2);
  u16(1);
  u16(32);
  u32(0);  // BI_RGB
  u32(16);
  u32(3780);
  u32(3780);
  u32(0);
  u32(0);
  const unsigned char rows[16] = {255, 0, 0, 0, 255, 255, 255, 0,   // bottom: blue, white
                                  0, 0, 255, 0, 0, 255, 0, 0};      // top: red, green
  bmp.append(reinterpret_cast<const char*>(rows), 16);
  return bmp;
}

}  // namespace mirova::imageutils::testing
