/*
 * Puts a report list and a read-only rich edit under one parent, works them with real pointer
 * input and checks which notifications reach the parent. Its message map passes each one to a
 * handler that writes a short line into the log. The log is cleared before a new action, because
 * the waits end as soon as it is not empty and an old entry would end them too early.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;
using testing::Click;
using testing::OnScreen;

constexpr uint32_t kReport = 21, kRich = 22;

class ReportParent : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  std::vector<std::string> log;
  void OnLink(NMHDR* header, LRESULT* result) {
    // The NMHDR is the first member of the larger structure, so the pointer can be cast back to
    // it. The other handlers rely on the same layout.
    const auto* link = reinterpret_cast<ENLINK*>(header);
    log.push_back("link " + std::to_string(link->msg) + " " + std::to_string(link->chrg.cpMin) + "-" +
                  std::to_string(link->chrg.cpMax));
    *result = 0;
  }
  void OnColumnClick(NMHDR* header, LRESULT*) {
    log.push_back("columnclick " + std::to_string(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem));
  }
  void OnEndTrack(NMHDR* header, LRESULT*) {
    const auto* info = reinterpret_cast<NMHEADER*>(header);
    log.push_back("endtrack " + std::to_string(info->iItem));
    lastWidth = info->pitem->cxy;
  }
  int lastWidth = 0;
};

// The end of a column drag is the header's notification, not the list's, so it is mapped under id
// 0 instead of kReport.
MIROVA_BEGIN_MESSAGE_MAP(ReportParent, CWnd)
  MIROVA_ON_NOTIFY(EN_LINK, kRich, OnLink)
  MIROVA_ON_NOTIFY(LVN_COLUMNCLICK, kReport, OnColumnClick)
  MIROVA_ON_NOTIFY(HDN_ENDTRACK, 0, OnEndTrack)
MIROVA_END_MESSAGE_MAP()

class GtkListAndRichTest : public testing::GtkTest {};

TEST_F(GtkListAndRichTest, HeaderClicksColumnDragsAndLinkClicksNotifyTheParent) {
  ReportParent parent;
  ASSERT_TRUE(parent.Create(u"Report", WS_OVERLAPPEDWINDOW, {50, 50, 650, 450}, nullptr, 0));
  CListCtrl report;
  ASSERT_TRUE(report.CreateControl("SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, {10, 10, 410, 210},
                                   &parent, kReport));
  report.InsertColumn(0, u"Name", 0, 150);
  report.InsertColumn(1, u"Authors", 0, 150);
  for (const char16_t* name : {u"Walls", u"Roof"}) report.SetItemText(report.InsertItem(report.GetItemCount(), name), 1, u"me");
  CRichEditCtrl rich;
  ASSERT_TRUE(rich.CreateControl("RichEdit20W", u"", WS_CHILD | WS_VISIBLE | ES_READONLY, {10, 220, 410, 320}, &parent,
                                 kRich));
  // A rich edit reports links only when this bit is in its event mask.
  rich.SetEventMask(ENM_LINK);
  // The mask says which attributes a run sets. The last run has CFM_LINK without CFE_LINK, which
  // switches the link off so that it does not continue from the run before.
  for (const auto& [text, format] : {std::pair<const char16_t*, CHARFORMAT2>{u"See ", {CFM_BOLD, 0, 0}},
                                     {u"this article", {CFM_LINK, CFE_LINK, 0}},
                                     {u" for more.", {CFM_LINK | CFM_BOLD, CFE_BOLD, 0}}}) {
    // Moves the selection to the end of the text, so the format applies to what is inserted next
    // and the runs follow one another.
    rich.SetSel(-1, -1);
    rich.SetSelectionCharFormat(format);
    rich.ReplaceSel(text);
  }
  EXPECT_EQ(rich.GetWindowText(), u"See this article for more.");
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  testing::Settle();

  GtkWidget* view = gtk_bin_get_child(GTK_BIN(Backend()->GetControlWidget(report.m_hWnd)));
  ASSERT_TRUE(GTK_IS_TREE_VIEW(view));
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr), 2);
  GtkWidget* header1 = gtk_tree_view_column_get_button(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 1));
  GtkAllocation a;
  gtk_widget_get_allocation(header1, &a);
  Click(OnScreen(header1, a.width / 2, a.height / 2));
  ASSERT_TRUE(testing::PumpUntil([&] { return !parent.log.empty(); }, 200));
  EXPECT_EQ(parent.log, (std::vector<std::string>{"columnclick 1"}));

  // Drag the edge between the two headers 40 pixels to the right.
  GtkWidget* header0 = gtk_tree_view_column_get_button(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0));
  GtkAllocation a0;
  gtk_widget_get_allocation(header0, &a0);
  // One pixel past the first header's width, on the edge that GTK lets the user drag.
  const CPoint edge = OnScreen(header0, a0.width + 1, a0.height / 2);
  parent.log.clear();
  testing::MovePointer(edge.x, edge.y);
  testing::Settle();
  testing::Button(1, true);
  testing::Settle();
  for (int dx = 10; dx <= 40; dx += 10) {
    testing::MovePointer(edge.x + dx, edge.y);
    // The condition is never true, so this simply runs the loop for a while and lets GTK follow
    // each small move.
    testing::PumpUntil([] { return false; }, 5);
  }
  testing::Button(1, false);
  ASSERT_TRUE(testing::PumpUntil([&] { return !parent.log.empty(); }, 200));
  // A drag of the edge must not count as a click on a header as well.
  EXPECT_EQ(parent.log, (std::vector<std::string>{"endtrack 0"}));
  // 150 + 40 = 190, with a little room for where on the edge the drag took hold.
  EXPECT_NEAR(parent.lastWidth, 190, 3);
  EXPECT_EQ(report.GetColumnWidth(0), parent.lastWidth);

  // A click on the link's text, then one on plain text.
  GtkWidget* text = gtk_bin_get_child(GTK_BIN(Backend()->GetControlWidget(rich.m_hWnd)));
  ASSERT_TRUE(GTK_IS_TEXT_VIEW(text));
  auto charAt = [&](int offset) {
    GtkTextIter iter;
    gtk_text_buffer_get_iter_at_offset(gtk_text_view_get_buffer(GTK_TEXT_VIEW(text)), &iter, offset);
    GdkRectangle r;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(text), &iter, &r);
    int x = 0, y = 0;
    // The iterator's rectangle is in buffer coordinates, which ignore scrolling, so it is
    // converted to the widget's before the screen position is taken. The 2 pixels put the point
    // inside the character and not on its border.
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(text), GTK_TEXT_WINDOW_WIDGET, r.x + 2, r.y + r.height / 2, &x, &y);
    return OnScreen(text, x, y);
  };
  parent.log.clear();
  // "See " takes offsets 0 to 3 and the link's 12 characters run from 4 up to 16, so 6 is inside
  // the link and 1 is in plain text.
  Click(charAt(6));
  Click(charAt(1));
  // The second click should cause nothing, so there is no event to wait for; the loop just gets
  // time to deliver a wrong one.
  testing::PumpUntil([] { return false; }, 20);
  EXPECT_EQ(parent.log, (std::vector<std::string>{"link " + std::to_string(WM_LBUTTONUP) + " 4-16"}));
  // The parent and both controls are locals, so their windows are destroyed while the objects
  // still exist.
  parent.DestroyWindow();
}

}  // namespace
}  // namespace mirova::gtk
