// The small records that key the scene graph's groups of like entities; they
// compare field by field, so walks visit groups in key order.
#pragma once

#include "common/utils/gl/line_stipple_pattern.h"

class CLayer;
class CMaterial;

namespace vellomar::graphics {

// The four fields every group key starts with.
struct BaseProperty {
  // The element's own material; null when none (always null for faces).
  const CMaterial* material = nullptr;
  // Null when the element is on the default tag.
  const CLayer* layer = nullptr;
  bool hidden = false;
  bool selected = false;
};

struct PolylineProperty : BaseProperty {};

struct EdgeProperty : BaseProperty {
  bool soft = false;
};

struct ConstructionLineProperty : BaseProperty {
  // A copy of the guide line's dash pattern.
  mirova::gl::LineStipplePattern stipple;
};

struct ConstructionPointProperty : BaseProperty {
  bool hasSecondPoint = false;
};

struct SectionPlaneProperty : BaseProperty {
  bool active = false;
};

struct ComponentInstanceProperty : BaseProperty {
  bool receivesShadows = false;
  bool locked = false;
  bool mirrored = false;
};

struct FaceProperty : BaseProperty {
  const CMaterial* frontMaterial = nullptr;
  const CMaterial* backMaterial = nullptr;
  bool frontTextureProjective = false;
  bool backTextureProjective = false;
  bool receivesShadows = false;
};

}  // namespace vellomar::graphics
