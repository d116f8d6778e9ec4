// Textures and read-back on Mesa's llvmpipe: what GL holds after an upload,
// and what comes back from the frame buffer.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

#include "common/gl/drawing_helper_es2.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/texture_utils.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

using imageutils::ImageRep;

// Bytes that differ from pixel to pixel and channel to channel.
std::unique_ptr<ImageRep> MakeImage(int width, int height, int pixelType, int rowPadding = 0) {
  // The padding is counted in bytes per row: two RGB pixels with a padding of 2 make rows of 8
  // bytes.
  const int bytesPerPixel = ImageRep::BytesPerPixelForType(pixelType);
  const int rowBytes = width * bytesPerPixel + rowPadding;
  std::vector<uint8_t> bytes(static_cast<size_t>(rowBytes * height));
  // 37 and 251 share no factor, so any 251 bytes in a row are all different. The padding is filled
  // from the same sequence, so padding taken for pixels shows up as a mismatch.
  for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>((k * 37 + 11) % 251);
  auto image = std::make_unique<ImageRep>();
  image->CreateFromPixels(width, height, pixelType, rowPadding, bytes.data());
  return image;
}

GLint GetInteger(GLenum name) {
  // GL leaves the variable untouched when it rejects the name, so -1 means the query failed.
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

GLint GetLevelInteger(GLuint texture, int level, GLenum name) {
  // The texture stays bound afterwards. A test that checks the binding must do so before calling
  // this.
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint value = -1;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
  return value;
}

// The texture's level in the image's own byte order, tight rows.
std::vector<uint8_t> ReadLevel(GLuint texture, int level, const ImageRep& like) {
  const int width = GetLevelInteger(texture, level, GL_TEXTURE_WIDTH);
  const int height = GetLevelInteger(texture, level, GL_TEXTURE_HEIGHT);
  std::vector<uint8_t> bytes(static_cast<size_t>(width * height * like.GetBytesPerPixel()));
  // With GL's default alignment of 4, rows of 6 bytes would be written 8 apart and run past the
  // end of the vector. The default is put back after the read.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GetGLPixelFormat(like), GL_UNSIGNED_BYTE, bytes.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // Clears the binding the two size queries left behind, so the next upload in a loop starts from
  // 0.
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

// Copies row by row and drops the padding, which gives the same layout as ReadLevel and lets the
// two be compared directly.
std::vector<uint8_t> TightBytes(const ImageRep& image) {
  std::vector<uint8_t> bytes;
  const size_t tight = static_cast<size_t>(image.GetWidth() * image.GetBytesPerPixel());
  for (int row = 0; row < image.GetHeight(); ++row) {
    bytes.insert(bytes.end(), image.GetRow(row), image.GetRow(row) + tight);
  }
  return bytes;
}

using TextureUtilsTest = testing::GLWindowContextTest;

TEST_F(TextureUtilsTest, UploadsTheImagesBytes) {
  struct Case {
    const char* name;
    int width;
    int height;
    int pixelType;
    int rowPadding;
  };
  // The row lengths are 6, 8, 7, 12, 16, 2 and 4 bytes. GL's alignment alone can describe 6 or 8
  // bytes for two RGB pixels, but not 7 or 12. The sizes are powers of two, so the stored bytes
  // can be compared without scaling.
  const Case cases[] = {
      {"RGB with 6-byte rows", 2, 4, ImageRep::kRGB, 0},
      {"RGB with rows padded to 8", 2, 2, ImageRep::kRGB, 2},
      {"RGB with rows padded by one", 2, 2, ImageRep::kRGB, 1},
      {"RGB with rows padded to 12", 2, 2, ImageRep::kRGB, 6},
      {"RGBA", 4, 2, ImageRep::kRGBA, 0},
      {"grey", 2, 2, ImageRep::kGrey, 0},
      {"grey with four-byte rows", 4, 8, ImageRep::kGrey, 0},
  };
  for (const Case& c : cases) {
    const auto image = MakeImage(c.width, c.height, c.pixelType, c.rowPadding);
    ASSERT_TRUE(image->IsValid()) << c.name;
    // 2 is neither GL's default of 4 nor the tight 1, so an upload that reset the alignment to a
    // fixed one of those would be noticed below.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    const GLuint texture = CreateTextureFromImage(image.get(), false, true, false);
    ASSERT_NE(texture, 0u) << c.name;
    EXPECT_EQ(GetInteger(GL_UNPACK_ALIGNMENT), 2) << c.name;
    // Has to come before the size query, which binds the texture itself.
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0) << c.name;
    EXPECT_EQ(GetLevelInteger(texture, 0, GL_TEXTURE_WIDTH), c.width) << c.name;
    EXPECT_EQ(ReadLevel(texture, 0, *image), TightBytes(*image)) << c.name;
    DeleteTexture(texture);
    EXPECT_FALSE(glIsTexture(texture)) << c.name;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Reading back in the image's own order, as ReadLevel does, would also succeed if red and blue
// were swapped both on the way in and on the way out. Asking GL for RGB shows what is really
// stored.
TEST_F(TextureUtilsTest, ColourIsStoredRedFirst) {
  const auto image = MakeImage(2, 2, ImageRep::kRGB);
  const GLuint texture = CreateTextureFromImage(image.get(), false, false, false);
  glBindTexture(GL_TEXTURE_2D, texture);
  std::vector<uint8_t> rgb(12);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  std::vector<uint8_t> expected = TightBytes(*image);
  // The image keeps blue first, so the first and third byte of each pixel trade places.
  for (size_t k = 0; k < expected.size(); k += 3) std::swap(expected[k], expected[k + 2]);
  EXPECT_EQ(rgb, expected);
  glBindTexture(GL_TEXTURE_2D, 0);
  DeleteTexture(texture);
}

// Sides go up to the next power of two, width and height separately: 300 by 200 becomes 512 by
// 256, and 3 by 5 becomes 4 by 8.
TEST_F(TextureUtilsTest, SizesFollowTheRule) {
  const auto image = MakeImage(300, 200, ImageRep::kRGBA);
  const GLuint texture = CreateTextureFromImage(image.get(), false, true, true);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(GetLevelInteger(texture, 0, GL_TEXTURE_WIDTH), 512);
  EXPECT_EQ(GetLevelInteger(texture, 0, GL_TEXTURE_HEIGHT), 256);
  // The caller's image is left as it was.
  EXPECT_EQ(image->GetWidth(), 300);
  DeleteTexture(texture);

  const auto grey = MakeImage(3, 5, ImageRep::kGrey);
  const GLuint greyTexture = CreateTextureFromImage(grey.get(), false, true, true);
  ASSERT_NE(greyTexture, 0u);
  EXPECT_EQ(GetLevelInteger(greyTexture, 0, GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(GetLevelInteger(greyTexture, 0, GL_TEXTURE_HEIGHT), 8);
  DeleteTexture(greyTexture);
}

TEST_F(TextureUtilsTest, MipmapsAreBoxFilteredHalves) {
  const auto image = MakeImage(4, 4, ImageRep::kRGBA);
  // 4 by 4 is already a power of two, so level 0 is not scaled and the means can be taken from the
  // image's bytes.
  const GLuint texture = CreateTextureFromImage(image.get(), true, true, true);
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(GetLevelInteger(texture, 1, GL_TEXTURE_WIDTH), 2);
  const std::vector<uint8_t> level1 = ReadLevel(texture, 1, *image);

  std::ostringstream input;
  for (uint8_t byte : TightBytes(*image)) input << int(byte) << ' ';
  // The reshape splits the pixels into block row, row in block, block column, column in block and
  // channel. Averaging over axes 1 and 3 leaves one mean per 2 by 2 block and channel, in the byte
  // order of level 1.
  const auto output = mirova::testing::RunPython(R"(
import sys, numpy
pixels = numpy.array(sys.stdin.read().split(), dtype=float).reshape(2, 2, 2, 2, 4)
print(' '.join(str(v) for v in pixels.mean(axis=(1, 3)).flatten()))
)",
                                                 input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream means(*output);
  for (size_t k = 0; k < level1.size(); ++k) {
    double mean = -1;
    means >> mean;
    EXPECT_NEAR(level1[k], mean, 1.0) << "byte " << k;
  }
  DeleteTexture(texture);
}

TEST_F(TextureUtilsTest, FiltersWrapAndTheBindingInForce) {
  struct Case {
    bool mipmaps;
    bool linear;
    bool repeat;
    GLint min;
    GLint mag;
    GLint wrap;
  };
  // The three flags are passed on in the order mipmaps, linear, repeat.
  const Case cases[] = {
      {true, true, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT},
      {false, true, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
      {false, false, true, GL_NEAREST, GL_NEAREST, GL_REPEAT},
  };
  // Unit 1 holds a texture of its own while the uploads run.
  glActiveTexture(GL_TEXTURE1);
  // Needs no image, since it serves as a binding to be preserved. With unit 1 active, the loop
  // sees whether an upload changes the active unit or that unit's binding.
  GLuint held = 0;
  glGenTextures(1, &held);
  glBindTexture(GL_TEXTURE_2D, held);
  const auto image = MakeImage(2, 2, ImageRep::kRGBA);
  for (const Case& c : cases) {
    const GLuint texture = CreateTextureFromImage(image.get(), c.mipmaps, c.linear, c.repeat);
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(held));
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, c.min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, c.mag);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, c.wrap);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, c.wrap);
    // The next round expects the held texture to be bound again after its upload, so it must be
    // put back before that.
    glBindTexture(GL_TEXTURE_2D, held);
    DeleteTexture(texture);
  }
  // Deleting it clears unit 1's binding; unit 0 is then made active again, as GL starts.
  DeleteTexture(held);
  glActiveTexture(GL_TEXTURE0);
}

// A null pointer and an image without pixels both give 0, GL's name for no texture, and the
// binding stays as it was.
TEST_F(TextureUtilsTest, NothingForAMissingImage) {
  const GLuint before = GetInteger(GL_TEXTURE_BINDING_2D);
  ImageRep empty;
  EXPECT_EQ(CreateTextureFromImage(nullptr, false, false, false), 0u);
  EXPECT_EQ(CreateTextureFromImage(&empty, true, true, true), 0u);
  EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_TEXTURE_BINDING_2D)), before);
}

