#include "model/operations/face_tesselator.h"

#include <memory>

#include "common/geometry/vector3d.h"
#include "model/operations/opening.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using mirova::Tesselator;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

void CFaceTesselator::Normal(const CVector3d&) {}
void CFaceTesselator::EdgeFlag(bool) {}
void CFaceTesselator::End() {}

void CFaceTesselator::TessellateFace(IDesignView* view, bool includeOpenings, bool withNormals) {
  if (face_ == nullptr) return;
  Tesselator tesselator;
  if (!tesselator.BeginPolygon(this, withNormals)) return;
  const auto n = face_->GetNormal();
  tesselator.SetNormal(n.x, n.y, n.z);

  // The face's own loops, outer first; each contour winds as its loop does.
  for (int i = 0; i < face_->GetLoopCount(); ++i) {
    CLoop* loop = face_->GetLoopAt(i);
    tesselator.BeginContour();
    if (loop != nullptr) {
      loop->ForEachEdgeUse([&](CEdgeUse* use) {
        const CVertex* start = use->GetStartVertex();
        if (start == nullptr) return true;
        if (withNormals)
          tesselator.AddVertex(start->GetPosition(), face_->GetVertexNormal(use));
        else
          tesselator.AddVertex(start->GetPosition());
        return true;
      });
    }
    tesselator.EndContour();
  }

  std::unique_ptr<CEnumOpeningLoop> openings;
  if (includeOpenings) {
    openings.reset(face_->NewOpeningLoopEnumerator(view));
    const int stride = withNormals ? 6 : 3;
    COpeningLoop* opening = nullptr;
    while (openings->Next(opening)) {
      tesselator.BeginContour();
      const unsigned room = opening->GetLoop() != nullptr ? opening->GetLoop()->GetEdgeUseCount() : 0;
      std::vector<double> scratch(static_cast<size_t>(room) * stride);
      const int count = opening->GetPoints(scratch.data(), withNormals);
      // Walked backwards when the cutting face looks the way the face does,
      // so that the contour always cuts a hole.
      for (int k = 0; k < count; ++k) {
        const double* record = &scratch[static_cast<size_t>(opening->IsReversed() ? count - 1 - k : k) * stride];
        if (withNormals)
          tesselator.AddVertex(record, record + 3);
        else
          tesselator.AddVertex(record);
      }
      tesselator.EndContour();
    }
  }

  // A failed tessellation delivered what it could; callers judge the output.
  tesselator.EndPolygon();
}
