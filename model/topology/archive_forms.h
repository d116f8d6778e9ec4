// The object-archive forms of the bounded line and the arc: plain doubles in
// field order, with directions read by the archive's renormalising rule.
#pragma once

#include "common/serialization/archive.h"

namespace mirova::geometry {
class CArc3d;
class CBoundedLine3d;
}  // namespace mirova::geometry

namespace mirova::mfc {

// Origin, direction, start and end parameter: eight doubles.
CArchive& operator<<(CArchive& archive, const mirova::geometry::CBoundedLine3d& line);
CArchive& operator>>(CArchive& archive, mirova::geometry::CBoundedLine3d& line);

// Centre, normal, x axis, start and end angle, y axis: fourteen doubles,
// written or read by the archive's direction. The y axis is always written;
// it is read only with readYAxis (older files lack it and get normal x x axis).
void SerializeArc3d(CArchive& archive, mirova::geometry::CArc3d& arc, bool readYAxis);

}  // namespace mirova::mfc
