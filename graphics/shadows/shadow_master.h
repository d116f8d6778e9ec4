// The shadow engine of a renderer: keeps the shadow-casting geometry of the
// drawn model in its builders, draws it, and decides from the model's undo
// events and the notices it follows when that geometry is rebuilt.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "graphics/shadows/shadow_builders.h"
#include "graphics/shadows/shadow_drawers.h"
#include "graphics/shadows/shadow_render_params.h"
#include "graphics/shadows/shadow_volumes.h"
#include "graphics/shadows/shadow_zpass_plus.h"
#include "model/core/db_listener.h"

class CEntity;
class CVellomarModel;

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

inline constexpr const char* kOnFileNewNotification = "On File New";
inline constexpr const char* kOnFileOpenNotification = "On File Open";

namespace ShadowMasterUtils {

// Where a failed shadow build is told to the user; the default writes the
// text to the debug trace.
class UI {
 public:
  virtual ~UI() = default;
  virtual void Report(const mirova::utils::mirova_ustring& text);
};

// The process-wide reporter; null puts the default back.
void SetUI(UI* ui);
UI* GetUI();

}  // namespace ShadowMasterUtils

class ShadowMaster : public CDBListener, public mirova::IObserver {
 public:
  // The renderers build their master without a model and hand it one later.
  explicit ShadowMaster(CVellomarModel* model = nullptr);
  ShadowMaster(const ShadowMaster&) = delete;
  ShadowMaster& operator=(const ShadowMaster&) = delete;
  ~ShadowMaster() override;

  // --- undo-manager events ---
  void OnOperationStart(int32_t kind, int32_t code) override;
  void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) override;
  void OnEntityChanged(CEntity* entity) override { MarkChangedIfRelevant(entity); }
  void OnEntityErased(CEntity* entity) override { MarkChangedIfRelevant(entity); }
  void OnEntityAdded(CEntity* entity, IEntityContainer*) override { MarkChangedIfRelevant(entity); }
  void OnEntityRemoved(CEntity* entity, IEntityContainer*) override { MarkChangedIfRelevant(entity); }
  void OnComponentEditChanged(CVellomarModel*, CComponentInstance*, bool) override { changed_ = true; }
  void OnModelReset(CVellomarModel*) override { changed_ = true; }
  void OnModelDeleted(CVellomarModel* model) override;

  void OnNotification(const char* name, void* payload) override;

  // Not owned: the renderer holds the model's reference.
  CVellomarModel* GetModel() const { return model_; }
  void SetModel(CVellomarModel* model) { model_ = model; }

  // Starts and stops following the model's changes; each only once.
  void Attach();
  void Detach();
  bool IsAttached() const { return registered_; }
  // Drops every shadow geometry built so far, so the next draw builds anew.
  void InvalidateAll();
  void SetIgnoredOperations(const std::set<uint32_t>& codes) { ignoredOperations_ = codes; }
  void SetVolumeDrawingMethod(int32_t method) { volumeDrawingMethod_ = method; }
  int32_t GetVolumeDrawingMethod() const { return volumeDrawingMethod_; }

  // Each answers whether the master is healthy.
  bool BuildGroundShadows(const ShadowRenderParams& params);
  bool BuildZpassPlus(const ShadowRenderParams& params);
  bool BuildShadowVolumes(const ShadowRenderParams& params);
  void DrawGroundShadows(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params);
  // Into the stencil buffer with the drawing method (0 draws as 1).
  void DrawShadowVolumes(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params);
  void DrawZpassPlus(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params);
  // Over the shaded picture, while any "Draw Debug Volumes" switch is on.
  void DrawDebugVolumes(mirova::gl::IDrawingHelper* helper, const ShadowRenderParams& params);
  void SetZppState(bool useZpp, const double projection[16], const mirova::geometry::CVector3d& lightDirection) {
    zppDrawer_.SetState(useZpp, projection, lightDirection);
  }
  void ReextrudeVolumes(const mirova::geometry::CVector3d& lightDirection) {
    volumesBuilder_.ReextrudePass2(lightDirection);
  }
  // Frees the builders' storage, the drawers' programs and the face cache.
  void ReleaseResources();
  // After every frame: tells a failed build once and switches shadows off.
  void ReportFailure();

  bool IsHealthy() const { return healthy_; }
  // The first-build line is still to be written.
  bool IsFirstBuildDue() const { return firstBuild_; }
  bool IsOperationOpen() const { return operationOpen_; }
  ShadowGroundSharedBuilder& GetGroundBuilder() { return groundBuilder_; }
  ShadowZpassPlusBuilder& GetZppBuilder() { return zppBuilder_; }
  ShadowGroundDrawer& GetGroundDrawer() { return groundDrawer_; }
  ShadowVolumesBuilder& GetVolumesBuilder() { return volumesBuilder_; }
  ShadowVolumesDrawer& GetVolumesDrawer() { return volumesDrawer_; }
  ShadowZpassPlusDrawer& GetZppDrawer() { return zppDrawer_; }
  const ShadowInstanceCache& GetInstanceCache() const { return instanceCache_; }

  // Edge sides and instance placements of the model, as the first-build
  // report counts them.
  static void CountSidesAndInstances(CVellomarModel* model, int& sides, int& instances);

 private:
  void MarkChangedIfRelevant(CEntity* entity);
  void InvalidateSunDependent();
  void ClearInstanceCache();
  void Prepare();
  bool BuildWith(ShadowBaseBuilder& builder, const ShadowRenderParams& params);
  void ReportFirstBuild();
  bool BelongsToModel(const CEntity* entity) const;

  CVellomarModel* model_ = nullptr;
  bool registered_ = false;
  bool operationOpen_ = false;
  std::set<uint32_t> ignoredOperations_;
  bool changed_ = false;
  ShadowInstanceCache instanceCache_;
  ShadowGroundSharedBuilder groundBuilder_{"Ground Shared"};
  ShadowGroundDrawer groundDrawer_;
  ShadowVolumesBuilder volumesBuilder_;
  ShadowVolumesDrawer volumesDrawer_{&volumesBuilder_};
  ShadowZpassPlusBuilder zppBuilder_{"ZPP"};
  ShadowZpassPlusDrawer zppDrawer_;
  int32_t volumeDrawingMethod_ = 0;
  bool healthy_ = true;
  bool firstBuild_ = true;
};

}  // namespace vellomar::graphics
