// The model's scenes in their order, with the selected one.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/scenes/view_page.h"

class CVellomarModel;

// Payload: a PageNotification.
inline constexpr const char* kPageNotification = "Page Notification";
class CViewPage;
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

  // Erases the scenes, then the list.
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return false; }
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return static_cast<int>(pages_.size()); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  // Posts code 5 with the first scene, then lets go of the list.
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override { return GetPage(static_cast<int>(index)); }
  IEntityIterator* NewIterator() override;

  CViewPage* GetPage(int index) const;
  // -1 appends; posts code 0.
  void InsertPage(CViewPage* page, int index = -1);
  CViewPage* GetSelectedPage() const { return selected_; }
  // A listed scene or null; posts code 3.
  void SetSelectedPage(CViewPage* page);
  // The first scene of that name (exact), or null.
  CViewPage* FindPageByName(const mirova::utils::mirova_ustring& name) const;
  // Erases every scene; posts code 5.
  void Clear();

 private:
  std::vector<CViewPage*> pages_;
  CViewPage* selected_ = nullptr;
  CVellomarModel* model_ = nullptr;
};
