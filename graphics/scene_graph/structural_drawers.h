// The drawers every recursive descent uses: an instance (culling, render
// state, then its definition), the root component and a definition (the
// component's active section plane as a clip plane around its children).
#pragma once

#include "graphics/scene_graph/base_drawer.h"

namespace vellomar::graphics {

class ComponentInstanceNode;
class ComponentNode;

class ComponentInstanceBasicDrawer : public BaseDrawer {
 public:
  void Draw(ComponentInstanceNode* node);
};

class RootComponentDrawer : public BaseDrawer {
 public:
  void DrawComponent(ComponentNode* node);
};

class ComponentDefinitionBasicDrawer : public RootComponentDrawer {
 public:
  // Fade and pixel-size culling, then DrawComponent.
  virtual void Draw(ComponentNode* node);
};

}  // namespace vellomar::graphics
