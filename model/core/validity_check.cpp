#include "model/core/validity_check.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <memory>
#include <utility>

#include "common/utils/large_blocks.h"
#include "common/utils/parallel_parts.h"
#include "common/utils/string_table.h"
#include "model/core/entity.h"
#include "model/core/pid_manager.h"

using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

namespace {

mirova_ustring g_validityLog;
// A thread checking part of a model in parallel writes into a text of its own.
thread_local mirova_ustring* t_threadLog = nullptr;

mirova_ustring& CurrentLog() { return t_threadLog != nullptr ? *t_threadLog : g_validityLog; }
CheckValidity::Settings g_settings;
CheckValidity::UI g_defaultUI;
CheckValidity::UI* g_ui = &g_defaultUI;
CheckValidity::FatalHandler g_fatalHandler = nullptr;

// The log grows in large steps: a run over a damaged model appends many
// short lines.
constexpr size_t kLogGrowth = 10000;

}  // namespace

namespace ValidityLog {

void AppendText(const mirova_ustring& text) {
  mirova_ustring& log = CurrentLog();
  if (log.size() + text.size() >= log.capacity()) log.reserve(log.capacity() + kLogGrowth);
  log += text;
}

void Clear() { CurrentLog().clear(); }

bool HasText() { return !CurrentLog().empty(); }

const mirova_ustring& GetText() { return CurrentLog(); }

}  // namespace ValidityLog

size_t ValidityResults::SlotOf(const CEntity* entity) const {
  if ((reinterpret_cast<uintptr_t>(entity) & kFlagBits) != 0) return kNoSlot;
  const int64_t offset = static_cast<int64_t>(entity->GetRuntimeId()) - firstRuntimeId_;
  return offset >= 0 && static_cast<uint64_t>(offset) < slotCount_ ? static_cast<size_t>(offset) : kNoSlot;
}

