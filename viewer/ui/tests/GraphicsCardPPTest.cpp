/*
 * Drives the OpenGL settings page through its controls and checks what reaches the active view,
 * the session's pixel format and the stored preferences. A test describes the card, stores a
 * choice, creates the page, acts on its controls and calls Apply. The card and the stored choice
 * come before the page, because the page fills its controls from them when it is created. Answers
 * to message boxes are queued before the step that asks, since the box opens and closes inside
 * that step.
 */
#include "viewer/ui/graphics_card_pp.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/gl/tests/GraphicsLogCapture.h"
#include "common/prefs/preferences.h"
#include "common/utils/support_files.h"
#include "model/scenes/view_definition.h"
#include "viewer/ui/tests/GraphicsCardTestSupport.h"

namespace mirova::viewer {
namespace {

using Page = CGraphicsCardPP;
using vellomar::testing::CardFormat;

class GraphicsCardPPTest : public testing::GraphicsCardFixture {
 protected:
  // Uses EXPECT because gtest's ASSERT macros need a function that returns void. A failed Create
  // is therefore reported, but the page is still handed back.
  std::unique_ptr<Page> MakePage() {
    auto page = std::make_unique<Page>();
    EXPECT_TRUE(page->Create(Page::kTemplateId, &host));
    return page;
  }
  // Replaces the whole list of formats, so a test names everything the card offers. Each pair is a
  // sample count and whether that format has fast feedback.
  void Card(std::vector<std::pair<int, bool>> pairs) {
    fake.card.formats.clear();
    for (const auto& [samples, feedback] : pairs) fake.card.formats.push_back(CardFormat(samples, feedback));
  }
  static int Checked(Page& page, uint32_t id) {
    return static_cast<int>(page.GetDlgItem(id)->SendMessage(mfc::BM_GETCHECK));
  }
  // A click on a check box: its new state, then the notice.
  void Click(Page& page, uint32_t id, int check) {
    // BM_SETCHECK changes the state without telling the parent, so the click notice has to be sent
    // by hand. It comes second because the page must find the new state when it handles the
    // notice.
    page.GetDlgItem(id)->SendMessage(mfc::BM_SETCHECK, check);
    Command(page, id, mfc::BN_CLICKED);
  }
  void Choose(Page& page, int index) {
    // SetCurSel sends no CBN_SELCHANGE of its own; without the command below the page would not
    // learn of the choice.
    page.GetSampleCountList().SetCurSel(index);
    Command(page, Page::kSampleCounts, mfc::CBN_SELCHANGE);
  }
  // Returns -99 when the key is absent, which tells "not written" apart from a stored 0 or -1.
  static int32_t StoredInt(const char16_t* section, const char16_t* key) {
    return prefs::Get().GetInt(section, key, -99);
  }
};

TEST_F(GraphicsCardPPTest, ControlsShowTheStoredChoiceAmongWhatTheCardOffers) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, bool>> card;
    int32_t storedSamples;
    bool storedFastFeedback;
    bool boxEnabled;
    int boxChecked;
    // Index into the list of counts, or -1 when no entry is selected.
    int selection;
  };
  // The box is enabled when the card has formats both with and without fast feedback; otherwise it
  // is disabled and shows the one state the card has, whatever is stored. The selection is the
  // place of the stored count among those offered: 4 among 0, 2, 4, 8 gives index 2, and 6 among
  // 0, 2, 4 gives -1. The first row stores 4 without fast feedback although the card has 4 only
  // with it, so the two controls are filled independently.
  const Case cases[] = {
      {"both ways", {{0, false}, {2, false}, {4, true}, {8, true}}, 4, false, true, 0, 2},
      {"fast feedback only on", {{0, true}, {4, true}}, 0, false, false, 1, 0},
      {"fast feedback only off", {{0, false}, {4, false}}, 4, true, false, 0, 1},
      {"stored count not offered", {{0, false}, {2, false}, {4, false}}, 6, false, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The card changes from case to case within one test, so cached settings are dropped before
    // the next page is created.
    ResetGraphicsSettingsCaches();
    Card(c.card);
    Store(c.storedSamples, c.storedFastFeedback);
    std::unique_ptr<Page> page = MakePage();
    EXPECT_EQ(Record(page->GetDlgItem(Page::kFastFeedback)).enabled, c.boxEnabled);
    EXPECT_EQ(Checked(*page, Page::kFastFeedback), c.boxChecked);
    EXPECT_EQ(page->GetSampleCountList().GetCurSel(), c.selection);
  }
  // Entries name the counts.
  std::unique_ptr<Page> page = MakePage();
  std::vector<std::string> entries;
  for (int i = 0; i < page->GetSampleCountList().GetCount(); ++i)
    entries.push_back(page->GetSampleCountList().GetLBText(i).ToUtf8());
  // The card of the last case is still in place. Its stored count of 6 is not offered and adds no
  // entry.
  EXPECT_EQ(entries, (std::vector<std::string>{"0x", "2x", "4x"}));
}

// With 6 stored and 0, 2 and 4 offered, the list has no selection. Apply must take that as
// "unchanged" and not as a choice of some other count: no view is made, and 6 is still stored
// afterwards.
TEST_F(GraphicsCardPPTest, ApplyingWithNoEntrySelectedKeepsTheStoredCount) {
  Card({{0, false}, {2, false}, {4, false}});
  Store(6, false);
  std::unique_ptr<Page> page = MakePage();
  EXPECT_TRUE(page->Apply());
  EXPECT_TRUE(made.empty()) << "nothing to rebuild";
  EXPECT_EQ(Preferences::GetAAMethod(), 6);
  EXPECT_TRUE(backend.MessageBoxes().empty());
}

TEST_F(GraphicsCardPPTest, HighCountsAndTheTextureSizeAskFirst) {
  Card({{0, false}, {4, false}, {16, false}});
  std::unique_ptr<Page> page = MakePage();
  ASSERT_EQ(page->GetSampleCountList().GetCurSel(), 0);
  // The answer is for the question about 16x, index 2 in the list. The question opens inside
  // Choose, which must also put the selection back before it returns.
  backend.QueueMessageBoxAnswer(mfc::IDNO);
  Choose(*page, 2);
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text,
            u"Warning!  You may experience a significant slow down when using high anti-aliasing values.\n\nContinue?");
  EXPECT_EQ(backend.MessageBoxes()[0].type, mfc::MB_YESNO | mfc::MB_ICONWARNING | mfc::MB_DEFBUTTON2);
  EXPECT_EQ(page->GetSampleCountList().GetCurSel(), 0) << "No puts the selection back";
  Choose(*page, 1);
  EXPECT_EQ(backend.MessageBoxes().size(), 1u) << "4x asks nothing";
  EXPECT_TRUE(page->GetModified());

