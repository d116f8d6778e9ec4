// The emulated fixed-function state on Mesa's llvmpipe: the matrix stacks
// and their stale flags, the program each primitive mode draws with, the
// settings forwarded to all three programs, and the wide-line preparation
// leaving blending and depth writes as it found them.
#include "common/gl/fixed_function_state_es2.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/face_shader_program.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/glx/glx_offscreen_context.h"
#include "common/gl/glx/glx_utils.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/offscreen_gl_context.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/image/image_rep.h"
#include "common/gl/tests/GLWindowContext.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// Tests an object that holds matrix stacks, passes fog, clip and light settings on to a face, a
// line and a saaw program, and selects one of them from the primitive and line draw modes. The
// base fixture creates a 32 by 32 offscreen context and the programs, and its tests read values
// back from the programs, the state cache or GL. The derived fixture adds a vertex array object, a
// viewport and a cleared frame, so that its tests can draw vertex caches and look at pixels. A
// changed matrix has to be marked dirty and then applied to reach the programs, while the other
// settings are forwarded when they are set.
class FixedFunctionStateES2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    context_ = CreateOffScreenGLContext(32, 32, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr) << log_.Text();
    state_ = std::make_unique<FixedFunctionStateES2>(*context_);
    ASSERT_TRUE(state_->CreatePrograms()) << log_.Text();
  }
  // state_ was built on a reference to the context, so it is released first. The two wide-line
  // switches are static and would carry over into the next test, so they are put back here
  // whatever the test chose. This also runs after a skipped or failed SetUp, when the pointers may
  // still be null; resetting those does nothing.
  void TearDown() override {
    state_.reset();
    context_.reset();
    FixedFunctionStateES2::SetUseWideLines(true);
    FixedFunctionStateES2::SetAntiAliasWideLines(false);
    WGLUtils::Terminate();
  }
  // Index 0 is the face program, 1 the line program and 2 the saaw program; nothing else is valid.
  // The pointers are fetched again on each call, so none is kept across DeletePrograms.
  TransformClipFogShader* Programs(int i) const {
    TransformClipFogShader* programs[] = {state_->GetFaceProgram(), state_->GetLineProgram(), state_->GetSaawProgram()};
    return programs[i];
  }

  testing::GraphicsLogCapture log_;
  std::unique_ptr<OffScreenGLContext> context_;
  std::unique_ptr<FixedFunctionStateES2> state_;
};

