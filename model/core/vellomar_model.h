// The root object of one model: owns its parts and its undo log, and listens to its own changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/guid.h"
#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"
#include "model/components/instance_path.h"
#include "model/core/db_listener.h"
#include "model/core/ordered_set.h"
#include "model/core/save_history.h"

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"

namespace mirova::geometry {
class CTransform;
}
namespace mirova::utils {
class CTypedValue;
}
namespace mirova::mfc {
class CFile;
}
class CAttribute;
class CComponentDefinition;
class CLayerManager;
struct ModelFileInfo;
class CAttributeContainer;
class CAttributeNamed;
class CBackReferenceMap;
class CBackgroundImage;
class CCamera;
class CComponent;
class CComponentBehavior;
class CComponentCS;
class CContributorManager;
class CDesignCS;
class CDib;
class CDimensionStyle;
class CDrawingElement;
class CEntity;
class CEntitySet;
class CLayer;
class CFontManager;
class CLineStyleManager;
class COptionsManager;
class COptionsProvider;
class CUnitsOptions;
class CPageList;
class CPIDManager;
class CQdxStyleManager;
class CRenderingOptions;
class CSchemaManager;
class CSectionPlane;
class CViewPage;
class IPickHelper;
namespace mirova::gl {
class IDrawingHelper;
}
class CSelectionSet;
class CShadowInfo;
class CTextStyle;
class CUndoManager;
class CVersionInfo;
class CWatermarkManager;
class IDesignView;
class VffZipReader;

// Payload: two model pointers, the previous active model, then the new one.
inline constexpr const char* kModelSwitchedNotification = "ModelSwitchedNotification";
// Payload: the model.
inline constexpr const char* kDeleteModelNotification = "DeleteModelNotification";
inline constexpr const char* kModelMipmapChangedNotification = "ModelMipmapChangedNotification";
inline constexpr const char* kModelPropertiesDictionary = "ModelProperties";
inline constexpr const char* kGeoReferenceDictionary = "GeoReference";
// "LocationSource" of a place taken from the earth service rather than typed.
inline constexpr const char16_t* kLocationSourceEarth = u"Pelmar Earth";

// The undo level limit ("MaxUndo" of the preferences, 100 when absent) handed
// to the undo manager of each model built afterwards.
uint32_t GetUndoDepth();
void SetUndoDepth(uint32_t depth);

// The archive's file name while a model is serialised; empty otherwise.
extern mirova::utils::mirova_ustring g_serializingArchiveName;

// What the caller of a model load asks for besides the read.
struct ModelLoadOptions {
  // Run the validity check after a successful read of a model not yet validated.
  bool runValidityCheck = false;
  // Renumber every persistent id after reading, from persistentIdFloor up.
  bool renumberPersistentIds = false;
  uint64_t persistentIdFloor = 0;
};

// Results of loading a model file.
namespace ModelLoadResult {
inline constexpr int32_t kLoaded = 0;
// A zip-based file of format 1 with a minor version above the program's.
inline constexpr int32_t kNewerMinorFormat = 1;
inline constexpr int32_t kNotAModel = 2;
// Written by a newer program; not loaded.
inline constexpr int32_t kNewerProgram = 3;
// Damaged data, a malformed header record, or a fatal validity result refused.
inline constexpr int32_t kReadFailed = 4;
// The file, its zip container or its body cannot be opened.
inline constexpr int32_t kCannotOpen = 5;
// Loaded; the validity check found a fatal problem that the user accepted.
inline constexpr int32_t kValidityAccepted = 6;
// The zip entries do not match the header's checksum.
inline constexpr int32_t kChecksumMismatch = 7;
}  // namespace ModelLoadResult

// The model's screen-effect description, read by the classic renderer; the
// model only owns it.
struct ScreenEffect;

class CVellomarModel : public mirova::mfc::CObject, public CDBListener {
  MIROVA_DECLARE_DYNAMIC(CVellomarModel)