// The helper's ids carry the kind in their sign: a grey image stored under GL name 5 comes back as
// -5, a coloured one as 5, and 0 means no texture. Deleting takes the signed id as it was
// returned.
TEST_F(TextureUtilsTest, TheDrawingHelperMarksAlphaOnlyTextures) {
  IDrawingHelper* helper = context_->GetDrawingHelper();
  ASSERT_NE(helper, nullptr);
  const auto grey = MakeImage(2, 2, ImageRep::kGrey);
  const auto colour = MakeImage(2, 2, ImageRep::kRGB);
  const int32_t alphaOnly = helper->CreateTexture(grey.get(), false, true, true);
  const int32_t coloured = helper->CreateTexture(colour.get(), false, true, true);
  // Stops the test unless the id is negative, because the lines below negate it to get the GL
  // name.
  ASSERT_LT(alphaOnly, 0);
  ASSERT_GT(coloured, 0);
  EXPECT_TRUE(glIsTexture(static_cast<GLuint>(-alphaOnly)));
  helper->DeleteTexture(alphaOnly);
  helper->DeleteTexture(coloured);
  EXPECT_FALSE(glIsTexture(static_cast<GLuint>(-alphaOnly)));
  EXPECT_FALSE(glIsTexture(static_cast<GLuint>(coloured)));
  EXPECT_EQ(helper->CreateTexture(nullptr, false, true, true), 0);
}

