/*
 * Keeps a model's fonts in one list that texts, dimensions and the two styles draw on.
 * FindOrCreateFont looks for a listed font with the same properties before it makes one, so equal
 * requests share an object. The list does not know who holds a font: CollectUsedFonts counts the
 * holders afresh from the styles, the root component and the definitions. Saving to formats below
 * 6000 picks the fonts to write from those counts, and the validity check compares them with the
 * stored reference counts and, when repairing, drops unused fonts and adds missing ones.
 */
#include "model/core/font_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/parallel_parts.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/active_model.h"
#include "model/core/entity_list.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"

using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CFontManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 0)

namespace {

bool IsFont(const CEntity* entity) { return entity != nullptr && entity->IsKindOf(&CQdFont::classCQdFont); }

// A mesh's millions of elements hold no font: they are told apart from the
// texts and dimensions in parts at once, and only those are asked for one.
void CountFontsOf(CComponent* component, int generation, std::map<CQdFont*, int>& used) {
  OrderedSet<CDrawingElement*>& elements = component->GetEntityList();
  // The open walk keeps the records in place meanwhile.
  OrderedSetGuard<CDrawingElement*> held(&elements);
  // The parts only read the records and pick elements; the shared map is filled afterwards in one
  // plain loop, since std::map does not allow writes from several threads at once.
  const std::vector<CDrawingElement*> lettered =
      mirova::utils::PickInParts<CDrawingElement>(elements.RecordCount(), [&](size_t index) -> CDrawingElement* {
        const OrderedSet<CDrawingElement*>::Record record = elements.RecordAt(index);
        // Removed records still occupy an index below RecordCount, so they have to be skipped
        // here.
        if (record.removed || record.key == nullptr) return nullptr;
        const int type = record.key->GetType();
        return type == EntityType::kText ||
                       (generation > 5 && (type == EntityType::kDimensionLinear || type == EntityType::kDimensionRadial))
                   ? record.key
                   : nullptr;
      });
  for (CDrawingElement* element : lettered) {
    // The casts are unchecked and rely on the filter above: whatever is not a text must be a
    // dimension.
    CQdFont* font = element->GetType() == EntityType::kText ? static_cast<CText*>(element)->GetOwnFont()
                                                             : static_cast<CDimension*>(element)->FindFont();
    if (font != nullptr) ++used[font];
  }
}

}  // namespace

bool CFontIterator::Next(CEntity*& out) {
  // The count is asked for on every call, so a font appended during the walk is still reached.
  if (index_ >= manager_->Count()) {
    out = nullptr;
    return false;
  }
  out = manager_->GetAt(static_cast<unsigned>(index_++));
  return true;
}

CFontManager::CFontManager(CEntity* parent) {
  if (parent != nullptr) SetParent(this, parent);
}

CEntity* CFontManager::Clone() { return new CFontManager(*this); }

int CFontManager::GetType() const { return EntityType::kFontManager; }

bool CFontManager::Contains(CEntity* entity) const { return entity_list::Contains(fonts_, entity); }

void CFontManager::Add(CEntity* entity) {
  if (!IsFont(entity)) return;
  // The parent is set before the membership test, so adding a listed font again still makes this
  // manager its parent but does not list it twice.
  SetParent(entity, this);
  if (Contains(entity)) return;
  // A manager not yet attached to a model falls back on the active one. With neither, the font is
  // listed without being given a persistent id here.
  CVellomarModel* model = GetModel() != nullptr ? GetModel() : g_activeModel;
  if (CPIDManager* ids = model != nullptr ? model->GetPIDManager() : nullptr) ids->AssignPersistentId(entity);
  fonts_.push_back(static_cast<CQdFont*>(entity));
}

bool CFontManager::Remove(CEntity* entity) { return entity_list::Remove(fonts_, entity); }

void CFontManager::EraseAll() { entity_list::EraseAll(fonts_); }

// A negative index passed as unsigned turns into a very large number and so answers null.
CEntity* CFontManager::GetAt(unsigned index) const { return index < fonts_.size() ? fonts_[index] : nullptr; }

CQdFont* CFontManager::GetFont(int index) const {
  return index >= 0 && index < Count() ? fonts_[static_cast<size_t>(index)] : nullptr;
}