 public:
  // Load results kept in loadStatus.
  static constexpr int32_t kLoadRead = 0;
  static constexpr int32_t kLoadNotAModel = 1;
  static constexpr int32_t kLoadNewerProgram = 2;
  static constexpr int32_t kLoadNewerMinorFormat = 3;

  // With undo: an undo manager that becomes the active one when none is,
  // with the contributor manager and then the model registered as its
  // listeners. The model is not left active.
  explicit CVellomarModel(bool withUndo);
  // A model of the definition's contents, without undo: its root component
  // holds copies of the definition's entities and of the definitions they
  // place (with the materials and tags they use), shares its dictionaries,
  // and the model takes its GUID, name and description and a copy of its
  // behaviour. A first id that is not 0 is the next persistent id to give.
  // The line styles are left empty. The definition's own model is not
  // changed, and the model is not left active.
  CVellomarModel(CComponentDefinition* definition, uint64_t firstId);
  ~CVellomarModel() override;
  CVellomarModel(const CVellomarModel&) = delete;
  CVellomarModel& operator=(const CVellomarModel&) = delete;

  // The class factory: a model with undo.
  static mirova::mfc::CObject* CreateObject();
  // Loading reads the classic stream; storing is refused (archive exception,
  // cause 1): a model is stored only with a file-format generation.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The classic model stream for the generation (ignored while loading).
  // After a load loadStatus tells 0 read, 1 not a model, 2 a newer program;
  // damaged data raises archive exceptions.
  void Serialize(mirova::mfc::CArchive& archive, int32_t generation);
  virtual int GetType() const;
  virtual CRenderingOptions* GetRenderingOptions() const { return renderingOptions_; }
  virtual CShadowInfo* GetShadowInfo() const { return shadowInfo_; }
  // Empties the model so that another file can be read into it.
  virtual void DeleteContents();

  // SetActiveModel, the activation log line and the providers re-announced.
  static void Activate(CVellomarModel* model);

  void AddRef() { ++refCount_; }
  // Deletes the model (with undo recording off) when the count reaches 0.
  uint32_t Release();
  uint32_t GetRefCount() const { return refCount_; }

  // Creates each missing part, with the model active meanwhile.
  void EnsureParts();
  void ResetCamera();
  // Deletes the per-generation version maps; once, at exit.
  static void ReleaseModelStatics();

  // --- parts -------------------------------------------------------------------
  CComponent* GetRootComponent() const { return rootComponent_; }
  CDesignCS* GetDesignAxes() const { return designAxes_; }
  CSchemaManager* GetSchemaManager() const { return schemaManager_; }
  CCamera& GetCamera() const { return *camera_; }
  COptionsManager* GetOptionsManager() const { return optionsManager_; }
  CPageList* GetPageList() const { return pageList_; }
  CQdxStyleManager* GetStyleManager() const { return styleManager_; }
  CWatermarkManager* GetWatermarkManager() const { return watermarkManager_; }
  CComponentBehavior* GetBehavior() const { return behavior_; }
  CDimensionStyle* GetDimensionStyle() const { return dimensionStyle_; }
  CTextStyle* GetTextStyle() const { return textStyle_; }
  CFontManager* GetFontManager() const { return fontManager_; }
  CLineStyleManager* GetLineStyleManager() const { return lineStyleManager_; }
  CPIDManager* GetPIDManager() const { return pidManager_; }
  CContributorManager* GetContributorManager() const { return contributorManager_; }
  CComponentCS* GetComponentAxes() const { return componentAxes_; }
  CBackgroundImage* GetBackgroundImage() const { return backgroundImage_; }
  // The image (null allowed) takes a use; the previous image drops one, which
  // may erase it.
  void SetBackgroundImage(CBackgroundImage* image);
  CDib* GetThumbnail() const { return thumbnail_; }
  CDib* GetSecondThumbnail() const { return secondThumbnail_; }
  CVersionInfo& GetVersionInfo() const { return *versionInfo_; }
  const mirova::utils::Guid& GetGuid() const { return guid_; }
  void SetGuid(const mirova::utils::Guid& guid) { guid_ = guid; }
  CUndoManager* GetUndoManager() const { return undoManager_; }
  bool HasUndo() const { return !noUndo_; }
  CSelectionSet* GetSelectionSet() const { return selection_; }
  // The instances, from the outermost, of the component being edited.
  CInstancePath& GetEditPath() { return editPath_; }
  const CInstancePath& GetEditPath() const { return editPath_; }
  SaveHistory& GetSaveHistory() { return saveHistory_; }
  ScreenEffect& GetScreenEffect() const { return *screenEffect_; }
  // Made on first use.
  CBackReferenceMap* GetBackReferenceMap();
  CAttributeContainer* GetAttributeContainer() const { return attributes_; }

