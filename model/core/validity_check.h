// What every validity check shares: the process-wide log, the per-run context
// that remembers results and id holders, the settings and the user-interface hook.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "common/utils/flat_key_index.h"
#include "common/utils/large_blocks.h"
#include "common/utils/mfc/object.h"
#include "common/utils/string_table.h"
#include "common/utils/ustring.h"
#include "common/utils/zeroed_allocator.h"

class CEntity;
class CPIDManager;

// Results rank by severity: 0 valid (or everything repaired), 1 a problem a
// repairing pass would fix, 2 the entity is unusable, 3 the object is
// corrupt. Fix modes: 0 report only, 1 repair, 2 the pass after loading
// (entities skip their runtime-id test).
namespace ValidityResult {
inline constexpr int kValid = 0;
inline constexpr int kFixable = 1;
inline constexpr int kUnusable = 2;
inline constexpr int kFatal = 3;
}  // namespace ValidityResult

namespace ValidityMode {
inline constexpr int kReport = 0;
inline constexpr int kRepair = 1;
inline constexpr int kAfterLoad = 2;
}  // namespace ValidityMode

// The more severe of two results.
inline int CombineValidityResults(int a, int b) { return std::max(a, b); }
// The running result of a pass after one more answer: the worse of the two,
// where answers outside 1 to 3 change nothing.
int MergeValidityResult(int running, int answer);

// One process-wide text; the runs clear it before and after their passes.
namespace ValidityLog {
void AppendText(const mirova::utils::mirova_ustring& text);
template <class... Args>
void Append(const mirova::utils::mirova_ustring& format, const Args&... args) {
  mirova::utils::mirova_ustring text;
  text.Format(format, args...);
  AppendText(text);
}
// A message of the checks: its text from the string table, then formatted.
template <class... Args>
void AppendMessage(const char* message, const Args&... args) {
  Append(mirova::utils::GetString(message), args...);
}
void Clear();
bool HasText();
const mirova::utils::mirova_ustring& GetText();
}  // namespace ValidityLog

// The result of each entity a run has examined: a whole-model run looks up
// every entity several times. The entities numbered last before the run
// (a model just read: all of it) have slots by runtime id, each owned for
// the run by the first entity that stores a result in it; runtime ids repeat
// across models, so an entity whose slot another owns, and every entity
// outside the range, goes to a flat index by address. A slot is one word:
// the owner's address with the result (0 to 3) in its low bits, so that a
// lookup reads one place and a million-face run fills a third less memory;
// another value goes to the index, its slot marked. Erased results leave
// their slot owned, and an indexed value behind, until the next clear.
class ValidityResults {
 public:
  ValidityResults() = default;
  ~ValidityResults() { clear(); }
  ValidityResults(const ValidityResults&) = delete;
  ValidityResults& operator=(const ValidityResults&) = delete;

  size_t count(CEntity* entity) const {
    int32_t ignored = 0;
    return find(entity, ignored) ? 1 : 0;
  }
  bool find(CEntity* entity, int32_t& result) const;
  // The stored result; 0 for none.
  int32_t at(CEntity* entity) const {
    int32_t result = 0;
    find(entity, result);
    return result;
  }
  void set(CEntity* entity, int32_t result);
  size_t erase(CEntity* entity);
  size_t size() const { return slotted_ + index_.Size(); }
  bool empty() const { return size() == 0; }
  void clear();
  // Slots for about that many entities numbered last, once per run
  // before the first result.
  void reserve(size_t entities);

 private:
  // The entity's slot by runtime id, kNoSlot outside the range (or for an
  // address whose low bits are not free).
  size_t SlotOf(const CEntity* entity) const;
  void SetInIndex(CEntity* entity, int32_t result);

