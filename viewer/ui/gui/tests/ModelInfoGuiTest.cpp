// The model information window realised on the display: its page list and
// pages, a click on a list header, and list texts asked for as they show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/core/contributor_manager.h"
#include "ui/gtk/tests/GtkTestSupport.h"
#include "viewer/ui/credits_prop_page.h"
#include "viewer/ui/file_pp.h"
#include "viewer/ui/file_stats.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"

namespace mirova::viewer {
namespace {

using gtk::testing::Backend;

// Drives the dialog through its own messages and widgets, and reads the results from the GTK side,
// so the tests check what is displayed and not just what the dialog's classes hold.
class ModelInfoGuiTest : public gtk::testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
  }
  void TearDown() override { prefs::Destroy(); }

  // The list's control widget is a container whose single child is the tree view. Gives null when
  // the control isn't realised or the child is of another kind, and callers have to check for
  // that.
  static GtkTreeView* TreeOf(mfc::CWnd& list) {
    GtkWidget* control = Backend()->GetControlWidget(list.m_hWnd);
    GtkWidget* view = control != nullptr ? gtk_bin_get_child(GTK_BIN(control)) : nullptr;
    return view != nullptr && GTK_IS_TREE_VIEW(view) ? GTK_TREE_VIEW(view) : nullptr;
  }
  // The texts of one column of the list as the widget shows them.
  static std::vector<std::string> Column(mfc::CWnd& list, int column) {
    std::vector<std::string> texts;
    GtkTreeView* view = TreeOf(list);
    if (view == nullptr) return texts;
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    for (gboolean more = model != nullptr && gtk_tree_model_get_iter_first(model, &iter); more;
         more = gtk_tree_model_iter_next(model, &iter)) {
      gchar* text = nullptr;
      // The number is a column of the model and must hold strings. GTK hands back a newly
      // allocated copy, freed below, and -1 ends the argument list.
      gtk_tree_model_get(model, &iter, column, &text, -1);
      // A null cell becomes an empty text, so the result still has one entry per row.
      texts.emplace_back(text != nullptr ? text : "");
      g_free(text);
    }
    return texts;
  }
  static void Choose(CModelInfoDlg& dialog, int index) {
    dialog.GetPageList().SetCurSel(index);
    // Setting the selection from code sends no LBN_SELCHANGE, so the notice a user's click would
    // cause is sent by hand: control id and code packed in WPARAM, the list's handle in LPARAM.
    dialog.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(CModelInfoDlg::kPageList, mfc::LBN_SELCHANGE),
                       reinterpret_cast<mfc::LPARAM>(dialog.GetPageList().m_hWnd));
    gtk::testing::Settle();
  }
  // Mapped is stricter than visible: a widget inside a hidden parent isn't mapped, so this tells
  // the page on show from the others.
  static bool Mapped(mfc::CWnd& window) {
    GtkWidget* widget = Backend()->GetClientWidget(window.m_hWnd);
    return widget != nullptr && gtk_widget_get_mapped(widget);
  }
};

TEST_F(ModelInfoGuiTest, PagesShowTheModelAndTheListsAnswerTheUser) {
  testing::InfoModel m;
  m.AddEverything();
  // Defined out of alphabetical order, so the credits list at the end, Arch, beam, column, can't
  // simply be echoing the order of definition.
  for (const char16_t* name : {u"beam", u"Arch", u"column"})
    ASSERT_TRUE(m.model.AddEntityContributor(u"1", u"Ann", m.Define(name)));

  CModelInfoDlg dialog;
  ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, nullptr));
  ASSERT_TRUE(gtk::testing::ShowAndFocus(dialog));
  gtk::testing::Settle();
  ASSERT_NE(Backend()->GetControlWidget(dialog.GetPageList().m_hWnd), nullptr);
  EXPECT_TRUE(Mapped(*dialog.GetFilePage()));
  EXPECT_FALSE(Mapped(*dialog.GetStatisticsPage()));

  Choose(dialog, 1);
  EXPECT_TRUE(Mapped(*dialog.GetStatisticsPage()));
  EXPECT_FALSE(Mapped(*dialog.GetFilePage()));
  CCompStatsCtrl& list = dialog.GetStatisticsPage()->GetList();
  ASSERT_NE(TreeOf(list), nullptr);
  ASSERT_EQ(Column(list, 0).size(), 20u);
  GtkWidget* count = gtk_tree_view_column_get_button(gtk_tree_view_get_column(TreeOf(list), 1));
  ASSERT_NE(count, nullptr);
  ASSERT_TRUE(gtk::testing::PumpUntil([&] { return gtk_widget_get_mapped(count); }, 200));
  // Reads the widget afresh on each call, so it can serve as the condition to pump for. The size
  // is checked because an empty list counts as sorted; equal neighbors pass, and a text that isn't
  // a number makes stoi throw.
  const auto sorted = [&] {
    std::vector<int> values;
    for (const std::string& text : Column(list, 1)) values.push_back(std::stoi(text));
    return values.size() == 20 && std::is_sorted(values.begin(), values.end());
  };
  // Without this, a list that started out in order would pass the check below even if the click
  // did nothing.
  ASSERT_FALSE(sorted()) << "the kinds come in their own order first";
  // The header's own click: a pointer click here races the windows earlier
  // tests of this program leave behind on the shared display.
  gtk_button_clicked(GTK_BUTTON(count));
  EXPECT_TRUE(gtk::testing::PumpUntil(sorted, 200));

  Choose(dialog, 2);
  EXPECT_TRUE(Mapped(*dialog.GetCreditsPage()));
  mfc::CListCtrl& credits = dialog.GetCreditsPage()->GetList();
  EXPECT_EQ(Column(credits, 0), (std::vector<std::string>{"Arch", "beam", "column"}));
  EXPECT_EQ(Column(credits, 1), (std::vector<std::string>{"Ann", "Ann", "Ann"}));
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace mirova::viewer
