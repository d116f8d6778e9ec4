/*
 * Keeps a model's named styles together with a private working copy of the selected one, and
 * carries settings between styles, rendering options and watermarks. Selecting a style copies it
 * into the working style, which can then be applied to the model. Later setting and watermark
 * notices flow back into the working style, and a flag records whether it still matches the
 * selected one. UpdateSelectedStyle writes such edits back to the listed style and to the scenes
 * that show it. While a style is being applied, a second flag makes the manager ignore the notices
 * this causes. Filling from a model or an archive clears the old contents first.
 */
#include "model/styles/style_manager.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/feature_switches.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_archive.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

using mirova::Style;
using mirova::XmlVariant;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

// Version 2 matters to both readers: a style of version 1 has one switch for hidden things where
// there are now two, and a manager of version 1 has no changed flag at its end.
MIROVA_IMPLEMENT_SERIAL(CQdxStyle, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 2)
MIROVA_IMPLEMENT_SERIAL(CQdxStyleManager, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 2)

namespace {

// Shared by all managers in the process, not kept per model.
bool g_styleNoticesSuppressed = false;

// The manager an entity is listed in, through its parent.
CQdxStyleManager* ParentManager(const CQdxStyle* style) {
  // An answer here does not prove that the style is listed: the working style also gets the
  // manager as its parent but stays out of styles_.
  return mirova::mfc::DynamicDowncast<CQdxStyleManager>(style->GetParent());
}

// Codes of "Rendering Options Change" and the working-style properties each
// refreshes.
struct FollowedChange {
  int32_t code;
  // One code can refresh several properties: code 28 refreshes 7017, 7018 and 7010.
  std::vector<int32_t> ids;
};

// Built once on first use. A code without a row, such as 0, is ignored by FollowSettingsChange and
// so does not mark the working style as changed.
const std::vector<FollowedChange>& FollowedChanges() {
  static const std::vector<FollowedChange> table = {
      {1, {2001}},        {3, {2007}},  {4, {1000}},  {5, {1002}},  {6, {1012}},  {7, {1016}},
      {9, {1006}},        {10, {1007}}, {12, {4000}}, {13, {1014}}, {14, {7000}}, {15, {7002}},
      {16, {7011}},       {18, {1004}}, {19, {1005}}, {26, {7013}}, {28, {7017, 7018, 7010}},
      {29, {7017, 7010}}, {30, {7018, 7010}},         {32, {2006}}, {33, {1008}}, {34, {1010}},
      {35, {1009}},       {36, {1011}}, {38, {7001}}, {39, {7008}}, {40, {2002, 2003}},
      {41, {1001}},       {42, {2004}}, {43, {2005}}, {44, {7003}}, {45, {7004}}, {46, {7005}},
      {47, {7016}},       {48, {7014}}, {49, {7015}}, {50, {7012}}, {51, {4001}}, {52, {4003}},
      {53, {4002}},       {54, {4004}}, {55, {4006}}, {56, {4005}}, {60, {5000}}, {61, {2008}},
      {62, {1015}},       {63, {8000}}, {64, {8001}}, {65, {8002}}, {66, {8003}},
  };
  return table;
}

void PostSettingsChange(CRenderingOptions* options, int32_t code) {
  // The payload lives on this stack frame, so an observer must not keep its address after Post
  // returns.
  RenderingOptionsChange payload{code, options};
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &payload);
}

CWatermarkList* NewWatermarkList(const CWatermarkManager* watermarks) {
  // The result is a new list even without a manager, so a captured style holds an empty list
  // rather than none.
  return watermarks != nullptr ? new CWatermarkList(watermarks->GetEntries()) : new CWatermarkList;
}

std::vector<CViewPage*> ScenesOf(const CVellomarModel* model) {
  // A snapshot of the pages with null slots left out; a null model or page list gives an empty
  // vector.
  std::vector<CViewPage*> scenes;
  const CPageList* list = model != nullptr ? model->GetPageList() : nullptr;
  for (int index = 0; list != nullptr && index < list->Count(); ++index)
    if (CViewPage* scene = list->GetPage(index)) scenes.push_back(scene);
  return scenes;
}

}  // namespace

// --- the style entity ----------------------------------------------------------------

CQdxStyle::CQdxStyle() { guid_.Create(); }

// Goes through the default constructor so that a named style gets its own GUID too.
CQdxStyle::CQdxStyle(const mirova_ustring& name) : CQdxStyle() { style_.SetName(name); }

// The GUID is copied as well, so a clone answers to the same identity as its source until NewGuid
// or SetGuid is called.
CQdxStyle::CQdxStyle(const CQdxStyle& other)
    : CEntity(other), guid_(other.guid_), loadedFrom_(other.loadedFrom_), style_(other.style_), useCount_(other.useCount_) {}

CEntity* CQdxStyle::Clone() { return new CQdxStyle(*this); }

void CQdxStyle::Swap(CEntity* other) {
  // The cast is unchecked: `other` must be a CQdxStyle.
  auto* style = static_cast<CQdxStyle*>(other);
  CEntity::Swap(other);
  std::swap(guid_, style->guid_);
  std::swap(loadedFrom_, style->loadedFrom_);
  std::swap(useCount_, style->useCount_);
  style_.Swap(style->style_);
  CQdxStyleManager::PostStyleNotification(this, 4);
}

int CQdxStyle::GetType() const { return EntityType::kQdxStyle; }

