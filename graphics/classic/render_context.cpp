/*
 * Answers questions about a frame's request from the model's options and shadow settings, treating
 * a missing model as no options and no shadows.
 */
#include "graphics/classic/render_context.h"

#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"

namespace vellomar::graphics {

CRenderingOptions* RenderContext::GetRenderingOptions() const {
  return model != nullptr ? model->GetRenderingOptions() : nullptr;
}

bool RenderContext::WantsFaceShadows() const {
  const CRenderingOptions* options = GetRenderingOptions();
  const CShadowInfo* shadows = model != nullptr ? model->GetShadowInfo() : nullptr;
  if (options == nullptr || shadows == nullptr) return false;
  if ((params.detailMask & 0x40) == 0) return false;
  if (options->GetRenderMode() == 0 || options->GetModelTransparency()) return false;
  // A background image alone does not suppress face shadows; photo matching must be enabled too.
  // The model is known to be non-null here because options were found.
  if (model->GetBackgroundImage() != nullptr && options->GetMatchPhotoEnabled()) return false;
  return shadows->GetDisplayShadows() && shadows->GetDisplayOnAllFaces();
}

}  // namespace vellomar::graphics
