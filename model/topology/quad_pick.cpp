/*
 * Answers a pick on four corners by one of two routes, chosen by the helper's pick kind.
 * Select-all sends the corners, or the clipped ends of the sides, straight to the helper. The
 * other kinds fit a plane, move one shared ring of vertices onto the corners, build a short-lived
 * face on that ring and let the face run its own pick. The face speaks to the caller's helper
 * through a forwarding wrapper that puts the element in its place. Because the ring is shared, a
 * nested call during a pick would move the corners under the outer face.
 */
#include "model/topology/quad_pick.h"

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/plane_fitting.h"
#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "model/core/design_view.h"
#include "model/core/drawing_element.h"
#include "model/core/undo_recording.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_clipper.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

// The render mode that draws faces, which the temporary face is picked in.
constexpr int32_t kShadedRenderMode = 2;

// The ring the temporary faces are made on: made once, moved to each quad,
// and kept for the life of the process.
struct SharedQuad {
  CVertex* vertices[4] = {};
  CEdge* edges[4] = {};
};

// The initializer runs on the first call only, and undo recording is suspended around it so that
// the lasting vertices and edges do not become part of whatever operation happens to be open then.
SharedQuad& Shared() {
  static SharedQuad* const quad = [] {
    UndoRecordingSuspender suspend;
    auto* made = new SharedQuad;
    for (CVertex*& vertex : made->vertices) vertex = new CVertex(CPoint3d());
    // Edge i runs from vertex i to vertex (i + 1) % 4, so edge 3 goes from vertex 3 back to vertex
    // 0 and closes the ring.
    for (int index = 0; index < 4; ++index)
      made->edges[index] = new CEdge(made->vertices[index], made->vertices[(index + 1) % 4]);
    return made;
  }();
  return *quad;
}

// The helper as the temporary face meets it: what the face is tested or hit
// as is the element; all else goes through unchanged.
class ElementPicker : public IPickHelper {
 public:
  ElementPicker(IPickHelper& helper, CEntity* element) : helper_(helper), element_(element) {}

  const CTransform& GetTransform() const override { return helper_.GetTransform(); }
  IDesignView* GetView() override { return helper_.GetView(); }
  int PickQuad(CEntity* entity, const CPoint3d corners[4]) override { return helper_.PickQuad(entity, corners); }
  void CountSectionPlane() override { helper_.CountSectionPlane(); }
  void AddSectionPlane(CSectionPlane* plane) override { helper_.AddSectionPlane(plane); }
  int GetPickKind() override { return helper_.GetPickKind(); }
  bool AcceptsElement(CEntity*) override { return helper_.AcceptsElement(element_); }
  int TestSegment(const CPoint3d& start, const CPoint3d& end) override { return helper_.TestSegment(start, end); }
  int TestPoint(const CPoint3d& point) override { return helper_.TestPoint(point); }
  int TestBox(const CBoundingBox3d& box) override { return helper_.TestBox(box); }
  mirova::geometry::IGeomFilter* GetGeomFilter() override { return helper_.GetGeomFilter(); }
  CUnitVector3d GetViewDirection() override { return helper_.GetViewDirection(); }
  void SetHitValue(int kind) override { helper_.SetHitValue(kind); }
  bool GetPickRay(CLine3d& ray) override { return helper_.GetPickRay(ray); }
  bool IsCutAwayBySection(const CPoint3d& point) override { return helper_.IsCutAwayBySection(point); }
  void SetScreenSpace(bool on) override { helper_.SetScreenSpace(on); }
  void SetAnnotationState(bool on) override { helper_.SetAnnotationState(on); }
  bool TestBounds(const CBoundingBox3d& box) override { return helper_.TestBounds(box); }
  double GetToleranceAt(const CPoint3d& point) override { return helper_.GetToleranceAt(point); }
  CSectionClipper* GetSectionClipper() override { return helper_.GetSectionClipper(); }
  bool GetVolumePlanes(CPlane3d (&planes)[5]) override { return helper_.GetVolumePlanes(planes); }
  // The face, its vertices and edges are gone (or shared) after the pick.
  void AddHit(CEntity*, bool force, bool useHitValue) override { helper_.AddHit(element_, force, useHitValue); }
  int GetPickAllEdges() const override { return helper_.GetPickAllEdges(); }
  bool IsContextQuery() override { return helper_.IsContextQuery(); }
  int GetContextPickKind() override { return helper_.GetContextPickKind(); }

