// A view with a camera and the rest that face and edge queries ask of it, and
// a pick helper whose tests answer what the test decides and which records
// the hits it is handed.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "model/core/design_view.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/camera.h"

namespace topologytest {

// Answers come from the public fields, which a test sets directly. A fresh view has no camera,
// corners or model transform, so queries meet the absent case unless a test fills them in.
class QueryView : public testentities::TestView {
 public:
  CCamera* GetCamera() override { return hasCamera ? &camera : nullptr; }
  // Without corners the output is left as the caller had it.
  bool GetViewCorners(ViewCorners& out) override {
    if (!corners) return false;
    out = *corners;
    return true;
  }
  // The pointer leads into the optional's own storage, so it is good only until modelTransform is
  // reset or the view goes away.
  const mirova::geometry::CTransform* GetModelTransform() override {
    return modelTransform ? &*modelTransform : nullptr;
  }
  int GetEdgeExtensionPixels() override { return extensionPixels; }
  // The point is ignored, so the scale is the same at any depth, even with a perspective camera:
  // 10 pixels are 0.1 at the default size.
  double ScaledPixelsToModel(double count, const mirova::geometry::CPoint3d&) override { return count * pixelSize; }
  mirova::utils::CColor GetColorForLine(const mirova::geometry::CPoint3d&, const mirova::geometry::CPoint3d&) override {
    return axisColor;
  }
  CCustomLineStyle* GetDefaultLineStyle() override { return defaultLineStyle; }

  // Looking from the eye at the target.
  void Look(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CPoint3d& target, bool perspective) {
    hasCamera = true;
    camera.Eye = eye;
    camera.Target = target;
    camera.Perspective = perspective;
  }

  bool hasCamera = false;
  CCamera camera;
  std::optional<ViewCorners> corners;
  std::optional<mirova::geometry::CTransform> modelTransform;
  int extensionPixels = 0;
  double pixelSize = 0.01;
  mirova::utils::CColor axisColor;
  CCustomLineStyle* defaultLineStyle = nullptr;
};

// Each recording method stores its argument before it answers, so the lists show the order of
// calls whatever the answer was. They grow until the test clears them, which matters when one
// picker serves several cases.
class FakePicker : public IPickHelper {
 public:
  const mirova::geometry::CTransform& GetTransform() const override { return transform; }
  IDesignView* GetView() override { return view; }
  // Neither records the call nor reports a hit, so a test cannot follow quads through this method.
  int PickQuad(CEntity*, const mirova::geometry::CPoint3d[4]) override { return 0; }
  int GetPickKind() override { return mode; }
  // Refused entities are recorded too.
  bool AcceptsElement(CEntity* entity) override {
    accepted.push_back(entity);
    return accepts;
  }
  // Without an answer set, the helper's own tests through filter and clipper.
  int TestSegment(const mirova::geometry::CPoint3d& a, const mirova::geometry::CPoint3d& b) override {
    segments.emplace_back(a, b);
    return segmentAnswer ? segmentAnswer(a, b) : IPickHelper::TestSegment(a, b);
  }
  int TestPoint(const mirova::geometry::CPoint3d& p) override {
    points.push_back(p);
    return pointAnswer ? pointAnswer(p) : IPickHelper::TestPoint(p);
  }
  int TestBox(const mirova::geometry::CBoundingBox3d& box) override {
    boxes.push_back(box);
    return boxAnswer ? boxAnswer(box) : IPickHelper::TestBox(box);
  }
  mirova::geometry::IGeomFilter* GetGeomFilter() override { return filter; }
  mirova::geometry::CUnitVector3d GetViewDirection() override { return viewDirection; }
  void SetHitValue(int kind) override { hitKinds.push_back(kind); }
  // With no ray set, the caller gets false and its line is not touched.
  bool GetPickRay(mirova::geometry::CLine3d& out) override {
    if (!ray) return false;
    out = *ray;
    return true;
  }
  bool TestBounds(const mirova::geometry::CBoundingBox3d&) override { return inBounds; }
  double GetToleranceAt(const mirova::geometry::CPoint3d&) override { return tolerance; }
  CSectionClipper* GetSectionClipper() override { return clipper; }
  // A volume must hold at least five planes, as the indexing is unchecked; further ones are
  // ignored.
  bool GetVolumePlanes(mirova::geometry::CPlane3d (&out)[5]) override {
    if (!volume) return false;
    for (int k = 0; k < 5; ++k) out[k] = (*volume)[k];
    return true;
  }
  // Both flags are dropped, so a test can tell which entity was hit and how often, but not how it
  // was flagged.
  void AddHit(CEntity* entity, bool, bool) override { hits.push_back(entity); }
  int GetPickAllEdges() const override { return regardless ? 1 : 0; }
  bool IsContextQuery() override { return contextQuery; }
  int GetContextPickKind() override { return pickKind; }

  mirova::geometry::CTransform transform;
  IDesignView* view = nullptr;
  int mode = 1;
  bool accepts = true;
  bool inBounds = true;
  double tolerance = 0.01;
  // The view, clipper, filter and line style pointers are borrowed: the test keeps those objects
  // alive for as long as the fakes are in use.
  CSectionClipper* clipper = nullptr;
  std::optional<std::vector<mirova::geometry::CPlane3d>> volume;
  bool regardless = false;
  bool contextQuery = false;
  int pickKind = 0;
  std::optional<mirova::geometry::CLine3d> ray;
  mirova::geometry::IGeomFilter* filter = nullptr;
  mirova::geometry::CUnitVector3d viewDirection;
  // An empty function hands the question to the base class, so a test can replace one kind of
  // answer and keep the helper's own for the others.
  std::function<int(const mirova::geometry::CPoint3d&)> pointAnswer;
  std::function<int(const mirova::geometry::CBoundingBox3d&)> boxAnswer;
  std::function<int(const mirova::geometry::CPoint3d&, const mirova::geometry::CPoint3d&)> segmentAnswer;
  std::vector<mirova::geometry::CPoint3d> points;
  std::vector<std::pair<mirova::geometry::CPoint3d, mirova::geometry::CPoint3d>> segments;
  std::vector<mirova::geometry::CBoundingBox3d> boxes;
  std::vector<CEntity*> accepted;
  std::vector<int> hitKinds;
  std::vector<CEntity*> hits;
};

}  // namespace topologytest
