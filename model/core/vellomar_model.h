// The root object of one model: owns its parts and its undo log, and listens to its own changes.
#pragma once

#include <cstdint>

#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"
#include "model/components/instance_path.h"
#include "model/core/db_listener.h"

class CBackReferenceMap;
class CComponent;
class CDib;
class CDimensionStyle;
class CFontManager;
class CLineStyleManager;
class CPIDManager;
class CRenderingOptions;
class CSelectionSet;
class CTextStyle;
class CUndoManager;
class CVersionInfo;
class CWatermarkManager;

// Payload: two model pointers, the previous active model, then the new one.
inline constexpr const char* kModelSwitchedNotification = "ModelSwitchedNotification";
// Payload: the model.
inline constexpr const char* kDeleteModelNotification = "DeleteModelNotification";
inline constexpr const char* kModelMipmapChangedNotification = "ModelMipmapChangedNotification";

// The undo limit handed to each new model's undo manager ("MaxUndo").
extern uint32_t g_undoLevelLimit;

class CVellomarModel : public mirova::mfc::CObject, public CDBListener {
  MIROVA_DECLARE_DYNAMIC(CVellomarModel)

 public:
  // With undo: an undo manager that becomes the active one when none is,
  // with the model registered as its listener.
  explicit CVellomarModel(bool withUndo);
  ~CVellomarModel() override;
  CVellomarModel(const CVellomarModel&) = delete;
  CVellomarModel& operator=(const CVellomarModel&) = delete;

  virtual int GetType() const;

  CUndoManager* GetUndoManager() const { return undoManager_; }
  bool HasUndo() const { return !noUndo_; }
  // The undo manager's modified state; false without one.
  bool IsModifiedSinceSave() const;

  // Made on first use.
  CBackReferenceMap* GetBackReferenceMap();
  CPIDManager* GetPIDManager() const { return pidManager_; }

  // The watermarks in force for the model's view; not owned here.
  CWatermarkManager* GetWatermarkManager() const { return watermarkManager_; }
  void SetWatermarkManager(CWatermarkManager* manager) { watermarkManager_ = manager; }

  // The dash patterns, fonts and annotation styles; not owned here, like the
  // root component.
  CLineStyleManager* GetLineStyleManager() const { return lineStyleManager_; }
  void SetLineStyleManager(CLineStyleManager* manager) { lineStyleManager_ = manager; }
  CFontManager* GetFontManager() const { return fontManager_; }
  void SetFontManager(CFontManager* manager) { fontManager_ = manager; }
  CTextStyle* GetTextStyle() const { return textStyle_; }
  void SetTextStyle(CTextStyle* style) { textStyle_ = style; }
  CDimensionStyle* GetDimensionStyle() const { return dimensionStyle_; }
  void SetDimensionStyle(CDimensionStyle* style) { dimensionStyle_ = style; }

  // Through it entities find the tag and material managers. Set by whoever
  // builds the model, who also erases it: the model names itself its model
  // and switches its tag manager's notices on.
  CComponent* GetRootComponent() const { return rootComponent_; }
  void SetRootComponent(CComponent* root);

  // One selection per model.
  CSelectionSet* GetSelectionSet() const { return selection_; }

  // The program version that wrote the file being read (the running one
  // until a file says otherwise).
  CVersionInfo& GetVersionInfo() const { return *versionInfo_; }

  // The settings the model is drawn with; not owned here.
  CRenderingOptions* GetRenderingOptions() const { return renderingOptions_; }
  void SetRenderingOptions(CRenderingOptions* options) { renderingOptions_ = options; }
  bool GetMipmapping() const { return mipmapping_; }
  // Posts "ModelMipmapChangedNotification" when the value changes.
  void SetMipmapping(bool on);
  // The instances, from the outermost, of the component being edited.
  CInstancePath& GetEditPath() { return editPath_; }

  // A bitmap the model already uses that holds the same image, or null.
  CDib* FindImageDib(const CDib* dib) const;
  // A new bitmap of the file (count 0), or with share an equal one the model
  // already uses; null for an empty path or an unreadable file.
  CDib* LoadImageFile(const mirova::utils::mirova_ustring& path, bool share) const;

  // While set on the active model, entities post no "EntityChanged"; an
  // operation that must change entities silently sets it for its duration.
  bool entityNoticesSuppressed = false;

 private:
  bool noUndo_;
  CUndoManager* undoManager_ = nullptr;
  CBackReferenceMap* backReferences_ = nullptr;
  CComponent* rootComponent_ = nullptr;
  CPIDManager* pidManager_;
  CWatermarkManager* watermarkManager_ = nullptr;
  CLineStyleManager* lineStyleManager_ = nullptr;
  CFontManager* fontManager_ = nullptr;
  CTextStyle* textStyle_ = nullptr;
  CDimensionStyle* dimensionStyle_ = nullptr;
  CRenderingOptions* renderingOptions_ = nullptr;
  bool mipmapping_ = true;
  CInstancePath editPath_;
  CSelectionSet* selection_;
  CVersionInfo* versionInfo_;
};
