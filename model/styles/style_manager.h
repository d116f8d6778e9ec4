// The model's styles: the listed style entities, the selected one and the manager's own working copy
// that the display follows.
#pragma once

#include <cstdint>
#include <set>

#include "common/utils/guid.h"
#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/styles/style.h"

class CRenderingOptions;
class CViewPage;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CWatermarkManager;
namespace mirova::gl {
class IDrawingHelper;
}

// Payload: a StyleNotification. Codes: 0 added, 1 removed, 2 name,
// description or settings changed, 3 selection changed, 4 swapped, 6 use
// count changed, 7 manager cleared (null style).
inline constexpr const char* kStyleNotification = "Style Notification";
class CQdxStyle;
struct StyleNotification {
  int32_t code;
  CQdxStyle* style;
};

// Posted by scene activation around the copy of the scene's settings, with a
// pointer to an int32: 0 before, 1 after. The style manager follows no
// settings change in between.
inline constexpr const char* kPageActivationNotification = "Page Activation Notification";
// Posted by animations with a pointer to an int32: 0 when one starts, 2 when
// it ends.
inline constexpr const char* kAnimationNotification = "Animation Notification";

// A listed style of the model: a style with an identity and a use count.
class CQdxStyle : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CQdxStyle)

 public:
  // Names beginning with it belong to default styles.
  static constexpr char16_t kDefaultStyleMarker = u'*';

  // Every default, a new GUID.
  CQdxStyle();
  explicit CQdxStyle(const mirova::utils::mirova_ustring& name);
  // GUID, LoadedFrom, use count and style.
  CQdxStyle(const CQdxStyle& other);
  CQdxStyle& operator=(const CQdxStyle&) = delete;
  ~CQdxStyle() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The style record of the model file, with its document as a part of its
  // own; the selected style also lists its watermarks by id. Defined with
  // the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer, bool selected);
  CEntity* Clone() override;
  // Posts code 4.
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  mirova::Style& GetStyle() { return style_; }
  const mirova::Style& GetStyle() const { return style_; }
  const mirova::utils::mirova_ustring& GetName() const { return style_.GetName(); }
  const mirova::utils::mirova_ustring& GetDescription() const { return style_.GetDescription(); }
  // The name as the user sees it (hides the entity's "class (id)" form).
  mirova::utils::mirova_ustring GetDisplayName() const { return ToDisplayName(GetName()); }
  static mirova::utils::mirova_ustring ToDisplayName(const mirova::utils::mirova_ustring& text);
  bool IsDefaultStyle() const { return IsDefaultStyleName(GetName()); }
  static bool IsDefaultStyleName(const mirova::utils::mirova_ustring& text);
  // The name without "[" and "]", ending in ".style".
  mirova::utils::mirova_ustring GetFileName() const;
  static mirova::utils::mirova_ustring StripTrailingDigits(const mirova::utils::mirova_ustring& text);

  // Both post code 2 through the parent manager when the text changes.
  void SetName(const mirova::utils::mirova_ustring& name);
  void SetDescription(const mirova::utils::mirova_ustring& description);
  const mirova::utils::mirova_ustring& GetLoadedFrom() const { return loadedFrom_; }
  void SetLoadedFrom(const mirova::utils::mirova_ustring& path);
  const mirova::utils::Guid& GetGuid() const { return guid_; }
  void SetGuid(const mirova::utils::Guid& guid);
  void NewGuid();

  // Name, description and every property; posts code 2.
  void CopySettingsFrom(const CQdxStyle& other);
  // Everything, identity included; no notice.
  void CopyFrom(const CQdxStyle& other);
  // Defaults, no use, no source file, a new GUID.
  void Reset();
  bool IsFastModeling() const { return style_.IsFastModeling(); }

  int32_t GetUseCount() const { return useCount_; }
  void AddUse(bool notify);
  // Never below 0.
  void RemoveUse(bool notify);
  void ResetUseCount() { useCount_ = 0; }

  // Watermarks that others hold too are replaced by copies of their own.
  void UnshareWatermarks();
  // Names alike (both default styles, or equal without trailing digits
  // ignoring case) and the styles equal.
  bool IsEquivalent(const CQdxStyle& other) const;
  // 0, or 1 when the watermark names clash (repaired in fix mode).
  int CheckWatermarkNames(int mode);

 private:
  void PostChange();

  mirova::utils::Guid guid_;
  mirova::utils::mirova_ustring loadedFrom_;
  mirova::Style style_;
  int32_t useCount_ = 0;  // not saved
};

// Walks the manager's styles in set order.
class CQdxStyleIterator;

class CQdxStyleManager : public CEntity, public IEntityContainer, public mirova::IObserver {
  MIROVA_DECLARE_DYNCREATE(CQdxStyleManager)

