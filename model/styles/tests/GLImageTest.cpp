/*
 * Checks how pictures turn into textures and then into textured quads, first with one texture for
 * the picture and then with a grid of tiles. Upload reduces pixels to one byte of coverage, while
 * UploadColor keeps their colour bytes; the recording helper keeps the textures, the names deleted
 * and the drawing calls. Quads rebuilds the drawn rectangles from that log, so tests can compare
 * positions and texture coordinates with hand-worked numbers. Tests clear the log between
 * uploading and drawing where they index or count calls.
 */
#include "model/styles/gl_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/styles/gl_tiled_image.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace {

using mirova::testing::RecordingDrawingHelper;
using GLImageCall = RecordingDrawingHelper::Call;

// A white picture of 3 or 4 bytes a pixel (blue, green, red, x), tight rows.
struct GLImagePicture {
  // Filling with 255 makes white the background, so a test sets only the pixels that matter. The
  // cast comes first so that the product is worked out in size_t.
  GLImagePicture(int32_t w, int32_t h, int32_t bytes) : width(w), height(h), bytesPerPixel(bytes) {
    pixels.assign(static_cast<size_t>(w) * h * bytes, 255);
  }
  uint8_t* At(int32_t x, int32_t y) { return &pixels[(static_cast<size_t>(y) * width + x) * bytesPerPixel]; }
  // Leaves the fourth byte of a 4-byte pixel at 255.
  void Set(int32_t x, int32_t y, uint8_t b, uint8_t g, uint8_t r) {
    uint8_t* p = At(x, y);
    p[0] = b;
    p[1] = g;
    p[2] = r;
  }
  int32_t width, height, bytesPerPixel;
  std::vector<uint8_t> pixels;
};

uint8_t TexturePixel(const RecordingDrawingHelper::Texture& texture, int32_t x, int32_t y) {
  return texture.pixels[static_cast<size_t>(y) * texture.rowBytes + x];
}

// The x, y, s and t of the four corners of every quad drawn, in order.
struct Quad {
  double x0, x1, y0, y1, s0, s1, t0, t1;
};
// Pairs the i-th vertex with the i-th texture coordinate, which holds only while one TexCoord goes
// with each Vertex. Writing the bound as i + 3 < size() avoids an unsigned wrap when nothing was
// drawn.
std::vector<Quad> Quads(const RecordingDrawingHelper& helper) {
  std::vector<Quad> quads;
  const auto vertices = helper.Named("Vertex");
  const auto coords = helper.Named("TexCoord");
  for (size_t i = 0; i + 3 < vertices.size(); i += 4) {
    // Corners run (x0, y0), (x1, y0), (x1, y1), (x0, y1).
    quads.push_back({vertices[i].args[0], vertices[i + 1].args[0], vertices[i].args[1], vertices[i + 2].args[1],
                     coords[i].args[0], coords[i + 1].args[0], coords[i].args[1], coords[i + 2].args[1]});
    // The fourth corner is not stored, so it is checked here: it shares x with the first corner
    // and y with the third, which makes the shape an upright rectangle.
    EXPECT_EQ(vertices[i + 3].args[0], vertices[i].args[0]);
    EXPECT_EQ(vertices[i + 3].args[1], vertices[i + 2].args[1]);
  }
  return quads;
}

TEST(GLImageTest, TextureSidesArePowersOfTwoOfAtLeastTwo) {
  struct Case {
    int32_t width, height, textureWidth, textureHeight;
  };
  // Sides round up to the next power of two and not below 2: 3 becomes 4, 1 becomes 2 and 1025
  // becomes 2048, while 1024 is already a power and stays.
  const Case cases[] = {{3, 1, 4, 2}, {1, 1, 2, 2}, {2, 2, 2, 2}, {5, 1024, 8, 1024}, {2048, 1025, 2048, 2048}};
  for (const Case& c : cases) {
    RecordingDrawingHelper helper;
    GLImagePicture picture(c.width, c.height, 3);
    CGLImage image;
    // A row length of 0 stands for tight rows, here width times 3 bytes.
    image.Upload(&helper, c.width, c.height, picture.pixels.data(), 24, 0, false, 1.0);
    EXPECT_EQ(image.GetTextureWidth(), c.textureWidth) << c.width;
    EXPECT_EQ(image.GetTextureHeight(), c.textureHeight) << c.height;
    ASSERT_EQ(helper.textures.size(), 1u);
    EXPECT_EQ(helper.textures[0].width, c.textureWidth);
    EXPECT_EQ(helper.textures[0].height, c.textureHeight);
  }
}

