/*
 * Exercises controls and dialogs against a RecordingBackend, which stands in for a real window
 * system and lets a test inspect or poke the state of each window. Tests of the ControlsTest
 * fixture create controls under a NotifyParentWnd, act as the program or as the user, and then
 * compare what the parent logged with what the control answers. The other tests set up their own
 * backend to check the arithmetic of dialog units, the placing of dialogs, their keys, and the
 * editing of formatted text on a bare ControlState.
 */
#include "ui/framework/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/control_state.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {
namespace {

using utils::mirova_ustring;

constexpr uint32_t kEdit = 10, kList = 11, kReport = 12, kRich = 13, kOtherControl = 14;

// Records every notification it gets as "code id" or "notify code id".
class NotifyParentWnd : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> log;
  std::vector<ENLINK> links;
  std::vector<std::pair<int, int>> endTracks;  // column, width
  // Owner data: the texts the parent answers with.
  std::vector<mirova_ustring> names{u"alpha", u"a name far longer than the buffer"};

  // The high word is the notification code and the low word the control's id, so "768 10" is a
  // change (EN_CHANGE) in the control with id 10. Logging comes before the base class dispatches,
  // so a command is recorded whether or not a handler exists.
  bool OnCommand(WPARAM wParam, LPARAM lParam) override {
    log.push_back(std::to_string(HIWORD(wParam)) + " " + std::to_string(LOWORD(wParam)));
    return CWnd::OnCommand(wParam, lParam);
  }
  void OnLink(NMHDR* header, LRESULT* result) {
    // The cast relies on ENLINK starting with its NMHDR. The struct is copied because the header
    // pointer is only good for the duration of the notification.
    links.push_back(*reinterpret_cast<ENLINK*>(header));
    *result = 0;
  }
  void OnColumnClick(NMHDR* header, LRESULT*) {
    log.push_back("columnclick " + std::to_string(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem));
  }
  void OnEndTrack(NMHDR* header, LRESULT*) {
    auto* info = reinterpret_cast<NMHEADER*>(header);
    endTracks.emplace_back(info->iItem, info->pitem->cxy);
  }
  void OnGetDispInfo(NMHDR* header, LRESULT*) {
    // A reference, so the text lands in the buffer that came with the request. Rows past the end
    // of names are left unanswered, and a subitem's text gets an asterisk so that a test can tell
    // it from column 0.
    LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
    if ((item.mask & LVIF_TEXT) && item.iItem < static_cast<int>(names.size()))
      CopyToBuffer(names[item.iItem] + (item.iSubItem > 0 ? u"*" : u""), item.pszText, item.cchTextMax);
  }
};

// The end of a column drag is mapped under id 0 and not kReport, because it comes from the
// report's header and not from the report itself.
MIROVA_BEGIN_MESSAGE_MAP(NotifyParentWnd, CWnd)
  MIROVA_ON_NOTIFY(EN_LINK, kRich, OnLink)
  MIROVA_ON_NOTIFY(LVN_COLUMNCLICK, kReport, OnColumnClick)
  MIROVA_ON_NOTIFY(LVN_GETDISPINFO, kReport, OnGetDispInfo)
  MIROVA_ON_NOTIFY(HDN_ENDTRACK, 0, OnEndTrack)
MIROVA_END_MESSAGE_MAP()

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.Create(u"Parent", WS_OVERLAPPEDWINDOW, {0, 0, 400, 300}, nullptr, 0));
  }
  template <typename Control>
  void Make(Control& control, const char* className, uint32_t id, uint32_t style = 0) {
    // ASSERT_TRUE returns from this helper only: a failed creation fails the test, but the test's
    // body still runs on.
    ASSERT_TRUE(control.CreateControl(className, u"", WS_CHILD | WS_VISIBLE | style, {0, 0, 100, 20}, &parent, id));
  }
  // Declared before parent, so it is constructed first and destroyed last, and the parent window
  // has a backend for its whole life.
  RecordingBackend backend;
  NotifyParentWnd parent;
};