void CQdxStyle::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // The reading half below must take the fields in this same order: GUID, path, then the style.
    archive << guid_;
    archive << loadedFrom_;
    if (!IsVersionAtLeast20(GetSaveFileVersion())) {
      // Older programs know only the one switch for both kinds of hidden things.
      const bool hidden = style_.GetProperty(Style::kDrawHiddenGeometry).AsBool() ||
                          style_.GetProperty(Style::kDrawHiddenObjects).AsBool();
      // Saving for an older file generation changes the style in memory too. With hidden geometry
      // on and hidden objects off, the single switch is stored as on.
      style_.SetProperty(Style::kDrawHidden, hidden);
    }
    mirova::SerializeStyle(archive, style_);
    return;
  }
  archive >> guid_;
  // Emptied before reading, so that no property from before can survive beside those of the
  // archive.
  style_.ClearGroup(0);
  archive >> loadedFrom_;
  mirova::SerializeStyle(archive, style_);
  if (GetClassVersion(&classCQdxStyle) <= 1) {
    // Version 1 knew one switch, so both of the newer ones take its value.
    const XmlVariant hidden = style_.GetProperty(Style::kDrawHidden);
    style_.SetProperty(Style::kDrawHiddenGeometry, hidden);
    style_.SetProperty(Style::kDrawHiddenObjects, hidden);
  }
}

mirova_ustring CQdxStyle::ToDisplayName(const mirova_ustring& text) {
  if (!IsDefaultStyleName(text)) return text;
  mirova_ustring shown(1, kDefaultStyleMarker);
  shown += text.substr(1);
  return shown;
}

bool CQdxStyle::IsDefaultStyleName(const mirova_ustring& text) {
  return !text.empty() && text[0] == kDefaultStyleMarker;
}

// Drops square brackets and adds the extension unless the name already ends in it, whatever its
// case: "[Wood]1" gives "Wood1.style", and "Plain.STYLE" stays as it is.
mirova_ustring CQdxStyle::GetFileName() const {
  mirova_ustring name;
  for (char16_t c : GetName())
    if (c != u'[' && c != u']') name += c;
  const mirova_ustring extension = u".style";
  const bool hasExtension =
      name.size() >= extension.size() && name.substr(name.size() - extension.size()).CompareNoCase(extension) == 0;
  if (!hasExtension) name += extension;
  return name;
}

// Strips ASCII digits from the end only: "Style12" gives "Style", "A1b" is unchanged, and "2024"
// gives an empty string.
mirova_ustring CQdxStyle::StripTrailingDigits(const mirova_ustring& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] >= u'0' && text[end - 1] <= u'9') --end;
  return text.substr(0, end);
}

void CQdxStyle::PostChange() {
  // A style without a manager as its parent changes silently, so a new style can be named before
  // it is listed without notices going out.
  if (ParentManager(this) != nullptr) CQdxStyleManager::PostStyleNotification(this, 2);
}

void CQdxStyle::SetName(const mirova_ustring& name) {
  if (GetName().Compare(name) == 0) return;
  // Called before the write, as in the setters below, so that whatever it does still sees the old
  // value.
  NotifyChanged();
  style_.SetName(name);
  PostChange();
}

void CQdxStyle::SetDescription(const mirova_ustring& description) {
  if (GetDescription().Compare(description) == 0) return;
  NotifyChanged();
  style_.SetDescription(description);
  PostChange();
}

void CQdxStyle::SetLoadedFrom(const mirova_ustring& path) {
  // Paths are compared without case, so a path that differs only in case leaves the stored
  // spelling alone.
  if (loadedFrom_.CompareNoCase(path) == 0) return;
  NotifyChanged();
  loadedFrom_ = path;
}

void CQdxStyle::SetGuid(const mirova::utils::Guid& guid) {
  NotifyChanged();
  guid_ = guid;
}

void CQdxStyle::NewGuid() {
  NotifyChanged();
  guid_.Create();
}

// Takes over name, description and the settings of group 0 but leaves GUID, source path and use
// count, so a listed style keeps its identity when the working style is written back to it. The
// fields are set directly on style_ because SetName and SetDescription could each post a notice of
// their own; here one notice covers all.
void CQdxStyle::CopySettingsFrom(const CQdxStyle& other) {
  if (&other == this) return;
  NotifyChanged();
  style_.SetDescription(other.GetDescription());
  style_.SetName(other.GetName());
  style_.CopyGroup(other.style_, 0);
  CQdxStyleManager::PostStyleNotification(this, 2);
}

// A full copy, GUID and use count included, with neither NotifyChanged nor a notice. It fills
// working styles and detached copies; CopySettingsFrom is the one for a listed style that must
// stay itself.
void CQdxStyle::CopyFrom(const CQdxStyle& other) {
  if (&other == this) return;
  guid_ = other.guid_;
  loadedFrom_ = other.loadedFrom_;
  style_ = other.style_;
  useCount_ = other.useCount_;
}

void CQdxStyle::Reset() {
  useCount_ = 0;
  style_.ClearGroup(0);
  loadedFrom_.clear();
  NewGuid();
}

void CQdxStyle::AddUse(bool notify) {
  NotifyChanged();
  ++useCount_;
  if (notify) CQdxStyleManager::PostStyleNotification(this, 6);
}

void CQdxStyle::RemoveUse(bool notify) {
  NotifyChanged();
  // Held at 0, so a surplus release cannot make the count negative and hide the style from the
  // tests for a count of 0.
  if (useCount_ > 0) --useCount_;
  if (notify) CQdxStyleManager::PostStyleNotification(this, 6);
}

