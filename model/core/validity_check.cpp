#include "model/core/validity_check.h"

#include <algorithm>

#include "common/utils/string_table.h"
#include "model/core/entity.h"

using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

namespace {

mirova_ustring g_validityLog;
CheckValidity::Settings g_settings;
CheckValidity::UI g_defaultUI;
CheckValidity::UI* g_ui = &g_defaultUI;
CheckValidity::FatalHandler g_fatalHandler = nullptr;

// The log grows in large steps: a run over a damaged model appends many
// short lines.
constexpr size_t kLogGrowth = 10000;

}  // namespace

int CombineValidityResults(int a, int b) { return std::max(a, b); }

namespace ValidityLog {

void AppendText(const mirova_ustring& text) {
  if (g_validityLog.size() + text.size() >= g_validityLog.capacity()) {
    g_validityLog.reserve(g_validityLog.capacity() + kLogGrowth);
  }
  g_validityLog += text;
}

void Clear() { g_validityLog.clear(); }

bool HasText() { return !g_validityLog.empty(); }

const mirova_ustring& GetText() { return g_validityLog; }

}  // namespace ValidityLog

size_t ValidityResults::SlotOf(const CEntity* entity) const {
  const int64_t offset = static_cast<int64_t>(entity->GetRuntimeId()) - firstRuntimeId_;
  return offset >= 0 && static_cast<uint64_t>(offset) < slotOwners_.size() ? static_cast<size_t>(offset) : kNoSlot;
}

bool ValidityResults::find(CEntity* entity, int32_t& result) const {
  if (const size_t slot = SlotOf(entity); slot != kNoSlot && slotOwners_[slot] == entity) {
    if (slotResults_[slot] == kNoResult) return false;
    result = slotResults_[slot];
    return true;
  }
  // The check of each class looks up its entity before the check of its
  // base class does again: the last entity found missing is remembered
  // until a result for it is stored, and not searched for twice.
  if (entity == missing_ || index_.Empty()) return false;
  size_t at = 0;
  if (!index_.Find(entity, at)) {
    missing_ = entity;
    return false;
  }
  result = values_[at];
  return true;
}

int32_t& ValidityResults::operator[](CEntity* entity) {
  if (const size_t slot = SlotOf(entity); slot != kNoSlot) {
    CEntity*& owner = slotOwners_[slot];
    if (owner == nullptr) owner = entity;
    if (owner == entity) {
      if (slotResults_[slot] == kNoResult) {
        slotResults_[slot] = 0;
        ++slotted_;
      }
      return slotResults_[slot];
    }
  }
  size_t at = 0;
  if (entity != missing_ && index_.Find(entity, at)) return values_[at];
  if (entity == missing_) missing_ = nullptr;
  index_.Insert(entity, values_.size());
  return values_.emplace_back(0);
}

size_t ValidityResults::erase(CEntity* entity) {
  if (const size_t slot = SlotOf(entity); slot != kNoSlot && slotOwners_[slot] == entity) {
    if (slotResults_[slot] == kNoResult) return 0;
    slotResults_[slot] = kNoResult;
    --slotted_;
    return 1;
  }
  size_t at = 0;
  return index_.Erase(entity, at) ? 1 : 0;
}

void ValidityResults::clear() {
  decltype(slotOwners_)().swap(slotOwners_);
  decltype(slotResults_)().swap(slotResults_);
  firstRuntimeId_ = 0;
  slotted_ = 0;
  index_.Clear();
  values_.clear();
  missing_ = nullptr;
}

void ValidityResults::reserve(size_t entities) {
  // A quarter more than asked: the model's other parts were numbered with
  // it, and a load numbers some entities it drops again.
  const size_t slots = std::min<size_t>(entities + entities / 4, INT32_MAX);
  const int32_t next = GetNextRuntimeId();
  // Once per run, before any result: an entity never has both a slot and
  // an entry in the index.
  if (!slotOwners_.empty() || !index_.Empty() || slots == 0 || next <= 1) return;
  firstRuntimeId_ = static_cast<int32_t>(std::max<int64_t>(1, static_cast<int64_t>(next) - static_cast<int64_t>(slots)));
  slotOwners_.assign(static_cast<size_t>(next - firstRuntimeId_), nullptr);
  slotResults_.assign(slotOwners_.size(), kNoResult);
}

namespace ValidityNumbering {

bool Lookup(const ValidityContext* context, CEntity* entity, int& result) {
  return context != nullptr && context->results.find(entity, result);
}

void SetResult(ValidityContext* context, CEntity* entity, int result) {
  if (context != nullptr) context->results[entity] = result;
}

bool RegisterPersistentId(ValidityContext* context, CEntity* entity) {
  if (context == nullptr || entity == nullptr) return true;
  return context->idOwners.Claim(entity->GetPersistentId(), entity);
}

void Clear(ValidityContext* context) {
  if (context == nullptr) return;
  context->results.clear();
  context->idOwners.clear();
}

int Report(CEntity* entity, int result, ValidityContext* context) {
  SetResult(context, entity, result);
  return result;
}

int CheckAlone(CEntity* entity, int mode, const ValidityContext* context) {
  int known = ValidityResult::kValid;
  if (Lookup(context, entity, known) && known == ValidityResult::kValid && !entity->IsErased()) return known;
  return entity->CheckValidity(mode, nullptr);
}

}  // namespace ValidityNumbering

namespace ValidityCheck {

bool ReportFixed(int mode) {
  if (mode != ValidityMode::kRepair) return false;
  ValidityLog::AppendText(GetString(" - fixed\n"));
  return true;
}

bool IsSettled(CEntity* entity, const mirova::mfc::CRuntimeClass* expected, ValidityContext* context, int& result) {
  if (ValidityNumbering::Lookup(context, entity, result)) return true;
  if (entity->IsKindOf(expected)) return false;
  ValidityLog::AppendMessage("Entity %s should be a %s but it is not\n", entity->GetDisplayName(),
                             mirova_ustring(expected->m_lpszClassName));
  result = ValidityNumbering::Report(entity, ValidityResult::kFatal, context);
  return true;
}

}  // namespace ValidityCheck

namespace CheckValidity {

int32_t UI::Ask(int32_t kind, bool loading) {
  (void)loading;
  return kind == 2 ? 1 : 2;
}

void UI::ShowResults(const mirova_ustring& title, const mirova_ustring& text) { (void)title, (void)text; }

Settings GetSettings() { return g_settings; }

void SetSettings(const Settings& settings) { g_settings = settings; }

UI* SetUI(UI* ui) {
  UI* previous = g_ui;
  g_ui = ui;
  return previous;
}

UI* GetUI() { return g_ui; }

int32_t Ask(int32_t kind, bool loading) { return g_ui != nullptr ? g_ui->Ask(kind, loading) : 2; }

void SetFatalHandler(FatalHandler handler) { g_fatalHandler = handler; }

FatalHandler GetFatalHandler() { return g_fatalHandler; }

void ShowResults(const mirova_ustring& text) {
  try {
    mirova_ustring message = text;
    message += u"\n";
    message += ValidityLog::HasText() ? ValidityLog::GetText() : GetString("No problems found.\n");
    if (g_ui != nullptr) g_ui->ShowResults(GetString("Validity Check"), message);
  } catch (...) {
    // A report that cannot be shown must not end the run that made it.
  }
}

}  // namespace CheckValidity
