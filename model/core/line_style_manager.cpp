/*
 * Keeps an ordered list of line styles, fills it with the built-in dash patterns, and stores,
 * reads and checks it. AddStyle is the tested way in: it refuses empty and taken names and sets
 * the parent. Serialize appends directly and sets no parent on what it reads; SetParentOfAll is
 * the separate pass for that. Lookups by name or pattern walk the list from the front, so its
 * order decides between equal entries.
 */
#include "model/core/line_style_manager.h"

#include <algorithm>
#include <utility>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "model/core/active_model.h"
#include "model/core/entity_list.h"
#include "model/core/entity_type.h"
#include "model/core/pid_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vector_entity_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/styles/custom_line_style.h"

using mirova::gl::LineStipplePattern;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CLineStyleManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

namespace {

struct BuiltInPattern {
  const char* name;
  const char* lengths;  // null: the solid pattern
};

// CreateDefaultLineStyles pairs this table with the parsed stipples by index, so "Dot", at index
// 3, takes stipple 3. Names must be distinct and not empty, or AddStyle refuses the style.
constexpr BuiltInPattern kBuiltInPatterns[] = {
    {"Solid Basic", nullptr},
    {"Short dash", "6.0, -6.0"},
    {"Dash", "12.0, -6.0"},
    {"Dot", "1.0, -6.0"},
    {"Dash dot", "12.0, -6.0, 1.0, -6.0"},
    {"Dash double-dot", "12.0, -6.0, 1.0, -6.0, 1.0, -6.0"},
    {"Dash triple-dot", "12.0, -6.0, 1.0, -6.0, 1.0, -6.0, 1.0, -6.0"},
    {"Double-dash dot", "12.0, -6.0, 12.0, -6.0, 1.0, -6.0"},
    {"Double-dash double-dot", "12.0, -6.0, 12.0, -6.0, 1.0, -6.0, 1.0, -6.0"},
    {"Double-dash triple-dot", "12.0, -6.0, 12.0, -6.0, 1.0, -6.0, 1.0, -6.0, 1.0, -6.0"},
    {"Long-dash dash", "36.0, -10.0, 12.0, -10.0"},
    {"Long-dash double-dash", "36.0, -10.0, 12.0, -10.0, 12.0, -10.0"},
};

// Parsed once; every new built-in style copies its stipple.
const std::vector<CLineStipple>& BuiltInStipples() {
  static const std::vector<CLineStipple> stipples = [] {
    std::vector<CLineStipple> list;
    // No entry may be skipped here, or the stipples after it would go to the wrong names.
    for (const BuiltInPattern& pattern : kBuiltInPatterns)
      list.push_back(pattern.lengths != nullptr ? CLineStipple(mirova_ustring(pattern.lengths))
                                                : CLineStipple(LineStipplePattern::kSolid));
    return list;
  }();
  return stipples;
}

// A true result is what makes the static_cast in AddStyle valid; null gives false.
bool IsStyle(const CEntity* entity) {
  return entity != nullptr && entity->IsKindOf(&CCustomLineStyle::classCCustomLineStyle);
}

// The first nameless style repaired gets this text as it stands if it is free; numbers are added
// only after that.
const mirova_ustring kRepairName(u"DashPattern#");

// Walks the patterns in their order. It lives here, where CCustomLineStyle is
// complete: some compilers instantiate its virtual members with the class.
class CLineStyleIterator : public VectorEntityIterator<CCustomLineStyle> {
 public:
  using VectorEntityIterator<CCustomLineStyle>::VectorEntityIterator;
};

}  // namespace

CEntity* CLineStyleManager::Clone() { return new CLineStyleManager(*this); }

void CLineStyleManager::Swap(CEntity* other) { CEntity::Swap(other); }

int CLineStyleManager::GetType() const { return EntityType::kLineStyleManager; }

bool CLineStyleManager::Contains(CEntity* entity) const { return entity_list::Contains(styles_, entity); }

// On false the list is unchanged and the entity stays with the caller, who has to dispose of it.
bool CLineStyleManager::AddStyle(CEntity* entity) {
  if (!IsStyle(entity)) return false;
  auto* style = static_cast<CCustomLineStyle*>(entity);
  if (style->GetName().empty() || HasStyleNamed(style->GetName())) return false;
  styles_.push_back(style);
  SetParent(style, this);
  return true;
}

bool CLineStyleManager::Remove(CEntity* entity) { return entity_list::Remove(styles_, entity); }

void CLineStyleManager::EraseAll() { entity_list::EraseAll(styles_); }

CEntity* CLineStyleManager::GetAt(unsigned index) const { return GetStyle(index); }

// A negative int passed as the index converts to a huge unsigned value, fails the bound test and
// gives null.
CCustomLineStyle* CLineStyleManager::GetStyle(unsigned index) const {
  return index < styles_.size() ? styles_[index] : nullptr;
}

IEntityIterator* CLineStyleManager::NewIterator() { return new CLineStyleIterator(styles_); }

// Styles read from a file can share a name; the earliest in the list is then the one found.
CCustomLineStyle* CLineStyleManager::FindStyleByName(const mirova_ustring& name) const {
  for (CCustomLineStyle* style : styles_)
    if (style != nullptr && style->GetName() == name) return style;
  return nullptr;
}

