// Prepares the drawing data of a component's section planes.
#pragma once

namespace vellomar::graphics {

class SectionPlaneNode;

class SectionPlaneBuilder {
 public:
  // The rectangle spanning the plane's component projected onto the plane,
  // with a margin of a tenth of its mean side, the symbol sized by the
  // component and the label from the plane's symbol text. Nothing for a node
  // without plane.
  static void BuildDisplayData(SectionPlaneNode* node);
};

}  // namespace vellomar::graphics
