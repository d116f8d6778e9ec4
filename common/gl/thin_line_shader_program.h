// One-pixel lines over the wide-line helper's buffer: each segment's quad
// gives two of its corners, one at each end, to a driver-rasterised GL line;
// where the wide lines keep no buffer, the cache's own records are drawn.
// It is the cheap form of edges in frames drawn while the camera moves; the
// segments are the ones the wide lines draw, with no copy of their own.
#pragma once

#include <vector>

#include "common/gl/line_shader_program.h"

namespace mirova::utils {
class CColor;
}

namespace mirova::gl {

class GLStateCache;
class VertexCache;

class ThinLineShaderProgram : public LineShaderProgram {
 public:
  ThinLineShaderProgram() = default;
  ~ThinLineShaderProgram() override;

  bool Compile();
  // Without clip planes and fog; set before the program is built.
  void SetPlain(bool plain);

 private:
  bool plain_ = false;
};

// Draws the line cache's segments as one-pixel lines in one colour (or the
// cache's own colours) with the program, which must already be the state
// cache's current program with its matrices set. The segments come from the
// cache's wide-line helper, built when the cache has none yet.
void DrawThinLines(GLStateCache& stateCache, ThinLineShaderProgram& program, VertexCache& cache,
                   const utils::CColor& color);

}  // namespace mirova::gl