void CQdxStyle::UnshareWatermarks() {
  CWatermarkList* list = style_.GetWatermarkList();
  if (list == nullptr) return;
  // Walks a copy of the entries, because Replace changes the list during the loop.
  const WatermarkEntries entries = list->GetEntries();
  for (CWatermark* watermark : entries)
    if (watermark != nullptr && watermark->GetRefCount() > 1) list->Replace(watermark, watermark->Duplicate());
}

// Names match without case and without trailing digits, so "Wood1" and "wood7" pass, as do two
// marked default names whatever follows the marker. The settings must then be equal as well.
// OnNotification uses this to decide whether the working style counts as changed.
bool CQdxStyle::IsEquivalent(const CQdxStyle& other) const {
  const bool bothDefault = IsDefaultStyleName(GetName()) && IsDefaultStyleName(other.GetName());
  if (!bothDefault && StripTrailingDigits(GetName()).CompareNoCase(StripTrailingDigits(other.GetName())) != 0)
    return false;
  return style_ == other.style_;
}

int CQdxStyle::CheckWatermarkNames(int mode) {
  CWatermarkList* list = style_.GetWatermarkList();
  if (list == nullptr || list->HasUniqueNames()) return ValidityResult::kValid;
  ValidityLog::AppendMessage("Some watermarks on style %s have duplicate names.\n", GetName());
  // The mode decides between reporting and repairing: without a repair the answer is kFixable and
  // the names stay as they are.
  if (!ValidityCheck::ReportFixed(mode)) return ValidityResult::kFixable;
  list->MakeNamesUnique();
  return ValidityResult::kValid;
}

int CQdxStyle::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  // When the entity is already settled, the answer comes back through `result` and no check is
  // run.
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != 0) return ValidityNumbering::Report(this, result, context);
    result = CheckWatermarkNames(mode);
    // Tested after the watermark names, so an empty name replaces whatever answer they gave.
    if (GetName().empty()) {
      ValidityLog::AppendMessage("The name for %s is not valid.\n", CEntity::GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", CEntity::GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// --- the manager: construction and the entity ---------------------------------------

class CQdxStyleIterator : public IEntityIterator {
 public:
  // Holds a reference to the manager's own set, so it must not outlive the manager. The set orders
  // by pointer, so the order of styles follows their addresses and not their names or age.
  explicit CQdxStyleIterator(const std::set<CQdxStyle*>& styles) : styles_(styles), at_(styles.begin()) {}
  void Reset() override { at_ = styles_.begin(); }
  bool Next(CEntity*& entity) override {
    if (at_ == styles_.end()) {
      entity = nullptr;
      return false;
    }
    // Moves on before handing out the element, so erasing the style just returned leaves at_
    // valid; erasing the next one does not.
    entity = *at_++;
    return true;
  }

 private:
  const std::set<CQdxStyle*>& styles_;
  std::set<CQdxStyle*>::const_iterator at_;
};

CQdxStyleManager::CQdxStyleManager() { Observe(); }

CQdxStyleManager::CQdxStyleManager(CVellomarModel* model) : model_(model) {
  Observe();
  // Stays in force to the end of the constructor, which keeps the styles made by InitFromModel
  // from sending notices.
  CNotificationCenter::ScopedDisable quiet;
  // The model numbers its parts once they all exist, in its own order.
  constructing_ = true;
  InitFromModel();
  constructing_ = false;
}

// Takes over the selection pointer alone: the copy has an empty list, no working style and no
// registration as an observer. Swap exchanges the same part of the state.
CQdxStyleManager::CQdxStyleManager(const CQdxStyleManager& other)
    : CEntity(other), IEntityContainer(), mirova::IObserver(), selected_(other.selected_) {}

CQdxStyleManager::~CQdxStyleManager() {
  // A manager made by the copy constructor has not called Observe, hence the test.
  if (observing_) CNotificationCenter::GetInstance().RemoveObserver(this);
}

void CQdxStyleManager::Observe() {
  CNotificationCenter& centre = CNotificationCenter::GetInstance();
  centre.AddObserver(kRenderingOptionsChangeNotification, this);
  centre.AddObserver(kWatermarkNotification, this);
  centre.AddObserver(kAnimationNotification, this);
  centre.AddObserver(kPageActivationNotification, this);
  observing_ = true;
}

void CQdxStyleManager::Erase() {
  // Runs first because the manager owns the listed styles and the working style and has to erase
  // them itself.
  Clear();
  CEntity::Erase();
}

CEntity* CQdxStyleManager::Clone() { return new CQdxStyleManager(*this); }

void CQdxStyleManager::Swap(CEntity* other) {
  CEntity::Swap(other);
  std::swap(selected_, static_cast<CQdxStyleManager*>(other)->selected_);
}

int CQdxStyleManager::GetType() const { return EntityType::kQdxStyleManager; }

void CQdxStyleManager::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive << static_cast<int32_t>(styles_.size());
    // An empty list is written as its count alone. The reader returns early on a count of 0 and
    // expects nothing after it, so both ends must change together.
    if (styles_.empty()) return;
    std::vector<CQdxStyle*> order(styles_.begin(), styles_.end());
    // The set's order depends on addresses and can differ between runs; sorting by persistent id
    // makes the written order repeatable.
    if (FeatureSwitches::IsEnabled("VFFRoundTripTest"))
      std::stable_sort(order.begin(), order.end(), [](const CQdxStyle* a, const CQdxStyle* b) {
        return a->GetPersistentId() < b->GetPersistentId();
      });
    for (CQdxStyle* style : order) archive.WriteObject(style);
    archive.WriteObject(selected_);
    archive.WriteObject(working_);
    archive << activeChanged_;
    return;
  }

  Clear();
  int32_t count = 0;
  archive >> count;
  if (count <= 0) {
    InitFromModel();
    return;
  }
  // A style may have been read before as an object of a scene's record;
  // the list takes it over then.
  for (int32_t index = 0; index < count; ++index) {
    auto* style = static_cast<CQdxStyle*>(archive.ReadObject(&CQdxStyle::classCQdxStyle));
    // A null object is skipped, and one that comes up twice is listed once.
    if (style != nullptr && !Contains(style)) AddStyle(style);
  }
  auto* selected = static_cast<CQdxStyle*>(archive.ReadObject(&CQdxStyle::classCQdxStyle));
  // A selected style the list does not hold would belong to nobody.
  if (selected != nullptr && !Contains(selected)) AddStyle(selected);
  // Set directly, since SetActiveStyle would build a new working style from the selected one,
  // while the archive brings its own next.
  selected_ = selected;
  auto* working = static_cast<CQdxStyle*>(archive.ReadObject(&CQdxStyle::classCQdxStyle));
  if (working != nullptr && Contains(working)) {
    // The working style is the manager's own: a record naming a listed style
    // gets a copy of it.
    auto* copy = new CQdxStyle;
    copy->CopyFrom(*working);
    working = copy;
  }
  working_ = working;
  // Older records end before this flag; it then keeps the false that Clear gave it.
  if (GetClassVersion(&classCQdxStyleManager) > 1) archive >> activeChanged_;
  // A count that named no style read as one of 0: no model is without a
  // style to save, and a save of the model keeps the style made here.
  if (styles_.empty()) InitFromModel();
}