TEST_F(FixedFunctionStateES2Test, StacksStartWithOneIdentityAndRoomFor128) {
  for (uint32_t mode : {uint32_t{GL_MODELVIEW}, uint32_t{GL_PROJECTION}, uint32_t{GL_TEXTURE}}) {
    geometry::CMatrixStack& stack = state_->GetStack(mode);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_TRUE(stack.back().IsIdentity());
    // With this capacity a stack can grow to 128 matrices without reallocating, so references to
    // its entries survive pushes up to that depth.
    EXPECT_GE(stack.capacity(), 128u);
  }
  // Any other mode selects the model-view stack.
  EXPECT_EQ(&state_->GetStack(0x1234), &state_->GetModelViewStack());
  EXPECT_EQ(&state_->GetStack(GL_PROJECTION), &state_->GetProjectionStack());
  EXPECT_EQ(&state_->GetStack(GL_TEXTURE), &state_->GetTextureStack());
  const float* normal = state_->GetCurrentNormal();
  // A face cache without normals is lit with this default, which the last test of the file relies
  // on.
  EXPECT_EQ((std::array<float, 3>{normal[0], normal[1], normal[2]}), (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(state_->GetCurrentColor().GetPacked(), 0xFFFFFFFFu);
  EXPECT_EQ(state_->GetLineDrawMode(), 1);
}

TEST_F(FixedFunctionStateES2Test, MatricesReachTheProgramsOnlyWhenStale) {
  // A new state starts out stale, so the first apply sends the matrices even though nothing was
  // marked.
  EXPECT_TRUE(state_->AreMatricesStale());
  EXPECT_TRUE(state_->IsTextureMatrixStale());
  state_->GetModelViewStack().back() = geometry::CMatrix4x4::Translation(1, 2, 3);
  state_->GetProjectionStack().back() = geometry::CMatrix4x4::Scaling(2, 2, 2);
  state_->ApplyMatrices();
  EXPECT_FALSE(state_->AreMatricesStale());
  for (int i = 0; i < 3; ++i) {
    float modelView[16], projection[16];
    Programs(i)->GetMatrix(GL_MODELVIEW, modelView);
    Programs(i)->GetMatrix(GL_PROJECTION, projection);
    // Matrices are stored by columns: elements 12 to 14 hold the translation and element 0 the x
    // scale.
    EXPECT_EQ(modelView[12], 1.0f) << i;
    EXPECT_EQ(modelView[14], 3.0f) << i;
    EXPECT_EQ(projection[0], 2.0f) << i;
  }

  // A change nobody marked stays away from the programs; marking sends it.
  state_->GetModelViewStack().back() = geometry::CMatrix4x4::Translation(7, 0, 0);
  state_->ApplyMatrices();
  float modelView[16];
  state_->GetLineProgram()->GetMatrix(GL_MODELVIEW, modelView);
  // The program still has the 1 from the first translation, as the stale flag was clear and the
  // apply sent nothing.
  EXPECT_EQ(modelView[12], 1.0f);
  state_->MarkStackDirty(GL_MODELVIEW);
  state_->ApplyMatrices();
  state_->GetLineProgram()->GetMatrix(GL_MODELVIEW, modelView);
  EXPECT_EQ(modelView[12], 7.0f);

  // The texture stack has its own flag and reaches the face program alone.
  state_->ApplyTextureMatrix();
  state_->GetTextureStack().back() = geometry::CMatrix4x4::Scaling(3, 1, 1);
  state_->MarkStackDirty(GL_TEXTURE);
  EXPECT_TRUE(state_->IsTextureMatrixStale());
  // Marking the texture stack must not make the other two matrices count as stale.
  EXPECT_FALSE(state_->AreMatricesStale());
  state_->ApplyTextureMatrix();
  float texture[16];
  state_->GetFaceProgram()->GetMatrix(GL_TEXTURE, texture);
  EXPECT_EQ(texture[0], 3.0f);
  EXPECT_FALSE(state_->IsTextureMatrixStale());
}

TEST_F(FixedFunctionStateES2Test, ProgramOfEachPrimitiveModeAndLineDrawMode) {
  ShaderProgram* face = state_->GetFaceProgram();
  ShaderProgram* line = state_->GetLineProgram();
  ShaderProgram* saaw = state_->GetSaawProgram();
  struct Case {
    int32_t primitiveMode;
    int32_t lineDrawMode;
    bool wideLines;
    ShaderProgram* expected;
  };
  // Points take the line program and triangles the face program whatever the line settings are.
  // For lines, draw mode 2 means plain and 3 means wide, and only mode 1 consults the static
  // wide-line switch. Line draw modes 0 and 4 and unknown primitive modes yield no program.
  const Case cases[] = {
      {GL_POINTS, 1, true, line},        {GL_POINTS, 3, true, line},         {GL_LINES, 1, true, saaw},
      {GL_LINES, 1, false, line},        {GL_LINE_LOOP, 2, true, line},      {GL_LINE_STRIP, 3, false, saaw},
      {GL_LINES, 0, true, nullptr},      {GL_LINES, 4, true, nullptr},       {GL_TRIANGLES, 2, true, face},
      {GL_TRIANGLE_STRIP, 1, true, face}, {GL_TRIANGLE_FAN, 3, false, face}, {7, 1, true, nullptr},
      {-1, 1, true, nullptr},
  };
  for (const Case& c : cases) {
    state_->SetLineDrawMode(c.lineDrawMode);
    // The switch is static, so it applies to every state object in the process until TearDown
    // resets it.
    FixedFunctionStateES2::SetUseWideLines(c.wideLines);
    EXPECT_EQ(state_->SelectProgram(c.primitiveMode), c.expected)
        << "mode " << c.primitiveMode << " line draw mode " << c.lineDrawMode << " wide " << c.wideLines;
  }
}

TEST_F(FixedFunctionStateES2Test, FogAndClipSettingsReachAllThreeProgramsAndReadBackFromTheFace) {
  state_->SetFogEnabled(true);
  state_->SetFogColor(utils::CColor(255, 0, 51, 255));
  state_->SetFogRange(2.5, 40.0);
  state_->EnableClipPlane(3, true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Programs(i)->FogEnabled().Get(), 1) << i;
    float color[4];
    Programs(i)->FogColor().Get(color);
    // Blue 51 of 255 is 0.2, which float can't hold exactly, hence the tolerant comparison. The
    // fog distances 2.5 and 40 are exact and are compared directly.
    EXPECT_FLOAT_EQ(color[2], 0.2f) << i;
    EXPECT_EQ(Programs(i)->FogNear().Get(), 2.5f) << i;
    EXPECT_EQ(Programs(i)->FogFar().Get(), 40.0f) << i;
    EXPECT_EQ(*Programs(i)->ClipPlaneEnabled().Get(3), 1) << i;
  }
  EXPECT_TRUE(state_->IsFogEnabled());
  // The colour went into the program as floats and has to come back as the same bytes.
  EXPECT_EQ(state_->GetFogColor().GetPacked(), utils::CColor(255, 0, 51, 255).GetPacked());
  double nearDistance = 0, farDistance = 0;
  state_->GetFogRange(nearDistance, farDistance);
  EXPECT_EQ(nearDistance, 2.5);
  EXPECT_EQ(farDistance, 40.0);
  // Plane 2 was left alone, so enabling plane 3 must not show up on its neighbour.
  EXPECT_TRUE(state_->IsClipPlaneEnabled(3));
  EXPECT_FALSE(state_->IsClipPlaneEnabled(2));
  EXPECT_FALSE(state_->IsClipPlaneEnabled(6));
}

TEST_F(FixedFunctionStateES2Test, ClipPlaneIsTakenUnderTheModelViewOfItsTime) {
  // Marked but not yet sent: the plane must still see the translation.
  state_->ApplyMatrices();
  state_->GetModelViewStack().back() = geometry::CMatrix4x4::Translation(0, 0, -5);
  state_->MarkStackDirty(GL_MODELVIEW);
  const double plane[] = {0, 0, 1, 0};  // z >= 0 in model space
  state_->SetClipPlane(1, plane);
  for (int i = 0; i < 3; ++i) {
    const float* eyePlane = Programs(i)->ClipPlanes().Get(1);
    ASSERT_NE(eyePlane, nullptr);
    // z_eye = z_model - 5, so z_model >= 0 is z_eye + 5 >= 0.
    EXPECT_FLOAT_EQ(eyePlane[2], 1.0f) << i;
    EXPECT_FLOAT_EQ(eyePlane[3], 5.0f) << i;
  }
}

TEST_F(FixedFunctionStateES2Test, LightAndTextureSettingsLiveInTheFaceProgram) {
  state_->SetLightAmbient(utils::CColor(51, 102, 153, 255));
  state_->SetLightDiffuse(utils::CColor(255, 255, 0, 255));
  state_->SetSceneAmbient(utils::CColor(0, 0, 0, 255));
  // Given with length 4 on purpose: it is read back as a unit vector, so z must be 1.
  state_->SetLightDirection(0, 0, 4);
  state_->SetLightEnabled(true);
  state_->SetTextureModulate(true);
  EXPECT_EQ(state_->GetLightAmbient().GetPacked(), utils::CColor(51, 102, 153, 255).GetPacked());
  EXPECT_EQ(state_->GetLightDiffuse().GetPacked(), utils::CColor(255, 255, 0, 255).GetPacked());
  EXPECT_EQ(state_->GetSceneAmbient().GetPacked(), utils::CColor(0, 0, 0, 255).GetPacked());
  const geometry::CUnitVector3d direction = state_->GetLightDirection();
  EXPECT_DOUBLE_EQ(direction.z, 1.0);
  EXPECT_TRUE(state_->IsLightEnabled());
  EXPECT_TRUE(state_->IsTextureModulate());
  // Both switches are turned off again to show that the getters follow them in either direction.
  state_->SetLightEnabled(false);
  state_->SetTextureModulate(false);
  EXPECT_FALSE(state_->IsLightEnabled());
  EXPECT_FALSE(state_->IsTextureModulate());
}

TEST_F(FixedFunctionStateES2Test, AntiAliasedWideLinesLeaveBlendingAndDepthMaskAsTheyWere) {
  GLStateCache& stateCache = *context_->GetStateCache();
  // Culling is requested so that the preparation has something to suspend; the value must still be
  // there after both passes.
  stateCache.SetCullFace(GL_BACK);
  for (bool antiAliased : {false, true}) {
    FixedFunctionStateES2::SetAntiAliasWideLines(antiAliased);
    stateCache.SetBlendEnabled(false);
    stateCache.SetDepthMask(true);
    // Sends the starting state to GL, so that what the preparation changes is measured from
    // blending off and depth writes on.
    stateCache.Apply();
    state_->PrepareProgram(state_->GetSaawProgram());
    EXPECT_EQ(stateCache.GetShaderProgram(), state_->GetSaawProgram());
    // Blending on and depth writes off belong to anti-aliasing alone; without it the preparation
    // leaves both as they were.
    EXPECT_EQ(stateCache.IsBlendEnabled(), antiAliased);
    EXPECT_EQ(stateCache.GetDepthMask(), !antiAliased);
    // GL itself is asked here, because the cache goes on reporting GL_BACK as the wanted cull
    // face.
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), GL_FALSE) << "wide lines are drawn without culling";
    EXPECT_EQ(state_->GetSaawProgram()->antiAliased.Get(), antiAliased ? 1 : 0);
    state_->FinishProgram(state_->GetSaawProgram());
    EXPECT_FALSE(stateCache.IsBlendEnabled());
    EXPECT_TRUE(stateCache.GetDepthMask());
    // The cache reporting the old values isn't enough: GL must have received them too, or the next
    // draw would still blend or skip depth writes.
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);
    EXPECT_EQ(stateCache.GetCullFace(), uint32_t{GL_BACK});
  }
}