  static constexpr size_t kNoSlot = SIZE_MAX;
  // The low bits of a slot: with the lowest clear, the two above it hold
  // the result; with it set, the slot holds no result (erased) or, with
  // kIndexed, the result is in the index.
  static constexpr uintptr_t kFlagBits = 7;
  static constexpr uintptr_t kNoResultBit = 1;
  static constexpr uintptr_t kIndexed = 3;
  static constexpr int32_t kLargestInSlot = 3;
  int32_t firstRuntimeId_ = 0;
  // Written only where a result goes: a run over part of a model touches
  // the pages of that part alone.
  size_t slotCount_ = 0;
  uintptr_t* slots_ = nullptr;
  // Slots holding their result in place.
  size_t slotted_ = 0;
  FlatKeyIndex<CEntity*> index_;
  std::vector<int32_t> values_;
  mutable CEntity* missing_ = nullptr;
};

// The entity that first showed each persistent id in a run: one claim per
// entity of the model. A model counts its ids up from one, so ids up to a
// bound that grows with the claims are slots of a flat array by id, which
// a run claims in about the order the ids were handed out; any others are
// hashed.
class ValidityIdOwners {
 public:
  // The entity owns the id when nobody did; false when another one does.
  bool Claim(uint64_t id, CEntity* entity) {
    if (shared_ != nullptr) return shared_->ClaimFromThread(id, entity, *this);
    if (id < byId_.size() || GrowFor(id)) {
      CEntity*& owner = byId_[static_cast<size_t>(id)];
      if (owner == nullptr) {
        // An id hashed before the array reached it stays there.
        if (!others_.Empty()) {
          size_t at = 0;
          if (others_.Find(id, at)) return owners_[at] == entity;
        }
        owner = entity;
        ++claimed_;
        return true;
      }
      return owner == entity;
    }
    size_t at = 0;
    if (others_.Find(id, at)) return owners_[at] == entity;
    others_.Insert(id, owners_.size());
    owners_.push_back(entity);
    return true;
  }

  // Claims made on other threads at once, into this one's array: room for
  // the ids below `ids` first (false when that is not the array's to give,
  // or ids are hashed already), then each thread's owners claim through
  // ShareWith, and at the end the claims are kept or all taken back.
  bool PrepareToShare(uint64_t ids);
  void ShareWith(ValidityIdOwners& shared) {
    shared_ = &shared;
    // Once, on a thread's own fresh owners. A bit for each slot of the
    // array: a list of the ids would fill eight bytes a claim, fresh pages
    // faulted in on every thread at once. The room is a mapped block's at
    // the least, so that the bits go back to the system with the run
    // rather than stay in the heap under what comes after; only the pages
    // written are made.
    const size_t words = (shared.byId_.size() + kTakenBits - 1) / kTakenBits;
    taken_.reserve(std::max(words, mirova::utils::kLargeBlockFrom / sizeof(uint64_t)));
    taken_.resize(words);
    takenCount_ = 0;
  }
  void KeepShared(const ValidityIdOwners& thread) { claimed_ += thread.takenCount_; }
  void TakeBackShared(const ValidityIdOwners& thread);

  // The id's owner, null when nobody claimed it.
  CEntity* at(uint64_t id) const {
    if (id < byId_.size() && byId_[static_cast<size_t>(id)] != nullptr) return byId_[static_cast<size_t>(id)];
    size_t found = 0;
    return others_.Find(id, found) ? owners_[found] : nullptr;
  }
  bool empty() const { return claimed_ == 0 && others_.Empty(); }
  void clear() {
    decltype(byId_)().swap(byId_);
    claimed_ = 0;
    others_.Clear();
    owners_.clear();
  }
  void reserve(size_t ids) {
    expected_ = ids;
    owners_.reserve(std::min<size_t>(ids, 1024));
  }

 private:
  // Room in the array for the id when it is not far beyond the ids a run
  // has or expects: a stray huge id must not make it huge.
  bool GrowFor(uint64_t id) {
    const uint64_t bound = 4 * (static_cast<uint64_t>(std::max(claimed_, expected_)) + 1024);
    if (id >= bound) return false;
    // Room up to the bound at once, never written until claimed: growing
    // step by step would move millions of owners each time.
    if (byId_.capacity() == 0) {
      byId_.reserve(static_cast<size_t>(bound));
      // Claimed all over, by several threads at once: in huge pages, a few
      // faults make the table where millions of small ones would.
      mirova::utils::AdviseHugePages(byId_.data(), byId_.capacity() * sizeof(CEntity*));
    }
    // The new owners are the fresh memory's nulls, not written here: the
    // pages are made where claims land, on the threads that claim, rather
    // than all at once on this one.
    byId_.resize(static_cast<size_t>(std::max<uint64_t>(id + 1, std::min<uint64_t>(bound, 2 * byId_.size()))));
    return true;
  }

