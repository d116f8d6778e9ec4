/*
 * Formats a point or a vector as one piece of text, passes it to the dump context and returns what
 * the context gives back, so that output can be chained.
 */
#include "common/serialization/geometry_dump.h"

namespace mirova::mfc {

CDumpContext& FormatPoint3d(CDumpContext& context, const mirova::geometry::CPoint3d& point) {
  mirova::utils::mirova_ustring text;
  text.Format(u"(%.2f, %.2f, %.2f)", point.x, point.y, point.z);
  return context << text;
}

CDumpContext& FormatVector3d(CDumpContext& context, const mirova::geometry::CVector3d& vector) {
  mirova::utils::mirova_ustring text;
  text.Format(u"[%.4f, %.4f, %.4f]", vector.x, vector.y, vector.z);
  return context << text;
}

}  // namespace mirova::mfc
