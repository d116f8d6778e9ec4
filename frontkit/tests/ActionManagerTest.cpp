/*
 * Tests the alert queue, the messages it carries, the placement of alert windows and the debug
 * dialog that posts them. A posted message goes from the manager to its delegate, which takes one
 * of three slots or hands the message back; closing travels the other way, as a
 * kActionNotification whose payload is the message. The fixture's delegate draws nothing and
 * writes each step to a log, so the tests read order and slot numbers as text. Delays are driven
 * by a timer factory under the test's control, so nothing here waits for real time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "frontkit/action_manager.h"
#include "frontkit/alert_window.h"
#include "frontkit/debug_action_dlg.h"
#include "ui/framework/message_box.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace {

using common::application::CActionManager;
using common::application::kActionNotification;
using mirova::action_manager::CChoiceActionMD;
using mirova::action_manager::CMessageActionMD;
using mirova::action_manager::IActionMD;

// Shows a message by taking its slot, and remembers what happened.
class RecordingDelegate : public common::application::CBaseActionViewDelegate {
 public:
  explicit RecordingDelegate(std::vector<std::string>& log) : log_(log) {}
  // Follows the delegate's contract: a negative slot means all are taken, and the message must
  // then go back through onNoFreeSlot, or the manager would count it as shown while it has no
  // window.
  void Show(IActionMD* message) override {
    const int slot = TakeSlot(message);
    if (slot < 0) {
      log_.push_back("no slot " + message->mainMessage.ToUtf8());
      onNoFreeSlot(message);
      return;
    }
    log_.push_back("show " + message->mainMessage.ToUtf8() + " @" + std::to_string(slot));
  }
  // Only frees the slot and logs. The message's onDismissed is not called here, which lets the
  // tests tell a removal by the delegate from a dismissal the manager reports.
  void Dismiss(IActionMD* message) override {
    FreeSlot(message);
    log_.push_back("dismiss " + message->mainMessage.ToUtf8());
  }
  void ReleaseWindow(common::application::CVellomarAlertWindow*) override {}
  IActionMD* At(int slot) const { return messages[static_cast<size_t>(slot)]; }

 private:
  std::vector<std::string>& log_;
};

// The callback keeps the bare text pointer, so callers must pass string literals or other text
// that outlives the message. It also writes through the dismissed pointer, which must live as long
// as the message can be closed.
CMessageActionMD Message(const char* text, std::vector<std::string>* dismissed = nullptr) {
  CMessageActionMD message;
  message.mainMessage = text;
  if (dismissed) message.onDismissed = [dismissed, text] { dismissed->push_back(text); };
  return message;
}

// The manager owns the delegate, and the raw pointer is kept only to look into the slots. It stays
// valid as long as the manager does.
class ActionManagerTest : public ::testing::Test {
 protected:
  ActionManagerTest() {
    auto owned = std::make_unique<RecordingDelegate>(log);
    delegate = owned.get();
    manager = std::make_unique<CActionManager>(std::move(owned));
    // Registered by hand, because Close reaches the manager only through the notification centre.
    CNotificationCenter::GetInstance().AddObserver(kActionNotification, manager.get());
  }
  void Close(IActionMD* message) { CNotificationCenter::GetInstance().Post(kActionNotification, message); }

  // Declared before the manager, and so destroyed after it: the delegate inside the manager holds
  // a reference to this log.
  std::vector<std::string> log;
  std::vector<std::string> dismissed;
  RecordingDelegate* delegate = nullptr;
  std::unique_ptr<CActionManager> manager;
};

TEST_F(ActionManagerTest, ThreeAlertsAtOnceAndTheQueueFillsAFreedSlot) {
  for (const char* text : {"a", "b", "c", "d", "e"}) manager->Post(Message(text, &dismissed));
  EXPECT_EQ(log, (std::vector<std::string>{"show a @0", "show b @1", "show c @2"}));
  EXPECT_EQ(manager->QueuedCount(), 2u);
  // Slot 1 holds "b". Its callback runs, and "d", the head of the queue, takes the very slot that
  // came free, which leaves "e" waiting and three alerts shown again.
  Close(delegate->At(1));
  EXPECT_EQ(dismissed, std::vector<std::string>{"b"});
  EXPECT_EQ(log.back(), "show d @1");
  EXPECT_EQ(manager->ShownCount(), 3);
  // A payload that is no alert of ours changes nothing.
  CMessageActionMD stranger = Message("x");
  // The stranger has the right type and is posted under the right name, but its address is not
  // among the shown alerts. The manager has to match the payload by identity before it frees a
  // slot or runs a callback.
  Close(&stranger);
  EXPECT_EQ(manager->ShownCount(), 3);
  EXPECT_EQ(dismissed.size(), 1u);
}

TEST_F(ActionManagerTest, ADirectShowWithNoFreeSlotPutsTheMessageBackInFront) {
  CMessageActionMD occupier = Message("held");
  // Takes slot 0 behind the manager's back. The manager then counts two alerts after "a" and "b"
  // and believes a third fits, while the delegate has no slot left; this is the way to reach the
  // onNoFreeSlot path.
  ASSERT_EQ(delegate->TakeSlot(&occupier), 0);
  for (const char* text : {"a", "b", "c", "d"}) manager->Post(Message(text));
  // Each later post tries it once more, and it goes back again.
  EXPECT_EQ(log, (std::vector<std::string>{"show a @1", "show b @2", "no slot c", "no slot c"}));
  EXPECT_EQ(manager->ShownCount(), 2);
  EXPECT_EQ(manager->QueuedCount(), 2u);
  delegate->FreeSlot(&occupier);
  // Slots 0 and 1 are both free now, and "c" gets the lower one. That its line is the last in the
  // log also shows that one closing starts one waiting message: "d" stays in the queue.
  Close(delegate->At(1));
  EXPECT_EQ(log.back(), "show c @0") << "the message put back comes first";
}

TEST_F(ActionManagerTest, TerminateRemovesAlertsWithoutTheirCallbacksAndStopsPosts) {
  for (const char* text : {"a", "b", "c", "d"}) manager->Post(Message(text, &dismissed));
  manager->Terminate();
  // The log held three "show" lines before Terminate, so the last three are its work. "d" was
  // still queued and was never shown, so it is dropped without a "dismiss" line.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"dismiss a", "dismiss b", "dismiss c"}));
  EXPECT_TRUE(dismissed.empty());
  EXPECT_EQ(manager->QueuedCount(), 0u);
  log.clear();
  manager->Post(Message("late"));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(manager->IsAccepting());
}

TEST(ChoiceMessageTest, ALoneAcceptButtonMovesToTheCancelPlaceOnEveryCopy) {
  std::vector<std::string> calls;
  CChoiceActionMD choice;
  choice.acceptText = u"Go";
  choice.onAccept = [&] { calls.push_back("accept"); };
  // The move happens while copying: the clone has the accept text and its callback in the reject
  // fields, and the accept fields are empty. The original is left as written, so code that needs
  // the final layout must look at a copy.
  std::unique_ptr<IActionMD> clone(choice.Clone());
  auto& copy = static_cast<CChoiceActionMD&>(*clone);
  EXPECT_TRUE(copy.acceptText.empty());
  EXPECT_FALSE(copy.onAccept);
  EXPECT_EQ(copy.rejectText, u"Go");
  // The callback moved along with the text, so pressing the reject button runs what was given as
  // onAccept.
  copy.onReject();
  EXPECT_EQ(calls, std::vector<std::string>{"accept"});
  EXPECT_TRUE(copy.IsKind(2) && !copy.IsKind(1));
  EXPECT_FALSE(copy.DismissesItself());

  CChoiceActionMD both;
  both.acceptText = u"Yes";
  both.rejectText = u"No";
  const CChoiceActionMD bothCopy(both);
  EXPECT_EQ(bothCopy.acceptText, u"Yes");
  EXPECT_EQ(bothCopy.rejectText, u"No");
  EXPECT_TRUE(CMessageActionMD().DismissesItself());
}

TEST(AlertPositionTest, SlotsStackUpwardsFromTheBottomRight) {
  const common::application::AlertArea area{0, 0, 1280, 1024};
  struct Case {
    int slot, x, y;
  };
  // For an alert of 300 by 100, x is 1280 - 300 - 25 = 955 in every slot. Slot 0 stands on the
  // bottom edge at 1024 - 100 = 924; the higher ones use a step of 105, the height plus 5, giving
  // 1024 - 210 = 814 and 1024 - 315 = 709.
  const Case cases[] = {{0, 1280 - 300 - 25, 1024 - 100}, {1, 955, 1024 - 2 * 105}, {2, 955, 1024 - 3 * 105}};
  for (const Case& c : cases) {
    int x = 0, y = 0;
    common::application::AlertPosition(area, c.slot, 300, 100, &x, &y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y) << c.slot;
  }
}

}  // namespace

namespace {

using FieldAction = mirova::mfc::RecordingBackend::ControlAction;

TEST(DebugActionDialogTest, BuildsAPlainMessageOrAChoiceAndPostsAfterTheDelay) {
  mirova::mfc::RecordingBackend backend;
  mirova::mfc::CWinApp app{u"Host"};
  std::vector<std::pair<int32_t, std::function<void()>>> timers;
  // Stands in for the real timer: it stores the delay and the callback, and the test fires it when
  // it likes. The shared pointer returned is just a non-null handle to hold.
  common::application::SetAlertTimerFactory([&](int32_t milliseconds, std::function<void()> fire) {
    timers.emplace_back(milliseconds, std::move(fire));
    return std::make_shared<int>(0);
  });
  struct Case {
    const char16_t *accept, *reject;
    int stays;
    int kind;
    const char16_t *shownAccept, *shownReject;
    bool dismissesItself;
  };
  // Without button texts the dialog builds a message of kind 1, otherwise a choice of kind 2. "Go"
  // alone ends up as the reject text by the copy rule tested above, and the unchecked box makes
  // that choice dismiss itself.
  const Case cases[] = {
      {u"", u"", 1, 1, u"", u"", true},  // the check box only matters for a choice
      {u"Go", u"", 0, 2, u"", u"Go", true},
      {u"Yes", u"No", 1, 2, u"Yes", u"No", false},
  };
  for (const Case& c : cases) {
    std::vector<std::unique_ptr<IActionMD>> posted;
    backend.ScriptDialog(CDebugActionDlg::IDD,
                         {FieldAction::Text(CDebugActionDlg::kBoldId, u"Bold"), FieldAction::Text(CDebugActionDlg::kMainId, u"Main"),
                          FieldAction::Text(CDebugActionDlg::kAcceptId, c.accept),
                          FieldAction::Text(CDebugActionDlg::kRejectId, c.reject),
                          FieldAction::Check(CDebugActionDlg::kStaysId, c.stays)},
                         mirova::mfc::IDOK);
    CDebugActionDlg dialog;
    // The clone lets the checks run after DoModal without relying on how long the dialog keeps its
    // message.
    dialog.post = [&](IActionMD* message) { posted.emplace_back(message->Clone()); };
    dialog.DoModal();
    ASSERT_EQ(posted.size(), 1u);
    const IActionMD& message = *posted[0];
    EXPECT_TRUE(message.IsKind(c.kind));
    EXPECT_EQ(message.boldMessage, u"Bold");
    EXPECT_EQ(message.mainMessage, u"Main");
    EXPECT_TRUE(message.useApplicationIcon);
    EXPECT_EQ(message.DismissesItself(), c.dismissesItself);
    if (c.kind == 2) {
      const auto& choice = static_cast<const CChoiceActionMD&>(message);
      EXPECT_EQ(choice.acceptText, c.shownAccept);
      EXPECT_EQ(choice.rejectText, c.shownReject);
    }
  }
  // An untouched delay field means posting at once, so no timer was asked for.
  EXPECT_TRUE(timers.empty());

  std::vector<std::string> posted;
  backend.ScriptDialog(CDebugActionDlg::IDD,
                       {FieldAction::Text(CDebugActionDlg::kMainId, u"Later"), FieldAction::Text(CDebugActionDlg::kDelayId, u"1.5")},
                       mirova::mfc::IDOK);
  {
    CDebugActionDlg dialog;
    dialog.post = [&](IActionMD* message) { posted.push_back(message->mainMessage.ToUtf8()); };
    dialog.DoModal();
  }
  EXPECT_TRUE(posted.empty());
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, 1500);
  // The text "1.5" became 1500 milliseconds. The dialog is already destroyed here, so the callback
  // must own its copies of the message and of post instead of reaching back into the dialog.
  timers[0].second();  // after the dialog has gone
  EXPECT_EQ(posted, std::vector<std::string>{"Later"});
  // The factory refers to the local timers vector and must be taken out before that vector goes.
  common::application::SetAlertTimerFactory({});
}

}  // namespace
