// Reference-counted command objects behind the menu items built at run time,
// and the process-wide registry that gives them window command ids, runs
// them from menus and releases them at idle time.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::mfc {
class CCmdUI;
}

class CCommand {
 public:
  // Menu-state flags.
  static constexpr int32_t kGrayed = 1;
  static constexpr int32_t kChecked = 8;

  // Unregistered: the id is taken on the first GetId.
  CCommand();
  // Registered under the id at once; a command already registered there is
  // displaced (kept alive until CommandQueue::DeleteAll).
  explicit CCommand(int32_t id);
  // Gives the command's registration up, so that its id is free again.
  virtual ~CCommand();
  CCommand(const CCommand&) = delete;
  CCommand& operator=(const CCommand&) = delete;

  // Answers the new count.
  virtual int32_t AddRef();
  // At 0 the command destroys itself; a count already at 0 stays there.
  virtual int32_t Release();
  virtual void Execute();
  virtual int32_t GetFlags();
  // The state the menu item shows: GetFlags unless computed at display time.
  virtual int32_t QueryState();

  // Takes and registers an id on first use; 0 when no id is free.
  int32_t GetId();
  void SetFlags(int32_t flags) { flags_ = flags; }
  int32_t GetKey() const { return key_; }
  void SetKey(int32_t key) { key_ = key; }
  int32_t GetRefCount() const { return refcount_; }

 private:
  int32_t id_ = 0;
  int32_t flags_ = 0;
  int32_t key_ = 0;
  int32_t refcount_ = 1;
};

// Runs a plain function, handed the command.
class CCommandFunction : public CCommand {
 public:
  using Function = void (*)(CCommand* command);
  explicit CCommandFunction(Function function) : function_(function) {}
  void Execute() override;

 private:
  Function function_;
};

// A command with five texts; texts 2 and 3 stand in for each other when
// one of them is empty.
class CVellomarCommand : public CCommand {
 public:
  CVellomarCommand() = default;
  virtual mirova::utils::mirova_ustring GetText1();
  virtual void SetText1(const mirova::utils::mirova_ustring& text);
  virtual mirova::utils::mirova_ustring GetText2();
  virtual void SetText2(const mirova::utils::mirova_ustring& text);
  virtual mirova::utils::mirova_ustring GetText3();
  virtual void SetText3(const mirova::utils::mirova_ustring& text);
  virtual mirova::utils::mirova_ustring GetText4();
  virtual void SetText4(const mirova::utils::mirova_ustring& text);
  virtual mirova::utils::mirova_ustring GetText5();
  virtual void SetText5(const mirova::utils::mirova_ustring& text);

 private:
  mirova::utils::mirova_ustring texts_[5];
};

// The registry. Everything runs on the user-interface thread.
namespace CommandQueue {

// The window command ids routed to the registry, both inclusive.
inline constexpr int32_t kFirstCommandId = 50000;
inline constexpr int32_t kLastCommandId = 53000;

// The id given back last, else the next fresh one; 0 (with a line in the
// log) when every id of the range is taken.
int32_t AllocateId();
// The command with one reference added for the caller, or null.
CCommand* Lookup(int32_t id);
// Runs the command of the id, if any, and remembers the id.
void ExecuteFromMenu(int32_t id);
// The menu state of the item's command: grayed disables the item, checked
// checks it (else unchecked). An id without a command leaves the item as the
// framework shows it.
void UpdateCmdUI(mirova::mfc::CCmdUI* ui);
int32_t GetLastMenuCommandId();
// Gives back the registration's reference of the command; deferred: at the
// next RunPending.
void Post(int32_t id, bool deferred);
// The releases posted deferred so far; the application's idle handler runs
// it first.
void RunPending();
// Destroys every registered and displaced command whatever its count, and
// puts the registry back to its start.
void DeleteAll();

}  // namespace CommandQueue
