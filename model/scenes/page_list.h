// The model's scenes in their order, with the selected one.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/vector_entity_iterator.h"
#include "model/scenes/view_page.h"

class CVellomarModel;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Payload: a PageNotification.
inline constexpr const char* kPageNotification = "Page Notification";
class CViewPage;
// Codes: 0 added, 1 removed, 2 moved, 3 selection changed (the scene may be
// null), 5 emptied or reposted; the view posts 6 after and 7 before it
// activates a scene.
struct PageNotification {
  int32_t code;
  CViewPage* page;
  int64_t extra;
};

// Sets the process-wide scene-notice suppression and answers the previous
// value, for the caller to restore.
bool SuppressPageNotifications(bool on);
bool ArePageNotificationsSuppressed();
// Nothing while suppressed.
void PostPageNotification(CViewPage* page, int32_t code);

class CPageList;
class CPageListIterator : public VectorEntityIterator<CViewPage> {
 public:
  explicit CPageListIterator(const std::vector<CViewPage*>& pages) : VectorEntityIterator<CViewPage>(pages) {}
};

// The list is its scenes' parent but leaves deleting them to Erase and
// RemoveAll. The container slots neither record a change nor post a notice,
// except EraseAll.
class CPageList : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CPageList)

 public:
  CPageList() = default;
  explicit CPageList(CVellomarModel* model) : model_(model) {}
  // Shares the scenes.
  CPageList(const CPageList& other)
      : CEntity(other), IEntityContainer(), pages_(other.pages_), selected_(other.selected_), model_(other.model_) {}
  CPageList& operator=(const CPageList&) = delete;
  ~CPageList() override = default;

  // The scenes, each as an object, then the selected one. Loading appends
  // to the scenes already listed.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model body (model/file): the scenes read
  // are appended.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // RemoveAll, then the list itself.
  void Erase() override;
  CEntity* Clone() override;
  // Exchanges the scenes, not the selections or the models.
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return false; }
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return static_cast<int>(pages_.size()); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  // Posts code 5 with the first scene, then lets go of the scenes.
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override { return GetPage(static_cast<int>(index)); }
  IEntityIterator* NewIterator() override;

  CViewPage* GetPage(int index) const;
  // An index below 0 or not below Count appends and answers the old Count;
  // posts code 0.
  int32_t InsertPage(CViewPage* page, int32_t index = -1);
  // Answers the scene, or null when it was not listed; posts code 1, then 3
  // with null when the selection left.
  CViewPage* RemovePage(CViewPage* page);
  // Answers the scene's new position (-1 on an empty list); posts code 2
  // unless the scene already stood there.
  int32_t MovePage(CViewPage* page, int32_t index);
  // Null when the list is empty.
  CViewPage* GetSelectedPage() const { return pages_.empty() ? nullptr : selected_; }
  // A listed scene, else null; posts code 3 with the scene passed either way.
  void SetSelectedPage(CViewPage* page);
  // -1 when absent.
  int32_t IndexOf(const CViewPage* page) const;
  // The first scene of that name (exact), or null.
  CViewPage* FindPageByName(const mirova::utils::mirova_ustring& name) const;
  // The base numbered from Count + 1 until no scene bears the name: "#" after
  // the first character is replaced by the number, else it is appended.
  // Empty once the numbers would reach 1000.
  mirova::utils::mirova_ustring MakeUniqueName(const mirova::utils::mirova_ustring& base) const;
  // Code 5 with null (even while notices are suppressed), 0 for every scene,
  // 3 for the selected one.
  void RepostAll();
  // Erases every scene; posts code 5.
  void RemoveAll();

  // --- the slideshow: scenes shown in it, in order -------------------------
  double GetSlideshowLength() const;
  // The first shown scene after `after` (from the start when null).
  CViewPage* GetNextSlideshowPage(const CViewPage* after) const;
  // The scene at time t; `fraction` is how far its transition into the next
  // scene has gone (untouched for an empty list).
  CViewPage* GetPageAtTime(double t, double& fraction) const;

 private:
  void Attach(CViewPage* page);

  std::vector<CViewPage*> pages_;
  CViewPage* selected_ = nullptr;
  CVellomarModel* model_ = nullptr;
};