TEST(GLImageTest, UploadTurnsBlackOnWhiteIntoCoverageLastRowFirst) {
  // Two rows of three pixels, 32 bits with padded rows: black, white and a
  // colour on top, the bottom row white but for one black pixel.
  GLImagePicture picture(4, 2, 4);  // the fourth column is the padding
  picture.Set(0, 0, 0, 0, 0);
  // Green weighs 59, red 30 and blue 11 parts in a hundred: (11800 + 1500 + 110) / 100 is 134 in
  // whole numbers, so this texel's coverage is 255 - 134 = 121.
  picture.Set(2, 0, 10, 200, 50);
  picture.Set(1, 1, 0, 0, 0);
  // If it were read, this black pixel would show as 255 in texture column 3, where 0 is expected.
  picture.Set(3, 0, 0, 0, 0);  // padding: never read
  RecordingDrawingHelper helper;
  CGLImage image;
  image.SetSmooth(true);
  // Three pixels take 12 of the 16 bytes in a row, so the reader must step by the row length and
  // not by the width. The last true asks for the bottom row first.
  image.Upload(&helper, 3, 2, picture.pixels.data(), 32, 16, true, 1.0);
  ASSERT_TRUE(image.HasTexture());
  EXPECT_EQ(image.GetFormat(), CGLImageBase::kCoverage);
  ASSERT_EQ(helper.textures.size(), 1u);
  const auto& texture = helper.textures[0];
  EXPECT_EQ(texture.name, -1);  // one byte a pixel
  EXPECT_EQ(image.GetTextureName(), -1);
  EXPECT_FALSE(texture.mipmaps);
  EXPECT_TRUE(texture.linear);
  EXPECT_FALSE(texture.repeat);
  // Texture row 0 is the picture's bottom row; padding columns and rows are 0.
  const uint8_t expected[2][4] = {{0, 255, 0, 0}, {255, 0, 255 - (59 * 200 + 30 * 50 + 11 * 10) / 100, 0}};
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(TexturePixel(texture, x, y), expected[y][x]) << x << "," << y;

  // Top-down upload keeps the rows; 24-bit pixels step by three.
  GLImagePicture rgb(2, 2, 3);
  rgb.Set(1, 0, 0, 0, 0);
  image.SetSmooth(false);
  image.Upload(&helper, 2, 2, rgb.pixels.data(), 24, 0, false, 1.0);
  EXPECT_EQ(helper.deleted, std::vector<int32_t>{-1});  // the old texture went first
  // The recorder keeps deleted textures in its list, so the second upload sits at index 1.
  EXPECT_FALSE(helper.textures[1].linear);
  EXPECT_EQ(TexturePixel(helper.textures[1], 1, 0), 255);
  EXPECT_EQ(TexturePixel(helper.textures[1], 1, 1), 0);
}

TEST(GLImageTest, CoverageImageDrawsOneQuadUnderTheAlphaTest) {
  GLImagePicture picture(3, 5, 3);
  RecordingDrawingHelper helper;
  CGLImage image;
  image.Upload(&helper, 3, 5, picture.pixels.data(), 24, 0, true, 2.0);
  // Drops the calls of the upload, so that index 0 below is the first call of the drawing.
  helper.Clear();
  image.DrawImage(&helper);
  // The order matters as much as the calls: in OpenGL a vertex takes the texture coordinate that
  // is current when it is issued, so each TexCoord has to come before its Vertex, and the texture
  // is bound before Begin.
  const std::vector<std::string> expected = {
      "SetAlphaFunc", "SetTexturingEnabled", "BindTexture", "Normal",   "Begin",  "TexCoord",
      "Vertex",       "TexCoord",            "Vertex",      "TexCoord", "Vertex", "TexCoord",
      "Vertex",       "End",                 "SetTexturingEnabled",     "SetAlphaFunc"};
  EXPECT_EQ(helper.Names(), expected);
  // Passing only alpha greater than 0 drops the texels without coverage, so the white paper leaves
  // no trace on the screen.
  EXPECT_EQ(helper.calls[0].args, (std::vector<double>{double(mirova::gl::kAlphaGreater), 0.0}));
  EXPECT_EQ(helper.calls[1].args[0], 1.0);
  EXPECT_EQ(helper.calls[2].args[0], -1.0);
  EXPECT_EQ(helper.calls[3].args, (std::vector<double>{0.0, 0.0, 1.0}));
  EXPECT_EQ(helper.calls[4].args[0], double(mirova::gl::kTriangleFan));
  EXPECT_EQ(helper.calls[14].args[0], 0.0);
  EXPECT_EQ(helper.calls[15].args, (std::vector<double>{0.0, 0.0}));
  const auto quads = Quads(helper);
  ASSERT_EQ(quads.size(), 1u);
  const Quad& q = quads[0];
  // At scale 2 the 3 × 5 picture is drawn 6 × 10. Its texture is 4 × 8, so the coordinates stop at
  // 3/4 and 5/8, where the picture ends and the padding starts.
  EXPECT_DOUBLE_EQ(q.x1, 6.0);
  EXPECT_DOUBLE_EQ(q.y1, 10.0);
  EXPECT_DOUBLE_EQ(q.s1, 3.0 / 4.0);
  EXPECT_DOUBLE_EQ(q.t1, 5.0 / 8.0);
  EXPECT_EQ(q.x0 + q.y0 + q.s0 + q.t0, 0.0);

  // Released, it draws nothing and is back to its defaults.
  image.Release(&helper);
  EXPECT_EQ(helper.deleted, std::vector<int32_t>{-1});
  EXPECT_FALSE(image.HasTexture());
  EXPECT_EQ(image.GetScale(), 1.0);
  EXPECT_EQ(image.GetWidth(), 0);
  helper.Clear();
  // With the texture gone, drawing must not issue vertices, and a null helper must be tolerated as
  // well.
  image.Draw(&helper);
  image.DrawImage(nullptr);
  EXPECT_TRUE(helper.Named("Vertex").empty());
}

