/*
 * Checks the command registry and the reference counting behind it. A command takes an id from
 * 50000 to 53000 and stays registered until it is posted, which runs it and gives up the
 * registration's reference; the id becomes free once the last reference is gone. The cases follow
 * ids through this cycle, then cover running from a menu, menu item states and a full range.
 * Registrations are global, so they are cleared around every case.
 */
#include "viewer/view/command.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "viewer/view/vellomar_menu.h"

namespace {

// Counts its destructions and its runs.
class CountingCommand : public CCommand {
 public:
  explicit CountingCommand(int& destroyed) : destroyed_(destroyed) {}
  CountingCommand(int32_t id, int& destroyed) : CCommand(id), destroyed_(destroyed) {}
  ~CountingCommand() override { ++destroyed_; }
  void Execute() override { ++runs; }
  int runs = 0;

 private:
  int& destroyed_;
};

class CommandQueueTest : public ::testing::Test {
 protected:
  // Emptied before and after, so that a test can count on 50000 as the first id.
  void SetUp() override { CommandQueue::DeleteAll(); }
  void TearDown() override { CommandQueue::DeleteAll(); }
};

// A registered command that only the registration holds.
int32_t Registered(int& destroyed) { return (new CountingCommand(destroyed))->GetId(); }

TEST_F(CommandQueueTest, IdsAreTakenFreedAndReusedAsTheMenusUseThem) {
  struct Case {
    const char* name;
    // The commands a case leaves registered count into its argument when
    // they go, so it lives until the last of them is deleted.
    std::function<void(int& destroyed)> run;
  };
  const Case cases[] = {
      {"fresh ids count up from 50000; a released one is the next taken",
       [](int& destroyed) {
         const int32_t first = Registered(destroyed);
         const int32_t second = Registered(destroyed);
         EXPECT_EQ(first, 50000);
         EXPECT_EQ(second, 50001);
         // A deferred post only queues the id; the command lives until RunPending.
         CommandQueue::Post(first, true);
         EXPECT_EQ(destroyed, 0);
         CommandQueue::RunPending();
         EXPECT_EQ(destroyed, 1);
         EXPECT_EQ(CommandQueue::Lookup(first), nullptr);
         EXPECT_EQ(Registered(destroyed), 50000);
         // 50001 is still held by the second command, so the count goes on at 50002.
         EXPECT_EQ(Registered(destroyed), 50002);
       }},
      {"ids freed as 50003 then 50001 come back as 50001, 50003",
       [](int& destroyed) {
         for (int i = 0; i < 4; ++i) Registered(destroyed);
         // Freed with the higher id first, to show that the lowest free id is handed out and not
         // the one freed first.
         CommandQueue::Post(50003, false);
         CommandQueue::Post(50001, false);
         EXPECT_EQ(destroyed, 2);
         EXPECT_EQ(Registered(destroyed), 50001);
         EXPECT_EQ(Registered(destroyed), 50003);
         EXPECT_EQ(Registered(destroyed), 50004);
       }},
      {"a deferred post of an id without a command leaves nothing behind",
       [](int& destroyed) {
         CommandQueue::Post(50321, true);
         CommandQueue::RunPending();
         EXPECT_EQ(Registered(destroyed), 50000);
         // A second run finds the queue empty: the new command, though registered, is not run or
         // deleted.
         CommandQueue::RunPending();
         EXPECT_EQ(destroyed, 0);
       }},
      {"a reference held elsewhere keeps the command and its id until it is given back",
       [](int& destroyed) {
         const int32_t id = Registered(destroyed);
         // Lookup adds a reference for the caller, which has to be given back with Release.
         CCommand* held = CommandQueue::Lookup(id);
         ASSERT_NE(held, nullptr);
         CommandQueue::Post(id, false);
         EXPECT_EQ(destroyed, 0);
         CCommand* again = CommandQueue::Lookup(id);
         EXPECT_EQ(again, held);
         again->Release();
         // The posted command is still held, so its id is not free yet.
         EXPECT_EQ(Registered(destroyed), 50001);
         // The last reference gone, the entry no longer answers and the id is free.
         EXPECT_EQ(held->Release(), 0);
         EXPECT_EQ(destroyed, 1);
         EXPECT_EQ(CommandQueue::Lookup(id), nullptr);
         EXPECT_EQ(Registered(destroyed), id);
       }},
      {"an explicit id already registered displaces the older command, kept alive until DeleteAll",
       [](int& destroyed) {
         auto* older = new CountingCommand(50007, destroyed);
         auto* newer = new CountingCommand(50007, destroyed);
         EXPECT_EQ(older->GetId(), 50007);
         CCommand* found = CommandQueue::Lookup(50007);
         EXPECT_EQ(found, newer);
         // Without giving this reference back, the post below would not destroy the newer command.
         found->Release();
         CommandQueue::Post(50007, false);
         // Only the newer command has gone; the displaced one is counted when DeleteAll runs.
         EXPECT_EQ(destroyed, 1);
         CommandQueue::DeleteAll();
         EXPECT_EQ(destroyed, 2);
       }},
      {"running from a menu keeps the last id; an id without a command changes nothing",
       [](int& destroyed) {
         auto* command = new CountingCommand(destroyed);
         const int32_t id = command->GetId();
         CommandQueue::ExecuteFromMenu(id);
         EXPECT_EQ(command->runs, 1);
         // Unlike a post, a run from the menu leaves the registration's reference in place.
         EXPECT_EQ(command->GetRefCount(), 1);
         EXPECT_EQ(CommandQueue::GetLastMenuCommandId(), id);
         // Removes the command, so the next call names an id that was valid a moment ago and the
         // one after it an id never taken.
         CommandQueue::Post(id, false);
         CommandQueue::ExecuteFromMenu(id);
         CommandQueue::ExecuteFromMenu(52999);
         EXPECT_EQ(CommandQueue::GetLastMenuCommandId(), id);
       }},
      {"the menu state: grayed disables, checked checks; no command leaves the item alone",
       [](int& destroyed) {
         struct State {
           int32_t flags;
           bool enabled;
           int check;
         };
         // The last state has bits that are neither grayed nor checked and must change nothing in
         // the item.
         for (const State& s : {State{0, true, 0}, State{CCommand::kGrayed, false, 0}, State{CCommand::kChecked, true, 1},
                                 State{CCommand::kGrayed | CCommand::kChecked, false, 1}, State{2 | 4, true, 0}}) {
           auto* command = new CountingCommand(destroyed);
           command->SetFlags(s.flags);
           mirova::mfc::CCmdUI ui(static_cast<uint32_t>(command->GetId()));
           // Starts from a value that is neither 0 nor 1, so an unchecked command has to write its
           // 0.
           ui.SetCheck(2);
           CommandQueue::UpdateCmdUI(&ui);
           EXPECT_EQ(ui.IsEnabled(), s.enabled) << s.flags;
           EXPECT_EQ(ui.GetCheck(), s.check) << s.flags;
           EXPECT_EQ(command->GetRefCount(), 1);
         }
         mirova::mfc::CCmdUI untouched(52500);
         // Disabled and at 2, the item differs from what a command without flags would make of it,
         // so any write would show.
         untouched.Enable(false);
         untouched.SetCheck(2);
         CommandQueue::UpdateCmdUI(&untouched);
         EXPECT_FALSE(untouched.IsEnabled());
         EXPECT_EQ(untouched.GetCheck(), 2);
         CommandQueue::UpdateCmdUI(nullptr);
       }},
      {"every id of 50000 to 53000 taken: no id, no item, and the next release makes room",
       [](int& destroyed) {
         // Both ends are included, which makes 3001 commands.
         for (int32_t expected = 50000; expected <= 53000; ++expected)
           ASSERT_EQ(Registered(destroyed), expected);
         auto* refused = new CountingCommand(destroyed);
         EXPECT_EQ(refused->GetId(), 0);
         // Asked twice, because a failed attempt must not leave an id behind.
         EXPECT_EQ(refused->GetId(), 0);
         EXPECT_EQ(CommandQueue::AllocateId(), 0);
         MenuItemText item;
         EXPECT_FALSE(PrepareMenuItem(u"More", refused, 0, 0, item));
         // PrepareMenuItem takes the command over even when it fails: the refused one is deleted
         // here.
         EXPECT_EQ(destroyed, 1);
         CommandQueue::Post(52000, false);
         EXPECT_EQ(Registered(destroyed), 52000);
       }},
  };
  int destroyed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandQueue::DeleteAll();
    // Reset after DeleteAll, since commands left by the previous case still count into it as they
    // are deleted.
    destroyed = 0;
    c.run(destroyed);
  }
  // The remaining commands refer to the local counter and must go before it does; TearDown would
  // come too late.
  CommandQueue::DeleteAll();
}