  backend.QueueMessageBoxAnswer(mfc::IDNO);
  // The box is already checked when the page asks, so a No has to clear it again.
  Click(*page, Page::kMaxTextureSize, 1);
  EXPECT_EQ(Checked(*page, Page::kMaxTextureSize), 0);
  EXPECT_EQ(backend.MessageBoxes().back().text,
            u"Warning!  You may experience a significant slow down when using maximum texture size. If you do not have "
            u"a high end graphics card we recommend that you do not use this setting. Printed or exported textures "
            u"may also appear blurrier than on screen.\n\nContinue?");
  // The two boxes counted here are those for 16x and for checking the texture size; this notice
  // adds none.
  Click(*page, Page::kMaxTextureSize, 0);
  EXPECT_EQ(backend.MessageBoxes().size(), 2u) << "unchecking asks nothing";
}

TEST_F(GraphicsCardPPTest, OnlyTheTextureSizeChangedStoresItAndReloadsTexturesWithoutARebuild) {
  Card({{0, false}, {4, false}});
  Store(0, false);
  std::unique_ptr<Page> page = MakePage();
  backend.QueueMessageBoxAnswer(mfc::IDYES);
  Click(*page, Page::kMaxTextureSize, 1);
  // Created after the click, so the list holds just what Apply posts. The pixel format did not
  // change, so the ShadowNotification that ends a rebuild must be missing.
  testing::Notices notices;
  EXPECT_TRUE(page->Apply());
  EXPECT_TRUE(made.empty());
  // Checking the box gives 0; the fixture's reset leaves -1.
  EXPECT_EQ(gl::GetMaxTextureSize(), 0);
  EXPECT_EQ(StoredInt(u"Textures", u"MaxGLSize"), 0);
  EXPECT_EQ(notices.lines, (std::vector<std::string>{"ResetOpenGLNotification"}));
}

