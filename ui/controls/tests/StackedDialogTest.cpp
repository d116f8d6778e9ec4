/*
 * Exercises a dialog that holds several pages at the place of one placeholder control and shows at
 * most one of them. The fixture creates the dialog, adds two pages and clears the call log, so a
 * test sees only the hooks it causes itself. Pages and dialog write to one shared log, which makes
 * the order between their hooks visible. Keys go in through the recording backend to check what a
 * page keeps and what reaches the dialog around it. The dialog's window has to be destroyed before
 * the pages it lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "ui/controls/screen.h"
#include "ui/controls/stacked_dialog.h"
#include "ui/controls/stacked_page.h"
#include "ui/framework/messages.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::controls {
namespace {

using mfc::CPoint;
using mfc::CRect;
using utils::mirova_ustring;

constexpr uint32_t kDialogTemplate = 9411;
constexpr uint32_t kPageTemplate = 9412;
constexpr uint32_t kPlaceholder = 50;
constexpr uint32_t kPageEdit = 60;
constexpr uint32_t kBeforeButton = 70;
constexpr uint32_t kAfterButton = 71;

// The placeholder's corner, (10, 20) dialog units, is (15, 33) pixels.
const mfc::DialogTemplateRegistration kDialogRegistration({kDialogTemplate, u"Stack", u"Sans", 8, {200, 150},
    {{kBeforeButton, mfc::ControlKind::kPushButton, u"Before", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {10, 2, 60, 16}},
     {kPlaceholder, mfc::ControlKind::kStatic, u"", 0, {10, 20, 190, 140}},
     {kAfterButton, mfc::ControlKind::kPushButton, u"After", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {100, 2, 150, 16}}}});
const mfc::DialogTemplateRegistration kPageRegistration({kPageTemplate, u"", u"Sans", 8, {100, 60},
    {{kPageEdit, mfc::ControlKind::kEdit, u"", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {5, 5, 60, 17}},
     {mfc::IDOK, mfc::ControlKind::kDefPushButton, u"OK", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {5, 30, 60, 44}}},
    mfc::WS_CHILD});

// A page with no button of its own, as the program's pages are.
constexpr uint32_t kPlainPageTemplate = 9413;
const mfc::DialogTemplateRegistration kPlainPageRegistration({kPlainPageTemplate, u"", u"Sans", 8, {100, 60},
    {{kPageEdit, mfc::ControlKind::kEdit, u"", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {5, 5, 60, 17}}}, mfc::WS_CHILD});

// Global because the pages and the dialog both append to it. It has to be cleared before the step
// whose calls are compared.
std::vector<std::string> g_calls;

// Logs its hooks with its name, so that the calls of two pages can be told apart. Only the edit
// has a tooltip, of 100 characters, longer than a request's buffer.
class Page : public CStackedPage {
 public:
  explicit Page(std::string name, uint32_t templateId = kPageTemplate)
      : CStackedPage(templateId, nullptr), name_(std::move(name)) {}
  void OnPageShown() override { g_calls.push_back("Shown " + name_); }
  void OnPageHidden() override { g_calls.push_back("Hidden " + name_); }
  void OnParentShow(bool show) override { g_calls.push_back("ParentShow " + name_ + (show ? " true" : " false")); }
  void GetTooltipText(mirova_ustring& text, uint32_t id) const override {
    text = id == kPageEdit ? mirova_ustring(std::u16string(100, u'p')) : mirova_ustring();
  }
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

class Stack : public CStackedDialog {
 public:
  Stack() : CStackedDialog(kPlaceholder, kDialogTemplate, nullptr) {}
  void GetSettingsName(mirova_ustring& name) const override { name = u"Stack"; }
  void OnPageActivated(CStackedPage* page, bool shown) override {
    // The cast holds because the pages added in these tests are of class Page.
    g_calls.push_back("Activated " + static_cast<Page*>(page)->Name() + (shown ? " true" : " false"));
  }
};

// Shown by its own flag; IsWindowVisible also needs the dialog shown.
bool Shown(const mfc::CWnd& page) { return (page.GetStyle() & mfc::WS_VISIBLE) != 0; }

// The pages are declared after the dialog and are therefore destroyed before it. TearDown destroys
// the dialog's window first, while the pages it lists still exist.
class StackedDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    previousScreen_ = SetScreen(&screen_);
    prefs::Get().SetInt(u"Stack", u"x", 300);
    prefs::Get().SetInt(u"Stack", u"y", 200);
    ASSERT_TRUE(dialog_.Create(kDialogTemplate, nullptr));
    // AddPage returns the page's index, which ShowPage accepts later, so the order here fixes 0
    // and 1 for the tests.
    ASSERT_EQ(dialog_.AddPage(&first_), 0);
    ASSERT_EQ(dialog_.AddPage(&second_), 1);
    // Cleared a second time to drop whatever creating the dialog and the pages has logged.
    g_calls.clear();
  }
  void TearDown() override {
    dialog_.DestroyWindow();
    CStickyDragManager::Instance().Reset();
    SetScreen(previousScreen_);
    prefs::Destroy();
  }

  mfc::RecordingBackend backend_;
  FakeScreen screen_;
  IScreen* previousScreen_ = nullptr;
  Stack dialog_;
  Page first_{"first"}, second_{"second"};
};

TEST_F(StackedDialogTest, PagesStandHiddenAtThePlaceholder) {
  for (Page* page : {&first_, &second_}) {
    EXPECT_EQ(page->GetParent(), &dialog_);
    EXPECT_FALSE(Shown(*page));
    EXPECT_TRUE(page->IsWindowEnabled());
    CRect rect;
    page->GetWindowRect(&rect);
    CPoint corner = rect.TopLeft();
    dialog_.ScreenToClient(&corner);
    // Compared in the dialog's client coordinates, so the result doesn't depend on where the
    // dialog stands on the screen.
    EXPECT_EQ(corner, CPoint(15, 33));
    // One vertical unit is 13/8 pixels, so the page's 60 units make 97.5, rounded to 98; 100
    // horizontal units of 6/4 make 150. The placeholder's larger size has no influence.
    EXPECT_EQ(rect.Size(), mfc::CSize(150, 98)) << "the page keeps its own size";
  }
  // Both levels need this style, since it is what lets the search for the next tab stop descend
  // into a child window.
  EXPECT_EQ(dialog_.GetExStyle() & mfc::WS_EX_CONTROLPARENT, mfc::WS_EX_CONTROLPARENT);
  EXPECT_EQ(first_.GetExStyle() & mfc::WS_EX_CONTROLPARENT, mfc::WS_EX_CONTROLPARENT);

  // No template is registered here under this id, so the page's window can't be created. The
  // refused pages must not enter the list, which stays at two.
  Page noTemplate("none", 1);
  EXPECT_EQ(dialog_.AddPage(nullptr), -1);
  EXPECT_EQ(dialog_.AddPage(&noTemplate), -1);
  EXPECT_EQ(dialog_.AddPage(&first_), -1) << "a page is made once";
  EXPECT_EQ(dialog_.GetPages().size(), 2u);
}

TEST_F(StackedDialogTest, ShowPageSwitchesWithItsHooksInOrder) {
  dialog_.ShowPage(0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Shown first", "Activated first true"}));
  EXPECT_EQ(dialog_.GetActivePage(), &first_);
  EXPECT_TRUE(Shown(first_));

  g_calls.clear();
  // The page already shown, an index past the end, a negative index and the same page by pointer
  // all change nothing and call no hook.
  dialog_.ShowPage(0);
  dialog_.ShowPage(2);
  dialog_.ShowPage(-1);
  dialog_.ShowPage(&first_);
  EXPECT_TRUE(g_calls.empty());

  // The old page is hidden and reported before the new one is shown, so the hooks never see two
  // active pages.
  dialog_.ShowPage(1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Hidden first", "Activated first false", "Shown second",
                                               "Activated second true"}));
  EXPECT_FALSE(Shown(first_));
  EXPECT_TRUE(Shown(second_));

  g_calls.clear();
  // A null page hides the current one and leaves none active. The cast selects the overload that
  // takes a page.
  dialog_.ShowPage(static_cast<CStackedPage*>(nullptr));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Hidden second", "Activated second false"}));
  EXPECT_EQ(dialog_.GetActivePage(), nullptr);
}

// Showing or hiding the dialog is passed to the pages in the order they were added, whether or not
// they are shown themselves. It doesn't count as switching, so the page's own shown and hidden
// hooks stay silent.
TEST_F(StackedDialogTest, ShowingTheDialogReachesHiddenPagesAndDestroyEmptiesTheList) {
  dialog_.ShowPage(1);
  g_calls.clear();
  dialog_.ShowWindow(mfc::SW_SHOW);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ParentShow first true", "ParentShow second true"}));
  g_calls.clear();
  dialog_.ShowWindow(mfc::SW_HIDE);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"ParentShow first false", "ParentShow second false"}));

  dialog_.DestroyWindow();
  EXPECT_TRUE(dialog_.GetPages().empty());
  EXPECT_EQ(dialog_.GetActivePage(), nullptr);
}

TEST_F(StackedDialogTest, EnterAndEscapeInAPageCloseNothing) {
  dialog_.ShowDialog(true);
  dialog_.ShowPage(0);
  mfc::CWnd* edit = first_.GetDlgItem(kPageEdit);
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  backend_.ClearLog();
  for (uint32_t key : {mfc::VK_RETURN, mfc::VK_ESCAPE}) backend_.InjectKeyDown(edit->m_hWnd, key);
  EXPECT_TRUE(dialog_.IsWindowVisible());
  EXPECT_TRUE(first_.IsWindowVisible());
  // The dialog being visible is not enough: the log must also hold no line for an ended dialog,
  // which a modeless one could have without disappearing.
  for (const std::string& line : backend_.Log()) EXPECT_EQ(line.find("enddialog"), std::string::npos) << line;

  // Escape on a page's control that types nothing reaches the dialog, which hides.
  mfc::CWnd* button = first_.GetDlgItem(mfc::IDOK);
  ASSERT_NE(button, nullptr);
  button->SetFocus();
  backend_.InjectKeyDown(button->m_hWnd, mfc::VK_ESCAPE);
  EXPECT_FALSE(dialog_.IsWindowVisible());
  // Hidden but not destroyed, so it can be shown again.
  EXPECT_NE(dialog_.m_hWnd, nullptr);
}

// Enter in a page without a default button of its own presses the holding
// dialog's, as on the dialog's own controls: the keys may start in the page.
TEST_F(StackedDialogTest, EnterInAPageWithoutButtonsIsTheDialogs) {
  Page plain("plain", kPlainPageTemplate);
  ASSERT_EQ(dialog_.AddPage(&plain), 2);
  dialog_.ShowDialog(true);
  dialog_.ShowPage(&plain);
  mfc::CWnd* edit = plain.GetDlgItem(kPageEdit);
  ASSERT_NE(edit, nullptr);
  edit->SetFocus();
  backend_.ClearLog();
  backend_.InjectKeyDown(edit->m_hWnd, mfc::VK_RETURN);
  // The dialog is modeless, so no loop returns a value here; the end and its result are read from
  // the dialog instead.
  EXPECT_TRUE(dialog_.IsModalEnded());
  EXPECT_EQ(dialog_.GetModalResult(), mfc::IDOK);
  dialog_.DestroyWindow();  // before the page it lists goes
}

// The shown page's tab stops stand where its placeholder does, though the
// page was made after the dialog's controls: Tab walks into the page and out
// again, round at the ends; Shift+Tab walks back; a hidden page's controls
// are not in the chain.
TEST_F(StackedDialogTest, TabEntersTheShownPageAtItsPlaceholderAndSkipsHiddenOnes) {
  dialog_.ShowDialog(true);
  dialog_.ShowPage(0);
  mfc::CWnd* before = dialog_.GetDlgItem(kBeforeButton);
  mfc::CWnd* after = dialog_.GetDlgItem(kAfterButton);
  mfc::CWnd* edit = first_.GetDlgItem(kPageEdit);
  mfc::CWnd* ok = first_.GetDlgItem(mfc::IDOK);
  ASSERT_TRUE(before != nullptr && after != nullptr && edit != nullptr && ok != nullptr);
  before->SetFocus();
  std::vector<mfc::CWnd*> forward;
  for (int i = 0; i < 4; ++i) {
    // The key goes to whatever has the focus at that moment, so each round continues from where
    // the last one arrived. Four steps lead through the page and back to the start.
    backend_.InjectKeyDown(mfc::CWnd::GetFocus()->m_hWnd, mfc::VK_TAB);
    forward.push_back(mfc::CWnd::GetFocus());
  }
  EXPECT_EQ(forward, (std::vector<mfc::CWnd*>{edit, ok, after, before}));
  backend_.SetKeyState(mfc::VK_SHIFT, true);
  // Going back from the first stop wraps round to the last one.
  backend_.InjectKeyDown(before->m_hWnd, mfc::VK_TAB);
  EXPECT_EQ(mfc::CWnd::GetFocus(), after);
  // Sent to the edit directly, although the focus is on another control: going back from the
  // page's first stop leads out to the button before the placeholder.
  backend_.InjectKeyDown(edit->m_hWnd, mfc::VK_TAB);
  EXPECT_EQ(mfc::CWnd::GetFocus(), before);
  // Released so that the held Shift doesn't affect later key handling.
  backend_.SetKeyState(mfc::VK_SHIFT, false);

  dialog_.ShowPage(1);
  // The second page has taken the first one's place in the chain. Once no page is shown, the walk
  // goes straight from one button to the other.
  EXPECT_EQ(dialog_.GetNextDlgTabItem(before, false), second_.GetDlgItem(kPageEdit));
  dialog_.ShowPage(nullptr);
  EXPECT_EQ(dialog_.GetNextDlgTabItem(before, false), after);
}

TEST_F(StackedDialogTest, PageTooltipsAreCutAndEmptyOnesUnanswered) {
  mfc::NMTTDISPINFO request;
  request.hdr.code = mfc::TTN_NEEDTEXTW;
  request.hdr.idFrom = kPageEdit;
  first_.SendMessage(mfc::WM_NOTIFY, 0, reinterpret_cast<mfc::LPARAM>(&request.hdr));
  // Of the 100 characters 79 fit, as the last place of the buffer is needed for the terminator.
  EXPECT_EQ(std::u16string(request.szText), std::u16string(79, u'p'));

  mfc::NMTTDISPINFO other;
  other.hdr.code = mfc::TTN_NEEDTEXTW;
  // The OK button has an empty tip, so the buffer must stay as it was.
  other.hdr.idFrom = mfc::IDOK;
  first_.SendMessage(mfc::WM_NOTIFY, 0, reinterpret_cast<mfc::LPARAM>(&other.hdr));
  EXPECT_EQ(other.szText[0], 0);

  // The pointer over a page's control: the page has tips enabled and is asked.
  dialog_.ShowDialog(true);
  dialog_.ShowPage(0);
  first_.GetDlgItem(kPageEdit)->ShowWindow(mfc::SW_SHOW);
  utils::mirova_ustring shown;
  ASSERT_TRUE(mfc::AfxQueryToolTip(first_.GetDlgItem(kPageEdit)->m_hWnd, {1, 1}, &shown));
  EXPECT_EQ(shown, utils::mirova_ustring(std::u16string(79, u'p')));
}

// Uses the second page, which is not shown: disabling must reach hidden pages too, and go down to
// the controls inside them.
TEST_F(StackedDialogTest, EnableChildrenReachesThePagesControls) {
  mfc::CWnd* edit = second_.GetDlgItem(kPageEdit);
  dialog_.EnableChildren(false);
  EXPECT_FALSE(second_.IsWindowEnabled());
  EXPECT_FALSE(edit->IsWindowEnabled());
  dialog_.EnableChildren(true);
  EXPECT_TRUE(edit->IsWindowEnabled());
}

TEST_F(StackedDialogTest, ApplyClearsTheModifiedFlag) {
  first_.SetModified(1);
  EXPECT_TRUE(first_.Apply());
  EXPECT_EQ(first_.GetModified(), 0);
}

}  // namespace
}  // namespace mirova::controls
