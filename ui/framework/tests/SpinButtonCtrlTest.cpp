/*
 * Tests an up-down control together with its parent, which may refuse a step, and its buddy edit,
 * which shows the value and can supply a typed one. A step is first put to the parent as a
 * notification; if it is accepted and within the range, the position and the buddy's text change
 * and a scroll message follows. The parent keeps notifications and scrolls in one list, so their
 * order can be checked. The last test puts two up-downs in a dialog to see which of them the arrow
 * keys reach.
 */
#include "ui/framework/spin_button_ctrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {
namespace {

// Refuses steps that would pass `limit`, notes the rest and the scrolls.
class StepParent : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> heard;
  // Far above the range of 0 to 10, so the parent refuses nothing until a test lowers it.
  int limit = 1000;

  LRESULT WindowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_VSCROLL) {
      heard.push_back("v " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // The step is noted before it is judged, so a refused one appears as a "delta" entry with no
  // scroll after it. A result other than zero refuses: with limit 5, going from 5 by 1 gives 6 and
  // is turned down.
  void OnDelta(NMHDR* header, LRESULT* result) {
    auto* step = reinterpret_cast<NMUPDOWN*>(header);
    heard.push_back("delta " + std::to_string(step->iPos) + " " + std::to_string(step->iDelta));
    *result = step->iPos + step->iDelta > limit ? 1 : 0;
  }
};

MIROVA_BEGIN_MESSAGE_MAP(StepParent, CWnd)
  MIROVA_ON_NOTIFY(UDN_DELTAPOS, 9, OnDelta)
MIROVA_END_MESSAGE_MAP()

class SpinButtonCtrlTest : public ::testing::Test {
 protected:
  // The buddy's window has to exist before it is attached. The up-down gets id 9, the one the
  // parent's message map listens to.
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(buddy.CreateControl("EDIT", u"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 30), &parent, 8));
    ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(60, 10, 76, 30), &parent, 9));
    spin.SetBuddy(&buddy);
    spin.SetRange(0, 10);
  }

  RecordingBackend backend;
  StepParent parent;
  CWnd buddy;
  CSpinButtonCtrl spin;
};

TEST_F(SpinButtonCtrlTest, StepsAskTheParentStayInRangeAndShowInTheBuddy) {
  // Setting the position updates the buddy but does not ask the parent, so the list below begins
  // with the first step.
  spin.SetPos(9);
  EXPECT_EQ(buddy.GetWindowText(), u"9");
  EXPECT_TRUE(spin.Step(1));
  EXPECT_EQ(spin.GetPos(), 10);
  // The parent is asked even at the end of the range, which gives "delta 10 1", but no scroll
  // follows because the position stays at 10.
  EXPECT_FALSE(spin.Step(1)) << "nothing past the range";
  parent.limit = 5;
  buddy.SetWindowText(u"4");  // typed: the next step starts there
  EXPECT_TRUE(spin.Step(1));
  EXPECT_FALSE(spin.Step(1)) << "refused by the parent";
  EXPECT_EQ(spin.GetPos(), 5);
  EXPECT_EQ(buddy.GetWindowText(), u"5");
  // The typed 4 shows up in "delta 4 1": the edit's text, not the old position 10, is where that
  // step began.
  EXPECT_EQ(parent.heard, (std::vector<std::string>{"delta 9 1", "v 4 10", "delta 10 1", "delta 4 1", "v 4 5",
                                                    "delta 5 1"}));
}

TEST_F(SpinButtonCtrlTest, ABuddyWhoseWindowIsGoneIsNoLongerTouched) {
  // As when a dialog is made again: the old edit goes, object and all.
  auto* gone = new CWnd;
  ASSERT_TRUE(gone->CreateControl("EDIT", u"", WS_CHILD | WS_VISIBLE, CRect(10, 40, 60, 60), &parent, 7));
  // SetBuddy hands back the buddy it replaces.
  EXPECT_EQ(spin.SetBuddy(gone), &buddy);
  EXPECT_EQ(spin.GetBuddy(), gone);
  // Destroys the window along with the object. The up-down must notice, or the calls below would
  // reach a dead buddy; without one it steps from its own position, 3 to 4.
  delete gone;
  EXPECT_EQ(spin.GetBuddy(), nullptr);
  spin.SetPos(3);
  EXPECT_TRUE(spin.Step(1));
  EXPECT_EQ(spin.GetPos(), 4);
}

