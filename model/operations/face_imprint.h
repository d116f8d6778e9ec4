// The steps of the face intersection imprint below CComponent's own
// (ImprintIntersections and MergeNewEdges, defined in face_imprint.cpp).
#pragma once

#include <vector>

namespace mirova::geometry {
class CLine3d;
class CPoint3d;
}  // namespace mirova::geometry
class CEntitySet;
class CFace;

// The stretches of the line inside both faces, from each face's ascending
// line parameters (consecutive pairs bound a stretch). With sb, a new edge
// on two new vertices goes to sa for each stretch not on fa's boundary and
// another to sb for each not on fb's boundary; without sb (one component
// against itself) one edge goes to sa for a stretch on neither boundary.
// Stretches shorter than the model tolerance are skipped. True when an edge
// was made.
bool AddOverlapEdges(const mirova::geometry::CLine3d& line, CFace* fa, CFace* fb, const std::vector<double>& ta,
                     const std::vector<double>& tb, CEntitySet* sa, CEntitySet* sb);
// The segment runs along the face's boundary: from the first use starting
// at p0, forward or backward along its loop through corners on the
// segment, to a corner at p1.
bool SegmentOnFaceBoundary(const mirova::geometry::CPoint3d& p0, const mirova::geometry::CPoint3d& p1, CFace* face);
