// The small helpers that the drawing tests share (pixels of an image, small
// textures, GL integers and the numbers printed by the independent Python
// counterpart), and a current off-screen context (64×48 unless asked) with a vertex array
// bound and its state cache in step with the viewport.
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

// Red, green, blue, alpha at a column and a row counted from the top.
inline std::array<int, 4> Pixel(const imageutils::ImageRep& image, int x, int y) {
  const utils::CColor c = image.GetPixelColor(x, y);
  return {c.GetRed(), c.GetGreen(), c.GetBlue(), c.GetAlpha()};
}

// A nearest-filtered texture of RGBA or one-channel bytes, rows from the
// bottom; it stays bound on the active unit.
inline GLuint Texture(GLenum format, int width, int height, const std::vector<uint8_t>& bytes) {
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

inline GLint Integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

inline std::vector<double> Numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double v = 0; in >> v;) values.push_back(v);
  return values;
}

class OffScreenDrawingTest : public OffScreenContextTest {
 public:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

 protected:
  OffScreenDrawingTest() : OffScreenContextTest(kWidth, kHeight) {}
  OffScreenDrawingTest(int width, int height) : OffScreenContextTest(width, height) {}

  void SetUp() override {
    OffScreenContextTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    StateCache().SetViewport(0, 0, width_, height_);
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
    OffScreenContextTest::TearDown();
  }

  GLStateCache& StateCache() { return *context_->GetStateCache(); }

  std::unique_ptr<imageutils::ImageRep> ReadFrame() {
    glFinish();
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }

  GLuint vao_ = 0;
};

}  // namespace mirova::gl::testing