TEST(GLImageTest, UnreadablePicturesUploadNothing) {
  GLImagePicture picture(2, 2, 4);
  struct Case {
    const char* what;
    int32_t width, height, bitsPerPixel, rowBytes;
    const uint8_t* pixels;
  };
  // Two 32-bit pixels need 8 bytes, so a row length of 4 is refused, whereas a row length of 0 is
  // no error by itself. Each case spoils one argument and leaves the others usable.
  const Case cases[] = {
      {"no pixels", 2, 2, 32, 0, nullptr},
      {"8-bit pixels", 2, 2, 8, 0, picture.pixels.data()},
      {"rows shorter than their pixels", 2, 2, 32, 4, picture.pixels.data()},
      {"no width", 0, 2, 32, 0, picture.pixels.data()},
  };
  for (const Case& c : cases) {
    RecordingDrawingHelper helper;
    CGLImage image;
    image.Upload(&helper, c.width, c.height, c.pixels, c.bitsPerPixel, c.rowBytes, false, 1.0);
    CGLTiledImage tiled;
    tiled.Upload(&helper, c.width, c.height, c.pixels, c.bitsPerPixel, c.rowBytes, false, 1.0);
    EXPECT_TRUE(helper.textures.empty()) << c.what;
    EXPECT_FALSE(image.HasTexture() || tiled.HasTexture()) << c.what;
  }
  CGLImage image;
  image.Upload(nullptr, 2, 2, picture.pixels.data(), 32, 0, false, 1.0);  // no helper
  EXPECT_FALSE(image.HasTexture());
}