TEST_F(FixedFunctionStateES2Test, DeletingTheProgramsTakesTheCurrentOneFromTheStateCache) {
  state_->PrepareProgram(state_->GetLineProgram());
  EXPECT_EQ(context_->GetStateCache()->GetShaderProgram(), state_->GetLineProgram());
  // The line program is current at this point. If it stayed in the state cache, the cache would
  // point at a destroyed program.
  state_->DeletePrograms();
  EXPECT_EQ(state_->GetFaceProgram(), nullptr);
  EXPECT_EQ(state_->GetLineProgram(), nullptr);
  EXPECT_EQ(state_->GetSaawProgram(), nullptr);
  EXPECT_EQ(context_->GetStateCache()->GetShaderProgram(), nullptr);
  // Building again works on the same object.
  EXPECT_TRUE(state_->CreatePrograms());
}

// Drawing caches into a cleared 32 by 32 frame with identity matrices.
class FixedFunctionStateES2DrawTest : public FixedFunctionStateES2Test {
 protected:
  void SetUp() override {
    FixedFunctionStateES2Test::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function only, so without this
    // check the code below would go on with a null context.
    if (IsSkipped() || HasFatalFailure()) return;
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    GLStateCache& stateCache = *context_->GetStateCache();
    stateCache.SetViewport(0, 0, 32, 32);
    stateCache.Apply();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    // vao_ is still 0 when SetUp stopped early, and then there may be no context to make GL calls
    // in. Otherwise the object is deleted before the base class releases the context.
    if (vao_ != 0) {
      glBindVertexArray(0);
      glDeleteVertexArrays(1, &vao_);
    }
    FixedFunctionStateES2Test::TearDown();
  }
  // Positions only, in normalised device coordinates.
  static void Fill(VertexCache& cache, uint32_t mode, std::initializer_list<std::array<float, 3>> positions) {
    cache.Init(0, mode, false);
    for (const auto& p : positions) cache.AddPosition(p[0], p[1], p[2]);
  }
  // Waits for the drawing to finish before reading, and hands ownership of the image to the
  // caller.
  std::unique_ptr<imageutils::ImageRep> Frame() {
    glFinish();
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }
  static int Red(const imageutils::ImageRep& image, int x, int y) { return image.GetPixelColor(x, y).GetRed(); }

