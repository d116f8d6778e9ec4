/*
 * Builds shadow volumes from the model and draws them as stencil counts. Build runs in passes: 1
 * looks for casters that turn to the camera, 2 collects those that do not depend on it, 3 adds the
 * dependent ones and the edge fins. CollectCasters walks the component tree; within a component,
 * faces first vote on their edges, then the edges turn the votes into side quads. Sides are stored
 * by their upper corners and extruded along the light to a height shared by passes 2 and 3. The
 * drawer reads the builder's arrays and has three stencil methods and a debug view.
 */
#include "graphics/shadows/shadow_volumes.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/plane3d.h"
#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/utils/color.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/shadows/shadow_drawers.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/polygon_clipper.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

constexpr uint32_t kShadowVolumesFront = 1028;
constexpr uint32_t kShadowVolumesBack = 1029;
constexpr uint32_t kShadowVolumesKeep = 7680;
constexpr uint32_t kShadowVolumesIncr = 7682;
constexpr uint32_t kShadowVolumesDecr = 7683;
constexpr uint32_t kShadowVolumesIncrWrap = 34055;
constexpr uint32_t kShadowVolumesDecrWrap = 34056;
constexpr uint32_t kShadowVolumesLines = 6913;
constexpr uint32_t kShadowVolumesFill = 6914;

CVector3d ShadowVolumesCross(const CVector3d& a, const CVector3d& b) {
  return CVector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double ShadowVolumesDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CVector3d ShadowVolumesBetween(const CPoint3d& from, const CPoint3d& to) {
  return CVector3d(to.x - from.x, to.y - from.y, to.z - from.z);
}

// A plane through three corners in order: unit((b - a) x (c - a)) and d.
bool ShadowVolumesFacing(const CPoint3d& a, const CPoint3d& b, const CPoint3d& c, const ShadowRenderParams& params) {
  // In perspective the triangle faces the viewer when the eye lies on the positive side of its
  // plane; in a parallel view, when its normal runs against the view direction: (0, 0, 1) against
  // (0, 0, -1) gives -1 and faces. Edge-on counts as not facing. The sign follows from the corner
  // order, so winding matters.
  CVector3d n = ShadowVolumesCross(ShadowVolumesBetween(a, b), ShadowVolumesBetween(a, c));
  n.Normalize();
  if (params.perspective) {
    const double d = -(n.x * a.x + n.y * a.y + n.z * a.z);
    return n.x * params.eye.x + n.y * params.eye.y + n.z * params.eye.z + d > 0.0;
  }
  return ShadowVolumesDot(n, params.viewDirection) < 0.0;
}

mirova::gl::GLStateCache* ShadowVolumesStateCache(mirova::gl::IDrawingHelper& helper) {
  mirova::gl::IGLContext* context = helper.GetGLContext();
  return context != nullptr ? context->GetStateCache() : nullptr;
}

}  // namespace

