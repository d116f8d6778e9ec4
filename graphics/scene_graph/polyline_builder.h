// Sorts a component's polylines into groups and prepares their segments.
#pragma once

#include "graphics/scene_graph/node_builder.h"

class CPolyline3d;

namespace vellomar::graphics {

class GroupsNode;
class PolylineGroup;

class PolylineBuilder : public KeyedBuilder<PolylineProperty, const CPolyline3d*> {
 public:
  using KeyedBuilder::KeyedBuilder;

  void Add(CPolyline3d* polyline);
  void BuildGroups(GroupsNode& container);

  // Every pair of consecutive points of every polyline, in item order.
  static void FillGroup(PolylineGroup& group);
};

}  // namespace vellomar::graphics
