// Sorts a component's faces into face groups and prepares their triangles
// for both sides.
#pragma once

#include <functional>

#include "graphics/scene_graph/node_builder.h"
#include "graphics/scene_graph/triangle_facing.h"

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
  // With `alongside`, the groups' triangles are cut on another core while
  // this thread runs it; every block the groups hold is still taken here, on
  // this thread's heap.
  void BuildGroups(GroupsNode& container, const std::function<void()>& alongside = {});

  // Both caches, named after the definition (when the component is one) and
  // the side's material, with the triangles of the group's faces; with each
  // side's texture coordinates when asked for, or when a material of the
  // group's own has a texture image.
  static void FillGroup(FaceGroup& group, const CComponent* component, bool textureCoordinates);

 private:
  // FillGroup's three steps: the names and the room for every corner (the
  // answer: whether the records hold texture coordinates), the triangles
  // written into that room and the bound of their facing (work for the
  // core that cuts, which reads the records while they are fresh), and
  // that facing set with the back's deferral.
  static bool BeginFill(FaceGroup& group, const CComponent* component, bool textureCoordinates);
  static TriangleFacing CutTriangles(FaceGroup& group, bool textured);
  static void EndFill(FaceGroup& group, bool textured, const TriangleFacing& facing);
};

}  // namespace vellomar::graphics
