// The model's scenes in their order, with the selected one; and the scene entity with its matched photo.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CBackgroundImage;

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
// Nothing while suppressed.
void PostPageNotification(CViewPage* page, int32_t code);

// A scene. It may use a matched photo, holding one use of that image.
class CViewPage : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CViewPage)

 public:
  CViewPage() = default;
  explicit CViewPage(const mirova::utils::mirova_ustring& name) : name_(name) {}
  CViewPage(const CViewPage& other) : CEntity(other), name_(other.name_), photo_(other.photo_) {}
  CViewPage& operator=(const CViewPage&) = delete;
  ~CViewPage() override = default;

  // Drops the photo's use.
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int GetType() const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  CBackgroundImage* GetPhoto() const { return photo_; }
  // Moves the use from the old photo to the new one.
  void SetPhoto(CBackgroundImage* photo);

 private:
  mirova::utils::mirova_ustring name_;
  CBackgroundImage* photo_ = nullptr;
};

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
  // Erases every scene; posts code 5.
  void Clear();

 private:
  std::vector<CViewPage*> pages_;
  CViewPage* selected_ = nullptr;
  CVellomarModel* model_ = nullptr;
};
