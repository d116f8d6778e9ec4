// Framebuffer objects on Mesa's llvmpipe, with renderbuffers and with
// textures: their attachments, read-back and release; and the power-of-two
// helpers of framebuffer and texture sides.
#include "common/gl/offscreen_framebuffer.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>

#include "common/gl/power_of_two.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {
namespace {

using imageutils::ImageRep;

// Pins down the edges of the 64-bit range. Zero counts as a power of two, yet the next power from
// it is 1 and the previous is 0. The mask is the next power minus one, so 5 gives 8 - 1 = 7; above
// 2^63 the next power is 0 and the subtraction wraps to all ones.
TEST(PowerOfTwoTest, Table) {
  constexpr uint64_t kTop = uint64_t{1} << 63;
  struct Case {
    uint64_t n;
    bool isPower;
    uint64_t next;
    uint64_t previous;
    uint64_t mask;
  };
  const Case cases[] = {
      {0, true, 1, 0, 0},
      {1, true, 1, 1, 1 - 1},
      {5, false, 8, 4, 7},
      {8, true, 8, 8, 7},
      {kTop, true, kTop, kTop, kTop - 1},
      // No 64-bit power of two lies above 2^63.
      {kTop + 1, false, 0, kTop, ~uint64_t{0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPowerOfTwo(c.n), c.isPower) << c.n;
    EXPECT_EQ(NextPowerOfTwo(c.n), c.next) << c.n;
    EXPECT_EQ(PreviousPowerOfTwo(c.n), c.previous) << c.n;
    EXPECT_EQ(PowerOfTwoMask(c.n), c.mask) << c.n;
  }
}

TEST(OffscreenFramebufferRecordTest, ReleaseOfANeverCreatedRecordDoesNothing) {
  // No context is needed: nothing reaches GL.
  OffscreenFramebuffer record;
  record.Release();
  EXPECT_EQ(record.framebuffer, 0u);
}

// The window context, made after the storage override is set, so that the
// process-wide flag says textures (true) or renderbuffers (false).
class OffscreenFramebufferTest : public testing::GLWindowContextTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    PlatformCapabilitiesAndWorkarounds::SetFboTextureBackingStoreOverride(GetParam() ? 1 : 0);
    GLWindowContextTest::SetUp();
  }
  // The override is process-wide, so it is reset here, after the context has gone, to keep it from
  // reaching tests that run later.
  void TearDown() override {
    GLWindowContextTest::TearDown();
    PlatformCapabilitiesAndWorkarounds::ResetOverrides();
  }