  GLuint vao_ = 0;
};

TEST_F(FixedFunctionStateES2DrawTest, ProgramOfTheDrawByPrimitiveModeAndLineDrawMode) {
  GLStateCache& stateCache = *context_->GetStateCache();
  ShaderProgram* face = state_->GetFaceProgram();
  ShaderProgram* line = state_->GetLineProgram();
  ShaderProgram* saaw = state_->GetSaawProgram();
  struct Case {
    uint32_t primitiveMode;
    int32_t lineDrawMode;
    int32_t count;
    ShaderProgram* expected;  // null: nothing drawn
  };
  // The last two rows draw nothing, one for a line draw mode that has no program, the other for a
  // count of 0.
  const Case cases[] = {
      {GL_TRIANGLES, 1, 3, face}, {GL_POINTS, 1, 3, line}, {GL_LINES, 1, 2, saaw},  {GL_LINE_STRIP, 2, 3, line},
      {GL_LINE_LOOP, 3, 3, saaw}, {GL_LINES, 5, 2, nullptr}, {GL_TRIANGLES, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared before each case, so a null program afterwards shows that the draw was refused and
    // is not left over from the previous case.
    stateCache.SetShaderProgram(nullptr);
    state_->SetLineDrawMode(c.lineDrawMode);
    VertexCache cache;
    // The cache holds three vertices in each case; count decides how many are drawn, two for
    // GL_LINES.
    Fill(cache, c.primitiveMode, {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
    state_->DrawVertexCache(&cache, 0, c.count, static_cast<int32_t>(c.primitiveMode), nullptr);
    EXPECT_EQ(stateCache.GetShaderProgram(), c.expected)
        << "mode " << c.primitiveMode << " line draw mode " << c.lineDrawMode << " count " << c.count;
    // The attribute helper is attached to the cache by the draw itself, so a refused draw must
    // leave none behind.
    EXPECT_EQ(cache.GetHelper() != nullptr, c.expected != nullptr);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  }
  VertexCache empty;
  empty.Init(0, GL_TRIANGLES, false);
  stateCache.SetShaderProgram(nullptr);
  // A cache without vertices and a null cache are both ignored even though the count is 3, so no
  // program becomes current.
  state_->DrawVertexCache(&empty, 0, 3, GL_TRIANGLES, nullptr);
  state_->DrawVertexCache(nullptr, 0, 3, GL_TRIANGLES, nullptr);
  EXPECT_EQ(stateCache.GetShaderProgram(), nullptr);
}

// Only the face program is built with the state; each line program at its
// first draw, with what was forwarded to it before still in force: the fog
// colour shows in the wide line drawn across the frame.
TEST_F(FixedFunctionStateES2DrawTest, LineProgramsAreBuiltAtTheirFirstDrawWithTheSettingsGivenBefore) {
  EXPECT_TRUE(state_->GetFaceProgram()->IsLinked());
  EXPECT_FALSE(state_->GetLineProgram()->IsLinked());
  EXPECT_FALSE(state_->GetSaawProgram()->IsLinked());
  state_->SetFogEnabled(true);
  state_->SetFogColor(utils::CColor(0, 0, 255, 255));
  // The line lies at depth 0, beyond the far distance of -1, so it takes the fog colour in full: a
  // white line has to come out blue.
  state_->SetFogRange(-2.0, -1.0);  // everything lies past the fog's end
  // Eight pixels are wide enough to cover the pixel read in the middle of the frame.
  context_->GetStateCache()->SetLineWidth(8);
  VertexCache cache;
  Fill(cache, GL_LINES, {{-1, 0, 0}, {1, 0, 0}});
  state_->SetLineDrawMode(3);
  state_->DrawVertexCache(&cache, 0, 2, GL_LINES, nullptr);
  EXPECT_TRUE(state_->GetSaawProgram()->IsLinked());
  // Drawing wide lines builds the saaw program only; the line program waits until plain lines are
  // drawn below.
  EXPECT_FALSE(state_->GetLineProgram()->IsLinked());
  EXPECT_EQ(state_->GetSaawProgram()->FogEnabled().Get(), 1);
  const utils::CColor pixel = Frame()->GetPixelColor(16, 16);
  EXPECT_EQ((std::array<int, 3>{pixel.GetRed(), pixel.GetGreen(), pixel.GetBlue()}), (std::array<int, 3>{0, 0, 255}));
  state_->SetLineDrawMode(2);
  state_->DrawVertexCache(&cache, 0, 2, GL_LINES, nullptr);
  EXPECT_TRUE(state_->GetLineProgram()->IsLinked());
  // Fog was switched on before this program was linked, and the setting has to survive the
  // linking.
  EXPECT_EQ(state_->GetLineProgram()->FogEnabled().Get(), 1);
}

TEST_F(FixedFunctionStateES2DrawTest, ACacheDrawnAsPlainLinesThenAsWideLinesDrawsWideLines) {
  context_->GetStateCache()->SetLineWidth(8);
  VertexCache cache;
  Fill(cache, GL_LINES, {{-1, 0, 0}, {1, 0, 0}});
  state_->SetLineDrawMode(2);
  state_->DrawVertexCache(&cache, 0, 2, GL_LINES, nullptr);
  // The plain draw leaves its own kind of helper on the cache, which sets up the change tested
  // below.
  ASSERT_NE(dynamic_cast<LineVertexAttribHelper*>(cache.GetHelper()), nullptr);

  // Wipes the plain line, so the pixels checked afterwards come from the second draw alone.
  glClear(GL_COLOR_BUFFER_BIT);
  state_->SetLineDrawMode(3);
  state_->DrawVertexCache(&cache, 0, 2, GL_LINES, nullptr);
  // The helper must be swapped when the program changes; one made for plain lines doesn't describe
  // the expanded vertices of wide ones.
  EXPECT_NE(dynamic_cast<SaawVertexAttribHelper*>(cache.GetHelper()), nullptr);
  const auto image = Frame();
  // Eight pixels wide around the middle of the frame.
  EXPECT_EQ(Red(*image, 16, 13), 255);
  EXPECT_EQ(Red(*image, 16, 18), 255);
  EXPECT_EQ(Red(*image, 16, 8), 0);
}

// Through the drawing helper, plain and wide: a view of some of a cache's
// segments draws pixel for pixel what a cache holding copies of them draws,
// static or dynamic.
TEST_F(FixedFunctionStateES2DrawTest, AViewOfSomeSegmentsDrawsWhatACopyOfThemDraws) {
  VertexCache source;
  source.Init(0, GL_LINES, false);
  // Twelve separate segments, each starting 0.15 higher and 0.05 further right than the last, with
  // a rise of 0, 0.1 or 0.2. A wrongly chosen segment therefore shows in the pixels.
  for (int i = 0; i < 12; ++i) {
    const float y = -0.9f + 0.15f * static_cast<float>(i);
    source.AddPosition(-0.8f + 0.05f * static_cast<float>(i), y, 0);
    source.AddPosition(0.9f, y + 0.1f * static_cast<float>(i % 3), 0);
  }
  // Out of order and with segment 4 twice, so the view can't depend on sorted or unique numbers.
  const std::vector<uint32_t> numbers = {11, 1, 4, 4, 7, 0, 9};
  context_->GetStateCache()->SetLineWidth(3);
  for (const bool dynamic : {false, true})
    for (const int32_t lineDrawMode : {2, 3}) {
      SCOPED_TRACE(std::string(dynamic ? "dynamic" : "static") + ", line draw mode " + std::to_string(lineDrawMode));
      state_->SetLineDrawMode(lineDrawMode);
      std::vector<std::vector<uint32_t>> frames;
      // The copy is drawn first and becomes frames[0], the reference; the view becomes frames[1].
      for (const bool view : {false, true}) {
        VertexCache lines;
        lines.Init(0, GL_LINES, dynamic);
        if (view) {
          ASSERT_TRUE(lines.ViewSegments(source, numbers));
        } else {
          for (const uint32_t n : numbers)
            for (size_t end = 0; end < 2; ++end) {
              // Segment n occupies records 2 * n and 2 * n + 1, so segment 11 copies records 22
              // and 23.
              const float* p = source.GetRecord(2 * n + end);
              lines.AddPosition(p[0], p[1], p[2]);
            }
        }
        glClear(GL_COLOR_BUFFER_BIT);
        state_->DrawVertexCache(&lines, 0, static_cast<int32_t>(lines.GetVertexCount()), GL_LINES, nullptr);
        const auto image = Frame();
        // Every pixel is kept as a packed colour, so the two frames can be compared exactly.
        std::vector<uint32_t>& pixels = frames.emplace_back();
        for (int y = 0; y < 32; ++y)
          for (int x = 0; x < 32; ++x) pixels.push_back(image->GetPixelColor(x, y).GetPacked());
      }
      EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
      EXPECT_GT(std::count(frames[0].begin(), frames[0].end(), frames[0][0]), 0);
      // Not all pixels may match the first one. Two empty frames would also be equal, and this
      // rules them out.
      EXPECT_NE(std::count(frames[0].begin(), frames[0].end(), frames[0][0]), 32 * 32) << "something is drawn";
      EXPECT_TRUE(frames[1] == frames[0]);
    }
}

TEST_F(FixedFunctionStateES2DrawTest, WideLinesFromALaterFirstVertexDrawTheWholeExpansion) {
  VertexCache cache;
  // A y of 0.5 maps to (0.5 + 1) * 16 = 24 and -0.5 to 8, so with a width of 4 the lines cover
  // rows 6 to 9 and 22 to 25.
  Fill(cache, GL_LINES, {{-1, -0.5f, 0}, {1, -0.5f, 0}, {-1, 0.5f, 0}, {1, 0.5f, 0}});
  context_->GetStateCache()->SetLineWidth(4);
  state_->SetLineDrawMode(3);
  // Asks for the second segment only, vertices 2 and 3. Wide lines are drawn from expanded
  // vertices, and the whole expansion is drawn whatever range is given, so the first segment
  // appears as well.
  state_->DrawVertexCache(&cache, 2, 2, GL_LINES, nullptr);
  EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
  const auto image = Frame();
  // Both segments at rows 8 and 24 (from either edge); nothing between.
  EXPECT_EQ(Red(*image, 16, 8), 255);
  EXPECT_EQ(Red(*image, 16, 24), 255);
  // Shows that the two lines are separate and nothing was filled between them.
  EXPECT_EQ(Red(*image, 16, 16), 0);
}

TEST_F(FixedFunctionStateES2DrawTest, AFaceCacheWithoutNormalsOrColoursIsLitUpwardInWhite) {
  state_->GetFaceProgram()->lightingEnabled.Set(1);
  state_->SetLightEnabled(true);
  // A white light with both ambient terms black leaves only the diffuse part, so the pixel depends
  // on the angle between light and normal alone.
  state_->SetLightDiffuse(utils::CColor(255, 255, 255, 255));
  state_->SetLightAmbient(utils::CColor(0, 0, 0, 255));
  state_->SetSceneAmbient(utils::CColor(0, 0, 0, 255));
  struct Case {
    double x, y, z;
    int expected;
  };
  // Only a light along the default normal (0, 1, 0) lights the face.
  for (const Case& c : {Case{0, 1, 0, 255}, Case{0, 0, 1, 0}}) {
    glClear(GL_COLOR_BUFFER_BIT);
    state_->SetLightDirection(c.x, c.y, c.z);
    VertexCache cache;
    // Only positions are written, so the normal and the white colour come from the current values
    // of the state. The strip covers the whole frame.
    Fill(cache, GL_TRIANGLE_STRIP, {{-1, -1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, 1, 0}});
    state_->DrawVertexCache(&cache, 0, 4, GL_TRIANGLE_STRIP, nullptr);
    const auto image = Frame();
    const utils::CColor pixel = image->GetPixelColor(16, 16);
    EXPECT_EQ((std::array<int, 3>{pixel.GetRed(), pixel.GetGreen(), pixel.GetBlue()}),
              (std::array<int, 3>{c.expected, c.expected, c.expected}))
        << "light " << c.x << " " << c.y << " " << c.z;
  }
}

}  // namespace
}  // namespace mirova::gl
