// The drawers of section planes and of the cuts they make.
#pragma once

#include "graphics/scene_graph/base_drawer.h"

class CSectionPlane;

namespace vellomar::graphics {

class SectionCut;
class SectionPlaneNode;

class SectionPlaneDrawer : public BaseDrawer {
 public:
  bool ShouldDraw(const SectionPlaneNode& node, const CSectionPlane& plane) const;
  // The plane's outline, symbol fill, label, symbol lines and face, to
  // queues 6, 9, 9, 10 and 4.
  void Draw(SectionPlaneNode* node);
};

class SectionCutDrawer : public BaseDrawer {
 public:
  // Outline to queue 6, fill to queue 0 or 4, troubleshooting markers to
  // queue 6; rebuilds the cut first when its slice went stale.
  void Draw(SectionCut* cut);
};

}  // namespace vellomar::graphics