TEST_F(TextureUtilsTest, ReadsBackTopRowFirst) {
  // Top half red, bottom half blue, in the back buffer only.
  glEnable(GL_SCISSOR_TEST);
  // GL counts rows from the bottom, so the top half starts at kHeight / 2. Clearing respects the
  // scissor box, which is how one buffer gets two colours.
  glScissor(0, kHeight / 2, kWidth, kHeight / 2);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glScissor(0, 0, kWidth, kHeight / 2);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);

  // Both settings differ from the ones the read needs or GL starts with, so the checks at the end
  // of the loop show that they are put back. The front buffer also lacks the two colours, so
  // reading from it would fail.
  glReadBuffer(GL_FRONT);
  glPixelStorei(GL_PACK_ALIGNMENT, 8);
  for (int bits : {24, 32}) {
    const std::unique_ptr<ImageRep> frame(ReadPixelsToImage(kWidth, kHeight, bits, GL_BACK));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetPixelType(), bits == 24 ? ImageRep::kRGB : ImageRep::kRGBA);
    const int bytes = bits / 8;
    // The first and last columns together expose a wrong row length, which would shift pixels
    // along the row.
    for (int column : {0, kWidth - 1}) {
      const uint8_t* top = frame->GetRow(0) + column * bytes;
      const uint8_t* bottom = frame->GetRow(kHeight - 1) + column * bytes;
      // Red appears as 0, 0, 255 because the image stores blue first.
      EXPECT_EQ(std::vector<uint8_t>(top, top + 3), (std::vector<uint8_t>{0, 0, 255})) << bits;
      EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 3), (std::vector<uint8_t>{255, 0, 0})) << bits;
      if (bits == 32) {
        EXPECT_EQ(top[3], 255);
      }
    }
    EXPECT_EQ(GetInteger(GL_PACK_ALIGNMENT), 8);
    EXPECT_EQ(GetInteger(GL_READ_BUFFER), GL_FRONT);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadBuffer(GL_BACK);
  // A width of 0 gives no image.
  EXPECT_EQ(ReadPixelsToImage(0, kHeight, 32, 0), nullptr);
}

TEST_F(TextureUtilsTest, TheDriverLimitComesFromTheContext) {
  const GLint driver = GetInteger(GL_MAX_TEXTURE_SIZE);
  SetMaxTextureSize(0);
  // 0 means the driver's own limit, held between 1024 and 4096: a driver that reports 16384 gives
  // 4096.
  EXPECT_EQ(GetEffectiveMaxTextureSize(), std::clamp(driver, 1024, 4096));
  // A negative setting gives 1024 whatever the driver reports.
  SetMaxTextureSize(-1);
  EXPECT_EQ(GetEffectiveMaxTextureSize(), 1024);
}

}  // namespace
}  // namespace mirova::gl
