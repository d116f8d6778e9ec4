/*
 * Stores the timer's elapsed time on destruction, or nothing when statistics are absent or the
 * entry is out of range.
 */
#include "graphics/classic/stage_timer.h"

#include "graphics/classic/render_context.h"
#include "graphics/classic/renderer.h"

namespace vellomar::graphics {

StageTimer::~StageTimer() {
  if (context_->statistics == nullptr || entry_ < 0 || entry_ >= StageEntry::kCount) return;
  context_->statistics->stageSeconds[entry_] = timer_.Elapsed();
}

}  // namespace vellomar::graphics