  // Swapping a part: the model takes the new one (null allowed) and hands back
  // the one it held, which the caller owns from then on.
  CComponent* SetRootComponent(CComponent* root);
  CLineStyleManager* SetLineStyleManager(CLineStyleManager* manager);
  CFontManager* SetFontManager(CFontManager* manager);
  CTextStyle* SetTextStyle(CTextStyle* style);
  CDimensionStyle* SetDimensionStyle(CDimensionStyle* style);
  CRenderingOptions* SetRenderingOptions(CRenderingOptions* options);
  CShadowInfo* SetShadowInfo(CShadowInfo* info);
  CDesignCS* SetDesignAxes(CDesignCS* axes);
  CWatermarkManager* SetWatermarkManager(CWatermarkManager* manager);
  CAttributeContainer* SetAttributeContainer(CAttributeContainer* container);

  // --- queries -----------------------------------------------------------------
  // The "UnitsOptions" provider, null when the manager has none of that class.
  CUnitsOptions* GetUnitsOptions() const;
  COptionsProvider* GetNamedOptions() const;
  // The edit path's last element when it is an instance, group or image.
  CEntity* GetActiveInstance() const;
  // The definition of the active instance, else the root component.
  CComponent* GetActiveComponent() const;
  // The axes transform of the active component: the frame new geometry is
  // made in while editing. Null without a root component.
  const mirova::geometry::CTransform* GetActiveEditTransform() const;
  // Null without a root component.
  OrderedSet<CDrawingElement*>* GetActiveEntities() const;
  bool IsActivePath(const CInstancePath& path) const { return path == editPath_; }
  // The component is the definition of an instance on the edit path.
  bool IsOnEditPath(const CComponent* component) const;
  // The undo manager's modified state; false without one.
  bool IsModifiedSinceSave() const;
  // Hand the bitmap over and leave the field null.
  CDib* TakeThumbnail();
  CDib* TakeSecondThumbnail();
  // The first bitmap the model holds that is the same object or holds the
  // same image: materials' textures, tags' materials, the background image,
  // the scenes' matched photos, then the watermarks. Null when none.
  CDib* FindImageDib(const CDib* dib) const;

  // --- setters -----------------------------------------------------------------
  void SetCamera(const CCamera& camera);
  void SetThumbnail(CDib* dib);
  void SetSecondThumbnail(CDib* dib);
  bool GetThumbnailFlag() const { return thumbnailFlag_; }
  void SetThumbnailFlag(bool flag) { thumbnailFlag_ = flag; }
  bool GetMipmapping() const { return mipmapping_; }
  // Posts "ModelMipmapChangedNotification" when the value changes.
  void SetMipmapping(bool on);
  void CopyRenderingOptionsFrom(const CRenderingOptions& options);
  // Posts "ShadowNotification" code 6.
  void CopyShadowInfoFrom(const CShadowInfo& info);
  // Time and display only: the model keeps its place on the earth. Posts
  // "ShadowNotification" code 6.
  void TakeShadowTimeAndDisplay(const CShadowInfo& info);
  void CopyDesignAxesFrom(const CDesignCS& axes);
  void PushEditPath(CEntity* entity) { editPath_.Push(entity); }
  void PopEditPath() { editPath_.Pop(); }
  void PopEditPathToRoot();
  void AddEntityToActiveComponent(CDrawingElement* element);
  bool RemoveEntityFromActiveComponent(CDrawingElement* element);
  IDesignView* GetAttachedView() const { return attachedView_; }
  void SetAttachedView(IDesignView* view) { attachedView_ = view; }

