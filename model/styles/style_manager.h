// The model's styles: the listed style entities, the selected one and the manager's own working copy.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

// Payload: a StyleNotification. Codes: 0 added, 1 removed, 3 selection
// changed, 6 use count changed, 7 manager cleared.
inline constexpr const char* kStyleNotification = "Style Notification";
class CQdxStyle;
struct StyleNotification {
  int32_t code;
  CQdxStyle* style;
};

// A named style of the model; its settings arrive with the style documents.
class CQdxStyle : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CQdxStyle)

 public:
  CQdxStyle() = default;
  explicit CQdxStyle(const mirova::utils::mirova_ustring& name) : name_(name) {}
  CQdxStyle(const CQdxStyle& other) : CEntity(other), name_(other.name_) {}
  CQdxStyle& operator=(const CQdxStyle&) = delete;
  ~CQdxStyle() override = default;

  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int GetType() const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  int32_t GetUseCount() const { return useCount_; }
  void SetUseCount(int32_t count) { useCount_ = count; }

 private:
  mirova::utils::mirova_ustring name_;
  int32_t useCount_ = 0;  // not saved
};

class CQdxStyleManager : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CQdxStyleManager)

 public:
  CQdxStyleManager() = default;
  // With the model's default style.
  explicit CQdxStyleManager(CVellomarModel* model) : model_(model) { AddDefaultStyle(); }
  // Takes the selected style only.
  CQdxStyleManager(const CQdxStyleManager& other) : CEntity(other), IEntityContainer(), selected_(other.selected_) {}
  CQdxStyleManager& operator=(const CQdxStyleManager&) = delete;
  ~CQdxStyleManager() override = default;

  // Clears, then erases itself.
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return false; }
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return static_cast<int>(styles_.size()); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override { return GetStyle(static_cast<int>(index)); }
  IEntityIterator* NewIterator() override;

  // Erases every style, the working copy too; posts code 7 while the model
  // is the active one.
  virtual void Clear();
  // One default style, selected, named by the localised "Style" ("default"
  // when that text is empty), and its working copy.
  void ResetToDefaultStyle();
  // Erases the listed styles nothing uses (the selected style is used),
  // recording each removal. Answers the number erased.
  int PurgeUnused();
  bool HasUnusedStyle();
  // Brings the model's watermarks in line with the active style before a
  // file is written.
  void SyncWatermarks();

  CQdxStyle* GetStyle(int index) const;
  CQdxStyle* GetSelectedStyle() const { return selected_; }
  CQdxStyle* GetWorkingStyle() const { return working_; }
  // The style the model's display follows.
  CQdxStyle* GetActiveStyle() const { return working_ != nullptr ? working_ : selected_; }

 private:
  void AddDefaultStyle();
  void ComputeUseCounts();

  std::vector<CQdxStyle*> styles_;
  CQdxStyle* selected_ = nullptr;
  CQdxStyle* working_ = nullptr;
  CVellomarModel* model_ = nullptr;
};
