/*
 * Supplies the default geometry tests of the pick helper. Points and segments go first to the
 * section clipper and then to the geometry filter, while boxes go to the filter alone. The filter,
 * the clipper and the view come from virtual getters, so a helper that overrides those changes
 * these tests too.
 */
#include "model/core/design_view.h"

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "model/core/drawing_element.h"
#include "model/topology/bounded_line3d.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_clipper.h"

using mirova::geometry::CPoint3d;

namespace {

// The section clipper when it has entries to test with.
const CSectionClipper* ClipperWithEntries(IPickHelper& helper) {
  const CSectionClipper* clipper = helper.GetSectionClipper();
  // A clipper without entries counts as none, which leaves callers a single null check.
  return clipper != nullptr && clipper->GetEntryCount() > 0 ? clipper : nullptr;
}

}  // namespace

int IPickHelper::TestSegment(const CPoint3d& start, const CPoint3d& end) {
  const mirova::geometry::IGeomFilter* filter = GetGeomFilter();
  if (filter == nullptr) return 0;
  // Work on copies, because ClipSegment trims the ends in place and the filter must see only the
  // part that remains.
  CPoint3d from = start;
  CPoint3d to = end;
  if (const CSectionClipper* clipper = ClipperWithEntries(*this); clipper != nullptr && !clipper->ClipSegment(from, to))
    return 2;
  return filter->TestSegment(from, to) ? 1 : 0;
}

int IPickHelper::TestLine(const mirova::geometry::CBoundedLine3d& line) {
  CPoint3d start, end;
  // A line open at either end, such as an infinite one, misses here.
  if (!line.GetStartPoint(start) || !line.GetEndPoint(end)) return 0;
  return TestSegment(start, end);
}

bool IPickHelper::IsCutAwayBySection(const CPoint3d& point) {
  const CSectionClipper* clipper = ClipperWithEntries(*this);
  // Needs no filter, unlike TestPoint, which answers 0 without one even for a point that is cut
  // away.
  return clipper != nullptr && !clipper->IsPointVisible(point);
}

int IPickHelper::TestPoint(const CPoint3d& point) {
  const mirova::geometry::IGeomFilter* filter = GetGeomFilter();
  if (filter == nullptr) return 0;
  if (const CSectionClipper* clipper = ClipperWithEntries(*this); clipper != nullptr && !clipper->IsPointVisible(point))
    return 2;
  return filter->TestPoint(point) ? 1 : 0;
}

int IPickHelper::TestBox(const mirova::geometry::CBoundingBox3d& box) {
  const mirova::geometry::IGeomFilter* filter = GetGeomFilter();
  // The clipper is not asked, so this never answers 2.
  return filter != nullptr && filter->TouchesBox(box) ? 1 : 0;
}

bool IPickHelper::IsVisibleForPick(CDrawingElement* element) { return element != nullptr && element->IsVisible(GetView()); }
