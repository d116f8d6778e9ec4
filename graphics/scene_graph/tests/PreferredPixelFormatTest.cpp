// The process-wide pixel format record, the stencil values of a bit count,
// and the defaults of a frame request.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/preferred_pixel_format.h"

namespace vellomar::graphics {
namespace {

TEST(PreferredPixelFormat, DefaultsThenSetCopiesAllNineFields) {
  const PreferredPixelFormat& format = GetPreferredPixelFormat();
  const int defaults[9] = {8, 8, 8, 8, 24, 8, 0, 1, 0};
  const int fields[9] = {format.redBits,     format.greenBits, format.blueBits,     format.alphaBits, format.depthBits,
                         format.stencilBits, format.samples,   format.doubleBuffer, format.swapCopy};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(fields[i], defaults[i]) << i;

  // Every value differs from its default, so a field left uncopied would still hold its old number
  // and break the comparison.
  const PreferredPixelFormat wanted{5, 6, 5, 0, 16, 4, 4, 0, 1};
  SetPreferredPixelFormat(wanted);
  EXPECT_EQ(GetPreferredPixelFormat(), wanted);
  // The record outlives the test, so the defaults go back for whatever runs next. EXPECT_EQ does
  // not stop the test, so this is reached even after a mismatch.
  SetPreferredPixelFormat(PreferredPixelFormat{});
}

TEST(PreferredPixelFormat, StencilValuesOfABitCount) {
  struct Case {
    int32_t bits;
    uint32_t reference;
    uint32_t mask;
  };
  // For 8, 4 and 1 bits the mask is 2^bits - 1 and the reference is half of it, rounded down: 4
  // bits give 15 and 7. For 0 and 32 bits the mask is empty and the reference has every bit but
  // the top one.
  const Case cases[] = {{8, 127, 255}, {4, 7, 15}, {1, 0, 1}, {0, 0x7FFFFFFF, 0}, {32, 0x7FFFFFFF, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(StencilReferenceValue(c.bits), c.reference) << c.bits;
    EXPECT_EQ(StencilFullMask(c.bits), c.mask) << c.bits;
  }
}

TEST(FrameParams, Defaults) {
  const FrameParams params;
  EXPECT_EQ(params.detailMask, -1);
  EXPECT_EQ(params.minComponentPixels, 0.0f);
  EXPECT_EQ(params.minGroupPixels, 0);
  EXPECT_EQ(params.faceMode, 2);
  EXPECT_FALSE(params.hasRegion);
  EXPECT_EQ(params.viewportWidth, 0);
  EXPECT_EQ(params.viewportHeight, 0);
  // The region starts inside out, minimum above maximum, so the first point taken in by min and
  // max replaces both.
  EXPECT_EQ(params.region.xmin, 1e30);
  EXPECT_EQ(params.region.xmax, -1e30);
  EXPECT_EQ(params.region.ymin, 1e30);
  EXPECT_EQ(params.region.ymax, -1e30);
  EXPECT_EQ(params.regionOffset[0], 0.0);
  EXPECT_EQ(params.regionOffset[1], 0.0);
  EXPECT_TRUE(params.edgeStyleFlag);
  // The braced list deduces a single element type, so these five members must share one.
  for (double scale : {params.pixelScale, params.lineWidth, params.lineStippleFactor, params.polygonStippleScale,
                       params.viewScale})
    EXPECT_EQ(scale, 1.0);
  EXPECT_EQ(params.dpiX, 96.0f);
  EXPECT_EQ(params.dpiY, 96.0f);
  EXPECT_EQ(params.dpiScale, 1.0f);
}

}  // namespace
}  // namespace vellomar::graphics
