// Scope guards that draw in a placement's frame: the helper's model-view
// pushed and multiplied by the transform, or a program's model-view
// multiplied by it; both put back on every way out.
#pragma once

#include <cstdint>

#include "common/geometry/matrix4x4.h"
#include "common/geometry/transform.h"
#include "common/gl/transform_clip_fog_shader.h"
#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

// Relies on the helper's matrix stack, so guards must end in the reverse order of their creation,
// as nested scopes do. Copying is deleted because a second copy would pop twice for one push.
class PushedTransform {
 public:
  PushedTransform(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CTransform& transform)
      : helper_(helper) {
    mirova::geometry::CMatrix4x4 m;
    transform.GetColumnMajor(m.a);
    helper_.PushMatrix(kModelView);
    helper_.MultMatrix(kModelView, m);
  }
  ~PushedTransform() { helper_.PopMatrix(kModelView); }
  PushedTransform(const PushedTransform&) = delete;
  PushedTransform& operator=(const PushedTransform&) = delete;

 private:
  static constexpr uint32_t kModelView = 5888;
  mirova::gl::IDrawingHelper& helper_;
};

// Keeps the old matrix itself instead of using a stack, and writes it back whole, so any
// model-view set on the program during the scope is discarded.
class ProgramTransform {
 public:
  ProgramTransform(mirova::gl::TransformClipFogShader& program, const mirova::geometry::CTransform& transform)
      : program_(program) {
    program_.GetMatrix(kModelView, saved_);
    double m[16] = {};
    transform.GetColumnMajor(m);
    double product[16] = {};
    // Column-major product saved_ x m, so the placement acts on a point before the old model-view
    // does. With pure translations of 10 in saved_[12] and 5 in m[12], product[12] is 1 * 5 + 10 *
    // 1 = 15.
    for (int column = 0; column < 4; ++column)
      for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) product[4 * column + row] += double(saved_[4 * k + row]) * m[4 * column + k];
    program_.SetMatrix(kModelView, product);
  }
  ~ProgramTransform() { program_.SetMatrix(kModelView, saved_); }
  ProgramTransform(const ProgramTransform&) = delete;
  ProgramTransform& operator=(const ProgramTransform&) = delete;

 private:
  static constexpr uint32_t kModelView = 5888;
  mirova::gl::TransformClipFogShader& program_;
  float saved_[16] = {};
};

}  // namespace vellomar::graphics
