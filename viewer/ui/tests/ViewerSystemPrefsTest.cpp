/*
 * Runs the system preferences dialog with scripted button presses against a fake graphics card. OK
 * has to wait for the page to apply its values, and Cancel must leave the page alone. Both ways
 * out end the modal loop, after which the tests look at the message boxes, the rebuilt views and
 * the stored position. The layout test creates the dialog modeless instead, to compare window
 * rectangles.
 */
#include "viewer/ui/viewer_system_prefs.h"

#include <gtest/gtest.h>

#include "common/prefs/preferences.h"
#include "viewer/ui/graphics_card_pp.h"
#include "viewer/ui/tests/GraphicsCardTestSupport.h"

namespace mirova::viewer {
namespace {

using Prefs = CViewerSystemPrefs;
using vellomar::testing::CardFormat;

class ViewerSystemPrefsTest : public testing::GraphicsCardFixture {
 protected:
  // -99 is the default handed back for a missing key, so any other value means that something was
  // stored.
  static bool Stored(const char16_t* key) { return prefs::Get().GetInt(u"ViewerSystemPrefs", key, -99) != -99; }
};

TEST_F(ViewerSystemPrefsTest, OkClosesOnlyWhenThePageTakesItsValues) {
  // The card shows fast feedback on only, so the page applies a change; the
  // rebuild finds no main view and the page refuses.
  fake.card.formats = {CardFormat(0, true)};
  Store(0, false);
  app.m_pMainWnd = nullptr;
  backend.ScriptDialog(Prefs::kTemplateId, {}, mfc::IDOK);
  // The refused OK uses up the first script; this one closes the dialog that is still open.
  backend.ScriptDialog(Prefs::kTemplateId, {}, mfc::IDCANCEL);
  Prefs dialog;
  EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL) << "the refused OK left it open";
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text,
            u"An error occured while applying your new OpenGL settings. Vellomar has restored your previous settings.");
  EXPECT_EQ(backend.Dialogs().back().caption, u"System Preferences");

  // With a main view to rebuild the page takes its values and OK closes.
  app.m_pMainWnd = frame;
  backend.ScriptDialog(Prefs::kTemplateId, {}, mfc::IDOK);
  Prefs again;
  EXPECT_EQ(again.DoModal(), mfc::IDOK);
  EXPECT_EQ(made.size(), 1u);
  EXPECT_TRUE(ViewSettings::GetUseFastFeedback());
}

TEST_F(ViewerSystemPrefsTest, CancelAsksThePageNothingAndOnlyThePositionIsKept) {
  fake.card.formats = {CardFormat(0, true)};
  Store(0, false);
  backend.ScriptDialog(Prefs::kTemplateId, {}, mfc::IDCANCEL);
  Prefs dialog;
  EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL);
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_TRUE(made.empty());
  EXPECT_TRUE(Stored(u"x"));
  EXPECT_TRUE(Stored(u"y"));
  // No size is stored, just the corner.
  EXPECT_FALSE(Stored(u"cx"));
  EXPECT_FALSE(Stored(u"cy"));
}

TEST_F(ViewerSystemPrefsTest, ThePageSitsAtThePlaceholdersCorner) {
  Prefs dialog;
  ASSERT_TRUE(dialog.Create(Prefs::kTemplateId, nullptr));
  ASSERT_NE(dialog.GetPage(), nullptr);
  EXPECT_EQ(dialog.GetActivePage(), dialog.GetPage());
  EXPECT_TRUE(Record(dialog.GetPage()).visible);
  mfc::CRect placeholder, page;
  dialog.GetDlgItem(Prefs::kPlaceholder)->GetWindowRect(&placeholder);
  dialog.GetPage()->GetWindowRect(&page);
  // Both rectangles are in screen coordinates, so they compare directly.
  EXPECT_EQ(page.TopLeft(), placeholder.TopLeft());
  EXPECT_FALSE(Record(dialog.GetDlgItem(Prefs::kPlaceholder)).visible);
}

}  // namespace
}  // namespace mirova::viewer