bool ValidityResults::find(CEntity* entity, int32_t& result) const {
  const auto address = reinterpret_cast<uintptr_t>(entity);
  if (const size_t slot = SlotOf(entity); slot != kNoSlot) {
    const uintptr_t held = slots_[slot];
    if ((held & ~kFlagBits) == address) {
      if ((held & kNoResultBit) == 0) {
        result = static_cast<int32_t>((held & kFlagBits) >> 1);
        return true;
      }
      if ((held & kFlagBits) != kIndexed) return false;
      size_t at = 0;
      if (!index_.Find(entity, at)) return false;
      result = values_[at];
      return true;
    }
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

void ValidityResults::SetInIndex(CEntity* entity, int32_t result) {
  size_t at = 0;
  if (entity != missing_ && index_.Find(entity, at)) {
    values_[at] = result;
    return;
  }
  if (entity == missing_) missing_ = nullptr;
  index_.Insert(entity, values_.size());
  values_.push_back(result);
}

void ValidityResults::set(CEntity* entity, int32_t result) {
  if (const size_t slot = SlotOf(entity); slot != kNoSlot) {
    uintptr_t& held = slots_[slot];
    const auto address = reinterpret_cast<uintptr_t>(entity);
    if (held == 0 || (held & ~kFlagBits) == address) {
      const bool inPlace = held != 0 && (held & kNoResultBit) == 0;
      if (held == (address | kIndexed) && (result < 0 || result > kLargestInSlot)) {
        SetInIndex(entity, result);
        return;
      }
      if (held == (address | kIndexed)) {
        size_t at = 0;
        index_.Erase(entity, at);
      }
      if (result >= 0 && result <= kLargestInSlot) {
        held = address | (static_cast<uintptr_t>(result) << 1);
        if (!inPlace) ++slotted_;
        return;
      }
      if (inPlace) --slotted_;
      held = address | kIndexed;
      SetInIndex(entity, result);
      return;
    }
  }
  SetInIndex(entity, result);
}

size_t ValidityResults::erase(CEntity* entity) {
  if (const size_t slot = SlotOf(entity); slot != kNoSlot) {
    uintptr_t& held = slots_[slot];
    const auto address = reinterpret_cast<uintptr_t>(entity);
    if ((held & ~kFlagBits) == address) {
      if (held == (address | kNoResultBit)) return 0;
      size_t at = 0;
      const bool removed = (held & kNoResultBit) == 0 || index_.Erase(entity, at);
      if ((held & kNoResultBit) == 0) --slotted_;
      held = address | kNoResultBit;
      return removed ? 1 : 0;
    }
  }
  size_t at = 0;
  return index_.Erase(entity, at) ? 1 : 0;
}

void ValidityResults::clear() {
  std::free(slots_);
  slots_ = nullptr;
  slotCount_ = 0;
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
  // an entry in the index, but for a value the slot cannot hold.
  if (slotCount_ != 0 || !index_.Empty() || slots == 0 || next <= 1) return;
  const int32_t first =
      static_cast<int32_t>(std::max<int64_t>(1, static_cast<int64_t>(next) - static_cast<int64_t>(slots)));
  const auto count = static_cast<size_t>(next - first);
  // The slots start empty: a large zeroed block is mapped fresh, its pages
  // made only where a result goes.
  slots_ = static_cast<uintptr_t*>(std::calloc(count, sizeof(uintptr_t)));
  if (slots_ == nullptr) throw std::bad_alloc();
  // A run writes its results all over the table: in huge pages, a few
  // hundred faults make it where millions of small ones would, each a trip
  // through the virtual machine's page tables.
  mirova::utils::AdviseHugePages(slots_, count * sizeof(uintptr_t));
  slotCount_ = count;
  firstRuntimeId_ = first;
}

bool ValidityIdOwners::PrepareToShare(uint64_t ids) {
  if (!others_.Empty() || shared_ != nullptr) return false;
  // Grown as far as the run's own pass would grow it for these ids.
  return ids <= byId_.size() || GrowFor(ids - 1);
}

bool ValidityIdOwners::ClaimFromThread(uint64_t id, CEntity* entity, ValidityIdOwners& thread) {
  if (id >= byId_.size()) return false;
  std::atomic_ref<CEntity*> owner(byId_[static_cast<size_t>(id)]);
  // An entity two threads reach (a vertex of both shares, an edge of the
  // other's faces) is mostly found claimed already: read without the lock.
  CEntity* held = owner.load(std::memory_order_relaxed);
  if (held == nullptr && owner.compare_exchange_strong(held, entity)) {
    thread.taken_[static_cast<size_t>(id) / kTakenBits] |= uint64_t{1} << (id % kTakenBits);
    ++thread.takenCount_;
    return true;
  }
  return held == entity;
}

void ValidityIdOwners::TakeBackShared(const ValidityIdOwners& thread) {
  for (size_t word = 0; word < thread.taken_.size(); ++word)
    for (uint64_t bits = thread.taken_[word]; bits != 0; bits &= bits - 1)
      byId_[word * kTakenBits + static_cast<size_t>(std::countr_zero(bits))] = nullptr;
}

namespace ValidityNumbering {

bool Lookup(const ValidityContext* context, CEntity* entity, int& result) {
  return context != nullptr && context->results.find(entity, result);
}

void SetResult(ValidityContext* context, CEntity* entity, int result) {
  if (context == nullptr) return;
  context->results.set(entity, result);
  if (result != ValidityResult::kValid) context->storedFinding = true;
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

bool KeepsReachedOnce(const ValidityContext* context) {
  return context == nullptr || !context->settling || !ValidityCheck::LinksAsRead();
}

int ReportReachedOnce(CEntity* entity, int result, ValidityContext* context) {
  if (result == ValidityResult::kValid && !KeepsReachedOnce(context)) return result;
  return Report(entity, result, context);
}

int CheckAlone(CEntity* entity, int mode, const ValidityContext* context) {
  int known = ValidityResult::kValid;
  if (Lookup(context, entity, known) && known == ValidityResult::kValid && !entity->IsErased()) return known;
  return entity->CheckValidity(mode, nullptr);
}

namespace {

// One thread's share of a parallel check.
struct ParallelShare {
  ValidityContext context;
  mirova_ustring log;
};

// The thread's messages go into the share's log while it checks.
class ThreadLogScope {
 public:
  explicit ThreadLogScope(mirova_ustring& log) : previous_(std::exchange(t_threadLog, &log)) {}
  ~ThreadLogScope() { t_threadLog = previous_; }
  ThreadLogScope(const ThreadLogScope&) = delete;
  ThreadLogScope& operator=(const ThreadLogScope&) = delete;

 private:
  mirova_ustring* previous_;
};

}  // namespace

bool SettleInParallel(ValidityContext* context, const std::vector<EntityPieces>& lists) {
  if (context == nullptr) return false;
  std::vector<size_t> sizes;
  for (const EntityPieces& list : lists) {
    sizes.push_back(0);
    for (const std::span<CEntity* const> piece : list) sizes.back() += piece.size();
  }
  size_t total = 0;
  for (const size_t size : sizes) total += size;
  const size_t parts = mirova::utils::ParallelPartsFor(total);
  if (parts <= 1) return false;
  // Every id a sound entity holds lies below the manager's next id.
  const uint64_t ids = context->pidManager != nullptr ? context->pidManager->GetNextId() : 0;
  if (ids == 0 || !context->idOwners.PrepareToShare(ids)) return false;
  std::vector<std::unique_ptr<ParallelShare>> shares;
  shares.reserve(parts);
  for (size_t part = 0; part < parts; ++part) {
    auto share = std::make_unique<ParallelShare>();
    share->context.pidManager = context->pidManager;
    share->context.settling = true;
    // The room the run's own pass would take for these entities.
    share->context.results.reserve(3 * total);
    share->context.idOwners.ShareWith(context->idOwners);
    shares.push_back(std::move(share));
  }
  std::atomic<bool> found{false};
  const bool linksAsRead = ValidityCheck::LinksAsRead();
  // Cut in one stretch a share, the thread done first waited for the other
  // for up to a fifth of the pass; in short portions, each share's faces
  // follow its edges while they are still cached, too.
  const size_t portions = mirova::utils::ParallelPortionsFor(total);
  try {
    mirova::utils::RunPortionsInParts(parts, portions, [&](size_t part, size_t portion) {
      ParallelShare& share = *shares[part];
      ThreadLogScope scope(share.log);
      ValidityCheck::LinksAsReadScope asRead(linksAsRead);
      for (size_t at = 0; at < lists.size(); ++at) {
        // The portion's stretch of the list, over the pieces it lies in.
        size_t index = sizes[at] * portion / portions;
        const size_t end = sizes[at] * (portion + 1) / portions;
        size_t offset = 0;
        for (const std::span<CEntity* const> piece : lists[at]) {
          for (; index < end && index < offset + piece.size(); ++index) {
            // One finding anywhere sends every share home.
            if (found.load(std::memory_order_relaxed)) return false;
            CEntity* entity = piece[index - offset];
            if (entity == nullptr ||
                entity->CheckValidity(ValidityMode::kReport, &share.context) != ValidityResult::kValid ||
                !share.log.empty() || share.context.storedFinding) {
              found.store(true, std::memory_order_relaxed);
              return false;
            }
          }
          offset += piece.size();
        }
      }
      return true;
    });
  } catch (...) {
    found.store(true);
  }
  if (found.load()) {
    for (const auto& share : shares) context->idOwners.TakeBackShared(share->context.idOwners);
    return false;
  }
  for (const auto& share : shares) context->idOwners.KeepShared(share->context.idOwners);
  return true;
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
  if (HoldsClass(entity, expected)) return false;
  ValidityLog::AppendMessage("Entity %s should be a %s but it is not\n", entity->GetDisplayName(),
                             mirova_ustring(expected->m_lpszClassName));
  result = ValidityNumbering::Report(entity, ValidityResult::kFatal, context);
  return true;
}

bool IsSettledReachedOnce(CEntity* entity, const mirova::mfc::CRuntimeClass* expected, ValidityContext* context,
                          int& result) {
  return ValidityNumbering::KeepsReachedOnce(context) && IsSettled(entity, expected, context, result);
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
