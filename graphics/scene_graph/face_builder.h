// Sorts a component's faces into face groups and prepares their triangles
// for both sides.
#pragma once

#include "graphics/scene_graph/node_builder.h"

class CComponent;
class CFace;

namespace vellomar::graphics {

class FaceGroup;
class GroupsNode;

class FaceBuilder : public KeyedBuilder<FaceProperty, const CFace*> {
 public:
  using KeyedBuilder::KeyedBuilder;

  // Skips a face without loops.
  void Add(CFace* face);
  // One group per key (image face groups in an image definition), filled.
  void BuildGroups(GroupsNode& container);

  // Both caches, named after the definition (when the component is one) and
  // the side's material, with the triangles of the group's faces; with each
  // side's texture coordinates when asked for, or when a material of the
  // group's own has a texture image.
  static void FillGroup(FaceGroup& group, const CComponent* component, bool textureCoordinates);
};

}  // namespace vellomar::graphics