// --- the list ----------------------------------------------------------------------------

bool CQdxStyleManager::Contains(CEntity* entity) const {
  // Compared as pointers only: callers ask about styles that may be gone.
  return entity != nullptr &&
         std::any_of(styles_.begin(), styles_.end(), [entity](const CQdxStyle* style) { return style == entity; });
}

void CQdxStyleManager::Add(CEntity* entity) {
  auto* style = mirova::mfc::DynamicDowncast<CQdxStyle>(entity);
  if (style == nullptr) return;
  // Comes before the duplicate test, so adding a style again renews its parent but posts no second
  // notice.
  SetParent(style, this);
  if (!styles_.insert(style).second) return;
  PostStyleNotification(style, 0);
}

// Takes the style off the list without erasing it, so the object passes to the caller. The notice
// goes out while the style still has its parent but is no longer in the list.
bool CQdxStyleManager::Remove(CEntity* entity) {
  if (!Contains(entity)) return false;
  auto* style = static_cast<CQdxStyle*>(entity);
  styles_.erase(style);
  PostStyleNotification(style, 1);
  SetParent(style, nullptr);
  return true;
}

bool CQdxStyleManager::RemoveStyle(CQdxStyle* style) { return RemoveRecorded(style); }

void CQdxStyleManager::EraseAll() {
  // The list is emptied before any notice, so an observer that looks at it finds none of the
  // styles being erased.
  const std::set<CQdxStyle*> listed = std::exchange(styles_, {});
  // The selection must not outlive the style it names.
  if (selected_ != nullptr && listed.count(selected_) != 0) selected_ = nullptr;
  // All notices go out before the first Erase, so each pointer they carry still names a live
  // style.
  for (CQdxStyle* style : listed) PostStyleNotification(style, 1);
  for (CQdxStyle* style : listed) style->Erase();
}

IEntityIterator* CQdxStyleManager::NewIterator() { return new CQdxStyleIterator(styles_); }

void CQdxStyleManager::Clear() {
  // One notice with a null style stands for the whole list, and is sent only for the active
  // model's manager. EraseAll, by contrast, posts one for each style.
  if (model_ != nullptr && model_ == g_activeModel) PostStyleNotification(nullptr, 7);
  for (CQdxStyle* style : std::exchange(styles_, {})) style->Erase();
  selected_ = nullptr;
  if (CQdxStyle* working = std::exchange(working_, nullptr)) {
    if (mirova::NPREdge* edge = working->GetStyle().GetNPREdge()) edge->ReleaseTextures(nullptr);
    working->Erase();
  }
  activeChanged_ = false;
}

mirova_ustring CQdxStyleManager::GetDefaultStyleName() {
  mirova_ustring name = mirova::utils::GetString("Style");
  // Falls back to a fixed word, since an empty name would fail the validity check and could not be
  // found by name.
  if (name.empty()) name = u"default";
  return name;
}

// The entry point that keeps names filled and distinct, which Add does not do. Does nothing for
// null or for a style already listed.
void CQdxStyleManager::AddStyle(CQdxStyle* style) {
  if (style == nullptr || Contains(style)) return;
  if (style->GetName().empty()) style->SetName(GetDefaultStyleName());
  // With "Style" listed, a second "Style" becomes "Style1" and a third "Style2". This happens
  // before listing, as otherwise the style would find its own name in the list.
  if (FindStyleByName(style->GetName()) != nullptr || FindStyleByName(style->GetDisplayName()) != nullptr)
    style->SetName(MakeUniqueName(style->GetName()));
  AddRecorded(style);
  // Skipped while the constructor runs, since the model gives out these ids itself later.
  if (!constructing_) style->RegisterPersistentId();
}

// Compares display names without case; an empty name matches nothing.
CQdxStyle* CQdxStyleManager::FindStyleByName(const mirova_ustring& name) const {
  if (name.empty()) return nullptr;
  for (CQdxStyle* style : styles_)
    if (style->GetDisplayName().CompareNoCase(name) == 0) return style;
  return nullptr;
}

