// Scenes: named, stored views of the model (camera, style and settings, shadows, axes, hidden elements,
// tag visibility, section planes) that the user returns to by activating them.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/recursive_mutex.h"
#include "common/utils/ustring.h"
#include "model/core/db_listener.h"
#include "model/core/entity.h"
#include "model/scenes/camera.h"

namespace mirova::imageutils {
class ImageRep;
}
class CBackgroundImage;
class CComponent;
class CDesignCS;
class CDrawingElement;
class CLayer;
class CLayerGroup;
class CPageList;
class CQdxStyle;
class CRenderingOptions;
class CSectionPlane;
class CShadowInfo;
class CWatermark;
class IAnimation;
class IDesignView;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// What a scene stores, and what activating it applies.
inline constexpr int32_t PAGE_USE_CAMERA = 0x1;
inline constexpr int32_t PAGE_USE_RENDERING_OPTIONS = 0x2;
inline constexpr int32_t PAGE_USE_SHADOWINFO = 0x4;
inline constexpr int32_t PAGE_USE_DESIGNCS = 0x8;
// Set exactly when one of the two below is.
inline constexpr int32_t PAGE_USE_HIDDEN = 0x10;
inline constexpr int32_t PAGE_USE_LAYER_VISIBILITY = 0x20;
inline constexpr int32_t PAGE_USE_SECTION_PLANES = 0x40;
inline constexpr int32_t PAGE_USE_HIDDEN_GEOMETRY = 0x80;
inline constexpr int32_t PAGE_USE_HIDDEN_OBJECTS = 0x100;
// What the view asks for when it makes a scene from its current state.
inline constexpr int32_t PAGE_USE_ALL = 0xFFF;

// Posted with the scene as payload when a scene is activated.
inline constexpr const char* kActivatePageNotification = "Activate Page";

// Sets the process-wide switch that adds " pid=" texts to scene-tab tooltips
// (the "ShowPids" preference, read at start-up); answers the old value.
bool SetShowPidsInTooltips(bool on);

// How the scene tabs ask a scene for their texts.
class ITabInfo {
 public:
  virtual ~ITabInfo() = default;
  virtual mirova::utils::mirova_ustring GetTabText() = 0;
  virtual mirova::utils::mirova_ustring GetTabTooltip() = 0;
};

// The base scene: names, its model and its tab.
class CVellomarPage : public CEntity, public CDBListener, public ITabInfo {
  MIROVA_DECLARE_DYNCREATE(CVellomarPage)

 public:
  CVellomarPage() = default;
  CVellomarPage(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& description)
      : name_(name), description_(description) {}
  // Names and model; not listening.
  CVellomarPage(const CVellomarPage& other)
      : CEntity(other), CDBListener(), ITabInfo(), name_(other.name_), description_(other.description_), model_(other.model_) {}
  CVellomarPage& operator=(const CVellomarPage&) = delete;
  // Leaves the model's listeners.
  ~CVellomarPage() override;

  // The entity part, then the name and the description.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The base record of every scene in the model body (model/file).
  void ReadTaggedBase(QdxTaggedArchiveReader& reader);
  void WriteTaggedBase(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // Posts "Activate Page" unless scene notices are suppressed.
  virtual void Activate(IDesignView* view);
  virtual IAnimation* CreateTransition(IDesignView* view, CVellomarPage* from);
  virtual bool IsShownInSlideshow() const { return true; }
  virtual bool WantsModelEvents() const { return false; }

  mirova::utils::mirova_ustring GetTabText() override { return name_; }
  // The description, else the name; with the persistent id under "ShowPids".
  mirova::utils::mirova_ustring GetTabTooltip() override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  const mirova::utils::mirova_ustring& GetDescription() const { return description_; }
  void SetName(const mirova::utils::mirova_ustring& name);
  void SetDescription(const mirova::utils::mirova_ustring& description);
  // Registers the scene with the model's undo manager when it wants events.
  void SetModel(CVellomarModel* model);
  bool IsListening() const { return isListening_; }
  // The position in the model's scene list; -1 without one.
  int GetIndex() const;
  CPageList* GetPageList() const;
  void Select();

 protected:
  // Leaves the model's listeners when registered.
  void StopListening();

  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring description_;
  CVellomarModel* model_ = nullptr;
  bool isListening_ = false;
};

class CViewPage : public CVellomarPage {
  MIROVA_DECLARE_DYNCREATE(CViewPage)