TEST_F(GraphicsCardPPTest, AnIncompatiblePairIsRefusedBeforeAnyViewIsTouched) {
  // Both 4x and fast feedback are offered, but not together: (4, true) is missing. The controls
  // allow each choice on its own, so the clash comes to light in Apply.
  Card({{0, false}, {4, false}, {0, true}});
  Store(0, false);
  std::unique_ptr<Page> page = MakePage();
  Choose(*page, 1);
  Click(*page, Page::kFastFeedback, 1);
  EXPECT_FALSE(page->Apply());
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text,
            u"The selected combination of multisample anti-aliasing and fast feedback is not compatible with your "
            u"graphics card. These two settings will be reset.");
  EXPECT_EQ(backend.MessageBoxes()[0].type, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
  // Both controls return to the stored pair, 0 and off, not just the one changed last.
  EXPECT_EQ(Checked(*page, Page::kFastFeedback), 0);
  EXPECT_EQ(page->GetSampleCountList().GetCurSel(), 0);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(frame->GetActiveView(), oldView);
  // The fixture's reset set this default format, so the refused pair was not tried even for a
  // moment that lasted.
  EXPECT_EQ(vellomar::graphics::GetPreferredPixelFormat(), gl::PixelFormatConfig());
}

TEST_F(GraphicsCardPPTest, AFailedRebuildPutsTheBaselinesBack) {
  Card({{0, false}, {4, false}});
  Store(0, false);
  std::unique_ptr<Page> page = MakePage();
  Choose(*page, 1);
  Click(*page, Page::kMaxTextureSize, 0);
  // The factory copies this flag into the next view's renderer, so the view made by Apply gets no
  // OpenGL context.
  madeWorks = false;
  backend.QueueMessageBoxAnswer(mfc::IDOK);  // the view's own OpenGL box
  EXPECT_FALSE(page->Apply());
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(backend.MessageBoxes().back().text,
            u"An error occured while applying your new OpenGL settings. Vellomar has restored your previous "
            u"settings.");
  // The very same view object is active again, so it has to outlive the failed attempt. The
  // format, the texture size and the list go back with it.
  EXPECT_EQ(frame->GetActiveView(), oldView);
  EXPECT_EQ(vellomar::graphics::GetPreferredPixelFormat().samples, 0);
  EXPECT_EQ(gl::GetMaxTextureSize(), -1);
  EXPECT_EQ(page->GetSampleCountList().GetCurSel(), 0);
  EXPECT_EQ(Preferences::GetAAMethod(), 0);
}