// Returns the world size of a pixel at the segment's midpoint, times the pixel scale: a view 20
// high over 1000 pixels at scale 1 gives 0.02. BuildEdgeFins offsets by this to both sides, so a
// fin is twice as wide. Without a view the width is 0.
double ComputeEdgeFinHalfWidth(const CPoint3d& a, const CPoint3d& b, ShadowBuildContext& context,
                               const ShadowRenderParams& params) {
  const CViewDefinition* view = context.GetView();
  if (view == nullptr) return 0.0;
  // A view less than a pixel high has no pixel to size a fin by.
  const int pixels = static_cast<int>(view->GetViewportHeight());
  if (pixels < 1) return 0.0;
  double height = 0.0;
  if (params.perspective) {
    const CPoint3d mid((a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5);
    const double depth = ShadowVolumesDot(ShadowVolumesBetween(params.eye, mid), params.viewDirection);
    // Depth is measured along the view direction; clamping it to the near plane keeps a usable
    // size for segments nearer than that or behind the eye.
    height = view->GetViewHeightAtDistance(std::max(view->GetNearPlane(), depth));
  } else {
    height = view->GetOrthoHeight();
  }
  double w = height / pixels * context.GetPixelScale();
  const CCamera& camera = view->GetCamera();
  if (camera.Is2D) w *= camera.Scale2D;
  return w;
}

// --- builder --------------------------------------------------------------------

ShadowVolumesBuilder::ShadowVolumesBuilder() = default;

void ShadowVolumesBuilder::ClearPass2() {
  pass2VertexCount = 0;
  pass2Sides.Clear();
  pass2Caps.Clear();
  pass2Segments.clear();
}

// Fins go with pass 3 although some come from pass2Segments: their width depends on the view while
// the segments do not, so pass 3 can be rebuilt with pass 2 kept.
void ShadowVolumesBuilder::ClearPass3() {
  pass3Sides.Clear();
  pass3Caps.Clear();
  finQuads.Clear();
  finCaps.Clear();
  pass3Segments.clear();
}

// This frees just the look-up tables. Extrusion moves points by index and needs no table, so
// ReextrudePass2 still works afterwards.
void ShadowVolumesBuilder::FinishPass2() {
  pass2Sides.FinishBuild();
  pass2Caps.FinishBuild();
}

void ShadowVolumesBuilder::FinishPass3() {
  pass3Sides.FinishBuild();
  pass3Caps.FinishBuild();
  finQuads.FinishBuild();
  finCaps.FinishBuild();
}

void ShadowVolumesBuilder::ReleaseAll() {
  ClearPass2();
  ClearPass3();
  for (ShadowVertexArrayQuadsAsTris* a : {&pass2Sides, &pass3Sides, &finQuads, &finCaps}) a->Release();
  pass2Caps.Release();
  pass3Caps.Release();
  std::vector<ShadowSegment>().swap(pass2Segments);
  std::vector<ShadowSegment>().swap(pass3Segments);
}

// Passes build on one another: 3 reads the flag of pass 1 and the height, vertex count and
// segments of pass 2. CollectCasters goes by currentPass_, which is not set here, so it must
// already match pass.
void ShadowVolumesBuilder::Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass,
                                 bool /*cacheable*/) {
  CComponent* root = params.model != nullptr ? params.model->GetRootComponent() : nullptr;
  if (pass == 1) {
    hasCameraFacingCasters = false;
    CDefinitionList* definitions = root != nullptr ? root->GetDefinitionList() : nullptr;
    for (int i = 0; definitions != nullptr && i < definitions->Count(); ++i) {
      auto* definition = dynamic_cast<CComponentDefinition*>(definitions->GetAt(static_cast<unsigned>(i)));
      // A definition counts if it is placed at least once, turns to the camera and has a shadow
      // that does not face the sun, since its shadow then changes with the view. One such
      // definition settles the flag.
      if (definition == nullptr || definition->GetInstanceCount() == 0) continue;
      const CComponentBehavior* behavior = definition->GetBehavior();
      if (behavior != nullptr && behavior->GetAlwaysFaceCamera() && !behavior->GetShadowsFaceSun()) {
        hasCameraFacingCasters = true;
        break;
      }
    }
  } else if (pass == 2) {
    if (root != nullptr) CollectCasters(context, params, root, false, false);
    const int32_t n = pass2Sides.PrepareExtrusion();
    pass2VertexCount = n;
    // With an upward unit normal, the plane equation z + d = 0 puts the receiver at z = -d; d = 5
    // means z = -5.
    extrusionHeight = -params.receiverPlane.d;
    pass2Sides.Extrude(n, params.lightDirection, extrusionHeight);
  } else if (pass == 3) {
    if (hasCameraFacingCasters && root != nullptr) CollectCasters(context, params, root, false, false);
    // An eye below the volumes' lower end pulls that end down to its own height, for example from
    // 0 to -3. The pass 2 sides are already extruded, so their lower corners are projected again;
    // the pass 3 sides follow with the new height, which ReextrudePass2 uses as well.
    if (params.eye.z < extrusionHeight) {
      extrusionHeight = params.eye.z;
      pass2Sides.Extrude(pass2VertexCount, params.lightDirection, extrusionHeight);
    }
    const int32_t m = pass3Sides.PrepareExtrusion();
    pass3Sides.Extrude(m, params.lightDirection, extrusionHeight);
    if (params.edgesCastShadows) {
      BuildEdgeFins(context, params, pass2Segments);
      BuildEdgeFins(context, params, pass3Segments);
    }
  }
}