TEST(GLTiledImageTest, SidesSplitIntoTilesOfAtMost1024) {
  struct Case {
    int32_t length;
    std::vector<int32_t> sizes;  // empty with a count of 0 or less
    int32_t count;
    int32_t lastUsed;
  };
  // For 1500, 1024 leaves 476. A tile of 512 would stick out by 36, more than 32, so 256 is next
  // and leaves 220; then 128 leaves 92, 64 leaves 28, and a last tile of 32 has 28 used. For 1100
  // the rest after 1024 and 64 is 12, which gets a tile of 16.
  const Case cases[] = {
      {1000, {1024}, 1, 1000},
      {2048, {1024, 1024}, 2, 1024},
      {1100, {1024, 64, 16}, 3, 12},
      {20, {32}, 1, 20},
      {1, {32}, 1, 1},
      {1060, {1024, 64}, 2, 36},  // a last tile may stick out by 32 at most
      {1500, {1024, 256, 128, 64, 32}, 5, 28},
      {0, {}, 0, 0},
      {-5, {}, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t sizes[CGLTiledImage::kMaxTiles] = {};
    // Starts at -1 so that the 0 expected for empty and negative lengths must have been written by
    // the call.
    int32_t lastUsed = -1;
    const int32_t count = CGLTiledImage::SplitIntoTiles(c.length, sizes, 24, lastUsed, 1024, 16, 32);
    EXPECT_EQ(count, c.count) << c.length;
    EXPECT_EQ(lastUsed, c.lastUsed) << c.length;
    // A negative count would put the end of the range before its start, hence the floor of 0.
    EXPECT_EQ(std::vector<int32_t>(sizes, sizes + std::max(count, 0)), c.sizes) << c.length;
  }
  int32_t sizes[CGLTiledImage::kMaxTiles] = {};
  int32_t lastUsed = 0;
  // Twenty-four tiles of 1024 still leave 100 pixels over, and this is reported by a negative
  // count.
  EXPECT_EQ(CGLTiledImage::SplitIntoTiles(24 * 1024 + 100, sizes, 24, lastUsed, 1024, 16, 32), -24);
}

TEST(GLTiledImageTest, TilesKeepTheTextBottomRowFirstAndPadWithWhite) {
  // 20 wide, 1100 tall: tile rows of 1024, 64 and 16 (12 used). Only the
  // picture's top row is black; read last row first, it lands in the top
  // tile row, 11 rows up.
  GLImagePicture picture(20, 1100, 3);
  for (int32_t x = 0; x < 20; ++x) picture.Set(x, 0, 0, 0, 0);
  RecordingDrawingHelper helper;
  CGLTiledImage image;
  image.Upload(&helper, 20, 1100, picture.pixels.data(), 24, 0, true, 1.0);
  ASSERT_EQ(image.GetRowCount(), 3);
  ASSERT_EQ(image.GetColumnCount(), 1);
  ASSERT_EQ(helper.textures.size(), 3u);
  EXPECT_EQ(image.GetTextures(), (std::vector<int32_t>{-1, -2, -3}));
  // Tiles are stored from the bottom tile row up, so index 2 is the top one. Counted from the
  // bottom, the black row is row 1099, and 1099 - 1024 - 64 = 11 is its row in this tile.
  const auto& top = helper.textures[2];
  EXPECT_EQ(top.width, 32);
  EXPECT_EQ(top.height, 16);
  EXPECT_EQ(TexturePixel(top, 5, 11), 255);
  EXPECT_EQ(TexturePixel(top, 5, 10), 0);
  EXPECT_EQ(TexturePixel(top, 25, 11), 0);  // beyond the picture: white, no coverage
  EXPECT_EQ(TexturePixel(helper.textures[0], 5, 0), 0);
  EXPECT_EQ(picture.At(0, 0)[0], 0);  // the caller's rows stay as they were

  image.Release(&helper);
  // Each tile has a texture of its own, so a release must delete three names.
  EXPECT_EQ(helper.deleted, (std::vector<int32_t>{-1, -2, -3}));
  EXPECT_FALSE(image.HasTexture());
  EXPECT_EQ(image.GetRowCount(), 0);
}

TEST(GLTiledImageTest, LastRowAndColumnDrawOnlyTheirUsedPart) {
  // 1100 × 20 at scale 2: columns 1024, 64 and 16 with 12 used, one row of 32 with 20 used.
  GLImagePicture picture(1100, 20, 4);
  struct Case {
    bool smooth;
    double m;  // half a texel of the last column, 0 without smoothing
    double l;
  };
  // A linear filter blends neighbouring texels, so with smoothing the coordinates stay half a
  // texel inside the edges: 0.5/16 for the last column and 0.5/32 for the single row.
  const Case cases[] = {{false, 0.0, 0.0}, {true, 0.5 / 16, 0.5 / 32}};
  for (const Case& c : cases) {
    RecordingDrawingHelper helper;
    CGLTiledImage image;
    image.SetSmooth(c.smooth);
    image.Upload(&helper, 1100, 20, picture.pixels.data(), 32, 0, false, 2.0);
    ASSERT_EQ(helper.textures.size(), 3u);
    for (const auto& texture : helper.textures) EXPECT_EQ(texture.linear, c.smooth);
    helper.Clear();
    image.Draw(&helper);
    EXPECT_EQ(helper.Named("BindTexture").size(), 3u);
    EXPECT_EQ(helper.calls.front().name, "SetTexturingEnabled");
    EXPECT_EQ(helper.calls.back().name, "SetTexturingEnabled");
    const auto quads = Quads(helper);
    ASSERT_EQ(quads.size(), 3u);
    // Column edges at scale 2: 1024 gives 2048, 64 more give 2176, and the 12 used pixels of the
    // last column give 2200, not the 2208 of its full 16.
    const double xs[4] = {0, 2048, 2176, 2200};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(quads[k].x0, xs[k]);
      EXPECT_DOUBLE_EQ(quads[k].x1, xs[k + 1]);
      EXPECT_DOUBLE_EQ(quads[k].y0, 0.0);
      EXPECT_DOUBLE_EQ(quads[k].y1, 40.0);
      EXPECT_DOUBLE_EQ(quads[k].t0, c.l);
      EXPECT_DOUBLE_EQ(quads[k].t1, 20.0 / 32 - c.l);
    }
    // The first column is 1024 texels wide and fully used, so its inset is half of 1/1024 at both
    // ends.
    const double inner = c.smooth ? 0.5 / 1024 : 0.0;
    EXPECT_DOUBLE_EQ(quads[0].s0, inner);
    EXPECT_DOUBLE_EQ(quads[0].s1, 1.0 - inner);
    EXPECT_DOUBLE_EQ(quads[2].s0, c.m);
    // The used part ends at 12/16 = 0.75; with smoothing the inset of 0.03125 brings this to
    // 0.71875.
    EXPECT_DOUBLE_EQ(quads[2].s1, 12.0 / 16 - c.m);
  }
}

