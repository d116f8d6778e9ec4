#include "model/styles/style_manager.h"

#include <algorithm>
#include <utility>

#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vector_entity_iterator.h"

using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CQdxStyle, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 2)
MIROVA_IMPLEMENT_SERIAL(CQdxStyleManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 2)

namespace {

void PostStyleNotification(int32_t code, CQdxStyle* style) {
  StyleNotification payload{code, style};
  CNotificationCenter::GetInstance().Post(kStyleNotification, &payload);
}

}  // namespace

CEntity* CQdxStyle::Clone() { return new CQdxStyle(*this); }

void CQdxStyle::Swap(CEntity* other) {
  CEntity::Swap(other);
  std::swap(name_, static_cast<CQdxStyle*>(other)->name_);
}

int CQdxStyle::GetType() const { return EntityType::kQdxStyle; }

void CQdxStyleManager::Erase() {
  Clear();
  CEntity::Erase();
}

CEntity* CQdxStyleManager::Clone() { return new CQdxStyleManager(*this); }

void CQdxStyleManager::Swap(CEntity* other) {
  CEntity::Swap(other);
  std::swap(selected_, static_cast<CQdxStyleManager*>(other)->selected_);
}

int CQdxStyleManager::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  result = CEntity::CheckValidity(mode, context);
  for (CQdxStyle* style : styles_) result = CombineValidityResults(result, style->CheckValidity(mode, context));
  return ValidityNumbering::Report(this, result, context);
}

int CQdxStyleManager::GetType() const { return EntityType::kQdxStyleManager; }

bool CQdxStyleManager::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(styles_.begin(), styles_.end(), entity) != styles_.end();
}

void CQdxStyleManager::Add(CEntity* entity) {
  auto* style = mirova::mfc::DynamicDowncast<CQdxStyle>(entity);
  if (style == nullptr || Contains(style)) return;
  styles_.push_back(style);
  SetParent(style, this);
  PostStyleNotification(0, style);
}

bool CQdxStyleManager::Remove(CEntity* entity) {
  const auto found = std::find(styles_.begin(), styles_.end(), entity);
  if (found == styles_.end()) return false;
  styles_.erase(found);
  SetParent(entity, nullptr);
  PostStyleNotification(1, static_cast<CQdxStyle*>(entity));
  return true;
}

void CQdxStyleManager::EraseAll() {
  selected_ = nullptr;
  for (CQdxStyle* style : std::exchange(styles_, {})) {
    PostStyleNotification(1, style);
    style->Erase();
  }
}

IEntityIterator* CQdxStyleManager::NewIterator() { return new VectorEntityIterator<CQdxStyle>(styles_); }

void CQdxStyleManager::Clear() {
  selected_ = nullptr;
  for (CQdxStyle* style : std::exchange(styles_, {})) style->Erase();
  if (CQdxStyle* working = std::exchange(working_, nullptr)) working->Erase();
  if (model_ != nullptr && model_ == g_activeModel) PostStyleNotification(7, nullptr);
}

void CQdxStyleManager::ResetToDefaultStyle() {
  Clear();
  AddDefaultStyle();
}

void CQdxStyleManager::AddDefaultStyle() {
  mirova_ustring name = mirova::utils::GetString("Style");
  if (name.empty()) name = u"default";
  auto* style = new CQdxStyle(name);
  styles_.push_back(style);
  SetParent(style, this);
  selected_ = style;
  working_ = new CQdxStyle(name);
  SetParent(working_, this);
}

void CQdxStyleManager::ComputeUseCounts() {
  for (CQdxStyle* style : styles_) style->SetUseCount(0);
  if (selected_ != nullptr) selected_->SetUseCount(selected_->GetUseCount() + 1);
}

int CQdxStyleManager::PurgeUnused() {
  ComputeUseCounts();
  std::vector<CQdxStyle*> unused;
  for (CQdxStyle* style : styles_)
    if (style->GetUseCount() == 0) unused.push_back(style);
  for (CQdxStyle* style : unused)
    if (RemoveRecorded(style)) style->Erase();
  return static_cast<int>(unused.size());
}

bool CQdxStyleManager::HasUnusedStyle() {
  ComputeUseCounts();
  return std::any_of(styles_.begin(), styles_.end(), [](const CQdxStyle* style) { return style->GetUseCount() == 0; });
}

CQdxStyle* CQdxStyleManager::GetStyle(int index) const {
  return index >= 0 && index < Count() ? styles_[static_cast<size_t>(index)] : nullptr;
}

void CQdxStyleManager::SyncWatermarks() {
  // Styles carry no watermark lists until the style documents arrive: the
  // model's watermarks are the only ones, and nothing is folded back.
}
