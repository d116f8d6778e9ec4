// A current 64×48 off-screen context with a vertex array bound, its state
// cache in step with the viewport, and the small helpers that the drawing
// tests share: pixels of the frame, small textures and numbers printed by
// the independent Python counterpart.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl::testing {

class OffScreenDrawingTest : public ::testing::Test {
 public:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

 protected:
  void SetUp() override {
    if (!HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    context_ = CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr) << log_.Text();
    StateCache().SetViewport(0, 0, kWidth, kHeight);
    StateCache().Apply();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
  }
  void TearDown() override {
    if (context_) {
      ShaderProgram::Unuse();
      glBindVertexArray(0);
      glDeleteVertexArrays(1, &vao_);
    }
    context_.reset();
    WGLUtils::Terminate();
  }

  GLStateCache& StateCache() { return *context_->GetStateCache(); }

  std::unique_ptr<imageutils::ImageRep> ReadFrame() {
    glFinish();
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }

  // Red, green, blue, alpha at a column and a row counted from the top.
  static std::array<int, 4> Pixel(const imageutils::ImageRep& image, int x, int y) {
    const utils::CColor c = image.GetPixelColor(x, y);
    return {c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha()};
  }

  // A nearest-filtered texture of RGBA or one-channel bytes, rows from the
  // bottom; it stays bound on the active unit.
  static GLuint Texture(GLenum format, int width, int height, const std::vector<uint8_t>& bytes) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format == GL_RED ? GL_R8 : GL_RGBA8, width, height, 0, format, GL_UNSIGNED_BYTE,
                 bytes.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
  }

  static GLint Integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
  }

  static std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double v = 0; in >> v;) values.push_back(v);
    return values;
  }

  GraphicsLogCapture log_;
  std::unique_ptr<OffScreenGLContext> context_;
  GLuint vao_ = 0;
};

}  // namespace mirova::gl::testing
