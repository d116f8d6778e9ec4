// Fills a section cut's drawing data from a freshly computed slice of its
// plane. Made on the stack just before a stale cut is drawn.
#pragma once

#include "graphics/scene_graph/node_builder.h"

class CRenderingOptions;

namespace vellomar::graphics {

class SectionCut;

class SectionCutBuilder : public NodeBuilder {
 public:
  SectionCutBuilder(NodeRegistry* owner, const CRenderingOptions* options);
  ~SectionCutBuilder() override;

  // Recomputes the plane's slice (the plane drops the one it holds) and
  // refills lines, fill and troubleshooting points. The cut counts as built
  // only once all three are filled, so a throw leaves it to be built again.
  void Build(SectionCut& cut);

  const CRenderingOptions* GetOptions() const { return options_; }

 private:
  const CRenderingOptions* options_;
};

}  // namespace vellomar::graphics