 public:
  CViewPage() = default;
  explicit CViewPage(const mirova::utils::mirova_ustring& name) : CVellomarPage(name, {}) {}
  // The hidden flag follows its two sub-flags.
  CViewPage(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& description, int32_t flags);
  // New copies of the stored objects; no photo, no thumbnail; not listening.
  CViewPage(const CViewPage& other);
  CViewPage& operator=(const CViewPage&) = delete;
  // Releases the stored objects under the scene's lock.
  ~CViewPage() override;

  // Stores by the generation being written, reads by the file's version of
  // the class.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The scene record of the model body (model/file), read into a freshly
  // constructed scene: what the flags capture, by the flags when written and
  // by what the record holds when read.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Releases the stored objects, then erases the scene.
  void Erase() override;
  // Moves the camera when the scene stores one.
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  void Activate(IDesignView* view) override;
  // Null unless the scene wants one; else a CPageTransition from the view's
  // state to this scene over the transition time.
  IAnimation* CreateTransition(IDesignView* view, CVellomarPage* from) override;
  bool IsShownInSlideshow() const override { return showInSlideshow_; }
  bool WantsModelEvents() const override { return listensToModel_; }
  mirova::utils::mirova_ustring GetTabText() override;

  void OnEntityErased(CEntity* entity) override;
  void OnEntityAdded(CEntity* entity, IEntityContainer* container) override;
  void OnModelReset(CVellomarModel* model) override;

  // --- flags -------------------------------------------------------------------
  int32_t GetFlags() const { return flags_; }
  bool Uses(int32_t flag) const { return (flags_ & flag) != 0; }
  // Refused while a photo is set.
  void SetUseCamera(bool on);
  void SetUseRenderingOptions(bool on);
  void SetUseShadowInfo(bool on);
  // Clearing is refused while a photo is set.
  void SetUseDrawingAxes(bool on);
  void SetUseHidden(bool on);
  void SetUseHiddenGeometry(bool on);
  void SetUseHiddenObjects(bool on);
  void SetUseLayerVisibility(bool on);
  void SetUseSectionPlanes(bool on);
  // Sets or clears the masked bits; clearing the camera or the axes is
  // refused while a photo needs them.
  void ChangeFlags(int32_t mask, bool set);
  void SetFlags(int32_t flags);
  // For flags read from a file: the hidden flag alone stands for both kinds,
  // and without it there are none.
  void SyncHiddenSubflags();

  // --- stored properties -------------------------------------------------------------
  CCamera& GetCamera() { return camera_; }
  const CCamera& GetCamera() const { return camera_; }
  // The camera as the view shows it: a photo fitted to the view's aspect.
  void GetCameraForView(CCamera& out, IDesignView* view) const;
  bool IsCameraImage2D() const { return camera_.Is2D; }
  CQdxStyle* GetStyle() const { return style_; }
  void SetStyle(CQdxStyle* style) { style_ = style; }
  CRenderingOptions* GetRenderingOptions() const { return renderingOptions_; }
  CShadowInfo* GetShadowInfo() const { return shadowInfo_; }
  CDesignCS* GetDesignCS() const { return designCS_; }
  CBackgroundImage* GetBackgroundImage() const { return backgroundImage_; }
  // Moves the use from the old photo to the new one; no change notice.
  void SetBackgroundImage(CBackgroundImage* image);
  mirova::imageutils::ImageRep* GetSceneThumbnail() const { return sceneThumbnail_; }
  // Takes the image over.
  void SetSceneThumbnail(mirova::imageutils::ImageRep* image);
  bool GetUseSceneThumbnail() const { return useSceneThumbnail_; }
  void SetUseSceneThumbnail(bool on) { useSceneThumbnail_ = on; }
  void SetShowInSlideshow(bool on) { showInSlideshow_ = on; }
  double GetStoredTransitionTime() const { return transitionTime_; }
  void SetTransitionTime(double seconds) { transitionTime_ = seconds; }
  double GetStoredDelayTime() const { return delayTime_; }
  void SetDelayTime(double seconds) { delayTime_ = seconds; }
  // The stored time, or the scene options' default when it is negative.
  double GetTransitionTime() const;
  double GetDelayTime() const;
  bool WantsTransition() const;
  bool WantsWatermarkTransition() const { return !watermarkTransitionOff_; }
  // Nothing while the scene stores no style.
  void SetWatermarkTransitionOff(bool off);
  bool HasModifiedStyle() const;

