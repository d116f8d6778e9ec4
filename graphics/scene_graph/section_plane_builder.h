// Sorts a component's section planes into groups, prepares their drawing
// data, and makes the component's section cut for its active plane.
#pragma once

#include "graphics/scene_graph/node_builder.h"
#include "graphics/scene_graph/section_plane_node.h"

class CSectionPlane;

namespace vellomar::graphics {

class GroupsNode;
class SectionPlaneGroups;

class SectionPlaneBuilder : public KeyedBuilder<SectionPlaneProperty, SectionPlaneNode> {
 public:
  using KeyedBuilder::KeyedBuilder;

  // An active plane becomes the one the cut is made for: the last one met.
  void Add(CSectionPlane* plane);
  // Each group's display data is ready before anyone hears of the group;
  // the cut is the container's own, announced to nobody.
  void BuildGroups(SectionPlaneGroups& container);
  const CSectionPlane* GetActivePlane() const { return activePlane_; }

  // The rectangle spanning the plane's component projected onto the plane,
  // with a margin of a tenth of its mean side, the symbol sized by the
  // component and the label from the plane's symbol text. Nothing for a node
  // without plane.
  static void BuildDisplayData(SectionPlaneNode* node);

 private:
  const CSectionPlane* activePlane_ = nullptr;
};

}  // namespace vellomar::graphics
