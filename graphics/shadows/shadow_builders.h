// The shadow builders: the build context that carries the instance path,
// transforms and section planes through a walk of the model, the caster
// tests, face caps, and the builders that collect what falls on the ground.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/shadows/shadow_render_params.h"
#include "graphics/shadows/shadow_vertex_array.h"
#include "model/operations/tesselator.h"
#include "model/styles/section_clipper.h"

class CComponent;
class CComponentInstance;
class CDrawingElement;
class CEdge;
class CFace;
class CMaterial;
class PolygonClipper;

namespace vellomar::graphics {

// Faces tessellated once in their own coordinates, shared by the builders.
using ShadowInstanceCache = std::map<CFace*, ShadowVertexArrayTriangles*>;

class ShadowBuildContext {
 public:
  explicit ShadowBuildContext(const ShadowRenderParams& params);

  CVellomarModel* GetModel() const { return model_; }
  const CViewDefinition* GetView() const { return view_; }
  mirova::geometry::CTransform GetTransform() const { return transforms_.back(); }
  // Enters an instance: its transform on the stack, the section planes and
  // the params carried into its space.
  void PushInstance(CComponentInstance* instance, ShadowRenderParams& params);
  void PopInstance(CComponentInstance* instance);
  void PushTransform(const mirova::geometry::CTransform& transform);
  // False when the section planes remove the whole segment; else trims it.
  bool ClipSegment(mirova::geometry::CPoint3d& p, mirova::geometry::CPoint3d& q) const;
  CSectionClipper& GetSectionClipper() { return sectionClipper_; }
  InstancePathState& GetInstancePath() { return instancePath_; }
  const CRenderingOptions* GetOptions() const;
  double GetPixelScale() const { return pixelScale_; }

 private:
  CVellomarModel* model_;
  const CViewDefinition* view_;
  double pixelScale_ = 1.0;
  CSectionClipper sectionClipper_;
  InstancePathState instancePath_;
  std::vector<mirova::geometry::CTransform> transforms_;
};

// A soft edge between two non-casting faces, with each face's in-face
// direction; sunSilhouette is recomputed when the sun moves.
struct ShadowSoftEdge {
  mirova::geometry::CPoint3d start;
  mirova::geometry::CPoint3d end;
  mirova::geometry::CVector3d normal0;
  mirova::geometry::CVector3d normal1;
  bool sunSilhouette = false;
};

// An edge whose casting faces share a one-sided class.
struct ShadowCreaseEdge {
  mirova::geometry::CPoint3d start;
  mirova::geometry::CPoint3d end;
  mirova::geometry::CVector3d normal0;
  mirova::geometry::CVector3d normal1;
};

// --- caster tests ---------------------------------------------------------------

bool IsInstanceShadowVisible(CComponentInstance* instance, ShadowBuildContext& context);
bool IsFaceShadowVisible(CFace* face, ShadowBuildContext& context);
CMaterial* GetLitSideMaterial(CFace* face, bool front, ShadowBuildContext& context);
// 0 none, 4 in the depth buffer (no cap), 5 see-through (a light cap).
int GetVolumeCastClass(CFace* face, ShadowBuildContext& context, const ShadowRenderParams& params);
// 0 none, 1 both sides, 2 front only, 3 back only.
int GetGroundCastClass(CFace* face, bool doubleSided, ShadowBuildContext& context, const ShadowRenderParams& params);
bool IsEdgeShadowCaster(CEdge* edge, ShadowBuildContext& context, const ShadowRenderParams& params);
bool HasNoCastingFaces(CEdge* edge);
bool GetEdgeFaceNormals(CEdge* edge, ShadowBuildContext& context, ShadowSoftEdge& out);
bool IsSunSilhouette(const ShadowSoftEdge& record, const mirova::geometry::CVector3d& lightDirection);
bool GetGroundEdgeInfo(CEdge* edge, ShadowCreaseEdge& out);

mirova::geometry::CTransform ComputeShadowInstanceTransform(CComponentInstance* instance,
                                                            const mirova::geometry::CVector3d& cameraDirection,
                                                            const mirova::geometry::CVector3d& lightDirection,
                                                            const mirova::geometry::CTransform& current);
// A fan for a single convex loop, else the tessellator; flip reverses.
void AddFaceCapTriangles(const PolygonClipper& polygon, ShadowVertexArrayTriangles& triangles,
                         const mirova::geometry::CTransform& transform, bool flip);
// The face's triangles in its own coordinates from the cache, tessellated
// from the polygon and kept there on first use.
ShadowVertexArrayTriangles* FindOrCreateCachedTriangles(ShadowInstanceCache& cache, CFace* face,
                                                        const PolygonClipper& polygon);
// Keeps the part of pq at or above the plane's tolerance; false when none.
bool ClipSegmentAbovePlane(mirova::geometry::CPoint3d& p, mirova::geometry::CPoint3d& q,
                           const mirova::geometry::CPlane3d& plane);

// Receives the tessellator's independent triangles three vertices at a time.
class ShadowFaceClipperCallback : public mirova::Tesselator::Callback {
 public:
  ShadowFaceClipperCallback(const mirova::geometry::CTransform& transform, bool flip,
                            ShadowVertexArrayTriangles* output)
      : transform_(transform), flip_(flip), output_(output) {}
  void Begin() override { vertexCount_ = 0; }
  void Vertex(const mirova::geometry::CPoint3d& position) override;
  void End() override {}

