/*
 * Runs the shadow state savers and the 4x4 matrix product against fixed expectations. A recording
 * helper takes the place of the graphics context and logs the overridden setters by name and
 * arguments, so a test can tell what a saver does while it lives from what its destructor puts
 * back. The savers in a test share one log, which has to be cleared between phases.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/shadows/shadow_shaders.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace vellomar::graphics {
namespace {

// Records the setters the savers restore with.
class ShadowShadersHelper : public mirova::testing::RecordingDrawingHelper {
 public:
  void Add(const char* name, std::vector<double> args = {}) { calls.push_back(Call{name, std::move(args)}); }
  void SetStencilTestEnabled(bool on) override { Add("StencilTest", {double(on)}); }
  void SetStencilFunc(uint32_t f, int r, uint32_t m) override { Add("StencilFunc", {double(f), double(r), double(m)}); }
  void SetStencilOpSeparate(uint32_t face, uint32_t s, uint32_t p, uint32_t d) override {
    Add("StencilOpSeparate", {double(face), double(s), double(p), double(d)});
  }
  void SetStencilOp(uint32_t s, uint32_t p, uint32_t d) override { Add("StencilOp", {double(s), double(p), double(d)}); }
  void SetDepthMask(bool on) override { Add("DepthMask", {double(on)}); }
  void SetDepthFunc(uint32_t f) override { Add("DepthFunc", {double(f)}); }
  // The four flags are not logged, so these tests can check when the mask is set but not its
  // values.
  void SetColorMask(bool, bool, bool, bool) override { Add("ColorMask"); }
  void SetFrontFace(uint32_t f) override { Add("FrontFace", {double(f)}); }
  void SetBlendEnabled(bool on) override { Add("Blend", {double(on)}); }
  void SetBlendFunc(uint32_t s, uint32_t d) override { Add("BlendFunc", {double(s), double(d)}); }
};

TEST(ShadowShaders, SaversRestoreInTheirOrder) {
  ShadowShadersHelper helper;
  {
    ShadowDrawerUtils::FullShadowsStateSaver saver(&helper);
    EXPECT_TRUE(helper.calls.empty());
    saver.SetDepthPassIncrement();
    saver.SetDepthPassDecrement();
    // Clearing just before the scope closes leaves only the destructor's calls to compare.
    helper.calls.clear();
  }
  const std::vector<std::string> full = {"DepthMask",  "DepthFunc",         "ColorMask",        "FrontFace",
                                         "StencilTest", "StencilFunc", "StencilOpSeparate", "StencilOpSeparate"};
  EXPECT_EQ(helper.Names(), full);
  // Both entries have the same name, so the face argument tells them apart: 1028 is restored
  // before 1029.
  EXPECT_EQ(helper.calls[6].args[0], 1028);
  EXPECT_EQ(helper.calls[7].args[0], 1029);

  helper.calls.clear();
  {
    ShadowDrawerUtils::StencilBufferStateSaver saver(&helper);
    saver.SetDepthPassIncrement();
    saver.SetDepthPassDecrement();
  }
  ASSERT_GE(helper.calls.size(), 2u);
  EXPECT_EQ(helper.calls[0].args, (std::vector<double>{7680, 34055, 7680}));
  EXPECT_EQ(helper.calls[1].args, (std::vector<double>{7680, 34056, 7680}));

  helper.calls.clear();
  { BlendStateSaver saver(&helper); }
  // The scope is empty, so making and destroying the saver gives all six calls, the last three
  // mirroring the first.
  const std::vector<std::string> blend = {"Blend", "BlendFunc", "DepthMask", "DepthMask", "BlendFunc", "Blend"};
  EXPECT_EQ(helper.Names(), blend);
  EXPECT_EQ(helper.calls[1].args, (std::vector<double>{770, 771}));
}

TEST(ShadowShaders, MultiplyMatrix4fIsColumnMajor) {
  float a[16], b[16], r[16];
  // Small whole numbers keep the float sums exact, so EXPECT_EQ needs no tolerance.
  for (int i = 0; i < 16; ++i) a[i] = static_cast<float>(i + 1), b[i] = static_cast<float>((i * 7) % 5 - 2);
  MultiplyMatrix4f(a, b, r);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[4 * k + row] * b[4 * col + k];
      EXPECT_EQ(r[4 * col + row], sum);
    }
  // A translation after a scaling moves by the unscaled amount.
  const float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  MultiplyMatrix4f(move, scale, r);
  EXPECT_EQ(r[0], 2.0f);
  // Swapping the factors would scale the move as well and give r[12] = 10.
  EXPECT_EQ(r[12], 5.0f);
}

}  // namespace
}  // namespace vellomar::graphics