  // --- hidden elements, tags, folders, section planes ------------------------------
  // Only top-level geometry and object elements.
  bool SetElementHidden(CDrawingElement* element, bool hidden);
  bool IsElementHidden(const CDrawingElement* element) const;
  const std::vector<CDrawingElement*>& GetHiddenElements() const { return hiddenElements_; }
  void RemoveHiddenGeometry();
  void RemoveHiddenObjects();
  bool SetLayerVisible(CLayer* layer, bool visible);
  bool SetLayerGroupVisible(CLayerGroup* folder, bool visible);
  const std::vector<CLayer*>& GetLayers() const { return layers_; }
  const std::vector<CLayerGroup*>& GetLayerGroups() const { return layerGroups_; }
  const std::vector<CSectionPlane*>& GetSectionPlanes() const { return sectionPlanes_; }
  void SetSectionPlanes(const std::vector<CSectionPlane*>& planes) { sectionPlanes_ = planes; }

  // --- capture and apply ---------------------------------------------------------------
  // Captures the model's state into the properties both the flags and the
  // mask select; no change notice. A null camera or settings record means
  // the model's.
  void UpdateFromModel(CVellomarModel* model, const CCamera* camera, const CRenderingOptions* options, int32_t mask,
                       bool useOverrides);
  void UpdateFromView(IDesignView* view, int32_t mask, bool useOverrides);
  // Brings the stored settings in line with the scene's style.
  void RefreshStyleSettings();
  // Hands the style's watermarks to the model.
  void ApplyWatermarks();
  // The entries of the style's watermark list in order; empty without a
  // style or a list.
  std::vector<CWatermark*> GetStyleWatermarks() const;
  // True when it changed something.
  bool ApplyLayerVisibility();
  void CopyPropertiesFrom(const CViewPage& other);
  // Hidden object elements of the model's definitions, for scenes of files
  // that did not store them.
  void AddHiddenObjectsFromDefinitions();

  bool Lock() { return mutex_.Lock(); }
  bool Unlock() { return mutex_.Unlock(); }

  // An element of type 5, 20, 21 or 31.
  static bool IsObjectElement(const CEntity* element);
  // Set in the model's root component and not an object element.
  static bool IsTopLevelGeometry(const CEntity* element);

 private:
  void SyncHiddenFlag();
  void ReleaseProperties();
  void StoreBody(mirova::mfc::CArchive& archive);
  void LoadBody(mirova::mfc::CArchive& archive);
  // Lists the objects it meets for the first time.
  void ReadBody(mirova::mfc::CArchive& archive, std::vector<mirova::mfc::CObject*>& fresh);
  void InsertHidden(CDrawingElement* element);
  void EraseHidden(const CEntity* element);
  // The hidden elements directly in the component (and, unless geometry
  // only, those of its definitions, as objects).
  void CollectHidden(CComponent* component, bool objectsOnly, bool geometryOnly);
  void CollectHiddenBelow(CComponent* component);

  int32_t flags_ = 0;
  CCamera camera_;
  std::vector<CDrawingElement*> hiddenElements_;
  CQdxStyle* style_ = nullptr;
  CRenderingOptions* renderingOptions_ = nullptr;
  CShadowInfo* shadowInfo_ = nullptr;
  CDesignCS* designCS_ = nullptr;
  std::vector<CLayer*> layers_;
  std::vector<CLayerGroup*> layerGroups_;
  std::vector<CSectionPlane*> sectionPlanes_;
  bool showInSlideshow_ = true;
  mirova::utils::mirova_ustring tabText_;
  double transitionTime_ = -1.0;
  double delayTime_ = -1.0;
  CBackgroundImage* backgroundImage_ = nullptr;
  bool useSceneThumbnail_ = true;
  mirova::imageutils::ImageRep* sceneThumbnail_ = nullptr;
  bool listensToModel_ = true;
  bool watermarkTransitionOff_ = false;
  mirova::utils::CWinMutex mutex_;
};

// Reads a scene object reference.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CViewPage*& page);

// True while reading a file whose scenes did not store the hidden elements
// inside definitions: its loader rebuilds them afterwards
// (AddHiddenObjectsFromDefinitions on every scene).
bool ViewPageClassVersionBelow13();
