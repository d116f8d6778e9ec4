// Times a stage body into its entry of the frame statistics, on every way out.
#pragma once

#include "graphics/scene_graph/render_timer.h"

namespace vellomar::graphics {

struct RenderContext;

class StageTimer {
 public:
  StageTimer(const RenderContext& context, int entry) : context_(&context), entry_(entry) {}
  StageTimer(const StageTimer&) = delete;
  StageTimer& operator=(const StageTimer&) = delete;
  // Also while an exception leaves the body.
  ~StageTimer();

 private:
  RenderTimer timer_;
  const RenderContext* context_;
  int entry_;
};

}  // namespace vellomar::graphics