void ShadowVolumesBuilder::CollectCasters(ShadowBuildContext& context, const ShadowRenderParams& outer,
                                          CComponent* component, bool shadowsFaceSun, bool cameraDependent) {
  if (component == nullptr) return;
  const ShadowRenderParams params = outer;
  CSectionPlane* section = component->GetActiveSectionPlane(context.GetOptions());
  // The plane stays pushed during the recursion below, so it applies to nested instances too; the
  // scope exit pops it when the method ends.
  if (section != nullptr) context.GetSectionClipper().PushSectionPlane(section);
  mirova::utils::ScopeExit popSection([&] {
    if (section != nullptr) context.GetSectionClipper().PopSectionPlane();
  });

  std::vector<CEntity*> entities;
  OrderedSetIterator<CDrawingElement*> walk(&component->GetEntityList());
  CEntity* entity = nullptr;
  while (walk.Next(entity)) entities.push_back(entity);

  // Pass 2 takes geometry independent of the camera, pass 3 the dependent rest. The three walks
  // must stay in order: votes are zeroed, faces add to them, edges use the sum. Instances of one
  // definition share its edges, so without the reset the votes of an earlier instance would carry
  // over.
  if ((currentPass_ == 2 && !cameraDependent) || (currentPass_ == 3 && cameraDependent)) {
    for (CEntity* e : entities)
      if (auto* edge = dynamic_cast<CEdge*>(e)) edge->SetShadowVotes(0);
    for (CEntity* e : entities)
      if (auto* face = dynamic_cast<CFace*>(e)) AddFaceSides(context, params, face, shadowsFaceSun);
    for (CEntity* e : entities)
      if (auto* edge = dynamic_cast<CEdge*>(e)) AddEdgeSides(context, params, edge);
  }

  for (CEntity* e : entities) {
    auto* instance = dynamic_cast<CComponentInstance*>(e);
    if (instance == nullptr || instance->GetDefinition() == nullptr) continue;
    CComponentDefinition* definition = instance->GetDefinition();
    const CComponentBehavior* behavior = definition->GetBehavior();
    const bool faceCamera = behavior != nullptr && behavior->GetAlwaysFaceCamera();
    const bool faceSun = behavior != nullptr && behavior->GetShadowsFaceSun();
    const bool childCameraDependent = cameraDependent || (faceCamera && !faceSun);
    const bool childFaceSun = shadowsFaceSun || (faceCamera && faceSun);
    // Pass 2 leaves out a camera-dependent subtree as a whole. Pass 3 has to descend through
    // independent instances as well, since a dependent one may be nested inside.
    if (currentPass_ == 1 || (currentPass_ == 2 && childCameraDependent)) continue;
    if (!IsInstanceShadowVisible(instance, context)) continue;
    // Each instance gets its own copy, so what PushInstance changes in it does not reach the
    // siblings. The pop runs before the next turn.
    ShadowRenderParams local = params;
    context.PushInstance(instance, local);
    mirova::utils::ScopeExit popInstance([&] { context.PopInstance(instance); });
    CollectCasters(context, local, definition, childFaceSun, childCameraDependent);
  }
}