mirova_ustring CQdxStyleManager::MakeUniqueName(const mirova_ustring& base) const {
  // Old digits go first, so numbering starts again from the stem: a clash on "Wood7" tries
  // "Wood1", "Wood2" and so on, not "Wood71". The list is finite, so a free number turns up.
  const mirova_ustring stripped = CQdxStyle::StripTrailingDigits(base);
  for (int number = 1;; ++number) {
    const mirova_ustring candidate = stripped + mirova_ustring(std::to_string(number));
    if (FindStyleByName(candidate) == nullptr && FindStyleByName(CQdxStyle::ToDisplayName(candidate)) == nullptr)
      return candidate;
  }
}

// Compares settings alone; name and description play no part, so a style not yet named can be
// looked up.
CQdxStyle* CQdxStyleManager::FindEqualStyle(const CQdxStyle& style) const {
  for (CQdxStyle* listed : styles_)
    if (listed->GetStyle().IsEqual(style.GetStyle())) return listed;
  return nullptr;
}

// Stricter than FindEqualStyle: the description must be the same, and so must the name apart from
// trailing digits. Case counts here, unlike in IsEquivalent.
CQdxStyle* CQdxStyleManager::FindMatchingStyle(const CQdxStyle& style) const {
  for (CQdxStyle* listed : styles_)
    if (listed->GetStyle().IsEqual(style.GetStyle()) &&
        CQdxStyle::StripTrailingDigits(listed->GetName()).Compare(CQdxStyle::StripTrailingDigits(style.GetName())) == 0 &&
        listed->GetDescription().Compare(style.GetDescription()) == 0)
      return listed;
  return nullptr;
}

// Only the GUID of the argument is used. Copies made with CopyFrom keep it, so a working copy
// leads back to its listed source.
CQdxStyle* CQdxStyleManager::FindStyleByGuid(const CQdxStyle& style) const {
  for (CQdxStyle* listed : styles_)
    if (listed->GetGuid() == style.GetGuid()) return listed;
  return nullptr;
}

CQdxStyle* CQdxStyleManager::GetFirstStyleOtherThan(const CQdxStyle* style) const {
  // With several candidates the one at the lowest address wins, so callers cannot rely on a
  // particular style. Null means that no other style is listed.
  for (CQdxStyle* listed : styles_)
    if (listed != style) return listed;
  return nullptr;
}

void CQdxStyleManager::ReparentStyles() {
  for (CQdxStyle* style : styles_) SetParent(style, this);
}

// --- selection and the working style -----------------------------------------------

CQdxStyleManager* CQdxStyleManager::GetCurrentStyleManager() {
  return g_activeModel != nullptr ? g_activeModel->GetStyleManager() : nullptr;
}

void CQdxStyleManager::DiscardWorkingStyle() {
  // working_ is cleared before the object is erased, so nothing reached from Erase can find the
  // dying style through it.
  if (CQdxStyle* working = std::exchange(working_, nullptr)) {
    if (mirova::NPREdge* edge = working->GetStyle().GetNPREdge()) edge->ReleaseTextures(nullptr);
    working->Erase();
  }
  activeChanged_ = false;
}

// Passing the current working style is not allowed: it would be erased on the first line and read
// afterwards. A null style clears the selection and the working style and sends no notice of code
// 3.
void CQdxStyleManager::SetActiveStyle(CQdxStyle* style, bool apply) {
  DiscardWorkingStyle();
  selected_ = style;
  if (style == nullptr) return;
  // Lists the style if needed, which may rename it; the copy is taken afterwards so that both
  // carry the same name.
  AddStyle(style);
  working_ = new CQdxStyle;
  working_->CopyFrom(*style);
  SetParent(working_, this);
  activeChanged_ = false;
  if (apply && model_ != nullptr) ApplyStyleToModel(working_, model_);
  PostStyleNotification(selected_, 3);
}

void CQdxStyleManager::SetActiveStyleForScene(CQdxStyle* style, CViewPage* scene, bool apply) {
  // SetActiveStyle would erase the working style before copying from it.
  if (style != nullptr && style == working_) return;
  // Selects without applying, so the model's own rendering options stay as they are and just the
  // scene's are written below. The watermark manager does belong to the model, so its watermarks
  // are still replaced.
  SetActiveStyle(style, false);
  if (style == nullptr || !apply || scene == nullptr) return;
  CVellomarModel* model = scene->GetModel();
  if (scene->GetRenderingOptions() != nullptr)
    ApplyStyle(style, scene->GetRenderingOptions(), model != nullptr ? model->GetWatermarkManager() : nullptr);
  scene->SetStyle(style);
}

void CQdxStyleManager::SelectFirstStyleByName() {
  // Nothing to choose from an empty list.
  CQdxStyle* first = nullptr;
  for (CQdxStyle* style : styles_)
    if (first == nullptr || style->GetName().CompareNoCase(first->GetName()) < 0) first = style;
  if (first != nullptr) SetActiveStyle(first, true);
}

void CQdxStyleManager::LoadWorkingStyle(CQdxStyle* style) {
  if (style == nullptr || style == working_) return;
  if (working_ == nullptr) {
    working_ = new CQdxStyle;
    SetParent(working_, this);
  }
  // Replaces the contents alone; selected_ and activeChanged_ keep their values.
  working_->CopyFrom(*style);
  if (model_ != nullptr) ApplyStyleToModel(working_, model_);
}

// The caller owns the result, which is unlisted, has no parent and shares the working style's
// GUID.
CQdxStyle* CQdxStyleManager::CopyWorkingStyle() const {
  if (working_ == nullptr) return nullptr;
  auto* copy = new CQdxStyle;
  copy->CopyFrom(*working_);
  return copy;
}

