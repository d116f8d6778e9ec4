// Named polygon offsets: callers that push coplanar geometry apart in depth
// (edges over their faces, photo occluders, shadow volumes) name a kind and
// this one table gives the factor and units they hand to the drawing helper.
#pragma once

namespace vellomar::graphics {

// Factor and units are always the same value: 4.0 for kind 0, 3.0 for 1,
// 2.0 for 2, -1.5 for 4, -2.5 for 5 (toward the eye), 1.0 for any other kind.
void GetPolygonOffsetForKind(int kind, float& factor, float& units);

}  // namespace vellomar::graphics