 private:
  int32_t vertexCount_ = 0;
  mirova::geometry::CPoint3d first_;
  mirova::geometry::CPoint3d second_;
  mirova::geometry::CTransform transform_;
  bool flip_;
  ShadowVertexArrayTriangles* output_;
};

// --- builders -------------------------------------------------------------------

// Three passes kept until invalidated: static geometry, what depends on the
// sun, what depends on the camera (never kept).
class ShadowBaseBuilder {
 public:
  virtual void Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass, bool cacheable);
  virtual void ClearPass1() {}
  virtual void ClearPass2() {}
  virtual void ClearPass3() {}
  virtual bool UsesPass1() { return true; }
  virtual bool UsesPass2() { return true; }
  virtual bool UsesPass3() { return true; }
  virtual void FinishPass1() {}
  virtual void FinishPass2() {}
  virtual void FinishPass3() {}
  virtual void ReleaseAll() {}

  // Rebuilds the invalid passes; with an operation open nothing is kept.
  void Update(const ShadowRenderParams& params, bool operationOpen);
  void BuildPass1(ShadowBuildContext& context, const ShadowRenderParams& params, bool cacheable);
  void BuildPass2(ShadowBuildContext& context, const ShadowRenderParams& params, bool cacheable);
  void BuildPass3(ShadowBuildContext& context, const ShadowRenderParams& params, bool cacheable);
  void Invalidate() { pass1Valid_ = pass2Valid_ = pass3Valid_ = false; }
  void InvalidateSunDependent() { pass2Valid_ = pass3Valid_ = false; }
  void InvalidatePass3() { pass3Valid_ = false; }

  void SetInstanceCache(ShadowInstanceCache* cache) { instanceCache_ = cache; }
  ShadowInstanceCache* GetInstanceCache() const { return instanceCache_; }
  int GetCurrentPass() const { return currentPass_; }
  bool IsPass1Valid() const { return pass1Valid_; }
  bool IsPass2Valid() const { return pass2Valid_; }
  bool IsPass3Valid() const { return pass3Valid_; }

 protected:
  ~ShadowBaseBuilder() = default;

  ShadowInstanceCache* instanceCache_ = nullptr;
  int currentPass_ = 0;
  bool pass1Valid_ = false;
  bool pass2Valid_ = false;
  bool pass3Valid_ = false;
};

// Caster triangles and edge segments of the model, in model coordinates.
class ShadowGroundBuilderData : public ShadowBaseBuilder {
 public:
  explicit ShadowGroundBuilderData(const char* name);
  void ClearPass1() override;
  void ClearPass2() override;
  void ClearPass3() override;
  void FinishPass1() override;
  void FinishPass2() override;
  void FinishPass3() override;
  void ReleaseAll() override;

  void Traverse(CComponent* component, ShadowBuildContext& context, const ShadowRenderParams& params,
                bool cameraDependent, bool sunDependent);
  void ProcessFace(CFace* face, ShadowBuildContext& context, const ShadowRenderParams& params);
  void ProcessEdge(CEdge* edge, ShadowBuildContext& context, const ShadowRenderParams& params);
  ShadowVertexArrayTriangles* FindOrCreate(CFace* face, const PolygonClipper& polygon);

  ShadowVertexArrayTriangles& PassTriangles(int pass);
  ShadowVertexArrayLines& PassLines(int pass);

  bool clipToGround = true;
  ShadowVertexArrayTriangles pass1Triangles;
  ShadowVertexArrayLines pass1Lines;
  ShadowVertexArrayTriangles pass2Triangles;
  ShadowVertexArrayLines pass2Lines;
  ShadowVertexArrayTriangles pass3Triangles;
  ShadowVertexArrayLines pass3Lines;
  ShadowVertexArrayTriangles orientedTriangles;
  std::vector<ShadowSoftEdge> softEdges;
  std::vector<ShadowCreaseEdge> creaseEdges;
};

class ShadowGroundBuilder : public ShadowGroundBuilderData {
 public:
  explicit ShadowGroundBuilder(const char* name) : ShadowGroundBuilderData(name) {}
  void Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass, bool cacheable) override;
  bool UsesPass2() override { return hasSunFacing || !softEdges.empty() || !creaseEdges.empty(); }
  bool UsesPass3() override { return hasCameraFacing; }

  bool hasCameraFacing = false;
  bool hasSunFacing = false;
};

// The casters unclipped: caps for Z-pass+ and the source of the ground copy.
class ShadowZpassPlusBuilder : public ShadowGroundBuilder {
 public:
  explicit ShadowZpassPlusBuilder(const char* name) : ShadowGroundBuilder(name) { clipToGround = false; }
};

// The Z-pass+ builder's geometry clipped to above z = 0: what the ground
// drawer projects.
class ShadowGroundSharedBuilder : public ShadowGroundBuilderData {
 public:
  explicit ShadowGroundSharedBuilder(const char* name) : ShadowGroundBuilderData(name) {}
  void Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass, bool cacheable) override;
  bool UsesPass2() override { return source != nullptr && source->UsesPass2(); }
  bool UsesPass3() override { return source != nullptr && source->UsesPass3(); }

  ShadowGroundBuilder* source = nullptr;
};

}  // namespace vellomar::graphics
