#include "graphics/slug/slug_drawing_helper.h"

namespace vellomar::graphics {

void SlugDrawingHelper::GetMatrix(uint32_t mode, double out[16]) const {
  const Matrix& top = Stack(mode).back();
  for (int i = 0; i < 16; ++i) out[i] = top[i];
}

void SlugDrawingHelper::LoadMatrix(uint32_t mode, const double matrix[16]) {
  Matrix& top = Stack(mode).back();
  for (int i = 0; i < 16; ++i) top[i] = matrix[i];
}

void SlugDrawingHelper::LoadIdentity(uint32_t mode) { Stack(mode).back() = kIdentity; }

void SlugDrawingHelper::PushMatrix(uint32_t mode) {
  auto& stack = Stack(mode);
  stack.push_back(stack.back());
}

void SlugDrawingHelper::PopMatrix(uint32_t mode) {
  auto& stack = Stack(mode);
  if (stack.size() > 1) stack.pop_back();
}

size_t SlugDrawingHelper::GetMatrixStackDepth(uint32_t mode) const { return Stack(mode).size(); }

}  // namespace vellomar::graphics