  // --- save history ------------------------------------------------------------
  void ResetSaveHistory() { saveHistory_.Reset(); }
  void AddSaveHistoryEntry(const mirova::utils::mirova_ustring& name) { saveHistory_.Add(name); }

  // --- whole-model validity, purge and properties ------------------------------
  // One pass over the model's parts in their order; the worst answer wins
  // (fix mode 2 reports anything short of fatal as 0).
  int CheckValidity(int mode, bool withNumbering);
  // Unused definitions, tags, tag folders, materials and styles, as one
  // undoable operation when asked and possible.
  void Purge(bool recordUndo);
  // The validity runs after loading and before saving; they store validated
  // and answer accepted (1 a fatal result the user accepted, -1 one refused).
  int32_t RunCheckValidityAfterLoad();
  int32_t RunCheckValidity(bool quiet);

  CAttributeNamed* GetModelPropertiesDictionary() const;
  CAttributeNamed* GetOrCreateModelProperties();
  // The value's text; empty when missing or "NULL" in any letter case.
  mirova::utils::mirova_ustring GetModelProperty(const mirova::utils::mirova_ustring& key) const;
  mirova::utils::mirova_ustring GetName() const { return GetModelProperty(u"Name"); }
  mirova::utils::mirova_ustring GetDescription() const { return GetModelProperty(u"Description"); }
  mirova::utils::mirova_ustring GetTags() const { return GetModelProperty(u"Tags"); }
  void SetModelProperty(const mirova::utils::mirova_ustring& key, const mirova::utils::mirova_ustring& text);
  void SetName(const mirova::utils::mirova_ustring& text) { SetModelProperty(u"Name", text); }
  void SetDescription(const mirova::utils::mirova_ustring& text) { SetModelProperty(u"Description", text); }
  void SetTags(const mirova::utils::mirova_ustring& text) { SetModelProperty(u"Tags", text); }
  // The "Contributors" value when it is an array, else the empty value.
  mirova::utils::CTypedValue GetContributorsArray() const;
  void UpdateModelFlags();
  void AddAttributeDictionary(CAttribute* dictionary);
  // An emptied container goes.
  void RemoveAttributeDictionary(CAttribute* dictionary);
  CAttribute* FindAttributeOfType(int type) const;
  bool HasAppliedSchemaTypes() const;
  bool IsDynamic() const;
  bool IsLive() const;
  CAttributeNamed* GetGeoReference() const;
  bool UsesGeoReferencing() const;
  bool IsLocationManual() const;
  void EnsureGeoReferenceKeys();
  // The active component, the scenes and the view's camera when given; a
  // geo-referenced model is re-anchored so that it stays where it was on
  // the earth.
  void TransformModel(const mirova::geometry::CTransform& transform, IDesignView* view);