TEST(MulDivTest, RoundsHalvesAwayFromZero) {
  // 133*6/4 is 199.5 and gives 200, while -1*1/2 is -0.5 and gives -1. The answer is -1 for a zero
  // divisor and for a result beyond int, as 2000000000*3/2 is. With a divisor of 4 the same
  // product gives 1500000000, so the product itself must be held in more than 32 bits.
  struct Case {
    int a, b, c, expected;
  } cases[] = {{133, 6, 4, 200}, {167, 13, 8, 271}, {50, 6, 4, 75}, {14, 13, 8, 23},   {1, 1, 2, 1},
               {-1, 1, 2, -1},   {3, 1, -2, -2},   {-3, -1, 2, 2}, {7, 0, 3, 0},     {5, 5, 0, -1},
               {2000000000, 3, 2, -1}, {2000000000, 3, 4, 1500000000}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DialogUnitsTest, ControlsAreLaidOutAtTheBackendsBaseUnits) {
  RecordingBackend backend;
  const DialogTemplateRegistration registration(DialogTemplate{
      7301, u"Layout", u"MS Shell Dlg", 8, {300, 200}, {{kEdit, ControlKind::kEdit, u"", 0, {133, 167, 183, 181}}}});
  CDialog dialog(7301);
  ASSERT_TRUE(dialog.Create(7301));
  // The default base units are 6 by 13: x is scaled by 6/4 and y by 13/8. So 133 becomes 199.5 and
  // rounds to 200, and 167 becomes 271.4 and rounds to 271.
  EXPECT_EQ(backend.Find(dialog.GetDlgItem(kEdit)->m_hWnd)->rect, CRect(200, 271, 275, 294));
  dialog.DestroyWindow();

  backend.SetDialogBaseUnits({7, 16});
  ASSERT_TRUE(dialog.Create(7301));
  EXPECT_EQ(dialog.GetDialogBaseUnits(), CSize(7, 16));
  EXPECT_EQ(backend.Find(dialog.m_hWnd)->rect, CRect(0, 0, 525, 400));
  // Each edge is converted by itself, not the width: 183*7/4 is 320.25 and gives 320, whereas the
  // left edge 233 plus a converted width of 50 units (87.5, so 88) would give 321.
  EXPECT_EQ(backend.Find(dialog.GetDlgItem(kEdit)->m_hWnd)->rect, CRect(233, 334, 320, 362));
}

// A dialog of its own window opens centred over the shown window it was made
// for (the main window for one run modally without one), else in the middle
// of the work area, and always wholly inside the work area; one that placed
// itself while it was initialised stays there.
class PlacedDialog : public CDialog {
 public:
  // Only the pointer to the place is kept, so the rectangle must outlive the dialog's
  // initialisation.
  PlacedDialog(uint32_t id, CWnd* parent, const CRect* place = nullptr) : CDialog(id, parent), place_(place) {}
  bool OnInitDialog() override {
    if (place_ != nullptr) MoveWindow(*place_);
    return CDialog::OnInitDialog();
  }
  void OnOK() override {
    // Read before the base class ends the dialog, while there is still a window to measure; the
    // test looks at shownAt only after DoModal has returned.
    GetWindowRect(&shownAt);
    CDialog::OnOK();
  }
  CRect Rect() const {
    CRect rect;
    GetWindowRect(&rect);
    return rect;
  }
  CRect shownAt;

 private:
  const CRect* place_;
};

TEST(DialogUnitsTest, ADialogOfItsOwnOpensCentredOverItsOwnerInsideTheWorkArea) {
  RecordingBackend backend;
  backend.SetWorkArea({0, 30, 1280, 1024});
  // 180 × 130 pixels at the recording backend's base units.
  const DialogTemplateRegistration registration(DialogTemplate{7304, u"Info", u"MS Shell Dlg", 8, {120, 80}, {}});
  CWnd owner;
  ASSERT_TRUE(owner.Create(u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {300, 200, 900, 700}, nullptr, 0));
  CWnd hidden;
  ASSERT_TRUE(hidden.Create(u"Hidden", WS_OVERLAPPEDWINDOW, {300, 200, 900, 700}, nullptr, 0));
  CWnd atEdge;
  ASSERT_TRUE(atEdge.Create(u"Edge", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {1200, 950, 1400, 1100}, nullptr, 0));
  const CRect itsOwn(40, 50, 200, 180);
  // The owner's centre is (600, 450), and half of 180 by 130 taken off gives (510, 385). The work
  // area's centre is (640, 527), which gives (550, 462). Over the owner at the edge the dialog
  // would start at (1210, 960) and reach past 1280 and 1024, so it is pushed back to (1100, 894).
  struct Case {
    const char* name;
    CWnd* over;
    const CRect* place;
    CRect expected;
  } cases[] = {
      {"over its owner", &owner, nullptr, {510, 385, 690, 515}},
      {"owner not shown: the work area's middle", &hidden, nullptr, {550, 462, 730, 592}},
      {"no owner: the work area's middle", nullptr, nullptr, {550, 462, 730, 592}},
      {"owner at the screen's edge: inside the work area", &atEdge, nullptr, {1100, 894, 1280, 1024}},
      {"placed itself", &owner, &itsOwn, itsOwn},
  };
  for (const Case& c : cases) {
    PlacedDialog dialog(7304, c.over, c.place);
    ASSERT_TRUE(dialog.Create(7304, c.over)) << c.name;
    EXPECT_EQ(dialog.Rect(), c.expected) << c.name;
  }

  // Run modally without a window of its own to go with: over the main window.
  CWinApp app;
  app.m_pMainWnd = &owner;
  PlacedDialog modal(7304, nullptr);
  // With no actions and IDOK as the answer, the run goes straight to OnOK, which notes where the
  // dialog was shown.
  backend.ScriptDialog(7304, {}, IDOK);
  EXPECT_EQ(modal.DoModal(), IDOK);
  EXPECT_EQ(modal.shownAt, CRect(510, 385, 690, 515));
  // Cleared so that the application object no longer points at this test's owner window when the
  // locals are destroyed.
  app.m_pMainWnd = nullptr;
}

TEST(DialogUnitsTest, AChildTemplateSitsInsideItsParent) {
  RecordingBackend backend;
  const DialogTemplateRegistration registration(
      DialogTemplate{7302, u"", u"MS Shell Dlg", 8, {40, 16}, {}, WS_CHILD});
  CWnd host;
  ASSERT_TRUE(host.Create(u"Host", WS_OVERLAPPEDWINDOW, {0, 0, 300, 200}, nullptr, 0));
  // WS_CHILD in the template makes the page a real child of host, where the dialogs above are
  // windows of their own that are merely placed over an owner.
  CDialog page(7302, &host);
  ASSERT_TRUE(page.Create(7302, &host));
  EXPECT_EQ(page.GetParent(), &host);
  EXPECT_TRUE((page.GetStyle() & WS_CHILD) != 0);
}

TEST(DialogKeysTest, EnterPressesTheDefaultButtonAndEscapeCancels) {
  RecordingBackend backend;
  constexpr uint32_t kApply = 30;
  const DialogTemplateRegistration registration(DialogTemplate{7303, u"Keys", u"MS Shell Dlg", 8, {100, 60},
                                                               {{kEdit, ControlKind::kEdit, u"", 0, {5, 5, 60, 17}},
                                                                {IDOK, ControlKind::kPushButton, u"OK", 0, {5, 30, 40, 44}},
                                                                {kApply, ControlKind::kDefPushButton, u"Apply", 0, {50, 30, 90, 44}}}});
  struct KeysDialog : CDialog {
    KeysDialog() : CDialog(7303) {}
    std::vector<uint32_t> pressed;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
      // Notes the id of each command that arrives, whatever its code, so the exact list compared
      // at the end also rules out stray commands from the edit.
      pressed.push_back(LOWORD(wParam));
      return CDialog::OnCommand(wParam, lParam);
    }
  } dialog;
  ASSERT_TRUE(dialog.Create(7303));
  EXPECT_EQ(dialog.GetDefID(), kApply);
  // The key goes to the edit, yet the button pressed is Apply: the default comes from
  // kDefPushButton in the template and not from the id IDOK.
  backend.InjectKeyDown(dialog.GetDlgItem(kEdit)->m_hWnd, VK_RETURN);
  dialog.GetDlgItem(kApply)->EnableWindow(false);
  backend.InjectKeyDown(dialog.GetDlgItem(kEdit)->m_hWnd, VK_RETURN);  // a disabled default does nothing
  EXPECT_FALSE(dialog.IsModalEnded());
  backend.InjectKeyDown(dialog.m_hWnd, VK_ESCAPE);
  EXPECT_EQ(dialog.pressed, (std::vector<uint32_t>{kApply, IDCANCEL}));
  EXPECT_TRUE(dialog.IsModalEnded());
  EXPECT_EQ(dialog.GetModalResult(), IDCANCEL);
}