CQdFont* CFontManager::FindOrCreateFont(const mirova_ustring& face, bool italic, bool bold, int32_t pointSize,
                                        int32_t textCacheType, bool useWorldSize, double worldSize) {
  for (CQdFont* font : fonts_) {
    // The face name matches whatever its case, and the world size within kTolerance. The world
    // size is compared even when useWorldSize is false, so two requests that differ only there get
    // two fonts. The first match in list order wins.
    if (font != nullptr && font->GetFaceName().CompareNoCase(face) == 0 && font->IsItalic() == italic &&
        font->IsBold() == bold && font->GetPointSize() == pointSize && font->GetTextCacheType() == textCacheType &&
        font->GetUseWorldSize() == useWorldSize &&
        std::fabs(font->GetWorldSize() - worldSize) < mirova::geometry::kTolerance)
      return font;
  }
  // Lasts to the end of the function, so it covers AddRecorded as well as the making of the font.
  UndoRecordingSuspender suspend;
  auto* font = new CQdFont;
  CQdFont::FontDescription description;
  description.faceName = face;
  description.bold = bold;
  description.italic = italic;
  description.height = pointSize;
  font->Set(description, useWorldSize, worldSize);
  font->SetTextCacheType(textCacheType);
  AddRecorded(font);
  return font;
}

CQdFont* CFontManager::FindOrCreateFontLike(const CQdFont& font) {
  return FindOrCreateFont(font.GetFaceName(), font.IsItalic(), font.IsBold(), font.GetPointSize(), font.GetTextCacheType(),
                          font.GetUseWorldSize(), font.GetWorldSize());
}

bool CFontManager::RemoveFont(CQdFont* font) { return RemoveRecorded(font); }

void CFontManager::SetParentOfAll() { entity_list::SetParentOfAll(fonts_, this); }

void CFontManager::AssignIdsToAll(CPIDManager* manager) { entity_list::AssignIdsToAll(fonts_, manager); }

std::map<CQdFont*, int> CFontManager::CollectUsedFonts(CVellomarModel* model, int generation) {
  std::map<CQdFont*, int> used;
  if (model == nullptr) return used;
  if (const CTextStyle* style = model->GetTextStyle()) {
    if (style->GetFontIfAny() != nullptr) {
      // Each holder counts once: a text style with the same font for text and screen gives it 2 at
      // generation 6, but 1 at generation 5, where the screen font is left out.
      ++used[style->GetFontIfAny()];
      if (generation > 5 && style->GetScreenFontIfAny() != nullptr) ++used[style->GetScreenFontIfAny()];
    }
  }
  if (const CDimensionStyle* style = model->GetDimensionStyle())
    if (style->GetFontIfAny() != nullptr) ++used[style->GetFontIfAny()];
  CComponent* root = model->GetRootComponent();
  if (root == nullptr) return used;
  CountFontsOf(root, generation, used);
  // Only the lists of the root and of each definition are read, without following instances, so a
  // text inside a definition counts once however often the definition is placed.
  if (const CDefinitionList* definitions = root->GetDefinitionList())
    for (int index = 0; index < definitions->Count(); ++index)
      if (CComponentDefinition* definition = definitions->GetDefinition(index))
        CountFontsOf(definition, generation, used);
  return used;
}

CFontManager* CFontManager::GetActiveModelFontManager() {
  return g_activeModel != nullptr ? g_activeModel->GetFontManager() : nullptr;
}

void CFontManager::Erase() {
  // The fonts go while the manager still exists, since they name it as their parent.
  EraseAll();
  CEntity::Erase();
}

void CFontManager::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    std::vector<CQdFont*> written;
    if (GetSaveFileVersion() < 6000) {
      // Older formats keep only what texts and the styles' first fonts hold.
      CVellomarModel* model = GetModel() != nullptr ? GetModel() : g_activeModel;
      // Generation 5 leaves out screen fonts and the fonts dimensions hold themselves.
      std::map<CQdFont*, int> used = CollectUsedFonts(model, 5);
      // Listed fonts that are used come first, in list order; what then remains in the map is used
      // but not listed and is written too. With A, B, C listed and B, D used, the file gets B, D.
      for (CQdFont* font : fonts_)
        if (used.erase(font) != 0) written.push_back(font);
      for (const auto& [font, count] : used) written.push_back(font);
    } else {
      written = fonts_;
    }
    archive << static_cast<int32_t>(written.size());
    for (CQdFont* font : written) archive.WriteObject(font);
    return;
  }
  ClearList();
  try {
    int32_t count = 0;
    archive >> count;
    // Thrown inside the try, so a bad count takes the same clean-up as a read that fails halfway.
    if (count < 0) archive.ThrowException(mirova::mfc::CArchiveException::genericException);
    for (int32_t index = 0; index < count; ++index) {
      CQdFont* font = nullptr;
      archive >> font;
      if (font != nullptr) AddRecorded(font);
    }
  } catch (...) {
    // Fonts read before the failure are erased, so the manager does not keep a partial list; the
    // caller still gets the exception.
    EraseAll();
    DiscardAttributesOfFailedRead();
    throw;
  }
}

