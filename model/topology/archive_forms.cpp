#include "model/topology/archive_forms.h"

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/topology/arc3d.h"
#include "model/topology/bounded_line3d.h"

namespace mirova::mfc {

using mirova::geometry::CArc3d;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

CArchive& operator<<(CArchive& archive, const CBoundedLine3d& line) {
  return archive << line.origin << line.direction << line.start << line.end;
}

// Everything is read before the line changes, so a short stream leaves it as it was.
CArchive& operator>>(CArchive& archive, CBoundedLine3d& line) {
  CPoint3d origin;
  CUnitVector3d direction;
  double start = 0.0;
  double end = 0.0;
  archive >> origin >> direction >> start >> end;
  // Fields rather than a copy of a whole line: copying a unit vector
  // renormalises it, which would undo an exactly kept direction.
  line.origin = origin;
  line.start = -CBoundedLine3d::kUnbounded;
  line.end = CBoundedLine3d::kUnbounded;
  line.SetDirection(direction);
  line.start = start;
  line.end = end;
  return archive;
}

namespace {

void WriteArc(CArchive& archive, const CArc3d& arc) {
  archive << arc.center << arc.plane.GetNormal() << arc.xAxis << arc.startAngle << arc.endAngle << arc.yAxis;
}

void ReadArc(CArchive& archive, CArc3d& arc, bool readYAxis) {
  CPoint3d centre;
  CUnitVector3d normal;
  CVector3d xAxis;
  CVector3d yAxis;
  double start = 0.0;
  double end = 0.0;
  archive >> centre >> normal >> xAxis >> start >> end;
  if (readYAxis) archive >> yAxis;

  CArc3d read = arc;
  read.center = centre;
  const CVector3d n(normal.x, normal.y, normal.z);
  if (!(CArchive::KeepsStoredDirections() && read.SetNormalIfUnit(n))) read.SetNormal(n);
  read.xAxis = xAxis;
  read.startAngle = start;
  read.endAngle = end;
  if (readYAxis) read.yAxis = yAxis;
  read.UpdateDerived(!readYAxis);
  arc = read;
}

}  // namespace

void SerializeArc3d(CArchive& archive, CArc3d& arc, bool readYAxis) {
  if (archive.IsStoring()) {
    WriteArc(archive, arc);
  } else {
    ReadArc(archive, arc, readYAxis);
  }
}

}  // namespace mirova::mfc
