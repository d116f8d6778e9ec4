// A 64×48 window of the GLX layer with an initialised context made through
// WGLViewHelper, and an off-screen context, for tests on the X display
// (Mesa's llvmpipe under Xvfb).
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "common/gl/glx/glx_base_context.h"
#include "common/gl/glx/glx_offscreen_context.h"
#include "common/gl/tests/GraphicsLogCapture.h"

namespace mirova::gl::testing {

// What the bound framebuffer has at the attachment point: GL_TEXTURE,
// GL_RENDERBUFFER or GL_NONE.
inline GLint FramebufferAttachmentType(GLenum attachment) {
  GLint type = -1;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
  return type;
}

inline bool HasXDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

class GLWindowContextTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    if (!HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    window_ = std::make_unique<platform::glx::GlxDeviceContext>(0, kWidth, kHeight);
    context_ = WGLViewHelper(window_.get(), PixelFormatConfig{}, WGLUtils::ContextConfig{});
    ASSERT_NE(context_, nullptr) << log_.Text();
    window_->Show();
  }
  void TearDown() override {
    context_.reset();
    window_.reset();
    WGLUtils::Terminate();
  }

  GraphicsLogCapture log_;
  std::unique_ptr<platform::glx::GlxDeviceContext> window_;
  std::unique_ptr<IGLContext> context_;
};

// A current off-screen context of kWidth by kHeight (unless a subclass asks
// for another size) with alpha, depth and stencil, drawing into its
// framebuffer.
class OffScreenContextTest : public ::testing::Test {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 8;

 protected:
  OffScreenContextTest() = default;
  OffScreenContextTest(int width, int height) : width_(width), height_(height) {}

  void SetUp() override {
    if (!HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    context_ = CreateOffScreenGLContext(width_, height_, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr) << log_.Text();
    glViewport(0, 0, width_, height_);
  }
  void TearDown() override {
    context_.reset();
    WGLUtils::Terminate();
  }

  GraphicsLogCapture log_;
  std::unique_ptr<OffScreenGLContext> context_;
  int width_ = kWidth;
  int height_ = kHeight;
};

}  // namespace mirova::gl::testing