TEST_F(ControlsTest, EditsTellTheirParentOfChangesAndLostFocus) {
  CEdit edit, other;
  Make(edit, "EDIT", kEdit, ES_READONLY);
  Make(other, "EDIT", kOtherControl);
  // Drops whatever was logged while the controls were being created, so the comparison below
  // covers this test's own actions only.
  parent.log.clear();
  edit.SetWindowText(u"set by the program");
  edit.SetFocus();
  other.SetFocus();
  other.SetSel(0, -1);
  other.ReplaceSel(u"typed");
  // 768 is EN_CHANGE and 512 is EN_KILLFOCUS. The read-only edit still reports text set by the
  // program, gaining the focus logs nothing, and moving it to the other edit logs the loss for the
  // first one before the typed change in the second.
  EXPECT_EQ(parent.log, (std::vector<std::string>{"768 10", "512 10", "768 14"}));
  EXPECT_EQ(other.GetWindowText(), u"typed");
  EXPECT_TRUE(edit.IsReadOnly());
  EXPECT_FALSE(other.IsReadOnly());
  other.SetReadOnly();
  EXPECT_TRUE(other.IsReadOnly());
}

TEST_F(ControlsTest, ListBoxKeepsItemDataAcrossDeletion) {
  CListBox list;
  Make(list, "LISTBOX", kList);
  for (int i = 0; i < 3; ++i) list.SetItemData(list.AddString(u"item" + mirova_ustring(std::to_string(i))), 100 + i);
  list.SetCurSel(2);
  // DeleteString answers how many items remain. The old items 1 and 2 move up to 0 and 1 and take
  // their data 101 and 102 with them.
  EXPECT_EQ(list.DeleteString(0), 2);
  EXPECT_EQ(list.GetText(0), u"item1");
  EXPECT_EQ(list.GetItemData(1), 102);
  EXPECT_EQ(list.GetCurSel(), 1);  // the selection follows its item
  // An index past the end does not just fail, it also clears the selection, as the next line
  // shows.
  EXPECT_EQ(list.SetCurSel(5), LB_ERR);
  EXPECT_EQ(list.GetCurSel(), -1);
  EXPECT_EQ(list.GetItemData(9), LB_ERR);
}

