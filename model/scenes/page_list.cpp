/*
 * Keeps an ordered list of a model's pages plus one selected page, and works out slideshow timing
 * from the list order. InsertPage, RemovePage, MovePage and RemoveAll mark the list as changed and
 * post a page notification, while Add and Remove, the container calls, edit the same vector
 * silently. The slideshow queries skip pages not shown in the slideshow and change nothing.
 * Reading from an archive goes through InsertPage, so loaded pages are attached and announced like
 * new ones. Selection is meant to name a listed page, so code that takes a page out has to deal
 * with selected_ too.
 */
#include "model/scenes/page_list.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CPageList, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

namespace {

// One flag for the whole process, so holding notices back affects every page list and not just
// one.
bool g_pageNoticesSuppressed = false;

// Slack for comparing slideshow times: a time less than 0.001 past a boundary still counts as
// before it.
constexpr double kPageListTolerance = 0.001;

bool TakesPartInSlideshow(const CViewPage* page) { return page != nullptr && page->IsShownInSlideshow(); }

// Posts regardless of the suppression flag. Code 0 follows an insert, 1 a removal, 2 a move, 3
// goes with the selection, and 5 precedes emptying the list or replaying it. The payload lives on
// the stack, so an observer must not keep its address.
void Post(CViewPage* page, int32_t code) {
  PageNotification payload{code, page, 0};
  CNotificationCenter::GetInstance().Post(kPageNotification, &payload);
}

}  // namespace

// Returns the previous state so that a caller can put it back afterwards, which lets suppressed
// stretches nest.
bool SuppressPageNotifications(bool on) { return std::exchange(g_pageNoticesSuppressed, on); }

bool ArePageNotificationsSuppressed() { return g_pageNoticesSuppressed; }

void PostPageNotification(CViewPage* page, int32_t code) {
  if (g_pageNoticesSuppressed) return;
  Post(page, code);
}

// --- entity ----------------------------------------------------------------------------------

void CPageList::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive << static_cast<int32_t>(pages_.size());
    for (CViewPage* page : pages_) archive.WriteObject(page);
    archive.WriteObject(selected_);
    return;
  }
  int32_t count = 0;
  archive >> count;
  if (count < 0) archive.ThrowException(CArchiveException::badIndex);
  // Null and rejected records still use up the count, so the list can end up shorter than the
  // stored number.
  for (; count > 0; --count) {
    mirova::mfc::CObject* object = archive.ReadObject(&CVellomarPage::classCVellomarPage);
    if (object == nullptr) continue;
    // Asked straight after ReadObject, because the answer is about the latest read only.
    const bool earlier = archive.LastReadWasReference();
    auto* page = mirova::mfc::DynamicDowncast<CViewPage>(object);
    if (earlier) {
      // A scene is written whole where the list names it first; a back
      // reference to anything but a listed scene would give it two owners.
      if (page == nullptr || !Contains(page)) archive.ThrowException(CArchiveException::genericException);
      continue;
    }
    if (page == nullptr) {
      // A bare base scene has nothing to show; later records may still name it.
      archive.DeleteOnClose(object);
      continue;
    }
    InsertPage(page, -1);
  }
  mirova::mfc::CObject* selected = archive.ReadObject(&CVellomarPage::classCVellomarPage);
  auto* page = mirova::mfc::DynamicDowncast<CViewPage>(selected);
  // An object first met here is not in the list and has no owner, so the archive is given it to
  // delete. The selection then stays null.
  if (selected != nullptr && !archive.LastReadWasReference() && !Contains(page)) archive.DeleteOnClose(selected);
  selected_ = Contains(page) ? page : nullptr;
}

void CPageList::Erase() {
  RemoveAll();
  CEntity::Erase();
}

CEntity* CPageList::Clone() { return new CPageList(*this); }

void CPageList::Swap(CEntity* other) {
  auto* list = static_cast<CPageList*>(other);
  CEntity::Swap(other);
  std::swap(pages_, list->pages_);
}