void ShadowVolumesBuilder::AddFaceSides(ShadowBuildContext& context, const ShadowRenderParams& params, CFace* face,
                                        bool capAlways) {
  const int cls = GetVolumeCastClass(face, context, params);
  face->SetVisitMark(cls);
  if (cls == 0) return;
  CSectionClipper& sections = context.GetSectionClipper();
  if (sections.GetCutPlaneMask(face->GetPlane()) != 0) return;
  // The face's own loops: openings are not its edges.
  PolygonClipper polygon(face, nullptr, true);
  for (int l = 1; l < face->GetLoopCount(); ++l) polygon.AddLoopRing(face->GetLoopAt(l), nullptr, nullptr, true, false);
  bool cut = false;
  if (polygon.GetRingCount() == 0 || !sections.IsFaceVisible(polygon, &cut)) return;

  const mirova::geometry::CPlane3d& plane = face->GetPlane();
  const CVector3d& light = params.lightDirection;
  const mirova::geometry::CUnitVector3d normal = face->GetNormal();
  const bool frontLit = normal.x * light.x + normal.y * light.y + normal.z * light.z < 0.0;
  const CTransform t = context.GetTransform();
  const bool mirrored = t.IsMirrored();
  for (int ring = 0; ring < polygon.GetRingCount(); ++ring) {
    for (int i = 0; i < polygon.GetRingSize(ring); ++i) {
      CPoint3d p, q;
      CEdge* edge = polygon.GetSegment(ring, i, p, q);
      // A back-lit face is walked the other way round, so its sides wind as if its lit side were
      // the front.
      if (!frontLit) std::swap(p, q);
      p = plane.ProjectPoint(p);
      q = plane.ProjectPoint(q);
      CVector3d dir = ShadowVolumesBetween(p, q);
      dir.Normalize();
      const CVector3d across = ShadowVolumesCross(light, dir);
      if (ShadowVolumesDot(across, across) < 1e-20) continue;
      // Segments with an edge vote instead of adding a quad: +1 if they run from the edge's start
      // to its end, -1 otherwise. Two lit faces that walk a shared edge in opposite directions sum
      // to 0, so no side arises inside a lit surface. If one of them is back-lit, its walk is
      // reversed and the sum is +2 or -2. Segments without an edge have nothing to cancel with and
      // get their quad at once.
      if (edge != nullptr) {
        const CVector3d along =
            ShadowVolumesBetween(edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition());
        const int16_t vote = ShadowVolumesDot(along, dir) > 0.0 ? 1 : -1;
        edge->SetShadowVotes(static_cast<int16_t>(edge->GetShadowVotes() + vote));
        continue;
      }
      CPoint3d a = t.TransformPoint(p), b = t.TransformPoint(q);
      // Mirroring reverses the winding; swapping the ends restores it.
      if (mirrored) std::swap(a, b);
      PassSides().AddSideQuad(a, b);
    }
  }

  if (!capAlways && cls != 5) return;
  // Back-lighting and mirroring each reverse the cap once, so together they cancel: a mirrored
  // back-lit face is not flipped.
  const bool flip = mirrored ? frontLit : !frontLit;
  const bool simple = polygon.IsConvex() && polygon.GetRingCount() == 1;
  // A cut outline depends on the active sections and not on the face alone, so it is triangulated
  // directly and kept out of the cache.
  if (cut || instanceCache_ == nullptr || simple)
    AddFaceCapTriangles(polygon, PassCaps(), t, flip);
  else
    PassCaps().AppendTransformed(*FindOrCreateCachedTriangles(*instanceCache_, face, polygon), t, flip);
}

void ShadowVolumesBuilder::AddEdgeSides(ShadowBuildContext& context, const ShadowRenderParams& params, CEdge* edge) {
  CPoint3d p = edge->GetStartVertex()->GetPosition();
  CPoint3d q = edge->GetEndVertex()->GetPosition();
  if (!context.ClipSegment(p, q)) return;
  const CTransform t = context.GetTransform();
  int votes = edge->GetShadowVotes();
  // The sign gives the direction of the side, the size the number of quads: votes of -2 swap the
  // ends and add the same quad twice, so it counts twice in the stencil.
  if (votes != 0) {
    if (votes < 0) {
      std::swap(p, q);
      votes = -votes;
    }
    CPoint3d a = t.TransformPoint(p), b = t.TransformPoint(q);
    if (t.IsMirrored()) std::swap(a, b);
    for (int i = 0; i < votes; ++i) PassSides().AddSideQuad(a, b);
    return;
  }
  // A sum of 0 can mean that faces cancelled out or that none voted, so the edge must still
  // qualify before it casts as a line.
  if (!IsEdgeShadowCaster(edge, context, params)) return;
  bool casts = false;
  if (edge->GetFlagBit3(context.GetOptions())) {
    ShadowSoftEdge record;
    casts = GetEdgeFaceNormals(edge, context, record) && IsSunSilhouette(record, params.lightDirection);
  } else {
    casts = HasNoCastingFaces(edge);
  }
  if (casts) PassSegments().push_back({t.TransformPoint(p), t.TransformPoint(q)});
}

void ShadowVolumesBuilder::BuildEdgeFins(ShadowBuildContext& context, const ShadowRenderParams& params,
                                         const std::vector<ShadowSegment>& segments) {
  const CVector3d& light = params.lightDirection2;
  const double receiver = -params.receiverPlane.d;
  for (const ShadowSegment& s : segments) {
    const double w = ComputeEdgeFinHalfWidth(s.start, s.end, context, params);
    CVector3d side = ShadowVolumesCross(light, ShadowVolumesBetween(s.start, s.end));
    side.Normalize();
    const CVector3d p(side.x * w, side.y * w, side.z * w);
    const CPoint3d upper[4] = {s.start + p, s.start - p, s.end + p, s.end - p};
    uint32_t index[8];
    for (int i = 0; i < 4; ++i) index[i] = finQuads.InsertOrFindPoint(upper[i]);
    for (int i = 0; i < 4; ++i) index[4 + i] = finQuads.InsertOrFindPoint(ProjectAlongDirection(upper[i], receiver, light));
    // 0 A+p, 1 A-p, 2 B+p, 3 B-p; their projections +4.
    const CPoint3d lower[4] = {finQuads.GetPoint3d(index[4]), finQuads.GetPoint3d(index[5]),
                               finQuads.GetPoint3d(index[6]), finQuads.GetPoint3d(index[7])};
    // One top quad and four sides form a prism that is open at the bottom. It ends on the receiver
    // plane and not at extrusionHeight, so a lowered eye does not lengthen it.
    finQuads.AddQuad(upper[0], upper[2], upper[3], upper[1]);
    finQuads.AddQuad(upper[0], lower[0], lower[2], upper[2]);
    finQuads.AddQuad(upper[2], lower[2], lower[3], upper[3]);
    finQuads.AddQuad(upper[3], lower[3], lower[1], upper[1]);
    finQuads.AddQuad(upper[1], lower[1], lower[0], upper[0]);
    finCaps.AddQuad(upper[0], upper[2], upper[3], upper[1]);
  }
}