  // A claim from a thread sharing this array: an id beyond it, or one
  // another entity holds, answers false.
  bool ClaimFromThread(uint64_t id, CEntity* entity, ValidityIdOwners& thread);

  std::vector<CEntity*, mirova::utils::ZeroedAllocator<CEntity*>> byId_;
  size_t claimed_ = 0;
  size_t expected_ = 0;
  FlatKeyIndex<uint64_t> others_;
  std::vector<CEntity*> owners_;
  // While it shares another's array: that one, and the ids claimed there,
  // a bit for each.
  static constexpr size_t kTakenBits = 64;
  ValidityIdOwners* shared_ = nullptr;
  std::vector<uint64_t, mirova::utils::ZeroedAllocator<uint64_t>> taken_;
  size_t takenCount_ = 0;
};

// Lives for one pass over a model.
struct ValidityContext {
  CPIDManager* pidManager = nullptr;
  ValidityResults results;
  ValidityIdOwners idOwners;
  // Whether a result other than valid was ever stored, even for a while.
  bool storedFinding = false;
  // A thread's share of SettleInParallel: any finding sends it home, and the
  // run then checks on its own.
  bool settling = false;
};

// A list of entities in pieces, in order, such as the lists each thread of
// a gathering made of its share.
using EntityPieces = std::vector<std::span<CEntity* const>>;

// Every check looks its entity up first, so that each entity is examined at
// most once per run, and stores its result before returning.
namespace ValidityNumbering {
bool Lookup(const ValidityContext* context, CEntity* entity, int& result);
void SetResult(ValidityContext* context, CEntity* entity, int result);
// False when another entity already holds the entity's persistent id in this
// run: the first one seen owns it.
bool RegisterPersistentId(ValidityContext* context, CEntity* entity);
void Clear(ValidityContext* context);
// Stores the result when there is a context; answers it.
int Report(CEntity* entity, int result, ValidityContext* context);
// Whether the answer of an entity that a run reaches from one place only (a
// face from its component's list, a loop from its face, a use from its
// edge's ring) is kept. A settling share over links as read goes without:
// its rings close, so nothing checks such an entity twice or looks its
// answer up, and a finding sends the share home whatever was kept. Millions
// of uses, loops and faces then leave the share's table alone.
bool KeepsReachedOnce(const ValidityContext* context);
// Report for such an entity: a valid answer is stored only where kept.
int ReportReachedOnce(CEntity* entity, int result, ValidityContext* context);
// The entity checked on its own, without the run's map, so that checks of
// neighbours in a ring do not run round it; an entity this run has already
// found sound, and still live, is not looked at again: a check with the map
// covers all that one on its own does.
int CheckAlone(CEntity* entity, int mode, const ValidityContext* context);
// The entities of the lists, with what their checks reach, checked on
// several threads ahead of the run's own pass over them: each thread
// reports (never repairs) on its share of every list into a context and a
// log of its own, and claims ids in the run's own array. When no thread
// finds anything (no message, no result but valid, no id held by two
// entities, none held already in the run by another), the ids they claimed
// stay the run's and the answer is true:
// the run's own pass over the lists would find nothing and claim the same
// ids, before any entity checked after them. Otherwise the run is left as
// it was and checks them itself. False too when the lists are too short to
// be worth threads. Only checks that change nothing when they find nothing
// may run so.
bool SettleInParallel(ValidityContext* context, const std::vector<EntityPieces>& lists);
}  // namespace ValidityNumbering

