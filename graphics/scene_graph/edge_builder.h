// Sorts a component's edges into edge groups and prepares their lines.
#pragma once

namespace vellomar::graphics {

class EdgeGroup;

class EdgeBuilder {
 public:
  // The group's lines: each edge's start, then end, in item order.
  static void FillGroup(EdgeGroup& group);
};

}  // namespace vellomar::graphics