  // --- images ------------------------------------------------------------------
  // A new bitmap of the file (count 0), or with share an equal one the model
  // already holds; null for an empty path or an unreadable file.
  CDib* LoadImageFile(const mirova::utils::mirova_ustring& path, bool share) const;
  // Users of equal bitmaps end up holding one bitmap.
  void ShareIdenticalImages();
  // Stores the file times of the matched photos and reloads linked photos
  // whose files are newer; true when any stored time changed.
  bool RefreshPhotoMatchImages();
  // What drawing code cached for the helper.
  void ReleaseDrawingCaches(mirova::gl::IDrawingHelper* helper);
  // The camera record a matched-photo scene starts from.
  struct PhotoCamera {
    mirova::geometry::CPoint3d eye;
    mirova::geometry::CPoint3d target;
    mirova::geometry::CUnitVector3d up;
    double fieldOfView = 0.0;
  };
  // A new selected scene showing the image file as its matched photo, or
  // null. An empty name takes the file name; mode -1 takes photoImageMode;
  // u, v and f are scaled by scaleKind (0 over the width, 1 as they are,
  // 2 times height / width).
  CViewPage* AddPhotoMatchScene(const mirova::utils::mirova_ustring& path, const PhotoCamera* camera,
                                const mirova::utils::mirova_ustring& name, int32_t mode, double u, double v,
                                double f, int32_t scaleKind, double w, int32_t kind);
  CViewPage* AddPhotoMatchScene(const mirova::utils::mirova_ustring& path, const PhotoCamera* camera,
                                const mirova::utils::mirova_ustring& name);

  // --- section planes ------------------------------------------------------------
  // The active plane of the active component.
  CSectionPlane* GetActiveSectionPlane() const;
  // The root's active plane, then that of each definition placed under the root.
  std::vector<CSectionPlane*> CollectActiveSectionPlanes() const;
  // The active component's active plane (null: none); the old and the new
  // plane lose their cached cuts.
  void ActivateSectionPlane(CSectionPlane* plane);
  // Makes exactly these planes active in their components.
  void RestoreActiveSectionPlanes(const std::vector<CSectionPlane*>& planes);
  // Numbers the planes of the component and, recursively, of its definition
  // list's definitions; answers the counter.
  int32_t NumberSectionPlanes(CComponent* component, int32_t counter);
  // The same from each definition of the root's definition list.
  int32_t NumberSectionPlanes(int32_t counter);
  // With "DisplaySectionPlanes" on: once per active plane along the edit path
  // (and the active component's own when asked).
  void CountEditPathSectionPlanes(IPickHelper& helper, bool includeActive) const;
  void AddEditPathSectionPlanes(IPickHelper& helper, bool includeActive) const;

  // --- location snapshots -----------------------------------------------------
  // Inserts every group below the component (null: the root) whose "Source"
  // dictionary holds a "Location Snapshot" value of any truth value; the
  // definitions of instances, groups and images are searched too.
  void CollectLocationGroups(CComponent* component, CEntitySet& out) const;
  // Sets the locked flag of every location-snapshot group.
  void SetLocationGroupsLocked(bool locked);
  // Appends the tags "Location Terrain" and "Location Snapshot", in that
  // order, that the root component's tag manager has.
  void GetLocationTags(std::vector<CLayer*>& out) const;

  // --- model files (defined with the file format, above the kernel) ------------
  // Reads the body of an opened zip container and applies the format gates
  // that its metadata gives; a ModelLoadResult code.
  int32_t LoadFromVffContainer(VffZipReader* reader);
  // Probes the open file and reads either form; a ModelLoadResult code. The
  // persistent ids are completed afterwards whatever the result.
  int32_t Load(mirova::mfc::CFile& file, const ModelLoadOptions& options);
  // 5 when the file cannot be opened; the path becomes the model's on 0.
  int32_t LoadFromPath(const mirova::utils::mirova_ustring& path, const ModelLoadOptions& options);
  // Reads the caller's bytes in place; the model's path is left alone.
  int32_t LoadFromMemory(const uint8_t* data, size_t size, const ModelLoadOptions& options);
  // Reads a classic file and saves it to the output path in the generation
  // it was written with; false, writing nothing, when the read fails.
  bool ConvertFile(const mirova::utils::mirova_ustring& path, const mirova::utils::mirova_ustring& outputPath);
  // 0 saved, 1 failed. Codes from 21000 on write the zip-based form, lower
  // codes the classic form. The destination changes only when the whole
  // file was written; a new one is removed again on failure.
  int32_t SaveToPath(int32_t formatCode, const mirova::utils::mirova_ustring& path, bool runValidity);
  // SaveToPath with the validity run; true when saved.
  bool SaveAs(const mirova::utils::mirova_ustring& path, int32_t formatCode);
  // The two forms into an open, writable file; 0 on success, 1 on failure.
  int32_t SaveVffFile(int32_t formatCode, mirova::mfc::CFile& file);
  int32_t SaveClassicFormat(int32_t formatCode, mirova::mfc::CFile& file);
  // Syncs the watermarks, runs the validity check when a path is named (a
  // result other than 0 writes nothing and gives 1), then writes the classic
  // form below generation 21000 and the zip-based form from it on.
  int32_t WriteModelFile(int32_t generation, mirova::mfc::CFile& file, const mirova::utils::mirova_ustring& pathText);