namespace ValidityCheck {
// In repair mode, ends the open log line with " - fixed" and answers true.
bool ReportFixed(int mode);
// The usual answer to a fixable fault: in repair mode logs " - fixed" and
// runs the repair, otherwise marks the result fixable.
template <class Repair>
void RepairOrMark(int mode, int& result, Repair&& repair) {
  if (ReportFixed(mode)) {
    repair();
  } else {
    result = ValidityResult::kFixable;
  }
}
// How the checks of the entity classes start: true with the result when it
// is already known, because this run stored one for the entity or because
// the object is not of the expected class (logged as "Entity %s should be a
// %s but it is not", result 3, stored).
bool IsSettled(CEntity* entity, const mirova::mfc::CRuntimeClass* expected, ValidityContext* context, int& result);
// IsSettled for an entity reached from one place only: where its answer is
// not kept there is none to look for, and the links as read hold its class.
bool IsSettledReachedOnce(CEntity* entity, const mirova::mfc::CRuntimeClass* expected, ValidityContext* context,
                          int& result);

namespace detail {
inline thread_local bool t_linksAsRead = false;
}
// True on this thread while a run checks a model just as its reader left
// it. Both readers make each object of the class its record names and
// refuse a file whose reference names an object of another class than the
// link it fills, so every typed link of the model's topology (an edge's
// vertices, a use's edge, loop, neighbours and partner, a loop's face and
// uses, a face's loops, a vertex's edges) holds an object of its class, and
// each entity's own class is the one its check was reached for. The checks
// then pass over those class tests; all the reader does not establish
// (missing links, rings that do not close, ids, geometry) is still checked.
inline bool LinksAsRead() { return detail::t_linksAsRead; }
// The class test of a typed link (or of the entity itself) that a check
// makes: passed over while the links are as read.
inline bool HoldsClass(const mirova::mfc::CObject* object, const mirova::mfc::CRuntimeClass* expected) {
  return LinksAsRead() || object->IsKindOf(expected);
}
// Marks this thread's checks as running over a model just read, for the
// scope's life; made only where nothing has changed the model since its read.
class LinksAsReadScope {
 public:
  explicit LinksAsReadScope(bool asRead = true) : previous_(std::exchange(detail::t_linksAsRead, asRead)) {}
  ~LinksAsReadScope() { detail::t_linksAsRead = previous_; }
  LinksAsReadScope(const LinksAsReadScope&) = delete;
  LinksAsReadScope& operator=(const LinksAsReadScope&) = delete;

 private:
  bool previous_;
};
}  // namespace ValidityCheck

namespace CheckValidity {

// Read and written together; the shell fills it from the preferences.
struct Settings {
  bool enabled = true;                   // "EnableCheckValidity": the runs after loading and before saving
  bool repair = true;                    // those runs repair (inside an undo operation)
  bool notifyAfterFix = false;           // "NotifyAfterFix": results are shown after a run
  bool checkAfterEachOperation = false;  // "EnableTransactionCV"
  // "End on fatal": a fatal result the user does not accept fails the load
  // or save it belongs to (the run answers accepted -1); the process goes on.
  bool endOnFatal = true;
  // Named in the message of a failed geometry check.
  mirova::utils::mirova_ustring supportAddress = u"https://vellomar.app/support/request";
};

// Kinds asked: 1 after a pass that answered 1, 2 after a fatal pass (answer 1
// accepts it), 3 after a clean pass that logged messages (answer 5 shows the
// report).
class UI {
 public:
  virtual ~UI() = default;
  // 1 for kind 2, 2 for every other kind.
  virtual int32_t Ask(int32_t kind, bool loading);
  // Shows nothing.
  virtual void ShowResults(const mirova::utils::mirova_ustring& title, const mirova::utils::mirova_ustring& text);
};

using FatalHandler = void (*)();

Settings GetSettings();
void SetSettings(const Settings& settings);
// Answers the previous UI; null leaves the checks without one.
UI* SetUI(UI* ui);
UI* GetUI();
// 2 when there is no UI.
int32_t Ask(int32_t kind, bool loading);
void SetFatalHandler(FatalHandler handler);
FatalHandler GetFatalHandler();
// The text, a line end and the log (or "No problems found."), under the title
// "Validity Check"; the log is kept. Never throws.
void ShowResults(const mirova::utils::mirova_ustring& text);

}  // namespace CheckValidity