void CQdxStyleManager::UpdateSelectedStyle() {
  if (working_ == nullptr) return;
  if (selected_ != nullptr) selected_->CopySettingsFrom(*working_);
  activeChanged_ = false;
  for (CViewPage* scene : ScenesOf(model_))
    if ((scene->GetFlags() & PAGE_USE_RENDERING_OPTIONS) != 0 && scene->GetStyle() == selected_ && selected_ != nullptr)
      ApplyStyleToScene(selected_, scene, true, false);
  PostStyleNotification(selected_, 2);
}

void CQdxStyleManager::SyncWatermarks() {
  if (!activeChanged_ || selected_ == nullptr || working_ == nullptr) return;
  const auto holdsAny = [](const CQdxStyle* style) {
    const CWatermarkList* list = style->GetStyle().GetWatermarkList();
    return list != nullptr && list->GetCount() >= 1;
  };
  // Both styles are asked, so removing the last watermark from the working style still reaches the
  // selected one, which holds it yet.
  if (!holdsAny(working_) && !holdsAny(selected_)) return;
  UndoRecordingSuspender noUndo;
  UpdateSelectedStyle();
}

// --- applying -------------------------------------------------------------------------------

void CQdxStyleManager::ApplyStyle(const CQdxStyle* style, CRenderingOptions* options, CWatermarkManager* watermarks) {
  if (style == nullptr || options == nullptr) return;
  // The old value is put back at the end, so a call made during a page change or animation does
  // not end that period early. While the flag is set, OnNotification drops the notices that the
  // setters below cause.
  const bool wasApplying = std::exchange(applying_, true);
  const Style& settings = style->GetStyle();
  bool listApplied = false;
  for (const auto& [id, value] : settings.GetProperties()) {
    if (id == Style::kEdgeDisplayMode) {
      // The render mode first, so that its rule for edges cannot undo the
      // edge setting.
      options->SetRenderMode(settings.GetProperty(Style::kRenderMode).AsInt32());
      options->SetEdgeDisplayMode(value.AsInt32());
    } else if (id == Style::kWatermarkList) {
      if (CWatermarkList* list = settings.GetWatermarkList(); list != nullptr && watermarks != nullptr) {
        watermarks->SetWatermarks(list->GetEntries());
        listApplied = true;
      }
    } else {
      Style::ApplySetting(id, value, *options);
    }
  }
  // A style with no watermark list clears the manager's watermarks, so those of the previous style
  // do not linger. Callers pass a null manager to leave them untouched.
  if (!listApplied && watermarks != nullptr && settings.GetWatermarkList() == nullptr) watermarks->SetWatermarks({});
  applying_ = wasApplying;
}

void CQdxStyleManager::ApplyStyleToModel(const CQdxStyle* style, CVellomarModel* model) {
  if (model == nullptr) return;
  ApplyStyle(style, model->GetRenderingOptions(), model->GetWatermarkManager());
  // Posted after ApplyStyle has restored the flag. Code 0 has no row in the table, so this notice
  // does not mark the working style as changed.
  PostSettingsChange(model->GetRenderingOptions(), 0);
}

void CQdxStyleManager::ApplyStyleToScene(const CQdxStyle* style, CViewPage* scene, bool setSceneStyle,
                                         bool useWatermarks) {
  if (scene == nullptr) return;
  CWatermarkManager* watermarks = nullptr;
  bool apply = scene->GetRenderingOptions() != nullptr;
  if (useWatermarks) {
    CVellomarModel* model = scene->GetModel();
    watermarks = model != nullptr ? model->GetWatermarkManager() : nullptr;
    // Asking for watermarks where the model has no manager skips the settings as well; the scene
    // can still be given the style below.
    apply = apply && watermarks != nullptr;
  }
  if (apply) ApplyStyle(style, scene->GetRenderingOptions(), watermarks);
  if (setSceneStyle) scene->SetStyle(const_cast<CQdxStyle*>(style));
}

CQdxStyle* CQdxStyleManager::CreateStyleFromRenderingOptions(const CRenderingOptions& options,
                                                             const CWatermarkManager* watermarks) {
  // The new style has no name and no parent and is not listed; the caller owns it and must list,
  // keep or erase it.
  auto* entity = new CQdxStyle;
  Style& style = entity->GetStyle();
  style.CaptureSettings(options, 0);
  // Edge types are not carried by styles.
  style.SetProperty(Style::kEdgeType, int32_t{0});
  style.SetProperty(Style::kWatermarkList, XmlVariant(NewWatermarkList(watermarks)));
  return entity;
}

// --- use counts --------------------------------------------------------------------------

void CQdxStyleManager::ComputeUseCounts() {
  // Counts are rebuilt from nothing, so repeated calls do not add up.
  ResetUseCounts();
  for (CViewPage* scene : ScenesOf(model_))
    if (CQdxStyle* style = scene->GetStyle()) style->AddUse(false);
  CQdxStyleManager* manager = model_ != nullptr ? model_->GetStyleManager() : nullptr;
  // Selection counts as a use, so PurgeUnusedStyles keeps a selected style that no scene shows.
  // Selected and shown by two scenes, a style has a count of 3.
  if (manager != nullptr && manager->GetSelectedStyle() != nullptr) manager->GetSelectedStyle()->AddUse(false);
}

int CQdxStyleManager::CountUsedStyles() {
  ComputeUseCounts();
  return static_cast<int>(
      std::count_if(styles_.begin(), styles_.end(), [](const CQdxStyle* style) { return style->GetUseCount() > 0; }));
}

