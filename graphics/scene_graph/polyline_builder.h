// Sorts a component's polylines into groups and prepares their segments.
#pragma once

namespace vellomar::graphics {

class PolylineGroup;

class PolylineBuilder {
 public:
  // Every pair of consecutive points of every polyline, in item order.
  static void FillGroup(PolylineGroup& group);
};

}  // namespace vellomar::graphics