  // Asks GL what format the colour attachment really has. Textures and renderbuffers are queried
  // through different targets, so the record's own flag picks the path. The binding is left at 0
  // afterwards, whatever it was before.
  static GLint ColorInternalFormat(const OffscreenFramebuffer& record) {
    GLint format = -1;
    if (record.textureBacked) {
      glBindTexture(GL_TEXTURE_2D, record.colorAttachment);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
      glBindTexture(GL_TEXTURE_2D, 0);
    } else {
      glBindRenderbuffer(GL_RENDERBUFFER, record.colorAttachment);
      glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    return format;
  }
};

TEST_P(OffscreenFramebufferTest, AttachmentsDrawingAndRelease) {
  const bool textures = GetParam();
  // Makes sure that the override took effect; otherwise both parameters could test the same kind
  // of storage.
  ASSERT_EQ(PlatformCapabilitiesAndWorkarounds::GetProcessFboTextureBackingStore(), textures);
  const GLint kind = textures ? GL_TEXTURE : GL_RENDERBUFFER;
  constexpr int32_t kFbWidth = 20;
  constexpr int32_t kFbHeight = 10;

  // The three low bits of the counter run through every combination of alpha, stencil and depth;
  // 5, for example, is alpha with depth and no stencil.
  for (int switches = 0; switches < 8; ++switches) {
    const bool alpha = switches & 1;
    const bool stencil = switches & 2;
    const bool depth = switches & 4;
    SCOPED_TRACE(::testing::Message() << "alpha " << alpha << " stencil " << stencil << " depth " << depth);

    OffscreenFramebuffer record;
    ASSERT_TRUE(record.Create(kFbWidth, kFbHeight, alpha, stencil, depth)) << log_.Text();
    EXPECT_EQ(record.textureBacked, textures);
    EXPECT_NE(record.framebuffer, 0u);
    // One object serves depth and stencil, so it exists when either is asked for. The attachment
    // points below must still show only what was requested.
    EXPECT_EQ(record.depthStencilAttachment != 0, stencil || depth);
    // There is no Bind before this, so these queries rely on Create leaving the new framebuffer
    // bound.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(testing::FramebufferAttachmentType(GL_COLOR_ATTACHMENT0), kind);
    EXPECT_EQ(testing::FramebufferAttachmentType(GL_DEPTH_ATTACHMENT), depth ? kind : GL_NONE);
    EXPECT_EQ(testing::FramebufferAttachmentType(GL_STENCIL_ATTACHMENT), stencil ? kind : GL_NONE);
    EXPECT_EQ(ColorInternalFormat(record), alpha ? GL_RGBA : GL_RGB);

    // Blue below, half-transparent red in the top half.
    record.Bind();
    glViewport(0, 0, kFbWidth, kFbHeight);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The scissor box confines the second clear to rows 5 to 9 counted from the bottom, GL's upper
    // half, and leaves the blue below.
    glScissor(0, kFbHeight / 2, kFbWidth, kFbHeight / 2);
    glClearColor(1.0f, 0.0f, 0.0f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const std::unique_ptr<ImageRep> image(record.ReadImage());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), kFbWidth);
    EXPECT_EQ(image->GetHeight(), kFbHeight);
    EXPECT_EQ(image->GetPixelType(), alpha ? ImageRep::kRGBA : ImageRep::kRGB);
    // Image rows count from the top while GL's count from the bottom, so row 0 must be red and row
    // 9 blue. An image that was not flipped would swap them.
    const utils::CColor top = image->GetPixelColor(3, 0);
    const utils::CColor bottom = image->GetPixelColor(3, kFbHeight - 1);
    EXPECT_EQ(top.GetRed(), 255);
    EXPECT_EQ(top.GetBlue(), 0);
    // An alpha of 0.5 is 127.5 in bytes, which may be stored as 127 or 128, hence the tolerance of
    // 1. Without an alpha channel the pixel reads as opaque.
    EXPECT_NEAR(top.GetAlpha(), alpha ? 128 : 255, 1);
    EXPECT_EQ(bottom.GetRed(), 0);
    EXPECT_EQ(bottom.GetBlue(), 255);
    EXPECT_EQ(bottom.GetAlpha(), 255);

    // Release sets the names in the record to 0, so a copy keeps them for asking GL whether the
    // objects are gone.
    const OffscreenFramebuffer created = record;
    record.Unbind();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE))
        << "the window's own";
    record.Release();
    EXPECT_FALSE(glIsFramebuffer(created.framebuffer));
    for (const GLuint attachment : {created.colorAttachment, created.depthStencilAttachment}) {
      if (attachment != 0) {
        EXPECT_FALSE(textures ? glIsTexture(attachment) : glIsRenderbuffer(attachment));
      }
    }
    EXPECT_EQ(record.framebuffer, 0u);
    EXPECT_EQ(record.colorAttachment, 0u);
    EXPECT_EQ(record.depthStencilAttachment, 0u);
    // Only the object names are cleared; the size and the switches outlast the release.
    EXPECT_EQ(record.width, kFbWidth);
    EXPECT_EQ(record.height, kFbHeight);
    EXPECT_EQ(record.alpha, alpha);
    EXPECT_EQ(record.stencil, stencil);
    EXPECT_EQ(record.depth, depth);
    // Releasing twice must be harmless. The error check after it also covers the GL calls made
    // earlier in this round.
    record.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  EXPECT_EQ(log_.Count("Could not create framebuffers.\n"), 0);
}

TEST_P(OffscreenFramebufferTest, AnIncompleteFramebufferIsLoggedAndKeptForRelease) {
  OffscreenFramebuffer record;
  // A side of 0 leaves the colour attachment without storage.
  EXPECT_FALSE(record.Create(0, 8, false, false, true));
  EXPECT_EQ(log_.Count("Could not create framebuffers.\n"), 1);
  EXPECT_NE(record.framebuffer, 0u);
  // Noted before the release, which clears it in the record. A failed Create still leaves a
  // framebuffer that the caller has to release.
  const GLuint name = record.framebuffer;
  record.Release();
  EXPECT_FALSE(glIsFramebuffer(name));
  // Reading the error also resets it; which error the failed creation raised, if any, is not part
  // of the test.
  glGetError();
}

// Runs each parameterised test once per kind of storage, with a readable suffix in place of an
// index.
INSTANTIATE_TEST_SUITE_P(Storage, OffscreenFramebufferTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Textures" : "Renderbuffers";
                         });

}  // namespace
}  // namespace mirova::gl
