// The matrix stacks of the immediate-mode drawing interfaces.
#pragma once

#include <vector>

#include "common/geometry/matrix4x4.h"

namespace mirova::geometry {

using CMatrixStack = std::vector<CMatrix4x4>;

// Room for 128 matrices, so that pushing within that depth never allocates,
// and one identity matrix on the stack.
void InitMatrixStack(CMatrixStack& stack);

}  // namespace mirova::geometry
