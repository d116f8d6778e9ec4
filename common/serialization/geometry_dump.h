// Points and vectors written to the debug trace through a dump context.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/mfc/dump_context.h"

namespace mirova::mfc {

// "(x, y, z)" with two decimals.
CDumpContext& FormatPoint3d(CDumpContext& context, const mirova::geometry::CPoint3d& point);
// "[x, y, z]" with four decimals.
CDumpContext& FormatVector3d(CDumpContext& context, const mirova::geometry::CVector3d& vector);

}  // namespace mirova::mfc
