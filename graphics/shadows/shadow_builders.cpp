/*
 * Collects the triangles and lines that cast shadows by walking the component tree, and keeps them
 * in root coordinates, sorted into three passes. Pass 1 takes geometry that doesn't turn, pass 2
 * what turns toward the sun, and pass 3 what turns toward the camera. Within one component the
 * faces are first given a cast class in their visit mark, which the edge and face steps then read.
 * The build context carries the transform, section planes and inherited layer and material down
 * the tree, so each push needs its pop. Pass 2 relies on flags and soft edges left by pass 1.
 */
#include "graphics/shadows/shadow_builders.h"

#include <cmath>

#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/unit_vector3d.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/polygon_clipper.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

namespace {

// Bits of the display flags: flags 0x2 cast, while 0x3 don't, because the hidden bit wins.
constexpr uint32_t kShadowBuildersHidden = 0x1;
constexpr uint32_t kShadowBuildersCasts = 0x2;

// Drops the result of Normalize, so a zero-length input goes unreported; code that must know, such
// as IsSunSilhouette, calls Normalize itself.
CVector3d ShadowBuildersUnit(const CVector3d& v) {
  CVector3d u = v;
  u.Normalize();
  return u;
}

CVector3d ShadowBuildersCross(const CVector3d& a, const CVector3d& b) {
  return CVector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double ShadowBuildersDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CVector3d ShadowBuildersNormalOf(const CFace* face) {
  const mirova::geometry::CUnitVector3d n = face->GetNormal();
  return CVector3d(n.x, n.y, n.z);
}

// The element's own layer wins over the one inherited through the instance path. The result can
// still be null, which the visibility test counts as shown and the material lookups as no
// material.
CLayer* ShadowBuildersLayerOf(CDrawingElement* element, ShadowBuildContext& context) {
  CLayer* layer = element->GetLayer();
  return layer != nullptr ? layer : context.GetInstancePath().GetLayer();
}

bool ShadowBuildersLayerShown(CDrawingElement* element, ShadowBuildContext& context) {
  CLayer* layer = ShadowBuildersLayerOf(element, context);
  return layer == nullptr || !layer->IsHidden();
}

// Visibility common to faces and edges under the volumes and ground tests.
bool ShadowBuildersCastsAtAll(CDrawingElement* element, ShadowBuildContext& context) {
  const uint32_t flags = element->GetDisplayFlags();
  if ((flags & kShadowBuildersCasts) == 0 || (flags & kShadowBuildersHidden) != 0) return false;
  if (context.GetInstancePath().IsHiddenByFade()) return false;
  return ShadowBuildersLayerShown(element, context);
}

// Whether one side's material lets that side cast.
bool ShadowBuildersSideCasts(const CMaterial* material) {
  // A side without any material casts like an opaque one.
  if (material == nullptr) return true;
  // The limit is exclusive: with GetUseTransparency on, a transparency of 0.3 still casts and 0.31
  // doesn't. With it off, the amount is not looked at.
  if (material->IsTransparent()) return !(material->GetUseTransparency() && material->GetTransparency() > 0.3);
  return material->IsOpaque();
}

// Appends to the list without clearing it, and skips entities that are not drawing elements.
// Having a plain vector lets Traverse go over the same elements several times in a fixed order.
void ShadowBuildersEntitiesOf(CComponent* component, std::vector<CDrawingElement*>& out) {
  OrderedSetIterator<CDrawingElement*> walk(&component->GetEntityList());
  CEntity* entity = nullptr;
  while (walk.Next(entity))
    if (auto* element = dynamic_cast<CDrawingElement*>(entity)) out.push_back(element);
}

}  // namespace

// --- build context --------------------------------------------------------------

ShadowBuildContext::ShadowBuildContext(const ShadowRenderParams& params)
    : model_(params.model), view_(params.viewDefinition), transforms_(1) {
  // The path starts at the model before any instance is pushed, and the transform stack starts
  // with one entry, so transforms_.back() is valid from the outset.
  instancePath_.Reset(model_);
  instancePath_.BeginFrameFade();
}

const CRenderingOptions* ShadowBuildContext::GetOptions() const {
  return model_ != nullptr ? model_->GetRenderingOptions() : nullptr;
}

// Enters an instance: the path, the transform stack and the section clipper each gain one level,
// and params is rewritten in place into the instance's coordinates. Callers that still need the
// outer values must pass a copy, as Traverse does.
void ShadowBuildContext::PushInstance(CComponentInstance* instance, ShadowRenderParams& params) {
  instancePath_.PushInstance(instance, false, false);
  // Without a view, camera-facing components are turned as if the camera looked straight down.
  CVector3d cameraDirection(0.0, 0.0, -1.0);
  if (view_ != nullptr) {
    const mirova::geometry::CUnitVector3d d = view_->GetCamera().GetDirection();
    cameraDirection = CVector3d(d.x, d.y, d.z);
  }
  // This has to come before params is transformed below, since the instance's transform is
  // expressed in its parent's coordinates and so is the light direction at this point.
  const CTransform r =
      ComputeShadowInstanceTransform(instance, cameraDirection, params.lightDirection, transforms_.back());
  transforms_.push_back(transforms_.back() * r);
  sectionClipper_.PushTransform(r);
  // The inverse is used because points go from instance to parent by r, while the params go the
  // other way.
  TransformShadowRenderParams(params, r.Inverse());
}

// Undoes one PushInstance, except for the params, which the caller holds. The first transform is
// never removed, so transforms_.back() stays valid even after one pop too many.
void ShadowBuildContext::PopInstance(CComponentInstance* /*instance*/) {
  sectionClipper_.PopTransform();
  if (transforms_.size() > 1) transforms_.pop_back();
  instancePath_.Pop();
}

// Touches the transform stack alone: the section clipper, the instance path and the params don't
// follow.
void ShadowBuildContext::PushTransform(const CTransform& transform) { transforms_.push_back(transforms_.back() * transform); }

bool ShadowBuildContext::ClipSegment(CPoint3d& p, CPoint3d& q) const { return sectionClipper_.ClipSegment(p, q); }

// --- caster tests ---------------------------------------------------------------

bool IsInstanceShadowVisible(CComponentInstance* instance, ShadowBuildContext& context) {
  // The same flag and layer rules as for faces and edges, but without the fade test. A false
  // result makes Traverse skip everything inside the instance.
  const uint32_t flags = instance->GetDisplayFlags();
  if ((flags & kShadowBuildersCasts) == 0 || (flags & kShadowBuildersHidden) != 0) return false;
  return ShadowBuildersLayerShown(instance, context);
}

// Asks only whether the face is shown, not whether it casts. GetEdgeFaceNormals needs this for
// faces that are visible but have cast class 0.
bool IsFaceShadowVisible(CFace* face, ShadowBuildContext& context) {
  if ((face->GetDisplayFlags() & kShadowBuildersHidden) != 0) return false;
  return ShadowBuildersLayerShown(face, context);
}

// With colour by layer, the layer's material replaces both sides' own materials, and a missing
// layer gives null. Otherwise a side without a material inherits the one from the instance path.
CMaterial* GetLitSideMaterial(CFace* face, bool front, ShadowBuildContext& context) {
  const CRenderingOptions* options = context.GetOptions();
  if (options != nullptr && options->GetDisplayColorByLayer()) {
    CLayer* layer = ShadowBuildersLayerOf(face, context);
    return layer != nullptr ? layer->GetMaterial() : nullptr;
  }
  CMaterial* material = front ? face->GetMaterial() : face->GetBackMaterial();
  return material != nullptr ? material : context.GetInstancePath().GetMaterial();
}

// Returns 0 for a face that doesn't cast, else 4 or 5. No material, or material transparency
// switched off, gives 4; a transparent material that still casts gives 5. For example,
// transparency 0.2 gives 5, and 0.5 with GetUseTransparency on gives 0.
int GetVolumeCastClass(CFace* face, ShadowBuildContext& context, const ShadowRenderParams& params) {
  if (!ShadowBuildersCastsAtAll(face, context)) return 0;
  const CRenderingOptions* options = context.GetOptions();
  if (options != nullptr && options->GetModelTransparency()) return 0;
  if (options != nullptr && !options->GetMaterialTransparency()) return 4;
  // The light falls on the front when it travels against the normal: normal (0, 0, 1) and light
  // (0, 0, -1) give -1, so the front material decides.
  const bool front = ShadowBuildersDot(ShadowBuildersNormalOf(face), params.lightDirection) < 0.0;
  const CMaterial* m = GetLitSideMaterial(face, front, context);
  if (m == nullptr) return 4;
  if (!m->IsTransparent()) {
    if (!m->IsOpaque()) return 0;
    return m->IsFullyTransparent() ? 5 : 4;
  }
  return m->GetUseTransparency() && m->GetTransparency() > 0.3 ? 0 : 5;
}

// Returns 0 for no shadow, 1 for a face that casts whichever way it is lit, 2 when only the front
// casts and 3 when only the back does. A single-sided call settles the lit side at once and so
// returns just 0 or 1.
int GetGroundCastClass(CFace* face, bool doubleSided, ShadowBuildContext& context, const ShadowRenderParams& params) {
  if (!ShadowBuildersCastsAtAll(face, context)) return 0;
  const CRenderingOptions* options = context.GetOptions();
  if (options != nullptr && (options->GetModelTransparency() || !options->GetMaterialTransparency())) return 1;
  if (!doubleSided) {
    const bool front = ShadowBuildersDot(ShadowBuildersNormalOf(face), params.lightDirection) < 0.0;
    return ShadowBuildersSideCasts(GetLitSideMaterial(face, front, context)) ? 1 : 0;
  }
  // Both sides are judged without the light direction, so the answer still holds when the sun
  // moves; classes 2 and 3 leave the choice of side for later.
  const bool frontCasts = ShadowBuildersSideCasts(GetLitSideMaterial(face, true, context));
  const bool backCasts = ShadowBuildersSideCasts(GetLitSideMaterial(face, false, context));
  if (frontCasts && backCasts) return 1;
  if (frontCasts) return 2;
  if (backCasts) return 3;
  return 0;
}

// Decides from display settings and material alone; whether adjoining faces already cover the edge
// is tested separately in ProcessEdge.
bool IsEdgeShadowCaster(CEdge* edge, ShadowBuildContext& context, const ShadowRenderParams& /*params*/) {
  if (!ShadowBuildersCastsAtAll(edge, context)) return false;
  const CRenderingOptions* options = context.GetOptions();
  if (options == nullptr) return true;
  if (options->GetEdgeDisplayMode() == 0) return false;
  // In these modes the edge's material is not consulted, so its transparency can't stop the
  // shadow.
  if (options->GetModelTransparency() || !options->GetMaterialTransparency() || options->GetEdgeColorMode() != 0)
    return true;
  const CMaterial* material = nullptr;
  if (options->GetDisplayColorByLayer()) {
    CLayer* layer = ShadowBuildersLayerOf(edge, context);
    material = layer != nullptr ? layer->GetMaterial() : nullptr;
  } else {
    material = edge->GetMaterial();
    if (material == nullptr) material = context.GetInstancePath().GetMaterial();
  }
  if (material == nullptr) return true;
  return !(material->IsTransparent() && material->GetTransparency() > 0.3);
}

namespace {

// Follows the partner links from the first use until they end in null or return to the start. The
// size test stops the walk after 65 uses, so a ring that never comes back to its first use can't
// loop forever.
std::vector<CEdgeUse*> ShadowBuildersUsesOf(const CEdge* edge) {
  std::vector<CEdgeUse*> uses;
  CEdgeUse* first = edge->GetFirstUse();
  for (CEdgeUse* use = first; use != nullptr;) {
    uses.push_back(use);
    use = use->GetPartner();
    if (use == first || uses.size() > 64) break;
  }
  return uses;
}

}  // namespace

// Reads the visit marks, so the faces of the component must have been classified first. An edge
// beside a casting face needs no line of its own, because it lies on the border of that face's
// shadow. An edge without faces gives true.
bool HasNoCastingFaces(CEdge* edge) {
  for (CEdgeUse* use : ShadowBuildersUsesOf(edge)) {
    CFace* face = use->GetFace();
    if (face != nullptr && face->GetVisitMark() != 0) return false;
  }
  return true;
}

// Succeeds only for an edge between exactly two faces that are both visible and both have cast
// class 0. On failure, out is left untouched.
bool GetEdgeFaceNormals(CEdge* edge, ShadowBuildContext& context, ShadowSoftEdge& out) {
  const std::vector<CEdgeUse*> uses = ShadowBuildersUsesOf(edge);
  if (uses.size() != 2) return false;
  for (CEdgeUse* use : uses) {
    CFace* face = use->GetFace();
    if (face == nullptr || face->GetVisitMark() != 0 || !IsFaceShadowVisible(face, context)) return false;
  }
  const CPoint3d p = edge->GetStartVertex()->GetPosition();
  const CPoint3d q = edge->GetEndVertex()->GetPosition();
  const CVector3d e = ShadowBuildersUnit(CVector3d(q.x - p.x, q.y - p.y, q.z - p.z));
  CVector3d directions[2];
  for (int i = 0; i < 2; ++i) {
    // Despite their field names, these are not face normals but directions within each face, at
    // right angles to the edge. A normal of (0, 0, 1) and an edge along (1, 0, 0) give (0, 1, 0),
    // and a reversed use gives (0, -1, 0). The flip measures each direction along its own face's
    // loop.
    CVector3d d = ShadowBuildersUnit(ShadowBuildersCross(ShadowBuildersNormalOf(uses[i]->GetFace()), e));
    if (uses[i]->IsReversed()) d = CVector3d(-d.x, -d.y, -d.z);
    directions[i] = d;
  }
  out.start = p;
  out.end = q;
  out.normal0 = directions[0];
  out.normal1 = directions[1];
  return true;
}

bool IsSunSilhouette(const ShadowSoftEdge& record, const CVector3d& lightDirection) {
  // This vector is perpendicular to both the edge and the light, so the sign of a dot product with
  // it tells on which side of the edge's shadow plane a face lies. Values of 0.5 and 0.7 put both
  // faces on one side, an outline; 0.5 and -0.5 put them on opposite sides.
  CVector3d w = ShadowBuildersCross(
      CVector3d(record.end.x - record.start.x, record.end.y - record.start.y, record.end.z - record.start.z),
      lightDirection);
  // An edge parallel to the light has no such plane and is never a silhouette.
  if (!w.Normalize()) return false;
  const double c1 = ShadowBuildersDot(w, record.normal0);
  const double c2 = ShadowBuildersDot(w, record.normal1);
  return (c1 > 0.001 && c2 > 0.001) || (c1 < 0.001 && c2 < 0.001);
}

// Accepts an edge with one or two casting faces that share class 2 or class 3. Faces with mark 0
// are ignored, and a third casting face rejects the edge.
bool GetGroundEdgeInfo(CEdge* edge, ShadowCreaseEdge& out) {
  std::vector<CEdgeUse*> casting;
  for (CEdgeUse* use : ShadowBuildersUsesOf(edge)) {
    CFace* face = use->GetFace();
    if (face == nullptr || face->GetVisitMark() == 0) continue;
    if (casting.size() == 2) return false;
    casting.push_back(use);
  }
  if (casting.empty()) return false;
  // Two consistently oriented neighbours run along their common edge in opposite directions. Equal
  // directions mean their fronts don't match, so one class can't describe both.
  if (casting.size() == 2 && casting[0]->IsReversed() == casting[1]->IsReversed()) return false;
  const int cls = casting[0]->GetFace()->GetVisitMark();
  if (cls != casting.back()->GetFace()->GetVisitMark() || (cls != 2 && cls != 3)) return false;
  // The normals are turned to point away from the casting side: class 2, where the front casts,
  // negates them, and class 3 keeps them. With a single casting face, back() is the same use, so
  // both normals are equal.
  const double sign = cls == 2 ? -1.0 : 1.0;
  const CVector3d n0 = ShadowBuildersNormalOf(casting[0]->GetFace());
  const CVector3d n1 = ShadowBuildersNormalOf(casting.back()->GetFace());
  out.start = edge->GetStartVertex()->GetPosition();
  out.end = edge->GetEndVertex()->GetPosition();
  out.normal0 = CVector3d(n0.x * sign, n0.y * sign, n0.z * sign);
  out.normal1 = CVector3d(n1.x * sign, n1.y * sign, n1.z * sign);
  return true;
}

// Gives the instance-to-parent transform, with an added turn about the instance's own z axis if
// its component always faces the camera. The target direction must be in the parent's coordinates,
// like the axes taken from the transform.
CTransform ComputeShadowInstanceTransform(CComponentInstance* instance, const CVector3d& cameraDirection,
                                          const CVector3d& lightDirection, const CTransform& /*current*/) {
  CTransform t = instance->GetTransform();
  CComponentDefinition* definition = instance->GetDefinition();
  const CComponentBehavior* behavior = definition != nullptr ? definition->GetBehavior() : nullptr;
  if (behavior == nullptr || !behavior->GetAlwaysFaceCamera()) return t;
  // Turned about its own up axis: toward the sun when its shadow follows
  // the sun, else toward the camera, as the renderer draws it.
  const CVector3d target = behavior->GetShadowsFaceSun() ? lightDirection : cameraDirection;
  const mirova::geometry::CUnitVector3d yAxis = t.GetYAxis();
  const mirova::geometry::CUnitVector3d zAxis = t.GetZAxis();
  CVector3d y(yAxis.x, yAxis.y, yAxis.z);
  const CVector3d z(zAxis.x, zAxis.y, zAxis.z);
  // Using whichever of y and -y is nearer the target keeps the turn to at most a quarter circle
  // when the axes are perpendicular.
  if (ShadowBuildersDot(target, y) < 0.0) y = CVector3d(-y.x, -y.y, -y.z);
  // Removing the part along z leaves the direction within the plane of the turn. If nothing
  // remains, the target runs along z, no turn is defined, and the transform is returned as it is.
  CVector3d flat = target - z * ShadowBuildersDot(target, z);
  if (!flat.Normalize()) return t;
  double angle = z.AngleAround(y, flat);
  // Takes the short way round: an angle of 1.5 pi becomes -0.5 pi.
  if (angle > M_PI) angle -= 2.0 * M_PI;
  // A mirrored transform reverses the sense of rotation, and the turn is applied on the right, in
  // the instance's own mirrored coordinates.
  if (t.IsMirrored()) angle = -angle;
  if (std::fabs(angle) >= kTolerance) t = t * CTransform::Rotation(CPoint3d(0.0, 0.0, 0.0), CVector3d(0.0, 0.0, 1.0), angle);
  return t;
}

// Gathers vertices in threes: the first two are stored, and the third emits a triangle and resets
// the count. This relies on receiving separate triangles rather than fans or strips. Points are
// transformed only on output, and flip reverses the winding.
void ShadowFaceClipperCallback::Vertex(const CPoint3d& position) {
  if (vertexCount_ == 0) {
    first_ = position;
    vertexCount_ = 1;
    return;
  }
  if (vertexCount_ == 1) {
    second_ = position;
    vertexCount_ = 2;
    return;
  }
  const CPoint3d a = transform_.TransformPoint(first_);
  const CPoint3d b = transform_.TransformPoint(second_);
  const CPoint3d c = transform_.TransformPoint(position);
  if (flip_)
    output_->AddTriangle(c, b, a);
  else
    output_->AddTriangle(a, b, c);
  vertexCount_ = 0;
}

// Appends the triangles of a polygon, transformed and optionally with reversed winding. A single
// convex ring becomes a fan, while holes and concave outlines go through the tesselator.
void AddFaceCapTriangles(const PolygonClipper& polygon, ShadowVertexArrayTriangles& triangles,
                         const CTransform& transform, bool flip) {
  if (polygon.IsConvex() && polygon.GetRingCount() == 1) {
    const int n = polygon.GetRingSize(0);
    if (n < 3) return;
    const CPoint3d p0 = transform.TransformPoint(polygon.GetPoint(0, 0));
    // The fan turns on point 0: a ring of four gives (0, 1, 2) and (0, 2, 3), two triangles less
    // than its point count.
    for (int i = 0; i + 2 < n; ++i) {
      const CPoint3d p1 = transform.TransformPoint(polygon.GetPoint(0, i + 1));
      const CPoint3d p2 = transform.TransformPoint(polygon.GetPoint(0, i + 2));
      if (flip)
        triangles.AddTriangle(p0, p2, p1);
      else
        triangles.AddTriangle(p0, p1, p2);
    }
    return;
  }
  ShadowFaceClipperCallback callback(transform, flip, &triangles);
  mirova::Tesselator tesselator;
  if (!tesselator.BeginPolygonFor(&callback)) return;
  const mirova::geometry::CPlane3d& plane = polygon.GetPlane();
  // The normal is given in the polygon's own coordinates, matching the untransformed points added
  // below; the callback applies the transform afterwards.
  tesselator.SetNormal(plane.a, plane.b, plane.c);
  for (int ring = 0; ring < polygon.GetRingCount(); ++ring) {
    tesselator.BeginContour();
    for (int i = 0; i < polygon.GetRingSize(ring); ++i) tesselator.AddVertex(polygon.GetPoint(ring, i));
    tesselator.EndContour();
  }
  tesselator.EndPolygon();
}

// Trims the segment in place to its part above the plane and returns false when nothing is left.
// An end closer than kTolerance counts as not above, so a segment lying in the plane is dropped.
bool ClipSegmentAbovePlane(CPoint3d& p, CPoint3d& q, const mirova::geometry::CPlane3d& plane) {
  const double d0 = plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
  const double d1 = plane.a * q.x + plane.b * q.y + plane.c * q.z + plane.d;
  const bool above0 = d0 >= kTolerance;
  const bool above1 = d1 >= kTolerance;
  if (above0 && above1) return true;
  if (!above0 && !above1) return false;
  // Exactly one end is above here, so the distances differ and the division is defined. With d0 =
  // 3 and d1 = -1, t is 0.75, and the crossing three quarters of the way along replaces q; if q is
  // the end above, p is replaced.
  const double t = d0 / (d0 - d1);
  const CPoint3d crossing(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t);
  (above0 ? q : p) = crossing;
  return true;
}

// --- base builder ---------------------------------------------------------------

void ShadowBaseBuilder::Build(ShadowBuildContext& /*context*/, const ShadowRenderParams& /*params*/, int /*pass*/,
                              bool /*cacheable*/) {}

// Does nothing if the pass is unused or still valid. The pass number is set before Build because
// Traverse and the face and edge steps read it to choose what to collect and where to put it.
void ShadowBaseBuilder::BuildPass1(ShadowBuildContext& context, const ShadowRenderParams& params, bool cacheable) {
  if (!UsesPass1() || pass1Valid_) return;
  ClearPass1();
  currentPass_ = 1;
  Build(context, params, 1, cacheable);
  FinishPass1();
  // A result built as not cacheable stays invalid, so the next call clears and rebuilds it.
  pass1Valid_ = cacheable;
}

void ShadowBaseBuilder::BuildPass2(ShadowBuildContext& context, const ShadowRenderParams& params, bool cacheable) {
  if (!UsesPass2() || pass2Valid_) return;
  ClearPass2();
  currentPass_ = 2;
  Build(context, params, 2, cacheable);
  FinishPass2();
  pass2Valid_ = cacheable;
}

void ShadowBaseBuilder::BuildPass3(ShadowBuildContext& context, const ShadowRenderParams& params, bool cacheable) {
  if (!UsesPass3() || pass3Valid_) return;
  ClearPass3();
  currentPass_ = 3;
  Build(context, params, 3, cacheable);
  FinishPass3();
  pass3Valid_ = cacheable;
}

// Runs the passes in order over one shared context, so each pass must leave the context's stacks
// as it found them. While an operation is open nothing is marked valid, and the next update starts
// over.
void ShadowBaseBuilder::Update(const ShadowRenderParams& params, bool operationOpen) {
  if (!pass1Valid_) ClearPass1();
  if (!pass2Valid_) ClearPass2();
  if (!pass3Valid_) ClearPass3();
  ShadowBuildContext context(params);
  const bool cacheable = !operationOpen;
  // Resets the pass number on the way out, even if a build throws.
  struct PassReset {
    int& pass;
    ~PassReset() { pass = 0; }
  } reset{currentPass_};
  BuildPass1(context, params, cacheable);
  BuildPass2(context, params, cacheable);
  // Never cached, because this pass holds what turns with the camera.
  BuildPass3(context, params, false);
}

// --- ground builder data --------------------------------------------------------

ShadowGroundBuilderData::ShadowGroundBuilderData(const char* /*name*/) {}

void ShadowGroundBuilderData::ClearPass1() {
  pass1Triangles.Clear();
  pass1Lines.Clear();
  orientedTriangles.Clear();
  // The edge records belong to this pass because only pass 1 of the walk creates them.
  softEdges.clear();
  creaseEdges.clear();
}

void ShadowGroundBuilderData::ClearPass2() {
  pass2Triangles.Clear();
  pass2Lines.Clear();
}

void ShadowGroundBuilderData::ClearPass3() {
  pass3Triangles.Clear();
  pass3Lines.Clear();
}

void ShadowGroundBuilderData::FinishPass1() {
  pass1Triangles.FinishBuild();
  pass1Lines.FinishBuild();
  orientedTriangles.FinishBuild();
}

void ShadowGroundBuilderData::FinishPass2() {
  pass2Triangles.FinishBuild();
  pass2Lines.FinishBuild();
}

void ShadowGroundBuilderData::FinishPass3() {
  pass3Triangles.FinishBuild();
  pass3Lines.FinishBuild();
}

void ShadowGroundBuilderData::ReleaseAll() {
  ClearPass1();
  ClearPass2();
  ClearPass3();
  for (ShadowVertexArrayTriangles* a : {&pass1Triangles, &pass2Triangles, &pass3Triangles, &orientedTriangles})
    a->Release();
  for (ShadowVertexArrayLines* a : {&pass1Lines, &pass2Lines, &pass3Lines}) a->Release();
  // Swapping with an empty vector gives the memory back, which clear() alone would keep.
  std::vector<ShadowSoftEdge>().swap(softEdges);
  std::vector<ShadowCreaseEdge>().swap(creaseEdges);
}

ShadowVertexArrayTriangles& ShadowGroundBuilderData::PassTriangles(int pass) {
  return pass == 3 ? pass3Triangles : pass == 2 ? pass2Triangles : pass1Triangles;
}

ShadowVertexArrayLines& ShadowGroundBuilderData::PassLines(int pass) {
  return pass == 3 ? pass3Lines : pass == 2 ? pass2Lines : pass1Lines;
}

// Collects one component's own faces and edges, then descends into its instances. The two flags
// say whether an enclosing instance already turns with the camera or the sun, which decides the
// pass that owns the geometry.
void ShadowGroundBuilderData::Traverse(CComponent* component, ShadowBuildContext& context,
                                       const ShadowRenderParams& params, bool cameraDependent, bool sunDependent) {
  if (component == nullptr) return;
  CSectionPlane* section = component->GetActiveSectionPlane(context.GetOptions());
  if (section != nullptr) context.GetSectionClipper().PushSectionPlane(section);
  // Pops the section plane however the function is left; a null clipper means none was pushed.
  struct SectionPop {
    CSectionClipper* clipper;
    ~SectionPop() {
      if (clipper != nullptr) clipper->PopSectionPlane();
    }
  } pop{section != nullptr ? &context.GetSectionClipper() : nullptr};

  std::vector<CDrawingElement*> entities;
  ShadowBuildersEntitiesOf(component, entities);
  // Passes 2 and 3 still walk through components they don't own, since a turning component may be
  // nested deeper inside.
  const bool own = currentPass_ == 1 || (currentPass_ == 2 && sunDependent) || (currentPass_ == 3 && cameraDependent);
  if (own) {
    // All faces are marked before any edge is handled, because an edge reads the marks of the
    // faces on both sides. The marks live on faces shared by every instance of a definition, so
    // they are set anew on each visit and used up before descending.
    for (CDrawingElement* e : entities)
      if (auto* face = dynamic_cast<CFace*>(e))
        face->SetVisitMark(GetGroundCastClass(face, currentPass_ == 1, context, params));
    for (CDrawingElement* e : entities)
      if (auto* edge = dynamic_cast<CEdge*>(e)) ProcessEdge(edge, context, params);
    for (CDrawingElement* e : entities)
      if (auto* face = dynamic_cast<CFace*>(e)) ProcessFace(face, context, params);
  }
  for (CDrawingElement* e : entities) {
    auto* instance = dynamic_cast<CComponentInstance*>(e);
    if (instance == nullptr || instance->GetDefinition() == nullptr) continue;
    CComponentDefinition* definition = instance->GetDefinition();
    const CComponentBehavior* behavior = definition->GetBehavior();
    const bool faceCamera = behavior != nullptr && behavior->GetAlwaysFaceCamera();
    const bool sunFacing = faceCamera && behavior->GetShadowsFaceSun();
    // Camera dependence wins over sun dependence: a sun-facing component inside a camera-facing
    // one still moves with the camera and belongs to pass 3, as does the reverse nesting.
    const bool childCamera = cameraDependent || (faceCamera && !sunFacing);
    const bool childSun = !childCamera && (sunDependent || sunFacing);
    // Each turning subtree is left whole to its later pass, so its geometry isn't collected twice.
    if (currentPass_ == 1 && (childCamera || childSun)) continue;
    if (currentPass_ == 2 && childCamera) continue;
    if (!IsInstanceShadowVisible(instance, context)) continue;
    // A copy, because PushInstance rewrites it into the child's coordinates while the siblings
    // still need the originals.
    ShadowRenderParams local = params;
    context.PushInstance(instance, local);
    struct InstancePop {
      ShadowBuildContext& context;
      CComponentInstance* instance;
      ~InstancePop() { context.PopInstance(instance); }
    } popInstance{context, instance};
    Traverse(definition, context, local, childCamera, childSun);
  }
}

void ShadowGroundBuilderData::ProcessFace(CFace* face, ShadowBuildContext& context, const ShadowRenderParams& params) {
  const int cls = face->GetVisitMark();
  if (cls == 0) return;
  PolygonClipper polygon(face, nullptr, false);
  bool clipped = false;
  if (clipToGround) {
    // A face lying in the ground plane is left out; one wholly below it is rejected by its box
    // before the costlier polygon clip.
    if (face->GetPlane().IsEqual(params.groundPlane, false, kTolerance)) return;
    if (params.groundPlane.IsBoxBelow(face->GetCachedBounds())) return;
    if (!polygon.ClipAgainstPlane(params.groundPlane, &clipped)) return;
  }
  CSectionClipper& sections = context.GetSectionClipper();
  if (sections.GetCutPlaneMask(face->GetPlane()) != 0) return;
  bool cut = false;
  if (!sections.IsFaceVisible(polygon, &cut)) return;
  clipped = clipped || cut;
  const CTransform t = context.GetTransform();
  // Classes 2 and 3 arise only in pass 1, where both sides are judged, so orientedTriangles is
  // filled by that pass alone.
  ShadowVertexArrayTriangles& target = cls == 1 ? PassTriangles(currentPass_) : orientedTriangles;
  // Gives oriented triangles one winding relative to their casting side: class 2 is flipped only
  // under a mirrored transform, class 3 only under an unmirrored one. Class 1 casts both ways and
  // needs no flip.
  const bool flip = cls == 1 ? false : ((cls == 3) != t.IsMirrored());
  const bool simple = polygon.IsConvex() && polygon.GetRingCount() == 1;
  // Only whole faces may use the cache, since a clipped outline can differ between instances.
  // Simple faces skip it because their fan needs no tesselation.
  if (!clipped && instanceCache_ != nullptr && !simple) {
    ShadowVertexArrayTriangles* cached = FindOrCreate(face, polygon);
    target.AppendTransformed(*cached, t, flip);
  } else {
    AddFaceCapTriangles(polygon, target, t, flip);
  }
}

ShadowVertexArrayTriangles* ShadowGroundBuilderData::FindOrCreate(CFace* face, const PolygonClipper& polygon) {
  return FindOrCreateCachedTriangles(*instanceCache_, face, polygon);
}

// Returns the face's triangles in its own coordinates, built on first use, so that one array
// serves all instances. The face alone is the key, so the polygon must be unclipped. The map holds
// the raw pointer from then on; it is deleted here only if building or inserting throws.
ShadowVertexArrayTriangles* FindOrCreateCachedTriangles(ShadowInstanceCache& cache, CFace* face,
                                                        const PolygonClipper& polygon) {
  auto found = cache.find(face);
  if (found != cache.end()) return found->second;
  auto* array = new ShadowVertexArrayTriangles(false);
  try {
    AddFaceCapTriangles(polygon, *array, CTransform(), false);
    cache.emplace(face, array);
  } catch (...) {
    delete array;
    throw;
  }
  return array;
}

// Sorts a casting edge into a soft record, a crease record or a plain line. Records arise only in
// pass 1; in later passes a soft edge is added as a line.
void ShadowGroundBuilderData::ProcessEdge(CEdge* edge, ShadowBuildContext& context, const ShadowRenderParams& params) {
  if (!IsEdgeShadowCaster(edge, context, params)) return;
  enum { kSoft, kCrease, kPlain } kind = kPlain;
  ShadowSoftEdge soft;
  ShadowCreaseEdge crease;
  if (edge->GetFlagBit3(context.GetOptions())) {
    if (GetEdgeFaceNormals(edge, context, soft))
      kind = kSoft;
    else if (currentPass_ == 1)
      return;
  } else if (currentPass_ == 1 && GetGroundEdgeInfo(edge, crease)) {
    kind = kCrease;
  } else if (!HasNoCastingFaces(edge)) {
    return;
  }
  // The trimmed ends serve plain lines only. For soft and crease edges the clipping decides
  // whether the edge is kept, and the record stores its full length.
  CPoint3d p0 = edge->GetStartVertex()->GetPosition();
  CPoint3d p1 = edge->GetEndVertex()->GetPosition();
  if (clipToGround && !ClipSegmentAbovePlane(p0, p1, params.groundPlane)) return;
  if (!context.ClipSegment(p0, p1)) return;
  const CTransform t = context.GetTransform();
  // Normalized again because a scaling transform changes a vector's length.
  auto unitVector = [&t](const CVector3d& v) { return ShadowBuildersUnit(t.TransformVector(v)); };
  if (kind == kSoft && currentPass_ == 1) {
    // The silhouette flag starts false and is filled in by pass 2, once the light direction
    // matters.
    softEdges.push_back({t.TransformPoint(soft.start), t.TransformPoint(soft.end), unitVector(soft.normal0),
                         unitVector(soft.normal1), false});
  } else if (kind == kCrease) {
    creaseEdges.push_back({t.TransformPoint(crease.start), t.TransformPoint(crease.end), unitVector(crease.normal0),
                           unitVector(crease.normal1)});
  } else {
    PassLines(currentPass_).AddLine(t.TransformPoint(p0), t.TransformPoint(p1));
  }
}

// --- ground builders ------------------------------------------------------------

void ShadowGroundBuilder::Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass,
                                bool /*cacheable*/) {
  CComponent* root = params.model != nullptr ? params.model->GetRootComponent() : nullptr;
  if (root == nullptr) return;
  if (pass == 1) {
    // Noted here so that passes 2 and 3 can skip the whole walk when no used definition turns that
    // way. Definitions without instances don't count, and the scan stops once both kinds are
    // found.
    hasCameraFacing = hasSunFacing = false;
    CDefinitionList* definitions = root->GetDefinitionList();
    for (int i = 0; definitions != nullptr && i < definitions->Count() && !(hasCameraFacing && hasSunFacing); ++i) {
      auto* definition = dynamic_cast<CComponentDefinition*>(definitions->GetAt(static_cast<unsigned>(i)));
      if (definition == nullptr || definition->GetInstanceCount() == 0) continue;
      const CComponentBehavior* behavior = definition->GetBehavior();
      if (behavior == nullptr || !behavior->GetAlwaysFaceCamera()) continue;
      if (behavior->GetShadowsFaceSun())
        hasSunFacing = true;
      else
        hasCameraFacing = true;
    }
    Traverse(root, context, params, false, false);
  } else if (pass == 2) {
    if (hasSunFacing) Traverse(root, context, params, false, false);
    // Runs even when nothing faces the sun, because the soft edges come from pass 1 and their
    // outline state depends on the light.
    for (ShadowSoftEdge& record : softEdges) record.sunSilhouette = IsSunSilhouette(record, params.lightDirection2);
  } else if (pass == 3) {
    if (hasCameraFacing) Traverse(root, context, params, false, false);
  }
}