// Moves just the lower corners; which edges have sides, and their upper corners, stay as the last
// pass 2 chose them for its light.
void ShadowVolumesBuilder::ReextrudePass2(const CVector3d& lightDirection) {
  pass2Sides.Extrude(pass2VertexCount, lightDirection, extrusionHeight);
}

// --- drawer ---------------------------------------------------------------------

bool ShadowVolumesDrawer::DrawArrays(mirova::gl::IDrawingHelper& helper, bool sidesAndCaps, bool fins,
                                     bool toggleOffset) {
  if (builder_ == nullptr || !program_.IsUsable()) return false;
  mirova::gl::GLStateCache* cache = ShadowVolumesStateCache(helper);
  if (cache == nullptr) return false;
  ApplyShadowVolumesShaderUniforms(helper, program_);
  ShaderProgramRestorer restorer(*cache);
  cache->SetShaderProgram(&program_);
  if (sidesAndCaps) {
    ShadowVertexArrayQuadsDrawer(&builder_->pass2Sides).Draw(helper);
    ShadowVertexArrayQuadsDrawer(&builder_->pass3Sides).Draw(helper);
    ShadowVertexArrayTrianglesDrawer(&builder_->pass2Caps).Draw(helper);
    ShadowVertexArrayTrianglesDrawer(&builder_->pass3Caps).Draw(helper);
  }
  if (fins) {
    const bool offset = helper.IsPolygonOffsetFillEnabled();
    if (toggleOffset) helper.SetPolygonOffsetFillEnabled(false);
    mirova::utils::ScopeExit restore([&] {
      if (toggleOffset) helper.SetPolygonOffsetFillEnabled(offset);
    });
    ShadowVertexArrayQuadsDrawer(&builder_->finQuads).Draw(helper);
  }
  return true;
}

bool ShadowVolumesDrawer::DrawGeometry(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params) {
  return DrawArrays(helper, true, params.edgesCastShadows, true);
}

// Stands in for face culling: the facing of each quad is computed from its first three corners,
// and the stencil operation is set before it is drawn, incrementing for facing quads and
// decrementing for the others where the depth test fails.
void ShadowVolumesDrawer::DrawQuadsByFacing(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params,
                                            const ShadowVertexArrayQuadsAsTris& quads) {
  CPoint3d u0, l0, l1, u1;
  for (size_t i = 0; i < quads.GetQuadCount(); ++i) {
    quads.GetQuad(i, u0, l0, l1, u1);
    const bool facing = ShadowVolumesFacing(u0, l0, l1, params);
    helper.SetStencilOp(kShadowVolumesKeep, facing ? kShadowVolumesIncr : kShadowVolumesDecr, kShadowVolumesKeep);
    helper.Begin(6);
    helper.Vertex(u0);
    helper.Vertex(l0);
    helper.Vertex(l1);
    helper.Vertex(u1);
    helper.End();
  }
}

void ShadowVolumesDrawer::DrawTrianglesByFacing(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params,
                                                const ShadowVertexArrayTriangles& triangles) {
  CPoint3d a, b, c;
  for (size_t i = 0; i < triangles.GetTriangleCount(); ++i) {
    triangles.GetTriangle(i, a, b, c);
    const bool facing = ShadowVolumesFacing(a, b, c, params);
    helper.SetStencilOp(kShadowVolumesKeep, facing ? kShadowVolumesIncr : kShadowVolumesDecr, kShadowVolumesKeep);
    helper.Begin(4);
    helper.Vertex(a);
    helper.Vertex(b);
    helper.Vertex(c);
    helper.End();
  }
}