int CompareByData(LPARAM a, LPARAM b, LPARAM descending) {
  // Only the last digit is compared, so 13 ties with 33 and 21 with 11. The ties are deliberate:
  // they show whether the sort is stable.
  const int order = (a % 10 > b % 10) - (a % 10 < b % 10);
  return descending != 0 ? -order : order;
}

TEST_F(ControlsTest, ReportRowsSortByTheCallbackAndKeepTheirSubItems) {
  CListCtrl report;
  Make(report, "SysListView32", kReport, LVS_REPORT);
  report.InsertColumn(0, u"Name", 0, 120);
  report.InsertColumn(1, u"Count", 0, 60);
  const std::pair<const char16_t*, intptr_t> rows[] = {{u"c", 13}, {u"a", 21}, {u"b", 33}, {u"a2", 11}};
  for (const auto& [name, data] : rows) {
    const int at = report.InsertItem(report.GetItemCount(), name);
    report.SetItemText(at, 1, mirova_ustring(std::to_string(data)));
    report.SetItemData(at, data);
  }
  // Last digits 3, 1, 3, 1 in insertion order put 21 and 11 first, then 13 and 33. The second
  // column is read along with the first to show that subitems move with their row.
  ASSERT_TRUE(report.SortItems(&CompareByData, 0));
  std::vector<mirova_ustring> order;
  for (int i = 0; i < report.GetItemCount(); ++i) order.push_back(report.GetItemText(i, 0) + u":" + report.GetItemText(i, 1));
  // Equal keys keep their order (21 before 11).
  EXPECT_EQ(order, (std::vector<mirova_ustring>{u"a:21", u"a2:11", u"c:13", u"b:33"}));
  ASSERT_TRUE(report.SortItems(&CompareByData, 1));
  EXPECT_EQ(report.GetItemData(0), 13);  // 13 and 33 tie and keep their order
  // A column or a row that does not exist reads as empty text.
  EXPECT_EQ(report.GetItemText(0, 7), u"");
  EXPECT_EQ(report.GetItemText(9, 0), u"");

  // These two calls act as the user on the control's state; the parent hears of them through its
  // message map, and the dragged width is kept by the column.
  backend.Control(report.m_hWnd)->ClickColumn(report.m_hWnd, 1);
  backend.Control(report.m_hWnd)->EndColumnTrack(report.m_hWnd, 0, 150);
  EXPECT_EQ(parent.log.back(), "columnclick 1");
  EXPECT_EQ(parent.endTracks, (std::vector<std::pair<int, int>>{{0, 150}}));
  EXPECT_EQ(report.GetColumnWidth(0), 150);
}

