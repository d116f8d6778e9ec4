// The hidden-line item buffer: the model drawn off screen with every face in
// the colour of its runtime id, read back into the set of ids that show.
#pragma once

#include <cstdint>
#include <set>

#include "graphics/classic/hlr_item_buffer_traversal.h"
#include "graphics/classic/npr_item_buffer_view.h"

namespace vellomar::graphics {

class HLRItemBufferView : public BaseItemBufferViewUsingFBO {
 public:
  HLRItemBufferView(CVellomarModel* model, const CViewDefinition* source, mirova::gl::IDrawingHelper* helper,
                    Scene* scene);
  ~HLRItemBufferView() override;

  // Renders a width x height picture (scaled down to fit the hidden-line item
  // buffer's size limit, keeping its shape) and gives the non-zero ids in it.
  // False (and no ids) without a helper, a scene or a framebuffer, or for an empty size.
  bool Build(int32_t width, int32_t height, std::set<int32_t>& ids);

  HLRItemBufferRenderStage& GetStage() { return stage_; }

 private:
  Scene* scene_;
  HLRItemBufferRenderStage stage_;
};

}  // namespace vellomar::graphics