 public:
  // Observes, but has no model and no styles.
  CQdxStyleManager();
  // Observes the model's settings and fills itself from the model, with
  // notification delivery off meanwhile.
  explicit CQdxStyleManager(CVellomarModel* model);
  // Takes the selected style only and observes nothing.
  CQdxStyleManager(const CQdxStyleManager& other);
  CQdxStyleManager& operator=(const CQdxStyleManager&) = delete;
  ~CQdxStyleManager() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model file: the styles by ascending id, the
  // selection, the working style and the changed flag. Reading clears the
  // manager first. Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Clears, then erases itself.
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return false; }
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // --- the list ---------------------------------------------------------------
  int Count() const override { return static_cast<int>(styles_.size()); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  // Posts code 1 and erases each listed style.
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override { return (void)index, nullptr; }
  IEntityIterator* NewIterator() override;
  const std::set<CQdxStyle*>& GetStyles() const { return styles_; }

  // Erases every style, the working copy too; posts code 7 while the model
  // is the active one.
  virtual void Clear();
  // Rebuilds the styles from the model's settings and scenes.
  virtual void InitFromModel();

  // Names and lists a style new to the list, recording the addition.
  void AddStyle(CQdxStyle* style);
  bool RemoveStyle(CQdxStyle* style);
  // The localised "Style", or "default" when that text is empty.
  static mirova::utils::mirova_ustring GetDefaultStyleName();
  // Ignoring case, by display name.
  CQdxStyle* FindStyleByName(const mirova::utils::mirova_ustring& name) const;
  mirova::utils::mirova_ustring MakeUniqueName(const mirova::utils::mirova_ustring& base) const;
  mirova::utils::mirova_ustring MakeUniqueNameFor(const CQdxStyle& style) const { return MakeUniqueName(style.GetName()); }
  mirova::utils::mirova_ustring MakeUniqueDefaultName() const { return MakeUniqueName(u"*"); }
  CQdxStyle* FindEqualStyle(const CQdxStyle& style) const;
  CQdxStyle* FindMatchingStyle(const CQdxStyle& style) const;
  CQdxStyle* FindStyleByGuid(const CQdxStyle& style) const;
  CQdxStyle* GetFirstStyleOtherThan(const CQdxStyle* style) const;
  void ReparentStyles();

  // --- selection and the working style ----------------------------------------
  CQdxStyle* GetSelectedStyle() const { return selected_; }
  CQdxStyle* GetWorkingStyle() const { return working_; }
  // The style the model's display follows: the working style.
  CQdxStyle* GetActiveStyle() const { return working_; }
  // The working style differs from the selected one.
  bool IsActiveChanged() const { return activeChanged_; }
  void SetActiveChanged(bool changed) { activeChanged_ = changed; }
  bool IsApplying() const { return applying_; }
  static CQdxStyleManager* GetCurrentStyleManager();
  void SetActiveStyle(CQdxStyle* style, bool apply);
  void SetActiveStyleForScene(CQdxStyle* style, CViewPage* scene, bool apply);
  void SelectFirstStyleByName();
  void LoadWorkingStyle(CQdxStyle* style);
  // A new unlisted copy, or null.
  CQdxStyle* CopyWorkingStyle() const;
  void UpdateSelectedStyle();
  // Folds changed watermarks back into the selected style before a save.
  void SyncWatermarks();
  void DiscardWorkingStyle();

  // --- applying ----------------------------------------------------------------
  void ApplyStyle(const CQdxStyle* style, CRenderingOptions* options, CWatermarkManager* watermarks);
  void ApplyStyleToModel(const CQdxStyle* style, CVellomarModel* model);
  void ApplyStyleToScene(const CQdxStyle* style, CViewPage* scene, bool setSceneStyle, bool useWatermarks);
  // A new unlisted style holding the settings and the manager's watermarks.
  static CQdxStyle* CreateStyleFromRenderingOptions(const CRenderingOptions& options,
                                                    const CWatermarkManager* watermarks);

  // --- use counts ---------------------------------------------------------------
  void ComputeUseCounts();
  int CountUsedStyles();
  bool HasUnusedStyles();
  void ResetUseCounts();
  // Erases the listed styles nothing uses, recording each removal.
  int PurgeUnusedStyles();

  void ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper);
  // A listed style's sketchy edges hold one of the working style's very
  // stroke images.
  bool WorkingStyleSharesStrokeImages() const;

  // Answers the previous value.
  static bool SuppressStyleNotifications(bool on);
  static void PostStyleNotification(CQdxStyle* style, int32_t code);

  void OnNotification(const char* name, void* data) override;

 private:
  void Observe();
  // A listed style with the settings of the record, or the equal one
  // already listed.
  CQdxStyle* StyleForSettings(const CRenderingOptions& options, const CWatermarkManager* watermarks,
                              const mirova::utils::mirova_ustring& baseName, bool& found);
  // The working style follows the model's setting for the change code;
  // false for codes it does not follow.
  bool FollowSettingsChange(int32_t code, const CRenderingOptions& options);
  bool FollowWatermarkChange(int32_t code, void* object);

  std::set<CQdxStyle*> styles_;
  CQdxStyle* selected_ = nullptr;
  CQdxStyle* working_ = nullptr;
  bool activeChanged_ = false;
  bool applying_ = false;
  bool observing_ = false;
  bool constructing_ = false;
  CVellomarModel* model_ = nullptr;
};