TEST_F(ControlsTest, OwnerDataTextComesFromTheParentCutToTheBuffer) {
  CListCtrl report;
  Make(report, "SysListView32", kReport, LVS_REPORT | LVS_OWNERDATA);
  report.InsertColumn(0, u"Name");
  // In owner-data mode the control is given a row count and no rows; each text read below is
  // fetched from the parent through LVN_GETDISPINFO.
  report.SetItemCount(2);
  EXPECT_EQ(report.GetItemCount(), 2);
  EXPECT_EQ(report.GetItemText(0, 0), u"alpha");
  // Only column 0 was inserted, yet the request for subitem 1 still reaches the parent, which
  // marks it with the asterisk.
  EXPECT_EQ(report.GetItemText(0, 1), u"alpha*");

  char16_t small[8];
  LVITEM item;
  item.mask = LVIF_TEXT;
  item.iItem = 1;
  item.pszText = small;
  // The size includes the terminator, so 7 characters of the long name fit: "a name " with its
  // trailing space.
  item.cchTextMax = 8;
  ASSERT_EQ(report.SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_EQ(std::u16string(small), u"a name ");
  item.iItem = 2;  // past the count: the parent is not asked
  EXPECT_EQ(report.SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)), 0);
}

TEST_F(ControlsTest, RichTextRunsAndLinkClicks) {
  CRichEditCtrl rich;
  Make(rich, "RichEdit20W", kRich);
  auto append = [&](const mirova_ustring& text, CHARFORMAT2 format) {
    // The selection is moved to the end and the format set there before the text goes in, because
    // the inserted text takes the format in force at that point.
    rich.SetSel(-1, -1);
    rich.SetSelectionCharFormat(format);
    rich.ReplaceSel(text);
  };
  append(u"See ", {CFM_COLOR | CFM_BOLD, 0, 0});
  append(u"this", {CFM_LINK, CFE_LINK, 0});
  // The mask names what is to change. CFM_LINK without CFE_LINK is needed here to switch the link
  // off again after the previous piece; colour and bold are set in the same call.
  append(u" article", {CFM_COLOR | CFM_BOLD | CFM_LINK, CFE_BOLD, RGB(200, 0, 0)});
  const std::vector<RichRun> runs = backend.Control(rich.m_hWnd)->Runs(rich.GetWindowText());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, u"See ");
  EXPECT_EQ(runs[1].text, u"this");
  EXPECT_EQ(runs[1].format, (RichFormat{false, 0, true}));
  EXPECT_EQ(runs[2].format, (RichFormat{true, RGB(200, 0, 0), false}));
  // The pieces are 4, 4 and 8 characters long, which puts the link at 4 up to, but not including,
  // 8.
  EXPECT_EQ(rich.GetTextLength(), 16);

  ControlState& state = *backend.Control(rich.m_hWnd);
  // Position 5 is inside the link, so it is the missing ENM_LINK that makes the click go
  // unreported.
  EXPECT_FALSE(state.ClickLink(rich.m_hWnd, 5));  // link events not asked for yet
  rich.SetEventMask(ENM_LINK);
  EXPECT_FALSE(state.ClickLink(rich.m_hWnd, 3));  // plain text
  EXPECT_TRUE(state.ClickLink(rich.m_hWnd, 7));
  ASSERT_EQ(parent.links.size(), 1u);
  EXPECT_EQ(parent.links[0].msg, WM_LBUTTONUP);
  EXPECT_EQ(parent.links[0].chrg.cpMin, 4);
  EXPECT_EQ(parent.links[0].chrg.cpMax, 8);

  // Replacing the whole text drops the earlier runs and leaves a single one.
  rich.SetWindowText(u"plain again");
  EXPECT_EQ(backend.Control(rich.m_hWnd)->Runs(rich.GetWindowText()).size(), 1u);
}

