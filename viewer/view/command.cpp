#include "viewer/view/command.h"

#include <map>
#include <set>
#include <vector>

#include "common/utils/file_logger.h"
#include "ui/framework/cmd_ui.h"

namespace {

struct CommandRegistry {
  // A null entry: an id no longer in use.
  std::map<int32_t, CCommand*> ids;
  // Commands that lost their entry to a later one with the same id.
  std::set<CCommand*> displaced;
  // Given back; the last pushed is taken first.
  std::vector<int32_t> freeIds;
  int32_t counter = CommandQueue::kFirstCommandId;
  std::vector<int32_t> pending;
  int32_t lastMenuCommandId = 0;
  // Set while DeleteAll destroys: the destructors leave the containers alone.
  bool deleting = false;
};

CommandRegistry& Registry() {
  static CommandRegistry registry;
  return registry;
}

void Register(int32_t id, CCommand* command) {
  CCommand*& entry = Registry().ids[id];
  if (entry != nullptr && entry != command) Registry().displaced.insert(entry);
  entry = command;
}

}  // namespace

CCommand::CCommand() = default;

CCommand::CCommand(int32_t id) : id_(id) { Register(id, this); }

CCommand::~CCommand() {
  CommandRegistry& registry = Registry();
  if (registry.deleting) return;
  // A command can reach 0 references in the hands of whoever held the last
  // one, not only through Post: its entry must not point at it afterwards.
  if (registry.displaced.erase(this) != 0) return;
  auto entry = registry.ids.find(id_);
  if (id_ != 0 && entry != registry.ids.end() && entry->second == this) {
    entry->second = nullptr;
    registry.freeIds.push_back(id_);
  }
}

int32_t CCommand::AddRef() { return ++refcount_; }

int32_t CCommand::Release() {
  if (refcount_ == 0) return 0;
  const int32_t count = --refcount_;
  if (count == 0) delete this;
  return count;
}

void CCommand::Execute() {}

int32_t CCommand::GetFlags() { return flags_; }

int32_t CCommand::QueryState() { return GetFlags(); }

int32_t CCommand::GetId() {
  if (id_ != 0) return id_;
  const int32_t id = CommandQueue::AllocateId();
  if (id == 0) return 0;
  id_ = id;
  Register(id, this);
  return id_;
}

void CCommandFunction::Execute() {
  if (function_ != nullptr) function_(this);
}

mirova::utils::mirova_ustring CVellomarCommand::GetText1() { return texts_[0]; }
void CVellomarCommand::SetText1(const mirova::utils::mirova_ustring& text) { texts_[0] = text; }
mirova::utils::mirova_ustring CVellomarCommand::GetText2() { return texts_[1].empty() ? texts_[2] : texts_[1]; }
void CVellomarCommand::SetText2(const mirova::utils::mirova_ustring& text) { texts_[1] = text; }
mirova::utils::mirova_ustring CVellomarCommand::GetText3() { return texts_[2].empty() ? texts_[1] : texts_[2]; }
void CVellomarCommand::SetText3(const mirova::utils::mirova_ustring& text) { texts_[2] = text; }
mirova::utils::mirova_ustring CVellomarCommand::GetText4() { return texts_[3]; }
void CVellomarCommand::SetText4(const mirova::utils::mirova_ustring& text) { texts_[3] = text; }
mirova::utils::mirova_ustring CVellomarCommand::GetText5() { return texts_[4]; }
void CVellomarCommand::SetText5(const mirova::utils::mirova_ustring& text) { texts_[4] = text; }

namespace CommandQueue {

int32_t AllocateId() {
  CommandRegistry& registry = Registry();
  if (!registry.freeIds.empty()) {
    const int32_t id = registry.freeIds.back();
    registry.freeIds.pop_back();
    return id;
  }
  // Ids above the range would never be routed back to their commands.
  if (registry.counter > kLastCommandId) {
    mirova::utils::CFileLogger::LogF(u"CommandQueue: no free menu command id (%d to %d are in use)\n",
                                     kFirstCommandId, kLastCommandId);
    return 0;
  }
  return registry.counter++;
}

CCommand* Lookup(int32_t id) {
  const auto& ids = Registry().ids;
  const auto entry = ids.find(id);
  if (entry == ids.end() || entry->second == nullptr) return nullptr;
  entry->second->AddRef();
  return entry->second;
}

void ExecuteFromMenu(int32_t id) {
  CCommand* command = Lookup(id);
  if (command == nullptr) return;
  Registry().lastMenuCommandId = id;
  command->Execute();
  command->Release();
}

void UpdateCmdUI(mirova::mfc::CCmdUI* ui) {
  if (ui == nullptr) return;
  CCommand* command = Lookup(static_cast<int32_t>(ui->m_nID));
  if (command == nullptr) return;
  const int32_t state = command->QueryState();
  command->Release();
  ui->Enable((state & CCommand::kGrayed) == 0);
  ui->SetCheck((state & CCommand::kChecked) != 0 ? 1 : 0);
}

int32_t GetLastMenuCommandId() { return Registry().lastMenuCommandId; }

void Post(int32_t id, bool deferred) {
  if (deferred) {
    Registry().pending.push_back(id);
    return;
  }
  CCommand* command = Lookup(id);
  if (command == nullptr) return;
  command->Release();
  // The last reference gone, the destructor has emptied the entry and given
  // the id back.
  command->Release();
}

void RunPending() {
  // Releases posted while these run wait for the next idle time.
  std::vector<int32_t> due;
  due.swap(Registry().pending);
  for (int32_t id : due) Post(id, false);
}

void DeleteAll() {
  CommandRegistry& registry = Registry();
  std::set<CCommand*> doomed = std::move(registry.displaced);
  for (const auto& [id, command] : registry.ids)
    if (command != nullptr) doomed.insert(command);
  registry.deleting = true;
  for (CCommand* command : doomed) delete command;
  registry = CommandRegistry();
}

}  // namespace CommandQueue
