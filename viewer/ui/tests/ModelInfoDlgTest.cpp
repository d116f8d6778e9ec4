/*
 * Tests the Model Info window: the page it opens at, its caption, how it follows the model, and
 * what it stores. Choosing an entry in the page list switches the page and stores its index, which
 * the next dialog reads when it is created. Notices about the model reach the window from
 * ShowDialog(true) until it is hidden, destroyed or told that the user interface ends. Tests that
 * post notices must therefore show the window first.
 */
#include "viewer/ui/model_info_dlg.h"

#include <functional>

#include "model/scenes/geo_location.h"
#include "model/scenes/page_list.h"
#include "viewer/ui/credits_prop_page.h"
#include "viewer/ui/file_pp.h"
#include "viewer/ui/file_stats.h"
#include "ui/framework/virtual_keys.h"
#include "viewer/ui/tests/ModelInfoTestSupport.h"

namespace mirova::viewer {
namespace {

using testing::InfoModel;
using utils::mirova_ustring;

class ModelInfoDlgTest : public testing::ModelInfoFixture {
 protected:
  // Gives -99 for a key that was not written.
  static int StoredInt(const char16_t* key) { return prefs::Get().GetInt(u"ModelInfoDlg", key, -99); }
  static void Post(const char* name, void* data = nullptr) { CNotificationCenter::GetInstance().Post(name, data); }
  // SetCurSel sends no notice, so the selection change is sent to the dialog by hand.
  void Select(CModelInfoDlg& dialog, int index) {
    dialog.GetPageList().SetCurSel(index);
    Command(dialog, CModelInfoDlg::kPageList, mfc::LBN_SELCHANGE);
  }
};

TEST_F(ModelInfoDlgTest, FirstOpeningShowsFileLaterOnesTheLastPage) {
  InfoModel m;
  {
    // This dialog is gone before the next one is created, so the later one can know the page only
    // from the stored index.
    CModelInfoDlg dialog;
    ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, &host));
    ASSERT_EQ(dialog.GetPageList().GetCount(), 3);
    EXPECT_EQ(dialog.GetPageList().GetText(2), u"Credits");
    EXPECT_EQ(dialog.GetActivePage(), dialog.GetFilePage());
    EXPECT_EQ(dialog.GetPageList().GetCurSel(), 0);
    EXPECT_EQ(dialog.GetFilePage()->GetModel(), &m.model);
    EXPECT_EQ(StoredInt(u"curPage"), -99) << "nothing chosen yet";

    Select(dialog, 1);
    EXPECT_EQ(dialog.GetActivePage(), dialog.GetStatisticsPage());
    EXPECT_FALSE(Record(dialog.GetFilePage()).visible);
    EXPECT_EQ(StoredInt(u"curPage"), 1);
    EXPECT_EQ(dialog.GetStatisticsPage()->GetList().GetItemCount(), 20) << "the page counted the model";
  }
  CModelInfoDlg again;
  ASSERT_TRUE(again.Create(CModelInfoDlg::kTemplateId, &host));
  EXPECT_EQ(again.GetActivePage(), again.GetStatisticsPage());
  EXPECT_EQ(again.GetPageList().GetCurSel(), 1);

  // Opening at a page by its name; an unknown name keeps the page.
  again.OpenAtPage(u"Credits");
  EXPECT_EQ(again.GetActivePage(), again.GetCreditsPage());
  EXPECT_EQ(again.GetPageList().GetCurSel(), 2);
  // The test did not show this window itself; OpenAtPage has to do that as well as switch the
  // page.
  EXPECT_TRUE(again.IsWindowVisible());
  again.OpenAtPage(u"Display");
  EXPECT_EQ(again.GetActivePage(), again.GetCreditsPage());
}

TEST_F(ModelInfoDlgTest, CaptionNamesTheModelFile) {
  {
    CModelInfoDlg dialog;
    ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, &host));
    EXPECT_EQ(dialog.GetWindowText(), u"Model Info");
  }
  InfoModel m;
  m.model.filePath = u"/home/ann/models/house.qdx";
  CModelInfoDlg dialog;
  ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, &host));
  EXPECT_EQ(dialog.GetWindowText(), u"Model Info - house.qdx");
  // Needed before the post below, because a hidden window does not follow notices.
  dialog.ShowDialog(true);
  Post(kModelNameChangedNotification);
  // The caption set on creation keeps the file's extension; the one set after a name change drops
  // it.
  EXPECT_EQ(dialog.GetWindowText(), u"Model Info - house");
  m.model.filePath.clear();
  Post(geoutils::kResynchUINotification);
  EXPECT_EQ(dialog.GetWindowText(), u"Model Info");
  EXPECT_EQ(dialog.GetFilePage()->GetLocationText(), u"(Never saved)");
}

