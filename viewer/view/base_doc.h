// The platform-neutral core of a document: its model, its tool stack and its
// model-services registry, with the model's caches and the selection kept in
// step with the undo operations. The desktop document derives from it.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/notification_center.h"
#include "model/core/db_listener.h"
#include "model/core/vellomar_model.h"
#include "viewer/view/model_services.h"
#include "viewer/view/tool_manager.h"

// Posted by OnModelActivated with the model as payload.
inline constexpr const char* kModelActivatedNotification = "ModelActivatedNotification";
// Posted after operations with the model as payload.
inline constexpr const char* kLoadedComponentsChangedNotification = "Loaded Components Changed";

class CBaseDoc : public CDBListener, public mirova::IObserver {
 public:
  // Operations whose start and end leave the active component's normal
  // table alone.
  static constexpr int32_t kKeepsNormalTableOperation1 = 89;
  static constexpr int32_t kKeepsNormalTableOperation2 = 93;
  // Flags of an ended operation.
  static constexpr int32_t kUpdateBounds = 0x01;
  static constexpr int32_t kUpdateViews = 0x02;
  static constexpr int32_t kKeepDefinitions = 0x04;
  static constexpr int32_t kSkipTidyDefinitions = 0x08;
  static constexpr int32_t kSkipPurge = 0x10;
  static constexpr int32_t kRefreshThumbnails = 0x40;
  static constexpr int32_t kAlwaysPostLoadedComponents = 0x80;
  // The tool that turning DisplayColorByLayer on pops.
  static constexpr int32_t kColorByLayerToolId = 21255;

  // The model (with undo), the tool manager and the registry; the manager
  // and the document listen to the model's undo manager, the manager to its
  // selection, the document to rendering-option, mipmap and model switches.
  CBaseDoc();
  // The registrations go in reverse, the tools are cleared, then the
  // registry, the manager and the model go.
  ~CBaseDoc() override;
  CBaseDoc(const CBaseDoc&) = delete;
  CBaseDoc& operator=(const CBaseDoc&) = delete;

  // --- the undo manager's events ----------------------------------------------------
  // Unless the operation keeps it, the active component's normal table is
  // reset; selection notices are held until the end.
  void OnOperationStart(int32_t kind, int32_t operationId) override;
  // The touched components and their parents are brought up to date, the
  // definitions tidied and purged after a commit, the section slices
  // cleared, and the held selection notices released.
  void OnOperationEnd(int32_t kind, int32_t operationId, int32_t flags) override;
  // An erased drawing element leaves the selection.
  void OnEntityErased(CEntity* entity) override;
  // A drawing element removed from a component leaves the selection.
  void OnEntityRemoved(CEntity* entity, IEntityContainer* container) override;
  // A component was opened or closed for editing: the selection is emptied.
  void OnComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened) override;

  // The model becomes the active one, the tool manager and the registry the
  // current ones.
  virtual void OnModelActivated();
  // The tools, the selection (bits left alone), the view's graphics
  // resources and the model's contents go.
  virtual void DeleteContents();
  // The desktop document updates its views; nothing here.
  virtual void UpdateViews() {}
  virtual void ClearSectionSlices();
  // The document takes the model in place of the one it held, which is
  // deleted after the tools have left it; whoever showed the old model
  // (views, scene tabs) has let go of it first.
  void ReplaceModel(std::unique_ptr<CVellomarModel> model);

  // The section commands of the main view.
  void ToggleSectionPlanes();
  void ToggleSectionCuts();
  void ToggleSectionFill();

  void OnNotification(const char* name, void* payload) override;

  CVellomarModel& GetModel() { return *model_; }
  CToolManager& GetToolManager() { return toolManager_; }
  ModelServicesRegistry& GetModelServices() { return services_; }

 private:
  void ListenToModel();
  void StopListeningToModel();

  std::unique_ptr<CVellomarModel> model_ = std::make_unique<CVellomarModel>(true);
  CToolManager toolManager_;
  ModelServicesRegistry services_;
};