  // Loads the file with the validity check; true for results 0 and 1.
  bool OpenFile(const mirova::utils::mirova_ustring& path);
  // Null when the file's information cannot be read.
  std::unique_ptr<ModelFileInfo> ReadFileInfo(const mirova::utils::mirova_ustring& path) const;
  // Loads the file as a template, with undo recording off: without GUID,
  // description, path, name and contributors, its shadow date moved to this
  // year and no undo history. A file that cannot be read leaves an empty
  // model with all its parts and answers false.
  bool LoadTemplate(const mirova::utils::mirova_ustring& path);

  // --- further operations ------------------------------------------------------
  // A new definition under the name made unique in the definition list.
  CComponentDefinition* CreateDefinition(const mirova::utils::mirova_ustring& name, int32_t kind = 0);
  // Brings the tags used under the component (null: the root, with the
  // drawing axes) into the manager (null: the root's): a tag of a name the
  // manager has is replaced by the manager's, any other is added.
  void RehomeTags(CComponent* component, CLayerManager* manager);
  // Every dimension of the root and of each definition takes the model's
  // dimension style.
  void ApplyDimensionStyleToAll();
  // With undo recording off, the text style gets its default font when it
  // has none.
  void EnsureTextStyleFont();
  // Every style of the style manager, then the active one, lets go of a
  // cached preview that can no longer be drawn.
  void DropStaleStyleDrawingObjects();
  // Each scene records the hidden instances, groups, images and section
  // planes inside the definitions, for files whose scenes did not store them.
  void CollectSceneHiddenObjects();
  // An unused material other than the default, a definition without
  // instances or an unused style.
  bool HasPurgeableItems() const;
  // Every text and dimension of the component checks itself in repair
  // mode; true when all answered 0.
  static bool AnnotationsValid(CComponent* component);
  // The root's and every definition's annotations, and the back references.
  bool AnnotationsAndBackReferencesValid();
  // -4 without a persistent-id manager.
  int32_t ResolvePersistentIdPath(const mirova::utils::mirova_ustring& text, CInstancePath* path) const;
  int32_t BuildPersistentIdPath(const CInstancePath* path, mirova::utils::mirova_ustring& text) const;
  static void SetValidityFailureHandler(void (*handler)());
  static void EraseFromParentComponent(CDrawingElement* element);
  // An edge between exactly two faces that lie in one plane goes.
  static void EraseEdgeBetweenCoplanarFaces(CEntity* entity);

  // --- contributors ----------------------------------------------------------
  bool AddModelContributor(const mirova::utils::mirova_ustring& userId, const mirova::utils::mirova_ustring& nickname);
  // False for an entity of another model.
  bool AddEntityContributor(const mirova::utils::mirova_ustring& userId,
                            const mirova::utils::mirova_ustring& nickname, CEntity* entity);
  void SetLastModifiedByIfPending(const mirova::utils::mirova_ustring& user);
  void UpdateContributors();
  void ResetContributors();

