// Sorts a component's faces into face groups and prepares their triangles
// for both sides.
#pragma once

class CComponent;

namespace vellomar::graphics {

class FaceGroup;

class FaceBuilder {
 public:
  // Both caches, named after the definition (when the component is one) and
  // the side's material, with the triangles of the group's faces.
  static void FillGroup(FaceGroup& group, const CComponent* component);
};

}  // namespace vellomar::graphics