int CPageList::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != 0) return ValidityNumbering::Report(this, result, context);
    // A nonzero answer stops the whole check at once; a fixable one is merged into result and the
    // walk goes on.
    const auto checkScene = [&](CViewPage* page) {
      const int answer = page->CheckValidity(mode, context);
      if (answer == ValidityResult::kUnusable || answer == ValidityResult::kFatal) return answer;
      if (answer == ValidityResult::kFixable) result = CombineValidityResults(result, answer);
      return 0;
    };
    for (int index = Count() - 1; index >= 0; --index) {
      CViewPage* page = pages_[static_cast<size_t>(index)];
      if (page == nullptr || !page->IsKindOf(&CVellomarPage::classCVellomarPage)) {
        ValidityLog::AppendMessage("The scene %d for %s is not valid\n", index, GetDisplayName());
        result = ValidityResult::kFatal;
        continue;
      }
      // Without a context only the type of each page is checked, not its contents.
      if (context == nullptr) continue;
      if (const int stop = checkScene(page)) return ValidityNumbering::Report(this, stop, context);
    }
    if (selected_ != nullptr) {
      if (!selected_->IsKindOf(&CVellomarPage::classCVellomarPage)) {
        ValidityLog::AppendMessage("The selected scene for %s is not valid", GetDisplayName());
        result = ValidityResult::kFatal;
      } else if (context != nullptr) {
        if (const int stop = checkScene(selected_)) return ValidityNumbering::Report(this, stop, context);
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

int CPageList::GetType() const { return EntityType::kPageList; }

// --- container -------------------------------------------------------------------------------

bool CPageList::Contains(CEntity* entity) const {
  return entity != nullptr && std::find(pages_.begin(), pages_.end(), entity) != pages_.end();
}

// Unlike InsertPage, this neither registers a persistent id nor marks a change nor posts a notice.
// Null, other entity types and pages already listed are ignored.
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
  // A removed scene must not stay selected: the list no longer keeps it.
  if (selected_ == entity) selected_ = nullptr;
  SetParent(entity, nullptr);
  return true;
}

// Drops the pages without erasing them or clearing their parent; RemoveAll is the call that erases
// them. The notice carries the front page, so it has to come before the clear.
void CPageList::EraseAll() {
  if (pages_.empty()) return;
  PostPageNotification(pages_.front(), 5);
  pages_.clear();
  selected_ = nullptr;
}

IEntityIterator* CPageList::NewIterator() { return new CPageListIterator(pages_); }

// --- scene list ------------------------------------------------------------------------------

CViewPage* CPageList::GetPage(int index) const {
  return index >= 0 && index < Count() ? pages_[static_cast<size_t>(index)] : nullptr;
}

void CPageList::Attach(CViewPage* page) {
  page->SetModel(model_);
  SetParent(page, this);
  page->RegisterPersistentId();
}

// Returns the page's position, or -1 for null. A listed page stays where it is and its present
// index comes back. Any index outside the list appends: with three pages, both -1 and 7 give 3.
int32_t CPageList::InsertPage(CViewPage* page, int32_t index) {
  // A scene listed twice would be erased twice.
  if (page == nullptr) return -1;
  if (Contains(page)) return IndexOf(page);
  NotifyChanged();
  Attach(page);
  int32_t at = index;
  if (index < 0 || index >= Count()) {
    at = Count();
    pages_.push_back(page);
  } else {
    pages_.insert(pages_.begin() + index, page);
  }
  PostPageNotification(page, 0);
  return at;
}

// Hands the page back detached but not erased, or null when it is not listed.
CViewPage* CPageList::RemovePage(CViewPage* page) {
  if (pages_.empty()) return nullptr;
  NotifyChanged();
  CViewPage* removed = nullptr;
  const auto found = std::find(pages_.begin(), pages_.end(), page);
  if (found != pages_.end()) {
    removed = *found;
    pages_.erase(found);
    SetParent(removed, nullptr);
    PostPageNotification(removed, 1);
  }
  if (removed == selected_) {
    selected_ = nullptr;
    PostPageNotification(nullptr, 3);
  }
  return removed;
}

// The index is the position after the page has been taken out: moving B to 2 in A, B, C, D gives
// A, C, B, D. Negative indexes mean 0, and ones past the end append, so moving B to 10 returns 3.
// A page already in place posts nothing.
int32_t CPageList::MovePage(CViewPage* page, int32_t index) {
  NotifyChanged();
  if (pages_.empty()) return -1;
  const int32_t wanted = std::max(index, 0);
  if (wanted < Count() && pages_[static_cast<size_t>(wanted)] == page) return wanted;
  if (page == nullptr) return -1;
  const auto found = std::find(pages_.begin(), pages_.end(), page);
  if (found != pages_.end())
    pages_.erase(found);
  else
    SetParent(page, this);
  int32_t result = wanted;
  if (wanted < Count()) {
    pages_.insert(pages_.begin() + wanted, page);
  } else {
    result = Count();
    pages_.push_back(page);
  }
  PostPageNotification(page, 2);
  return result;
}

void CPageList::SetSelectedPage(CViewPage* page) {
  selected_ = Contains(page) ? page : nullptr;
  PostPageNotification(page, 3);
}

int32_t CPageList::IndexOf(const CViewPage* page) const {
  if (page == nullptr) return -1;
  const auto found = std::find(pages_.begin(), pages_.end(), page);
  return found == pages_.end() ? -1 : static_cast<int32_t>(found - pages_.begin());
}

CViewPage* CPageList::FindPageByName(const mirova_ustring& name) const {
  for (CViewPage* page : pages_)
    if (page->GetName() == name) return page;
  return nullptr;
}

// Numbering starts one above the page count and stops at 999. A # after the first character is
// replaced by the number, otherwise the number is appended: with three pages, "Scene #" first
// tries "Scene 4".
mirova_ustring CPageList::MakeUniqueName(const mirova_ustring& base) const {
  const bool replaces = base.size() > 1 && base.find(u'#', 1) != mirova_ustring::npos;
  mirova_ustring candidate;
  for (int number = Count() + 1; number < 1000; ++number) {
    const mirova_ustring digits(std::to_string(number));
    candidate = base;
    if (replaces)
      candidate.Replace(u"#", digits);
    else
      candidate += digits;
    if (FindPageByName(candidate) == nullptr) break;
  }
  return candidate;
}

void CPageList::RepostAll() {
  // The first notice tells the observers to start over, even while the
  // others are held back.
  Post(nullptr, 5);
  // Pages are announced before the selection, so the selection notice names a page observers have
  // already been told about.
  for (CViewPage* page : pages_) PostPageNotification(page, 0);
  if (selected_ != nullptr) PostPageNotification(selected_, 3);
}

void CPageList::RemoveAll() {
  selected_ = nullptr;
  if (pages_.empty()) return;
  NotifyChanged();
  PostPageNotification(pages_.front(), 5);
  // The list is emptied before the first Erase, so code reached from there sees no pages and
  // cannot disturb this loop.
  for (CViewPage* page : std::exchange(pages_, {})) page->Erase();
}

// --- slideshow -------------------------------------------------------------------------------

double CPageList::GetSlideshowLength() const {
  double length = 0.0;
  bool first = true;
  for (const CViewPage* page : pages_) {
    if (!TakesPartInSlideshow(page)) continue;
    length += page->GetDelayTime();
    // The first page shown has nothing to change from, so its transition is left out. Two pages of
    // 5 with transitions of 2 last 12.
    if (!first && page->WantsTransition()) length += page->GetTransitionTime();
    first = false;
  }
  return length;
}

// Null starts from the front. The search does not wrap: after the last shown page, or for an
// unlisted one, the result is null.
CViewPage* CPageList::GetNextSlideshowPage(const CViewPage* after) const {
  auto from = pages_.begin();
  if (after != nullptr) {
    from = std::find(pages_.begin(), pages_.end(), after);
    if (from == pages_.end()) return nullptr;
    ++from;
  }
  const auto found = std::find_if(from, pages_.end(), TakesPartInSlideshow);
  return found == pages_.end() ? nullptr : *found;
}

// Walks the timeline with s as the end of the current stretch. During a transition it returns the
// outgoing page and how far the change has got. With delays of 5 and a transition of 2, t = 6
// gives the first page and 0.5, and t = 8 the second page and 0. Times past the end give the last
// shown page.
CViewPage* CPageList::GetPageAtTime(double t, double& fraction) const {
  if (pages_.empty()) return nullptr;
  fraction = 0.0;
  double s = 0.0;
  CViewPage* previous = nullptr;
  for (CViewPage* page : pages_) {
    if (!TakesPartInSlideshow(page)) continue;
    if (previous != nullptr) {
      const double transition = page->GetTransitionTime();
      s += transition;
      if (t - s < kPageListTolerance) {
        // The divisor is above zero here: t was already past the previous page's end by the
        // tolerance, so a zero transition cannot pass the test above.
        const double f = (t - (s - transition)) / transition;
        // A nearly finished transition counts as done, so the incoming page is returned with
        // fraction still 0.
        if (f < 0.999) {
          fraction = f;
          return previous;
        }
        return page;
      }
    }
    s += page->GetDelayTime();
    if (t - s < kPageListTolerance) return page;
    previous = page;
  }
  return previous;
}
