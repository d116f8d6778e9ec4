// Feeds random and damaged bytes to the readers of stored bounded lines and
// arcs, then puts what they read through the operations stored geometry
// meets: whatever the numbers (NaN, infinities, 1e300), every call returns.
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "model/topology/arc3d.h"
#include "model/topology/archive_forms.h"
#include "model/topology/bounded_line3d.h"
#include "testsupport/FuzzDriver.h"

using mirova::geometry::CArc3d;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::ExceptionGuard;
using mirova::mfc::CMemFile;
using mirova::serialization::testing::Store;

namespace {

// Writes to a volatile must be carried out, so the results computed for it can't be dropped as
// unused.
volatile double g_sink;

// Works on a copy, so the new direction set below never reaches the caller's line.
void Use(CBoundedLine3d line) {
  CPoint3d p;
  CLine3d ray;
  g_sink = line.IsValid() + line.IsDegenerate() + line.GetStartPoint(p) + line.GetEndPoint(p) + line.GetRay(ray);
  g_sink = line.IntersectsBox(CBoundingBox3d(0, 1, 0, 1, 0, 1)) + line.IntersectsBox(CBoundingBox3d());
  g_sink = line.ClipToPlane(CPlane3d(0, 0.6, 0.8, -0.5));
  line.SetDirection(CUnitVector3d(1, 2, 3));
  g_sink = line.end;
}

void Use(CArc3d arc, const CPoint3d& probe) {
  g_sink = arc.IsValid() + arc.IsCircular() + arc.IsClosed(true) + arc.IsDegenerate();
  g_sink = arc.AngleOf(probe) + arc.PointAt(arc.endAngle).x + arc.ProjectRadially(probe).y;
  // The unequal scale stretches a circle into an ellipse unless its plane is one of constant x, so
  // the calls repeated below also meet arcs that are not circular.
  arc.Transform(CTransform::Scaling(2, 1, 1));
  g_sink = arc.AngleOf(probe) + arc.ProjectRadially(probe).z + arc.GetStartPoint().x;
  g_sink = arc.SetRadius(arc.radius * 2) + arc.SetNormal(CVector3d(probe.x, probe.y, probe.z));
  // The probe comes from the same input, so these three points may coincide or hold NaN.
  const CArc3d through(arc.center, probe, arc.GetEndPoint());
  g_sink = through.endAngle + through.radius;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  // Crosses the unit cube that `Use` tests against: y and z stay at 0.5 while x runs from -1 to 2,
  // inside from 0 to 1.
  CBoundedLine3d segment = CBoundedLine3d::FromPoints(CPoint3d(-1, 0.5, 0.5), CPoint3d(2, 0.5, 0.5));
  CBoundedLine3d ray = CBoundedLine3d::FromOriginDirection(CPoint3d(0, 0, 3), CUnitVector3d(0, 0, -1), false, true);
  CArc3d arc(CPoint3d(1, 0, 0), CPoint3d(0, 1, 0), CPoint3d(-1, 0, 0));
  CArc3d ellipse = arc;
  // The half circle's top at (0, 1, 0) moves to (0, 3, 0) while its ends stay, which gives an
  // ellipse.
  ellipse.Transform(CTransform::Scaling(1, 3, 1));
  return {
      std::string(1, '\1') + Store([&](CArchive& archive) {
        // Same order as the reads in the fuzz entry point. The leading byte 1 there turns on
        // `withYAxis`, matching the `true` passed for both arcs here.
        archive << segment << ray;
        mirova::mfc::SerializeArc3d(archive, arc, true);
        mirova::mfc::SerializeArc3d(archive, ellipse, true);
        archive << CPoint3d(0.3, 0.4, 0.5);
      }),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool withYAxis = (data[0] & 1) != 0;
  // A writable copy, since the input is const. Declared before the file, it is destroyed after it.
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    CBoundedLine3d first, second;
    CArc3d circle, ellipse;
    CPoint3d probe;
    // All reads come before the first `Use`, so a stream that throws partway exercises the readers
    // alone.
    archive >> first >> second;
    mirova::mfc::SerializeArc3d(archive, circle, withYAxis);
    mirova::mfc::SerializeArc3d(archive, ellipse, withYAxis);
    archive >> probe;
    Use(first);
    Use(second);
    Use(circle, probe);
    Use(ellipse, probe);
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  return 0;
}
