#include "model/scenes/page_list.h"

#include <algorithm>
#include <utility>

#include "common/utils/notification_center.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/core/validity_check.h"
#include "model/core/vector_entity_iterator.h"

MIROVA_IMPLEMENT_SERIAL(CPageList, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

namespace {
bool g_pageNoticesSuppressed = false;
}  // namespace

bool SuppressPageNotifications(bool on) { return std::exchange(g_pageNoticesSuppressed, on); }

bool ArePageNotificationsSuppressed() { return g_pageNoticesSuppressed; }

void PostPageNotification(CViewPage* page, int32_t code) {
  if (g_pageNoticesSuppressed) return;
  PageNotification payload{code, page, 0};
  CNotificationCenter::GetInstance().Post(kPageNotification, &payload);
}

void CPageList::Erase() {
  Clear();
  CEntity::Erase();
}

CEntity* CPageList::Clone() { return new CPageList(*this); }

void CPageList::Swap(CEntity* other) {
  auto* list = static_cast<CPageList*>(other);
  CEntity::Swap(other);
  std::swap(pages_, list->pages_);
  std::swap(selected_, list->selected_);
}

int CPageList::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  result = CEntity::CheckValidity(mode, context);
  for (CViewPage* page : pages_) result = CombineValidityResults(result, page->CheckValidity(mode, context));
  return ValidityNumbering::Report(this, result, context);
}

int CPageList::GetType() const { return EntityType::kPageList; }

void CPageList::SetSelectedPage(CViewPage* page) {
  if (page != nullptr && !Contains(page)) return;
  selected_ = page;
  PostPageNotification(page, 3);
}

CViewPage* CPageList::FindPageByName(const mirova::utils::mirova_ustring& name) const {
  for (CViewPage* page : pages_)
    if (page->GetName() == name) return page;
  return nullptr;
}

bool CPageList::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(pages_.begin(), pages_.end(), entity) != pages_.end();
}

void CPageList::Add(CEntity* entity) {
  auto* page = mirova::mfc::DynamicDowncast<CViewPage>(entity);
  if (page == nullptr || Contains(page)) return;
  pages_.push_back(page);
  SetParent(page, this);
  page->SetModel(model_);
}

bool CPageList::Remove(CEntity* entity) {
  const auto found = std::find(pages_.begin(), pages_.end(), entity);
  if (found == pages_.end()) return false;
  pages_.erase(found);
  if (selected_ == entity) selected_ = nullptr;
  SetParent(entity, nullptr);
  return true;
}

void CPageList::EraseAll() {
  if (pages_.empty()) return;
  PostPageNotification(pages_.front(), 5);
  pages_.clear();
  selected_ = nullptr;
}

IEntityIterator* CPageList::NewIterator() { return new VectorEntityIterator<CViewPage>(pages_); }

CViewPage* CPageList::GetPage(int index) const {
  return index >= 0 && index < Count() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void CPageList::InsertPage(CViewPage* page, int index) {
  if (page == nullptr || Contains(page)) return;
  const size_t at = index < 0 || index > Count() ? pages_.size() : static_cast<size_t>(index);
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(at), page);
  SetParent(page, this);
  page->SetModel(model_);
  PostPageNotification(page, 0);
}

void CPageList::Clear() {
  if (!pages_.empty()) PostPageNotification(pages_.front(), 5);
  selected_ = nullptr;
  for (CViewPage* page : std::exchange(pages_, {})) page->Erase();
}
