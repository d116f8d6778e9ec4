/*
 * Exercises the small static, link, combo and rich-edit helpers without a real window system. A
 * recording backend stands in for it, taking injected mouse messages and reporting the resulting
 * cursor, while painting goes to an off-screen surface whose pixels can be measured. Link launches
 * end up in a recording launcher and are compared at the end of the test. The link has to be
 * painted before its text can be hit, so the order of paint and mouse steps matters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testsupport/RecordingLauncher.h"
#include "ui/controls/control_helpers.h"
#include "ui/controls/hyperlink_static.h"
#include "ui/controls/static_ex.h"
#include "ui/controls/system_cursors.h"
#include "ui/controls/tests/ControlPixels.h"
#include "ui/framework/recording_backend.h"

namespace mirova::controls {
namespace {

using mfc::CRect;
using testing::PixelSurface;

// Members are built in declaration order and destroyed in reverse, so the backend exists before
// the parent window and outlives it. Controls local to a test are gone before either.
class SmallControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  }
  mfc::RecordingBackend backend_;
  mfc::CWnd parent_;
};

TEST_F(SmallControlsTest, StaticExColoursAndItsTip) {
  StaticEx label;
  ASSERT_TRUE(label.Create(u"Name", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(5, 5, 85, 25), &parent_, 44));
  label.SetBackColor(0);
  EXPECT_EQ(label.GetBackColor(), GetSysColor(COLOR_BTNFACE)) << "0 is the button face";
  // COLORREF keeps red in the low byte: 0x102030 is red 0x30, green 0x20, blue 0x10, and 0x0000FF
  // is pure red.
  label.SetBackColor(0x102030);
  label.SetForeColor(0x0000FF);
  PixelSurface surface(1, 1);
  DrawContext dc(surface.Cairo());
  EXPECT_EQ(label.CtlColor(dc), 0x102030u);

  EXPECT_EQ(label.GetTip(), nullptr);
  EXPECT_EQ(label.GetStaticStyle() & SS_NOTIFY, 0u);
  // Creating the tip also turns on SS_NOTIFY, and until a text is set the tip answers with a
  // default.
  label.CreateTip();
  ASSERT_NE(label.GetTip(), nullptr);
  utils::mirova_ustring text;
  label.GetTip()->GetText(text, &label, 44);
  EXPECT_EQ(text, u"Tooltip");
  EXPECT_NE(label.GetStaticStyle() & SS_NOTIFY, 0u);
  label.SetTipText(u"The model's name");
  text.clear();
  mfc::AfxQueryToolTip(label.GetSafeHwnd(), {1, 1}, &text);
  EXPECT_EQ(text, u"The model's name");
  // An empty text switches the tip off but does not remove it, so GetTip can still be
  // dereferenced.
  label.SetTipText(u"");
  EXPECT_FALSE(label.GetTip()->IsActive());
}

TEST_F(SmallControlsTest, ALinkOpensOnlyFromItsTextOnceMeasured) {
  mirova::testing::RecordingLauncher launcher;
  const auto hand = reinterpret_cast<mfc::HCURSOR>(0x71), arrow = reinterpret_cast<mfc::HCURSOR>(0x72);
  SetSystemCursorSource([=](SystemCursor kind) { return kind == SystemCursor::kHand ? hand : arrow; });
  CHyperlinkStatic link;
  ASSERT_TRUE(link.Create(u"Visit the site", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(5, 5, 255, 25), &parent_, 45));
  link.SetUrl(u"https://vellomar.invalid/");
  EXPECT_NE(link.GetStaticStyle() & SS_NOTIFY, 0u);
  EXPECT_EQ(link.GetCaption(), u"Visit the site");

  // Both points lie inside the 250 by 20 control, but x = 240 is to the right of the caption,
  // which the ink box below confirms.
  const mfc::CPoint onText(3, 5), beside(240, 5);
  EXPECT_FALSE(link.HitText(onText)) << "unknown extent";
  PixelSurface surface(250, 20);
  mfc::CDC dc = surface.Dc(&link);
  link.Paint(&dc);
  EXPECT_TRUE(link.HitText(onText));
  const CRect ink = surface.InkBox(CRect(0, 0, 250, 20), 0xFFFFFF);
  EXPECT_LE(ink.left, 2);
  EXPECT_LT(ink.right, 240);
  EXPECT_EQ(surface.BoxOf(CRect(0, 0, 250, 20), [](COLORREF c) { return c == CHyperlinkStatic::kLinkColor; }).IsRectEmpty(),
            false);

  backend_.InjectMouse(link.m_hWnd, mfc::WM_MOUSEMOVE, onText, 0);  // asks for the leave notice
  backend_.InjectMouse(link.m_hWnd, mfc::WM_MOUSEMOVE, onText, 0);
  EXPECT_EQ(backend_.GetCursor(), hand);
  backend_.InjectMouse(link.m_hWnd, mfc::WM_MOUSEMOVE, beside, 0);
  EXPECT_EQ(backend_.GetCursor(), arrow);

  // This press must open nothing. The multiset checked at the end counts duplicates, so a second
  // launch of the same address would show there.
  backend_.InjectMouse(link.m_hWnd, mfc::WM_LBUTTONDOWN, beside, 0);
  link.SetCaption(u"Visit");
  EXPECT_FALSE(link.HitText(onText)) << "the old extent is forgotten";
  link.Paint(&dc);
  EXPECT_TRUE(link.HitText(onText));
  EXPECT_FALSE(link.HitText({100, 5})) << "the shorter caption";
  backend_.InjectMouse(link.m_hWnd, mfc::WM_LBUTTONDOWN, onText, 0);
  EXPECT_EQ(launcher.Runs(1), std::multiset<std::string>{"https://vellomar.invalid/\n"});
  // The source was set through a free function, not on the link, so it is cleared here to keep it
  // from reaching later tests.
  SetSystemCursorSource(nullptr);
}

TEST_F(SmallControlsTest, CombosFillFromListsAndRichTextKeepsItsRuns) {
  mfc::CComboBox combo;
  ASSERT_TRUE(combo.CreateControl("COMBOBOX", u"", mfc::WS_CHILD | mfc::CBS_DROPDOWNLIST, CRect(0, 0, 80, 100), &parent_, 50));
  combo.AddString(u"old");
  // The earlier entry must go and empty pieces are dropped: "a;;b;" splits into a, nothing, b,
  // nothing, which leaves two entries, with index 1 selected.
  FillComboFromList(combo, u"a;;b;", 1);
  ASSERT_EQ(combo.GetCount(), 2);
  EXPECT_EQ(combo.GetLBText(0), u"a");
  EXPECT_EQ(combo.GetLBText(1), u"b");
  EXPECT_EQ(combo.GetCurSel(), 1);
  // Unlike the list form, this one keeps the empty string, so three strings give three entries.
  FillComboFromStrings(combo, {u"x", u"", u"z"});
  EXPECT_EQ(combo.GetCount(), 3);

  mfc::CRichEditCtrl log;
  ASSERT_TRUE(log.CreateControl("RichEdit20W", u"", mfc::WS_CHILD | mfc::ES_MULTILINE, CRect(0, 0, 200, 100), &parent_, 51));
  AppendRichText(log, u"Title ", true, 0x0000FF);
  AppendRichText(log, u"body ", false, 0x008000);
  AppendRichLink(log, u"more");
  AppendRichText(log, u" after", false, 0);
  const auto runs = backend_.Control(log.m_hWnd)->Runs(log.GetWindowText());
  // Four appends with differing formats must stay four runs; the fatal check also guards the
  // indexing below.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].text, u"Title ");
  EXPECT_EQ(runs[0].format, (mfc::RichFormat{true, 0x0000FF, false}));
  EXPECT_EQ(runs[1].format, (mfc::RichFormat{false, 0x008000, false}));
  EXPECT_EQ(runs[2].text, u"more");
  EXPECT_TRUE(runs[2].format.link);
  EXPECT_EQ(runs[3].format, (mfc::RichFormat{false, 0, false})) << "text after a link is plain";
}

}  // namespace
}  // namespace mirova::controls