// Volumes are counted where the depth test fails, front faces adding and back faces subtracting.
// Method 1 does both in one draw, 2 in two draws with opposite culling, 3 primitive by primitive;
// other values draw nothing.
void ShadowVolumesDrawer::Draw(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params, int method) {
  if (builder_ == nullptr) return;
  ShadowDrawerUtils::FullShadowsStateSaver saver(&helper);
  if (method == 1) {
    // Both sides are rasterised in one draw, so a decrement may reach a pixel before its
    // increment; the wrapping operations keep the sum right where clamping at 0 would lose it.
    helper.SetCullFace(0);
    helper.SetStencilOpSeparate(kShadowVolumesFront, kShadowVolumesKeep, kShadowVolumesIncrWrap, kShadowVolumesKeep);
    helper.SetStencilOpSeparate(kShadowVolumesBack, kShadowVolumesKeep, kShadowVolumesDecrWrap, kShadowVolumesKeep);
    DrawGeometry(helper, params);
  } else if (method == 2) {
    const uint32_t cull = helper.GetCullFace();
    mirova::utils::ScopeExit restore([&] { helper.SetCullFace(cull); });
    helper.SetCullFace(kShadowVolumesBack);
    helper.SetStencilOp(kShadowVolumesKeep, kShadowVolumesIncrWrap, kShadowVolumesKeep);
    DrawGeometry(helper, params);
    helper.SetCullFace(kShadowVolumesFront);
    helper.SetStencilOp(kShadowVolumesKeep, kShadowVolumesDecrWrap, kShadowVolumesKeep);
    DrawGeometry(helper, params);
  } else if (method == 3) {
    DrawQuadsByFacing(helper, params, builder_->pass2Sides);
    DrawTrianglesByFacing(helper, params, builder_->pass2Caps);
    if (params.edgesCastShadows) {
      const bool offset = helper.IsPolygonOffsetFillEnabled();
      helper.SetPolygonOffsetFillEnabled(false);
      mirova::utils::ScopeExit restore([&] { helper.SetPolygonOffsetFillEnabled(offset); });
      DrawQuadsByFacing(helper, params, builder_->finQuads);
    }
  }
}

void ShadowVolumesDrawer::DrawDebug(mirova::gl::IDrawingHelper& helper, int flags) {
  // Bits 1 and 2 choose the faces to fill, 8 the sides and caps, 16 the fins. Without 1 or 2 even
  // the wireframe is left out. Flags of 11 (8 + 2 + 1) draw the sides and caps as grey lines, then
  // their back faces in green and their front faces in red.
  if ((flags & 3) == 0 || builder_ == nullptr) return;
  BlendStateSaver blend(&helper);
  const mirova::utils::CColor colour = helper.GetColor();
  const uint32_t cull = helper.GetCullFace();
  const uint32_t mode = helper.GetPolygonMode();
  const bool offset = helper.IsPolygonOffsetFillEnabled();
  mirova::utils::ScopeExit restore([&] {
    helper.SetPolygonOffsetFillEnabled(offset);
    helper.SetPolygonMode(mode);
    helper.SetCullFace(cull);
    helper.Color(colour);
  });
  const bool sidesAndCaps = (flags & 8) != 0;
  const bool fins = (flags & 16) != 0;
  auto tinted = [](int r, int g, int b) {
    mirova::utils::CColor c(r, g, b, 255);
    c.SetAlpha(0.5);
    return c;
  };
  // The offset is switched off once for the three draws, which is why DrawArrays is told not to
  // toggle it.
  helper.SetPolygonOffsetFillEnabled(false);
  helper.Color(tinted(128, 128, 128));
  helper.SetCullFace(0);
  helper.SetPolygonMode(kShadowVolumesLines);
  DrawArrays(helper, sidesAndCaps, fins, false);
  helper.SetPolygonMode(kShadowVolumesFill);
  if ((flags & 2) != 0) {
    helper.Color(tinted(0, 255, 0));
    helper.SetCullFace(kShadowVolumesFront);
    DrawArrays(helper, sidesAndCaps, fins, false);
  }
  if ((flags & 1) != 0) {
    helper.Color(tinted(255, 0, 0));
    helper.SetCullFace(kShadowVolumesBack);
    DrawArrays(helper, sidesAndCaps, fins, false);
  }
}

}  // namespace vellomar::graphics