  // While set on the active model, entities post no "EntityChanged"; an
  // operation that must change entities silently sets it for its duration.
  bool entityNoticesSuppressed = false;
  // Version of the zip-based model file last read.
  uint16_t formatMajor = 0;
  uint16_t formatMinor = 0;
  mirova::utils::mirova_ustring filePath;
  // Written to the log on activation.
  mirova::utils::mirova_ustring title;
  // 2 makes new matched-photo images keep a second, small copy.
  int32_t photoImageMode = 0;
  int32_t loadStatus = kLoadRead;
  // What the last load changed in what it read so that the model can be
  // saved again (one sentence each); empty after a load that kept all.
  std::vector<mirova::utils::mirova_ustring> loadFindings;
  // Why the last SaveToPath could not write its destination, for the user;
  // empty after a save that wrote it or failed for the model's own sake.
  mirova::utils::mirova_ustring lastSaveFailure;
  // The last validity run found the model valid.
  bool validated = false;
  int32_t nextSectionPlaneNumber = 1;
  // The state new image references start in; kept by the zip-based file.
  int32_t newImageReferenceState = 0;
  // The radius of the last arc curve in the root component of the file last
  // read (0 when it holds none); not stored.
  double lastArcRadius = 0.0;

 private:
  // The first half of destruction: every part erased or deleted.
  void ReleaseParts();
  void Store(mirova::mfc::CArchive& archive, int32_t generation);
  void Load(mirova::mfc::CArchive& archive);
  // The fix-ups after a read; s is the model's class version in the file.
  void FinishClassicLoad(mirova::mfc::CArchive& archive, uint32_t s);
  // The material list of the earliest files, taken into the root component's.
  void ReadOldMaterials(mirova::mfc::CArchive& archive);

  bool noUndo_;
  CAttributeContainer* attributes_ = nullptr;
  CComponent* rootComponent_ = nullptr;
  CDesignCS* designAxes_ = nullptr;
  CSchemaManager* schemaManager_ = nullptr;
  CCamera* camera_;
  CRenderingOptions* renderingOptions_ = nullptr;
  CShadowInfo* shadowInfo_ = nullptr;
  COptionsManager* optionsManager_ = nullptr;
  CPageList* pageList_ = nullptr;
  CQdxStyleManager* styleManager_ = nullptr;
  CWatermarkManager* watermarkManager_ = nullptr;
  mirova::utils::Guid guid_;
  CComponentBehavior* behavior_ = nullptr;
  CDib* thumbnail_ = nullptr;
  CDib* secondThumbnail_ = nullptr;
  bool thumbnailFlag_ = true;
  CDimensionStyle* dimensionStyle_ = nullptr;
  CTextStyle* textStyle_ = nullptr;
  CFontManager* fontManager_ = nullptr;
  CBackgroundImage* backgroundImage_ = nullptr;
  CVersionInfo* versionInfo_;
  CContributorManager* contributorManager_ = nullptr;
  ScreenEffect* screenEffect_;
  CComponentCS* componentAxes_ = nullptr;
  CInstancePath editPath_;
  CSelectionSet* selection_;
  CUndoManager* undoManager_ = nullptr;
  CBackReferenceMap* backReferences_ = nullptr;
  uint32_t refCount_ = 1;
  bool mipmapping_ = true;
  IDesignView* attachedView_ = nullptr;
  CPIDManager* pidManager_ = nullptr;
  CLineStyleManager* lineStyleManager_ = nullptr;
  SaveHistory saveHistory_;
};

// Reads a model object reference.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CVellomarModel*& model);

// The "ModelProperties" dictionary of the container (null allowed), or null.
CAttributeNamed* FindModelProperties(const CAttributeContainer* container);
// "Inches", "Feet", "Millimeter", "Centimeter" or "Meter" for the provider's
// "LengthUnit" 0 to 4; empty for other values. A unit that is not a number
// raises the typed value's conversion error.
mirova::utils::mirova_ustring GetLengthUnitName(const COptionsProvider* provider);