TEST_F(GraphicsCardPPTest, ARebuiltViewKeepsTheCameraAndAskedBuffersDecideWhatIsStored) {
  struct Case {
    const char* name;
    int depth;
    int answer;  // 0: no question
    const char16_t* question;
    int32_t stored;
  };
  // The new view reports 4 samples in each case; the depth varies. Below 24 bits the page asks: No
  // keeps the view and the session's format but stores nothing, while Yes stores the 4. Apply
  // returns true for both answers.
  const Case cases[] = {
      {"full buffers", 24, 0, nullptr, 4},
      {"shallow depth refused", 16, mfc::IDNO,
       u"Your new OpenGL settings have resulted in a depth buffer that is less than 24 bits. Vellomar recommends a 24 "
       u"bit or more depth buffer for your graphics card. You may see display issues with your current "
       u"configuration.\n\nContinue?",
       0},
      {"shallow depth accepted", 16, mfc::IDYES, nullptr, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have stored a count of 4, which would hide that a refused one writes
    // nothing.
    prefs::Get().ClearSection(u"Preferences");
    Store(0, false);
    Card({{0, false}, {4, false}});
    ResetGraphicsSettingsCaches();
    // A position set by hand, so that finding it in the new view proves the camera was carried
    // over.
    oldView->GetViewDefinition()->SetCameraLookAt(geometry::CPoint3d(1, -8, 3), geometry::CPoint3d(0, 0, 0),
                                                  geometry::CUnitVector3d(0, 0, 1));
    madeFormat = CardFormat(4, false);
    madeFormat.depthBits = c.depth;
    std::unique_ptr<Page> page = MakePage();
    Choose(*page, 1);
    // Queued after Choose, which asks nothing for 4x, so the answer is left for the depth question
    // in Apply.
    if (c.answer != 0) backend.QueueMessageBoxAnswer(c.answer);
    // Message boxes add up over the cases, so the test compares the growth: one more when an
    // answer was queued, otherwise none.
    const size_t boxes = backend.MessageBoxes().size();
    gl::testing::GraphicsLogCapture log;
    testing::Notices notices;
    EXPECT_TRUE(page->Apply());

    ASSERT_FALSE(made.empty());
    // The list of views made also grows over the cases; the last entry belongs to this Apply.
    testing::PageTestView* view = made.back();
    EXPECT_EQ(frame->GetActiveView(), view);
    EXPECT_TRUE(view->GetViewDefinitionConst()->GetCamera().Eye.IsEqual(geometry::CPoint3d(1, -8, 3), 1e-9));
    EXPECT_EQ(vellomar::graphics::GetPreferredPixelFormat().samples, 4) << "the new format stays for the session";
    EXPECT_EQ(notices.lines.back(), "ShadowNotification 6");
    EXPECT_EQ(log.Count("Entering CGraphicsCardPP::DestroyAndRebuildView\n"), 1);
    EXPECT_EQ(log.Count("CGraphicsCardPP::DestroyAndRebuildView: CWnd::Create succeeded.\n"), 1);
    EXPECT_EQ(log.Count("CGraphicsCardPP::DestroyAndRebuildView: Successfully created new view "), 1);
    EXPECT_EQ(backend.MessageBoxes().size(), boxes + (c.answer != 0 ? 1 : 0));
    if (c.question != nullptr) {
      EXPECT_EQ(backend.MessageBoxes().back().text, c.question);
    }
    // A count of 0 leaves no key in the section, even after the Store above, so the fallback -99
    // is expected there. Preferences still reads it as 0.
    EXPECT_EQ(StoredInt(u"Preferences", u"AAMethod"), c.stored == 0 ? -99 : c.stored);
    EXPECT_EQ(Preferences::GetAAMethod(), c.stored);
    // The rebuild put this view in place of the old one. The next case sets its camera through
    // this pointer, so it must name the view now in use.
    oldView = view;
  }
}

TEST_F(GraphicsCardPPTest, StartUpWarningsShowTheBadge) {
  Card({{0, false}});
  std::unique_ptr<Page> quiet = MakePage();
  EXPECT_FALSE(Record(quiet->GetDlgItem(Page::kBadge)).visible);
  EXPECT_FALSE(Record(quiet->GetDlgItem(Page::kBadgeText)).visible);
  EXPECT_EQ(quiet->GetBadge(), nullptr);

  utils::SetSupportFolder(MIROVA_VIEWER_APP_DATA);
  SetStartupWarnings(u"The following warnings were found when launching Vellomar:\n\n- Odd\n\n");
  std::unique_ptr<Page> page = MakePage();
  // The folder is needed only while the page is created; the badge stays available after it is
  // cleared.
  utils::SetSupportFolder({});
  EXPECT_TRUE(Record(page->GetDlgItem(Page::kBadge)).visible);
  EXPECT_TRUE(Record(page->GetDlgItem(Page::kBadgeText)).visible);
  cairo_surface_t* badge = page->GetBadge();
  ASSERT_NE(badge, nullptr);
  mfc::CRect control;
  page->GetDlgItem(Page::kBadge)->GetWindowRect(&control);
  EXPECT_EQ(cairo_image_surface_get_width(badge), control.Width());
  // The height is compared with the control's width on purpose: the badge is a square with the
  // control's width as its side.
  EXPECT_EQ(cairo_image_surface_get_height(badge), control.Width());
  // The control shows the page's own surface, not a copy, so the page must keep it as long as the
  // control uses it.
  EXPECT_EQ(page->GetDlgItem(Page::kBadge)->SendMessage(mfc::STM_GETIMAGE), reinterpret_cast<mfc::LRESULT>(badge));
  // Opaque: blended into the dialog's face.
  cairo_surface_flush(badge);
  // The flush has to come first, since cairo may still hold drawing that has not reached the
  // pixels. The top byte of the first pixel, the upper left corner, is its alpha.
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(badge));
  EXPECT_EQ(pixels[0] >> 24, 0xFFu);
}

}  // namespace
}  // namespace mirova::viewer