TEST(GLTiledImageTest, SidesOfTooManyTilesGetNoTextures) {
  // This is 100 pixels more than 24 tiles of 1024 can hold.
  const int32_t width = 24 * 1024 + 100;
  GLImagePicture picture(width, 1, 3);
  RecordingDrawingHelper helper;
  CGLTiledImage image;
  image.Upload(&helper, width, 1, picture.pixels.data(), 24, 0, false, 1.0);
  image.UploadColor(&helper, width, 1, picture.pixels.data(), 24, 0, true, 255);
  EXPECT_TRUE(helper.textures.empty());
  EXPECT_FALSE(image.HasTexture());
  image.Draw(&helper);
  // The log was not cleared after the uploads, so being empty covers them as well as the drawing.
  EXPECT_TRUE(helper.calls.empty());
}

TEST(GLTiledImageTest, ColourTilesCopyPixelsAndFillBeyondThePicture) {
  // 20 × 10 RGBA: one 32 × 32 tile.
  GLImagePicture picture(20, 10, 4);
  // A row is 80 bytes long and 251 is prime, so the pattern does not line up with the rows, and a
  // row copied to the wrong place shows up.
  for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i % 251);
  RecordingDrawingHelper helper;
  CGLTiledImage image;
  image.UploadColor(&helper, 20, 10, picture.pixels.data(), 32, 0, true, 255);
  EXPECT_EQ(image.GetFormat(), CGLImageBase::kRGBATiles);
  EXPECT_EQ(image.GetScale(), 1.0);
  ASSERT_EQ(helper.textures.size(), 1u);
  const auto& tile = helper.textures[0];
  // Colour tiles get positive names from the recorder, one-byte coverage textures negative ones.
  EXPECT_EQ(tile.name, 1);
  EXPECT_EQ(tile.pixelType, mirova::imageutils::ImageRep::kRGBA);
  EXPECT_EQ(tile.width, 32);
  EXPECT_EQ(tile.height, 32);
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      const uint8_t* out = &tile.pixels[(static_cast<size_t>(y) * 32 + x) * 4];
      for (int32_t b = 0; b < 4; ++b) {
        // The picture is indexed only inside its 20 × 10 pixels, since At does not check its
        // range. Row y of the tile is compared with row y of the picture, so colour tiles are not
        // turned upside down here.
        const uint8_t want = x < 20 && y < 10 ? picture.At(x, y)[b] : 255;
        ASSERT_EQ(out[b], want) << x << "," << y << " byte " << b;
      }
    }
  }
  // RGB tiles from 24-bit pixels with alpha asked for: the fourth byte is the fill.
  GLImagePicture rgb(2, 2, 3);
  rgb.Set(0, 0, 1, 2, 3);
  image.UploadColor(&helper, 2, 2, rgb.pixels.data(), 24, 0, true, 7);
  EXPECT_EQ(helper.deleted, std::vector<int32_t>{1});
  const auto& small = helper.textures[1];
  EXPECT_EQ(std::vector<uint8_t>(small.pixels.begin(), small.pixels.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 7}));
  // Without alpha a pixel takes three bytes, so pixel 2 of row 0 starts at byte 6. The picture is
  // two pixels wide, so that byte holds the fill.
  image.UploadColor(&helper, 2, 2, rgb.pixels.data(), 24, 0, false, 7);
  EXPECT_EQ(image.GetFormat(), CGLImageBase::kRGBTiles);
  EXPECT_EQ(helper.textures[2].pixelType, mirova::imageutils::ImageRep::kRGB);
  EXPECT_EQ(helper.textures[2].pixels[3 * 2], 7);  // the third pixel of row 0 lies beyond the picture
}

}  // namespace