bool CQdxStyleManager::HasUnusedStyles() {
  ComputeUseCounts();
  return std::any_of(styles_.begin(), styles_.end(), [](const CQdxStyle* style) { return style->GetUseCount() == 0; });
}

void CQdxStyleManager::ResetUseCounts() {
  for (CQdxStyle* style : styles_) style->ResetUseCount();
}

int CQdxStyleManager::PurgeUnusedStyles() {
  ComputeUseCounts();
  // Collected first, because removing a style changes the set that the loop walks.
  std::vector<CQdxStyle*> unused;
  for (CQdxStyle* style : styles_)
    if (style->GetUseCount() == 0) unused.push_back(style);
  int erased = 0;
  for (CQdxStyle* style : unused)
    if (RemoveRecorded(style)) {
      style->Erase();
      ++erased;
    }
  return erased;
}

// --- caches, validity and notices --------------------------------------------------------

void CQdxStyleManager::ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) {
  if (working_ == nullptr) return;
  if (mirova::NPREdge* edge = working_->GetStyle().GetNPREdge()) edge->ReleaseTextures(helper);
}

bool CQdxStyleManager::WorkingStyleSharesStrokeImages() const {
  const mirova::NPREdge* edge = working_ != nullptr ? working_->GetStyle().GetNPREdge() : nullptr;
  if (edge == nullptr) return false;
  std::unordered_set<const CDib*> images;
  // Null images are left out, so two strokes that both lack an image do not count as sharing one.
  for (const CDib* image : edge->GetImages())
    if (image != nullptr) images.insert(image);
  for (const CQdxStyle* style : styles_)
    if (const mirova::NPREdge* other = style->GetStyle().GetNPREdge())
      for (const CDib* image : other->GetImages())
        if (images.count(image) != 0) return true;
  return false;
}