// Has the source build the same pass, which is skipped if still valid there, then keeps a copy of
// the result cut off at z = 0. The source's own arrays stay unclipped.
void ShadowGroundSharedBuilder::Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass,
                                      bool cacheable) {
  if (source == nullptr) return;
  const mirova::geometry::CPlane3d ground(0.0, 0.0, 1.0, 0.0);
  if (pass == 1) {
    source->BuildPass1(context, params, cacheable);
    source->pass1Triangles.AddClippedAbovePlane(ground, pass1Triangles);
    source->pass1Lines.AddClippedAbovePlane(ground, pass1Lines);
    source->orientedTriangles.AddClippedAbovePlane(ground, orientedTriangles);
  } else if (pass == 2) {
    source->BuildPass2(context, params, cacheable);
    source->pass2Triangles.AddClippedAbovePlane(ground, pass2Triangles);
    source->pass2Lines.AddClippedAbovePlane(ground, pass2Lines);
    // Edge records are copied in pass 2, not pass 1, because the source sets their silhouette
    // flags there. They are cleared by hand since ClearPass2 leaves them alone.
    softEdges.clear();
    // Each record is taken by value, so trimming its ends doesn't shorten the source's edge.
    for (ShadowSoftEdge record : source->softEdges)
      if (ClipSegmentAbovePlane(record.start, record.end, ground)) softEdges.push_back(record);
    creaseEdges.clear();
    for (ShadowCreaseEdge record : source->creaseEdges)
      if (ClipSegmentAbovePlane(record.start, record.end, ground)) creaseEdges.push_back(record);
  } else if (pass == 3) {
    source->BuildPass3(context, params, cacheable);
    source->pass3Triangles.AddClippedAbovePlane(ground, pass3Triangles);
    source->pass3Lines.AddClippedAbovePlane(ground, pass3Lines);
  }
}

}  // namespace vellomar::graphics
