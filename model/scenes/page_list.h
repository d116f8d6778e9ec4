// The model's scenes in their order, with the selected one; and the scene entity with its matched photo.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/scenes/camera.h"

class CBackgroundImage;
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
// Nothing while suppressed.
void PostPageNotification(CViewPage* page, int32_t code);

// A scene. It may use a matched photo, holding one use of that image.
class CViewPage : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CViewPage)

 public:
  CViewPage() = default;
  explicit CViewPage(const mirova::utils::mirova_ustring& name) : name_(name) {}
  CViewPage(const mirova::utils::mirova_ustring& name, const mirova::utils::mirova_ustring& description,
            int32_t flags)
      : name_(name), description_(description), flags_(flags) {}
  CViewPage(const CViewPage& other)
      : CEntity(other),
        name_(other.name_),
        description_(other.description_),
        photo_(other.photo_),
        camera_(other.camera_),
        flags_(other.flags_),
        photoMatch_(other.photoMatch_),
        transition_(other.transition_) {}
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
  const mirova::utils::mirova_ustring& GetDescription() const { return description_; }
  // Which of the model's settings the scene keeps.
  int32_t GetFlags() const { return flags_; }
  // Takes the model's camera for the kept settings.
  void TakeSettingsFromModel(const CVellomarModel& model, int32_t flags);
  CCamera& GetCamera() { return camera_; }
  const CCamera& GetCamera() const { return camera_; }
  bool IsPhotoMatch() const { return photoMatch_; }
  void SetPhotoMatch(bool on) { photoMatch_ = on; }
  bool GetTransitionFlag() const { return transition_; }
  void SetTransitionFlag(bool on) { transition_ = on; }

 private:
  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring description_;
  CBackgroundImage* photo_ = nullptr;
  CCamera camera_;
  int32_t flags_ = 0;
  bool photoMatch_ = false;
  bool transition_ = true;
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