// Compares the list with a fresh count of holders. With A (stored count 2) and B listed, and A
// held 3 times and C once, it finds one incorrect, one unreferenced and one missing font. Repair
// sets A to 3, removes and erases B, and adds C with a count of 1.
int CFontManager::Recount(int mode, CVellomarModel* model) {
  std::map<CQdFont*, int> used = CollectUsedFonts(model, 6);
  int unreferenced = 0;
  int incorrect = 0;
  int missing = 0;
  const bool repair = mode == ValidityMode::kRepair;
  for (size_t index = 0; index < fonts_.size();) {
    CQdFont* font = fonts_[index];
    const auto found = IsFont(font) ? used.find(font) : used.end();
    if (found != used.end()) {
      if (found->second != font->GetReferenceCount()) {
        if (repair) font->SetReferenceCount(found->second);
        ++incorrect;
      }
      // Struck off once matched, so that what is left in the map after the walk is exactly the
      // missing fonts.
      used.erase(found);
    } else if (IsFont(font)) {
      ++unreferenced;
      if (repair) {
        // The list shrinks under the walk: the next font takes this index.
        RemoveRecorded(font);
        font->Erase();
        continue;
      }
    }
    // An entry that is no font is passed over here; CheckValidity reports it as fatal afterwards.
    ++index;
  }
  for (const auto& [font, count] : used) {
    if (repair) {
      font->SetReferenceCount(count);
      AddRecorded(font);
    }
    ++missing;
  }
  int result = ValidityResult::kValid;
  const std::pair<const char*, int> findings[] = {{"Found %d unreferenced fonts", unreferenced},
                                                   {"Found %d fonts with incorrect reference count", incorrect},
                                                   {"Found %d missing fonts", missing}};
  for (const auto& [message, count] : findings) {
    if (count == 0) continue;
    ValidityLog::AppendMessage(message, count);
    if (!ValidityCheck::ReportFixed(mode)) result = ValidityResult::kFixable;
  }
  return result;
}

int CFontManager::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCFontManager, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // Runs before the loop, so that after a repair the loop checks the corrected list.
    if (CVellomarModel* model = GetModel()) result = Recount(mode, model);
    for (size_t index = 0; index < fonts_.size(); ++index) {
      CQdFont* font = fonts_[index];
      if (!IsFont(font)) {
        ValidityLog::AppendMessage("Font %d for %s is not valid\n", static_cast<int>(index), GetDisplayName());
        if (font != nullptr) ValidityNumbering::SetResult(context, font, ValidityResult::kFatal);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      // Without a context the entries are only tested for being fonts, and their own checks are
      // not run.
      if (context == nullptr) continue;
      const int fontResult = font->CheckValidity(mode, context);
      // A font that is unusable or worse ends the check at once; milder results are combined and
      // the walk goes on.
      if (fontResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, fontResult, context);
      result = CombineValidityResults(result, fontResult);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

CArchive& operator>>(CArchive& archive, CFontManager*& manager) {
  manager = static_cast<CFontManager*>(archive.ReadObject(&CFontManager::classCFontManager));
  return archive;
}

void CFontManager::CollectFontsFrom(CComponent* component) {
  if (component == nullptr) return;
  std::vector<CQdFont*> found;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (auto* text = mirova::mfc::DynamicDowncast<CText>(element)) {
      found.push_back(text->GetOwnFont());
    } else if (auto* dimension = mirova::mfc::DynamicDowncast<CDimension>(element)) {
      found.push_back(dimension->GetFont());
    }
  });
  // Adding waits until the walk over the elements is over. The vector may hold nulls and the same
  // font many times, hence both tests.
  for (CQdFont* font : found) {
    if (font != nullptr && !Contains(font)) Add(font);
  }
}