TEST_F(ModelInfoDlgTest, FollowsTheModelOnlyWhileShown) {
  InfoModel m;
  CModelInfoDlg dialog;
  ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, &host));
  EXPECT_FALSE(dialog.IsObserving());
  dialog.ShowDialog(true);
  EXPECT_TRUE(dialog.IsObserving());
  const CFilePP& file = *dialog.GetFilePage();

  m.model.filePath = u"/a/first.qdx";
  PageNotification notice{2, nullptr, 0};
  Post(kPageNotification, &notice);
  // The path has already changed, but code 2 leaves the old text in place. Code 3 below makes the
  // page read the model again.
  EXPECT_EQ(file.GetLocationText(), u"(Never saved)") << "only a selection change refreshes";
  notice.code = 3;
  Post(kPageNotification, &notice);
  // The location is the folder with its closing slash: "/a/first.qdx" gives "/a/".
  EXPECT_EQ(file.GetLocationText(), u"/a/");

  dialog.ShowDialog(false);
  EXPECT_FALSE(dialog.IsObserving());
  // Changed while the window is hidden, so the notice that follows must not reach the page.
  m.model.filePath = u"/b/second.qdx";
  Post(geoutils::kResynchUINotification);
  EXPECT_EQ(file.GetLocationText(), u"/a/");

  // Shown again it catches up at once.
  dialog.ShowDialog(true);
  EXPECT_EQ(file.GetLocationText(), u"/b/");
  // Ends the observing although the window is still shown.
  Post(kTerminateUINotification);
  EXPECT_FALSE(dialog.IsObserving());
}

TEST_F(ModelInfoDlgTest, DestroyedWindowKeepsItsPositionButNoSize) {
  InfoModel m;
  CModelInfoDlg dialog;
  ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, &host));
  dialog.ShowDialog(true);
  // Places the window at 120,80 with a size of 400 by 300. Only the position may be stored when it
  // is destroyed; -99 below shows that no size was written.
  dialog.MoveWindow({120, 80, 120 + 400, 80 + 300}, false);
  dialog.DestroyWindow();
  EXPECT_EQ(StoredInt(u"x"), 120);
  EXPECT_EQ(StoredInt(u"y"), 80);
  EXPECT_EQ(StoredInt(u"cx"), -99);
  EXPECT_EQ(StoredInt(u"cy"), -99);
  // The window was destroyed while still shown, so destruction alone has to end the observing.
  EXPECT_FALSE(dialog.IsObserving());
}

// Escape closes the window from the page list and from a control of the
// page shown (the page lets it pass); so does the caption's close box
// (WM_CLOSE). Each time the window is only hidden.
TEST_F(ModelInfoDlgTest, EscapeAndTheCloseBoxHideTheWindow) {
  InfoModel m;
  CModelInfoDlg dialog;
  ASSERT_TRUE(dialog.Create(CModelInfoDlg::kTemplateId, &host));
  struct Case {
    const char* name;
    // Called after the window is shown, because it may first switch to the page that holds the
    // control. It returns the window that gets the key.
    std::function<mfc::CWnd*()> focus;  // null: the close box
  };
  const Case cases[] = {
      {"page list", [&]() -> mfc::CWnd* { return &dialog.GetPageList(); }},
      {"statistics list",
       [&]() -> mfc::CWnd* {
         Select(dialog, 1);
         return &dialog.GetStatisticsPage()->GetList();
       }},
      {"credits page", [&]() -> mfc::CWnd* { Select(dialog, 2); return dialog.GetCreditsPage(); }},
      {"close box", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One dialog serves all the cases; each round shows it again after the one before has hidden
    // it.
    dialog.ShowDialog(true);
    ASSERT_TRUE(dialog.IsWindowVisible());
    if (c.focus) {
      mfc::CWnd* target = c.focus();
      ASSERT_NE(target->m_hWnd, nullptr);
      target->SetFocus();
      // The key goes to the control with the focus, not to the dialog, so it has to find its way
      // up.
      backend.InjectKeyDown(target->m_hWnd, mfc::VK_ESCAPE);
      backend.InjectKeyUp(target->m_hWnd, mfc::VK_ESCAPE);
    } else {
      dialog.SendMessage(mfc::WM_CLOSE);
    }
    EXPECT_FALSE(dialog.IsWindowVisible());
    // The window still exists after closing, which is what lets the next round show it again.
    EXPECT_NE(dialog.m_hWnd, nullptr);
  }
}

}  // namespace
}  // namespace mirova::viewer