int CQdxStyleManager::CheckValidity(int mode, ValidityContext* context) {
  int result = 0;
  if (ValidityCheck::IsSettled(this, GetThisClass(), context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != 0) return ValidityNumbering::Report(this, result, context);
    for (CQdxStyle* style : styles_) {
      // Without a context the listed styles are not checked one by one.
      if (context == nullptr) continue;
      const int answer = style->CheckValidity(mode, context);
      // An answer of 2 or more ends the check at once; a 1 is kept and the walk goes on.
      if (answer >= 2) return ValidityNumbering::Report(this, answer, context);
      if (answer == 1) result = 1;
    }
    CWatermarkManager* watermarks = model_ != nullptr ? model_->GetWatermarkManager() : nullptr;
    const CWatermarkList* list = selected_ != nullptr ? selected_->GetStyle().GetWatermarkList() : nullptr;
    if (list != nullptr && watermarks != nullptr) {
      const WatermarkEntries& entries = list->GetEntries();
      // Selecting a style with apply on hands its watermarks to the manager, so an entry the
      // manager does not know means the two have drifted apart.
      const bool misses = std::any_of(entries.begin(), entries.end(), [watermarks](const CWatermark* watermark) {
        return watermark != nullptr && !watermarks->Contains(watermark);
      });
      if (misses) {
        ValidityLog::AppendMessage("Selected style's watermarks need some adjustment");
        if (ValidityCheck::ReportFixed(mode)) {
          watermarks->SetWatermarks(entries);
          result = 0;
        } else {
          result = 1;
        }
      }
    }
    if (WorkingStyleSharesStrokeImages()) {
      ValidityLog::AppendMessage("Working style's sketchy edges need some adjustment");
      if (ValidityCheck::ReportFixed(mode)) {
        // The images belong to the listed style that holds them too.
        working_->GetStyle().GetNPREdge()->DetachImages();
        if (selected_ != nullptr) {
          // The working style is rebuilt from the selected one, so edits not yet written back are
          // dropped and the changed flag goes off.
          std::exchange(working_, nullptr)->Erase();
          working_ = new CQdxStyle;
          working_->CopyFrom(*selected_);
          SetParent(working_, this);
          activeChanged_ = false;
        }
        result = 0;
      } else {
        result = 1;
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", CEntity::GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// Returns the previous state, so a caller can put it back and nested uses do not switch notices on
// too early.
bool CQdxStyleManager::SuppressStyleNotifications(bool on) { return std::exchange(g_styleNoticesSuppressed, on); }

void CQdxStyleManager::PostStyleNotification(CQdxStyle* style, int32_t code) {
  if (g_styleNoticesSuppressed) return;
  // Codes sent in this code: 0 added, 1 removed, 2 changed, 3 selected, 4 swapped, 6 use count
  // changed, 7 list cleared, the last with a null style.
  StyleNotification payload{code, style};
  CNotificationCenter::GetInstance().Post(kStyleNotification, &payload);
}

// Needs a working style; OnNotification tests for it. Values are read afresh from the options, so
// code 40 rereads both 2002 and 2003. False tells the caller to leave the changed flag alone.
bool CQdxStyleManager::FollowSettingsChange(int32_t code, const CRenderingOptions& options) {
  const auto& table = FollowedChanges();
  const auto found =
      std::find_if(table.begin(), table.end(), [code](const FollowedChange& change) { return change.code == code; });
  if (found == table.end()) return false;
  for (int32_t id : found->ids) working_->GetStyle().SetProperty(id, Style::SettingValue(id, options));
  return true;
}

// Answers whether the notice counts as a change of the working style, which must exist.
bool CQdxStyleManager::FollowWatermarkChange(int32_t code, void* object) {
  Style& style = working_->GetStyle();
  switch (code) {
    case WatermarkChange::kErased:
      return true;
    case WatermarkChange::kAddedOrRemoved:
    case 9:
      // The list is built anew from the manager's present entries rather than edited, so additions
      // and removals need no separate handling.
      if (g_activeModel != nullptr)
        style.SetProperty(Style::kWatermarkList, XmlVariant(NewWatermarkList(g_activeModel->GetWatermarkManager())));
      return true;
    case WatermarkChange::kManagerCleared:
      // The working style keeps its list when the manager is cleared, and is not marked as
      // changed.
      return false;
    default: {
      const CWatermarkList* list = style.GetWatermarkList();
      auto* watermark = static_cast<CWatermark*>(object);
      // Changes to a watermark that the working style does not hold are of no concern to it.
      if (list == nullptr || watermark == nullptr || !list->Contains(watermark)) return false;
      if (code == WatermarkChange::kImageSet || code == 8) style.DropThumbnail();
      return true;
    }
  }
}

void CQdxStyleManager::OnNotification(const char* name, void* data) {
  if (model_ == nullptr || working_ == nullptr || name == nullptr) return;
  const std::string_view notice(name);
  if (notice == kPageActivationNotification || notice == kAnimationNotification) {
    if (data == nullptr) return;
    const int32_t code = *static_cast<const int32_t*>(data);
    // Page activation ends with code 1 and animation with code 2. From code 0 until then,
    // applying_ is set, so setting changes made on the way to a scene do not count as edits of the
    // style.
    const int32_t ends = notice == kPageActivationNotification ? 1 : 2;
    if (code == 0) applying_ = true;
    if (code == ends) applying_ = false;
    return;
  }
  if (applying_ || data == nullptr) return;
  if (notice == kRenderingOptionsChangeNotification) {
    const auto* change = static_cast<const RenderingOptionsChange*>(data);
    // Scenes have rendering options of their own that can send the same notice; only the model's
    // are followed.
    if (change->options == nullptr || change->options != model_->GetRenderingOptions()) return;
    if (!FollowSettingsChange(change->code, *change->options)) return;
  } else if (notice == kWatermarkNotification) {
    const auto* change = static_cast<const WatermarkNotificationPayload*>(data);
    if (!FollowWatermarkChange(change->code, change->object)) return;
  } else {
    return;
  }
  activeChanged_ = true;
  // Compared anew each time, so putting a setting back to its old value turns the flag off again.
  // With nothing selected, it stays on.
  if (selected_ != nullptr && working_ != nullptr) activeChanged_ = !selected_->IsEquivalent(*working_);
  PostStyleNotification(working_, 2);
}

// --- filling from the model ---------------------------------------------------------------

CQdxStyle* CQdxStyleManager::StyleForSettings(const CRenderingOptions& options, const CWatermarkManager* watermarks,
                                              const mirova_ustring& baseName, bool& found) {
  CQdxStyle* style = CreateStyleFromRenderingOptions(options, watermarks);
  // The style was made just for the comparison; if a listed one has the same settings, it is
  // erased and the listed one is shared.
  if (CQdxStyle* equal = FindEqualStyle(*style)) {
    style->Erase();
    found = true;
    return equal;
  }
  found = false;
  style->SetName(baseName);
  // May add a number, as several scenes start from the same base name. Three scenes, two of them
  // alike, give two styles, "Style" and "Style1" when the base is "Style".
  AddStyle(style);
  return style;
}

void CQdxStyleManager::InitFromModel() {
  Clear();
  // Without a model or its rendering options the manager stays empty, with no working style.
  if (model_ == nullptr || model_->GetRenderingOptions() == nullptr) return;
  const CRenderingOptions& options = *model_->GetRenderingOptions();
  const CWatermarkManager* watermarks = model_->GetWatermarkManager();
  const mirova_ustring baseName = GetDefaultStyleName();

  working_ = CreateStyleFromRenderingOptions(options, watermarks);
  SetParent(working_, this);
  // Counts as changed until a listed style with equal settings is found below.
  activeChanged_ = true;

  const CPageList* list = model_->GetPageList();
  CViewPage* selectedScene = list != nullptr ? list->GetSelectedPage() : nullptr;
  for (CViewPage* scene : ScenesOf(model_)) {
    // The selected scene gets a style even without the flag, because the selection is taken from
    // it.
    if ((scene->GetFlags() & PAGE_USE_RENDERING_OPTIONS) == 0 && scene != selectedScene) {
      scene->SetStyle(nullptr);
      continue;
    }
    const CRenderingOptions* sceneOptions = scene->GetRenderingOptions();
    bool found = false;
    // A scene without options of its own is matched by the model's.
    CQdxStyle* style = StyleForSettings(sceneOptions != nullptr ? *sceneOptions : options, watermarks, baseName, found);
    scene->SetStyle(style);
    if (scene == selectedScene) {
      selected_ = style;
      working_->SetName(style->GetName());
      // The model's settings may differ from the selected scene's; the flag goes off if any listed
      // style equals them.
      if (FindEqualStyle(*working_) != nullptr) activeChanged_ = false;
    }
  }

  // Reached when no scene is selected: the selection then comes from the model's own settings,
  // reusing an equal listed style if there is one.
  if (selected_ == nullptr) {
    auto* style = new CQdxStyle;
    style->GetStyle().CopyProperties(working_->GetStyle(), 0, false);
    style->SetName(baseName);
    if (CQdxStyle* equal = FindEqualStyle(*style)) {
      style->Erase();
      selected_ = equal;
    } else {
      AddStyle(style);
      selected_ = style;
    }
    // The name is taken after AddStyle, which may have numbered it.
    working_->SetName(selected_->GetName());
    activeChanged_ = false;
  }
}