TEST_F(SpinButtonCtrlTest, TheUpperHalfStepsUpTheLowerDown) {
  spin.SetPos(5);
  // The control is 20 pixels high, so y = 3 falls in the upper half and y = 17 in the lower.
  backend.InjectMouse(spin.GetSafeHwnd(), WM_LBUTTONDOWN, CPoint(8, 3), MK_LBUTTON);
  EXPECT_EQ(spin.GetPos(), 6);
  backend.InjectMouse(spin.GetSafeHwnd(), WM_LBUTTONDOWN, CPoint(8, 17), MK_LBUTTON);
  backend.InjectMouse(spin.GetSafeHwnd(), WM_LBUTTONUP, CPoint(8, 17), 0);
  EXPECT_EQ(spin.GetPos(), 5);
  // Code 8 comes with the release and carries the position reached, 5 after one step up and one
  // down.
  EXPECT_EQ(parent.heard.back(), "v 8 5");
}

// Up and Down in a dialog's edit step the up-down that has it as its buddy
// and takes the arrow keys, as a click on its halves does; an up-down
// without UDS_ARROWKEYS leaves the keys to the edit, and Enter still presses
// the dialog's default button.
TEST(SpinButtonArrowKeysTest, UpAndDownInTheBuddyStepTheUpDownThatTakesThem) {
  RecordingBackend backend;
  constexpr uint32_t kTemplate = 7401, kValue = 11, kOther = 12;
  // The template has to be registered before the dialog is created from its id, and stays
  // registered until the end of the test.
  const DialogTemplateRegistration registration(DialogTemplate{
      kTemplate, u"Values", u"MS Shell Dlg", 8, {120, 60},
      {{kValue, ControlKind::kEdit, u"", WS_TABSTOP, {5, 5, 50, 17}},
       {kOther, ControlKind::kEdit, u"", WS_TABSTOP, {5, 25, 50, 37}},
       {IDOK, ControlKind::kDefPushButton, u"OK", WS_TABSTOP, {70, 40, 110, 54}}}});
  CDialog dialog(kTemplate);
  ASSERT_TRUE(dialog.Create(kTemplate));
  // Declared after the dialog, so they are destroyed before their parent.
  CSpinButtonCtrl arrows, plain;
  ASSERT_TRUE(arrows.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS, CRect(80, 5, 96, 25), &dialog, 21));
  ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(80, 30, 96, 50), &dialog, 22));
  arrows.SetBuddy(dialog.GetDlgItem(kValue));
  plain.SetBuddy(dialog.GetDlgItem(kOther));
  arrows.SetRange(0, 10);
  plain.SetRange(0, 10);
  arrows.SetPos(9);
  plain.SetPos(3);

  const HWND value = dialog.GetDlgItem(kValue)->m_hWnd, other = dialog.GetDlgItem(kOther)->m_hWnd;
  backend.InjectKeyPress(value, VK_UP);
  EXPECT_EQ(arrows.GetPos(), 10);
  EXPECT_EQ(dialog.GetDlgItem(kValue)->GetWindowText(), u"10");
  backend.InjectKeyPress(value, VK_UP);
  EXPECT_EQ(arrows.GetPos(), 10) << "the range holds";
  // Typed text takes the place of the position 10, so Down leads to 3 and not to 9.
  dialog.GetDlgItem(kValue)->SetWindowText(u"4");
  backend.InjectKeyPress(value, VK_DOWN);
  EXPECT_EQ(arrows.GetPos(), 3) << "a step from the typed value";
  arrows.EnableWindow(false);
  backend.InjectKeyPress(value, VK_DOWN);
  EXPECT_EQ(arrows.GetPos(), 3) << "a disabled up-down takes no step";

  // The second edit's up-down lacks UDS_ARROWKEYS, so its position stays at 3 although the range
  // would allow 4.
  backend.InjectKeyPress(other, VK_UP);
  EXPECT_EQ(plain.GetPos(), 3);
  backend.InjectKeyPress(value, VK_RETURN);
  EXPECT_TRUE(dialog.IsModalEnded()) << "Enter pressed the default button";
}

}  // namespace
}  // namespace mirova::mfc