TEST(RichEditingTest, TypedTextTakesItsNeighboursFormatButNeverALinks) {
  ControlState state;
  mirova_ustring text = u"bold link";
  // One format per character: the first five cover "bold ", and growing the vector to nine fills
  // in only the last four, for "link".
  state.formats = std::vector<RichFormat>(5, RichFormat{true, 0, false});
  state.formats.resize(9, RichFormat{false, RGB(0, 0, 255), true});
  // The arguments are the position, the number of characters removed and the text put in their
  // place. The positions refer to the text as the previous edit left it, so the order of these
  // three calls matters.
  state.UserEdited(text, 9, 0, u"!!");      // typed after the link: its colour, no link
  state.UserEdited(text, 0, 0, u">");       // at the start: the first character's format
  state.UserEdited(text, 2, 3, u"ee");      // "old" becomes "ee" inside the bold run
  EXPECT_EQ(text, u">bee link!!");
  const std::vector<RichRun> runs = state.Runs(text);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, u">bee ");
  EXPECT_EQ(runs[1].text, u"link");
  EXPECT_EQ(runs[2].format, (RichFormat{false, RGB(0, 0, 255), false}));
  CHARRANGE range;
  ASSERT_TRUE(state.LinkAt(6, &range));  // the link moved with the edits before it
  // The link started at 5, moved to 6 with the ">" and came back to 5 when three characters were
  // replaced by two.
  EXPECT_EQ(range.cpMin, 5);
  EXPECT_EQ(range.cpMax, 9);
  state.UserEdited(text, 20, 5, u"");  // past the end: nothing
  EXPECT_EQ(text.size(), 11u);
}

}  // namespace
}  // namespace mirova::mfc