 private:
  IPickHelper& helper_;
  CEntity* element_;
};

// The corners are tested untrimmed when there is no clipper, when it has no entries, or when it
// reports a non-zero cut mask for the quad's plane. Otherwise each side is clipped first and its
// remaining ends are tested. The answer is kHit on both routes, even if clipping removes all four
// sides.
int SelectAllCorners(IPickHelper* helper, const CPlane3d& plane, const CPoint3d corners[4]) {
  const CSectionClipper* clipper = helper->GetSectionClipper();
  if (clipper == nullptr || clipper->GetEntryCount() == 0 || clipper->GetCutPlaneMask(plane) != 0) {
    for (int index = 0; index < 4; ++index) helper->TestPoint(corners[index]);
    return PickResult::kHit;
  }
  // Index 0 gives the side from corner 3 to corner 0, index 1 the side from 0 to 1, and so on
  // round the quad. The ends are local copies because clipping may move them. A corner that
  // survives is tested twice, as the end of one side and the start of the next.
  for (int index = 0; index < 4; ++index) {
    CPoint3d start = corners[(index + 3) % 4];
    CPoint3d end = corners[index];
    if (!clipper->ClipSegment(start, end)) continue;
    helper->TestPoint(start);
    helper->TestPoint(end);
  }
  return PickResult::kHit;
}

}  // namespace

int PickQuadAsFace(IPickHelper* helper, CEntity* element, const CPoint3d corners[4]) {
  if (helper == nullptr) return PickResult::kMissed;
  // A quad too degenerate to fit keeps the zero normal.
  CPlane3d plane(0.0, 0.0, 0.0, 0.0);
  mirova::geometry::FitPlaneToPoints(plane, 4, corners);
  // This comes before the normal check, so a quad collapsed to a line still has its corners
  // tested, while the other pick kinds need a usable plane and answer kMissed.
  if (helper->GetPickKind() == PickMode::kSelectAll) return SelectAllCorners(helper, plane, corners);
  if (!plane.GetNormal().IsValid()) return PickResult::kMissed;

  // Nobody hears of the temporary face: it is neither recorded nor announced.
  UndoRecordingSuspender suspend;
  CNotificationCenter::ScopedDisable quiet;
  SharedQuad& quad = Shared();
  // The shared edges refer to these vertices, so moving the four points moves the whole ring. It
  // has to happen before the loop and face are built on it.
  for (int index = 0; index < 4; ++index) quad.vertices[index]->SetPosition(corners[index]);
  const CUnitVector3d normal = plane.GetNormal();
  auto* face = new CFace(plane, new CLoop(CVector3d(normal.x, normal.y, normal.z), quad.edges, 4));
  // The face takes over the hidden flag and layer so that visibility checks during the pick see
  // the element's state. A null element, or one that is not a drawing element, leaves the face's
  // defaults.
  if (auto* source = dynamic_cast<CDrawingElement*>(element)) {
    face->SetHidden(source->IsHiddenFlagSet());
    face->SetLayer(source->GetLayer());
  }

  IDesignView* view = helper->GetView();
  CRenderingOptions* options = view != nullptr ? view->GetRenderingOptions() : nullptr;
  // The old mode is read before it is overwritten and put back straight after the pick. A return
  // added in between would leave the view in shaded mode.
  const int32_t renderMode = options != nullptr ? options->GetRenderMode() : kShadedRenderMode;
  if (options != nullptr) options->SetRenderMode(kShadedRenderMode);
  ElementPicker picker(*helper, element);
  const int result = face->Pick(&picker, helper->GetPickKind());
  if (options != nullptr) options->SetRenderMode(renderMode);
  // Both guards are still alive here, so the removal goes as unrecorded and unannounced as the
  // creation did.
  face->Erase();
  return result;
}