// With "Dash" and "Dash0" taken, base "Dash" gives "Dash1". The list is finite, so some number is
// always free.
mirova_ustring CLineStyleManager::UniqueStyleName(const mirova_ustring& base) const {
  if (!HasStyleNamed(base)) return base;
  for (int number = 0;; ++number) {
    mirova_ustring candidate;
    candidate.Format(u"%s%d", base, number);
    if (!HasStyleNamed(candidate)) return candidate;
  }
}

// Only the pattern key is compared, so styles differing in name, width or colour match alike.
CCustomLineStyle* CLineStyleManager::FindStyleByPattern(const LineStipplePattern& pattern) const {
  for (CCustomLineStyle* style : styles_)
    if (style != nullptr && style->GetStipple().GetPatternKey() == pattern) return style;
  return nullptr;
}

CLineStyleManager* CLineStyleManager::GetActiveModelLineStyleManager() {
  return g_activeModel != nullptr ? g_activeModel->GetLineStyleManager() : nullptr;
}

// Replaces the whole list, custom styles included, so no earlier name can block a built-in one.
void CLineStyleManager::CreateDefaultLineStyles() {
  if (!styles_.empty()) EraseAll();
  const std::vector<CLineStipple>& stipples = BuiltInStipples();
  for (size_t index = 0; index < stipples.size(); ++index) {
    auto* style = new CCustomLineStyle(0, mirova_ustring(kBuiltInPatterns[index].name), CLineWidth(1.0),
                                       stipples[index], 1.0, CColor(0, 0, 0, 255));
    // A refused style is in no list, so nothing else would erase it.
    if (!AddStyle(style)) style->Erase();
  }
}

void CLineStyleManager::SetParentOfAll() { entity_list::SetParentOfAll(styles_, this); }

void CLineStyleManager::AssignIdsToAll(CPIDManager* manager) { entity_list::AssignIdsToAll(styles_, manager); }

// The styles go before the base class part, so that they do not outlast their manager.
void CLineStyleManager::Erase() {
  EraseAll();
  CEntity::Erase();
}

// The record is the base class part, a 32-bit count, then that many object references; both
// branches must keep this order.
void CLineStyleManager::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive << static_cast<int32_t>(styles_.size());
    for (CCustomLineStyle* style : styles_) archive.WriteObject(style);
    return;
  }
  // What is read replaces the held styles instead of adding to them.
  EraseAll();
  try {
    int32_t count = 0;
    archive >> count;
    // Without this test a negative count would skip the loop and pass for an empty list.
    if (count < 0) archive.ThrowException(mirova::mfc::CArchiveException::genericException);
    // Styles are appended as read, without the name test, as the tagged
    // reader does; a null reference is left out, since lookups walk every
    // entry, and a second reference to a style would erase it twice.
    for (int32_t index = 0; index < count; ++index) {
      CCustomLineStyle* style = nullptr;
      archive >> style;
      if (style != nullptr && !Contains(style)) styles_.push_back(style);
    }
  } catch (...) {
    // A failed read leaves no half-filled list; the exception still reaches the caller.
    EraseAll();
    DiscardAttributesOfFailedRead();
    throw;
  }
}

// Gathers the results of the base class and the styles. A bad entry or an unusable style ends the
// walk at once, while milder results are combined and the walk goes on.
int CLineStyleManager::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  // A settled check has already put its answer in result.
  if (ValidityCheck::IsSettled(this, &classCLineStyleManager, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    for (int index = Count() - 1; index >= 0; --index) {
      CCustomLineStyle* style = styles_[static_cast<size_t>(index)];
      if (!IsStyle(style)) {
        ValidityLog::AppendMessage("Dash Pattern (%d) is not valid", GetRuntimeId());
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      if (style->GetName().empty()) {
        ValidityLog::AppendMessage("The Dash Pattern name (%d) is empty", GetRuntimeId());
        // The mode decides between repairing the name now and only reporting it as fixable.
        if (ValidityCheck::ReportFixed(mode)) {
          NotifyChanged(true);
          // A copy under the new name takes the same slot, so order and index hold, and the old
          // style is erased only once the slot no longer points to it. As the walk runs from the
          // end, the later of two nameless styles becomes "DashPattern#" and the earlier
          // "DashPattern#0". The check below then sees the copy, not the erased style.
          CCustomLineStyle* renamed = style->CopyAs(UniqueStyleName(kRepairName), style->GetMutability());
          styles_[static_cast<size_t>(index)] = renamed;
          SetParent(renamed, this);
          style->Erase();
          style = renamed;
        } else {
          result = CombineValidityResults(result, ValidityResult::kFixable);
        }
      }
      // Without a context the styles' own checks are skipped; only their class and name are
      // tested.
      if (context != nullptr) {
        const int styleResult = style->CheckValidity(mode, context);
        if (styleResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, styleResult, context);
        result = CombineValidityResults(result, styleResult);
      }
    }
  } catch (...) {
    // An exception ends here as a fatal result and is not passed on.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// The class handed to ReadObject is what the downcast relies on.
CArchive& operator>>(CArchive& archive, CLineStyleManager*& manager) {
  manager = static_cast<CLineStyleManager*>(archive.ReadObject(&CLineStyleManager::classCLineStyleManager));
  return archive;
}