TEST(CommandObjects, ReferenceCountsAndTexts) {
  int destroyed = 0;
  auto* command = new CountingCommand(destroyed);
  // A new command starts with one reference, its creator's.
  EXPECT_EQ(command->AddRef(), 2);
  EXPECT_EQ(command->Release(), 1);
  EXPECT_EQ(command->Release(), 0);
  EXPECT_EQ(destroyed, 1);
  CommandQueue::DeleteAll();

  // Static variables can be used by the lambda without a capture, so it stays convertible to a
  // plain function pointer.
  static int calls = 0;
  static CCommand* handed = nullptr;
  CCommandFunction function([](CCommand* self) {
    ++calls;
    handed = self;
  });
  function.Execute();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(handed, &function);
  CCommandFunction none(nullptr);
  // Without a function there is nothing to call, and Execute simply returns.
  none.Execute();

  CVellomarCommand texts;
  // Texts 2 and 3 stand in for each other while one of them is empty: with only "three" set both
  // give it, and once text 3 is emptied it answers "two".
  EXPECT_EQ(texts.GetText2(), u"");
  EXPECT_EQ(texts.GetText3(), u"");
  texts.SetText3(u"three");
  EXPECT_EQ(texts.GetText2(), u"three");
  texts.SetText2(u"two");
  EXPECT_EQ(texts.GetText2(), u"two");
  EXPECT_EQ(texts.GetText3(), u"three");
  texts.SetText3(u"");
  EXPECT_EQ(texts.GetText3(), u"two");
  texts.SetText1(u"one");
  texts.SetText4(u"four");
  texts.SetText5(u"five");
  EXPECT_EQ(texts.GetText1() + texts.GetText4() + texts.GetText5(), u"onefourfive");
  texts.SetFlags(CCommand::kGrayed | CCommand::kChecked);
  // The literal fixes the number that both flags together amount to.
  EXPECT_EQ(texts.QueryState(), 9);
}

}  // namespace
