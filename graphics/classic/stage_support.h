// What the stages that play queues through their own programs share: the GL
// state cache of the frame, building a program once with its failure logged
// once, and binding the wide-line program with the helper's state.
#pragma once

#include "common/gl/log_printf.h"

namespace mirova::gl {
class GLStateCache;
class IDrawingHelper;
class SaawShaderProgram;
}  // namespace mirova::gl

namespace vellomar::graphics::modelstagesdetail {

// Null without a helper or a context.
mirova::gl::GLStateCache* StateCacheOf(mirova::gl::IDrawingHelper* helper);

// Built at first use and again at every frame after a failure; the first
// failure is logged once. A program that failed is never played with: the
// caller drops its queue.
template <class Program>
bool EnsureBuilt(Program& program, bool& failureLogged, const char* stage) {
  if (program.IsLinked()) return true;
  program.Release();
  if (program.Compile()) return true;
  if (!failureLogged) {
    mirova::gl::LogPrintf("%S: its shader program did not build; its packets are dropped", stage);
    failureLogged = true;
  }
  return false;
}

// The wide-line program bound with the helper's matrices, fog, viewport and
// multisampling; the caller restores the program.
void PrepareLineProgram(mirova::gl::IDrawingHelper& helper, mirova::gl::GLStateCache& cache,
                        mirova::gl::SaawShaderProgram& program);

}  // namespace vellomar::graphics::modelstagesdetail
