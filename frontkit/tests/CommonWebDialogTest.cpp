// The web dialog through the recording backend, on the fake engine.
#include "frontkit/common_web_dialog.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/web_view_impl.h"
#include "frontkit/tests/FakeWebEngine.h"
#include "frontkit/web_view.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace {

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

constexpr uint32_t kTemplateId = 9301;
constexpr uint32_t kCloseWithOne = 4242;
// Registered during static initialisation, so the template can be found by its id before a test
// creates a dialog from it.
const mfc::DialogTemplateRegistration kTestTemplate(mfc::DialogTemplate{kTemplateId, u"Web", u"MS Shell Dlg", 8,
                                                                        {100, 80}, {}});

// Closes itself with 1 when its test button is pressed.
class TestWebDialog : public CommonWebDialog {
 public:
  TestWebDialog(const mirova_ustring& name, int width, int height, int left, int top, bool contentSize = false)
      : CommonWebDialog(kTemplateId, 0, u"", u"client://home/", name, width, height, left, top, nullptr,
                        mirova::webengine::kWindowStyleNone, false, contentSize) {}
  // The low half of wParam carries the control's id, the high half a notification code, hence the
  // mask. Everything else goes to the base class, whose handling of Enter and Escape is under
  // test.
  bool OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override {
    if ((wParam & 0xFFFF) == kCloseWithOne) {
      CloseDialog(1);
      return true;
    }
    return CommonWebDialog::OnCommand(wParam, lParam);
  }
  void DialogIsClosed() override { ++closedCalls; }
  int closedCalls = 0;
};

class Named final : public mirova::webengine::ActionCallback {
 public:
  void Execute(const mirova_ustring&, const mirova_ustring&) override {}
};

class WebDialogTest : public ::testing::Test {
 protected:
  // The preferences are pointed at the temporary folder before a dialog exists, since a dialog
  // looks for its stored placement there.
  WebDialogTest() {
    mirova::prefs::SetPaths(mirova_ustring((folder_.path() / "private.json").string().c_str()),
                            mirova_ustring((folder_.path() / "shared.json").string().c_str()), mirova_ustring());
  }
  // The scale factor and the preferences belong to the process. This body runs before the members
  // are destroyed, so the temporary folder still exists when the preferences are closed.
  ~WebDialogTest() override {
    mirova::utils::SetDpiScaleFactor(1.0f);
    mirova::prefs::Destroy();
  }
  // -99 is a default that no test stores, so it means the key is missing. The section is a fixed
  // prefix followed by the dialog's name.
  static int Stored(const char16_t* key) { return mirova::prefs::Get().GetInt(u"WebCommonDialog_SignIn", key, -99); }

  mirova::testing::TempDir folder_;
  mfc::RecordingBackend backend;
  mfc::CWinApp app{u"Host"};
  frontkit::testing::FakeWebEngine engine;
};

// Stored numbers are in units of 96 dpi and windows in pixels. At a scale of 1.5 the stored 500 by
// 300 becomes 750 by 450 pixels and the left edge 20 becomes 30, so the right edge lies at 780.
// The 100 by 100 passed to the constructor gives way to the stored size, and the missing top,
// given as -1, ends as 0.
TEST_F(WebDialogTest, PlacementIsKeptPerNameInUnitsOf96Dpi) {
  mirova::prefs::Get().SetInt(u"WebCommonDialog_SignIn", u"Width", 500);
  mirova::prefs::Get().SetInt(u"WebCommonDialog_SignIn", u"Height", 300);
  mirova::prefs::Get().SetInt(u"WebCommonDialog_SignIn", u"Left", 20);
  mirova::utils::SetDpiScaleFactor(1.5f);
  TestWebDialog dialog(u"SignIn", 100, 100, -1, -1);
  ASSERT_TRUE(dialog.ShowNonModal(true));
  mfc::CRect rect;
  dialog.GetWindowRect(&rect);
  EXPECT_EQ(rect, mfc::CRect(30, 0, 780, 450)) << "the stored left, no stored top";
  int width = 0, height = 0;
  // GetSize converts back to 96 dpi units, so it returns the stored numbers and not the 750 by 450
  // of the window.
  ASSERT_TRUE(dialog.GetSize(&width, &height));
  EXPECT_EQ(width, 500);
  EXPECT_EQ(height, 300);
  // The view fills the client area.
  mfc::CRect client;
  dialog.GetClientRect(&client);
  EXPECT_EQ(engine.rects.back(), (std::vector<int>{0, 0, client.Width(), client.Height()}));

  // SetPosition and SetSize take 96 dpi units too. What is saved must be the same numbers: scaling
  // on one side only would make the window grow or wander each time it is opened.
  dialog.SetPosition(40, 60);
  dialog.SetSize(400, 200);
  dialog.SaveSizeAndPosition();
  EXPECT_EQ(Stored(u"Left"), 40);
  EXPECT_EQ(Stored(u"Top"), 60);
  EXPECT_EQ(Stored(u"Width"), 400);
  EXPECT_EQ(Stored(u"Height"), 200);
  dialog.DestroyWindow();

  // An unnamed dialog takes what it is given and stores nothing.
  mirova::utils::SetDpiScaleFactor(1.0f);
  // Plants a width under the bare prefix, the section an empty name would lead to. The window must
  // still come out 320 wide, which shows that an unnamed dialog doesn't read it.
  mirova::prefs::Get().SetInt(u"WebCommonDialog_", u"Width", 999);
  TestWebDialog unnamed(u"", 320, 240, -1, -1);
  ASSERT_TRUE(unnamed.ShowNonModal(true));
  unnamed.GetWindowRect(&rect);
  EXPECT_EQ(rect, mfc::CRect(0, 0, 320, 240));
  unnamed.SetPosition(5, 5);
  unnamed.SaveSizeAndPosition();
  EXPECT_EQ(mirova::prefs::Get().GetInt(u"WebCommonDialog_", u"Left", -99), -99);
  unnamed.DestroyWindow();
}

// Width and height are judged separately: in the second case a maximum width of 50 under a minimum
// of 100 is dropped to 0, while the maximum height of 300 stays. No window is needed, as the
// limits are computed from the stored settings.
TEST_F(WebDialogTest, SizeLimits) {
  struct Case {
    int minW, minH, maxW, maxH;
    CommonWebDialog::TrackingLimits expected;
  };
  const Case cases[] = {
      {100, 80, 0, 0, {100, 80, 0, 0}},        // no maximum: the system's
      {100, 80, 50, 300, {100, 80, 0, 300}},   // a maximum below the minimum is ignored
      {100, 80, 100, 80, {100, 80, 100, 80}},  // equal is kept
  };
  for (const Case& c : cases) {
    TestWebDialog dialog(u"", 200, 200, 0, 0);
    dialog.SetMinSize(c.minW, c.minH);
    dialog.SetMaxSize(c.maxW, c.maxH);
    const CommonWebDialog::TrackingLimits limits = dialog.GetTrackingLimits();
    EXPECT_EQ(limits.minWidth, c.expected.minWidth);
    EXPECT_EQ(limits.minHeight, c.expected.minHeight);
    EXPECT_EQ(limits.maxWidth, c.expected.maxWidth) << c.maxW;
    EXPECT_EQ(limits.maxHeight, c.expected.maxHeight) << c.maxH;
  }
}

// Each scripted press answers the dialog once. In the first case OK leaves the dialog open, and
// with the script used up the backend's Escape ends it. Whatever the way out, DialogIsClosed must
// run exactly once and the view must be gone when ShowModal returns.
TEST_F(WebDialogTest, ModalResults) {
  struct Case {
    std::vector<uint32_t> presses;
    intptr_t result;
  };
  const Case cases[] = {
      {{mfc::IDOK}, mfc::IDCANCEL},  // Enter does nothing; then Escape
      {{mfc::IDCANCEL}, mfc::IDCANCEL},
      {{kCloseWithOne}, 1},
  };
  for (const Case& c : cases) {
    for (uint32_t press : c.presses) backend.ScriptDialog(kTemplateId, {}, press);
    TestWebDialog dialog(u"", 200, 200, 0, 0);
    EXPECT_EQ(dialog.ShowModal(), c.result);
    EXPECT_EQ(dialog.closedCalls, 1);
    EXPECT_FALSE(dialog.IsWebViewCreated());
  }
}

// Settings made while there is no window have no view to go to, so the dialog has to keep them and
// apply them when it creates one. The test then plays the engine's part in closing, step by step.
TEST_F(WebDialogTest, WhatCameBeforeTheWindowReachesTheView) {
  TestWebDialog dialog(u"", 200, 200, 0, 0);
  dialog.SetURL(u"client://first/");
  dialog.RegisterActionCallback(u"named", new Named);
  dialog.SetHtml(u"<p>hello</p>");
  dialog.EnableScrollbars(false);
  ASSERT_TRUE(dialog.ShowNonModal(true));
  mirova::webengine::WebView* view = dialog.GetWebView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(engine.parents.back(), dialog.m_hWnd);
  EXPECT_FALSE(engine.handlers.back()->IsScrollbarsEnabled());
  // The browser appears only here, after the view was set up. The single load expected below shows
  // that the address isn't loaded first and then replaced by the page.
  engine.Appear();
  // The page written from the text replaces the address.
  const std::string page = "file://" + view->Impl().tempPagePath.ToUtf8();
  EXPECT_EQ(engine.browser->loads, std::vector<std::string>{page});
  EXPECT_TRUE(view->Impl().RunAction(1, u"named", {}));
  dialog.GoHome();
  EXPECT_EQ(engine.browser->loads.back(), "client://first/");

  // The close waits for the browser, then the window goes and the view with it.
  dialog.CloseDialog();
  // The false is a request to close, not a forced close. The window has to stay until the browser
  // has agreed through DoClose; only then may WM_CLOSE destroy it.
  EXPECT_EQ(engine.browser->closeCalls, std::vector<bool>{false});
  EXPECT_NE(dialog.m_hWnd, nullptr);
  engine.handlers.back()->DoClose(engine.browser);
  dialog.SendMessage(mfc::WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(dialog.IsWebViewCreated());
  engine.handlers.back()->OnBeforeClose(engine.browser);
  // The view outlives its window until the browser reports its end and the queued tasks have run.
  // The old pointer is then only asked about, never followed.
  engine.runner->Drain();
  EXPECT_FALSE(mirova::webengine::WebView::IsLiveWebView(view));
}

// Appear is never called, so there is no browser whose end could be awaited. The view must then go
// together with the window, or it would be left behind for good.
TEST_F(WebDialogTest, AViewWithoutABrowserGoesWithItsDialog) {
  TestWebDialog dialog(u"", 200, 200, 0, 0);
  ASSERT_TRUE(dialog.ShowNonModal(true));
  mirova::webengine::WebView* view = dialog.GetWebView();
  dialog.SendMessage(mfc::WM_CLOSE, 0, 0);
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  EXPECT_FALSE(mirova::webengine::WebView::IsLiveWebView(view));
}

TEST_F(WebDialogTest, ActivationGivesThePageTheFocusOnce) {
  TestWebDialog dialog(u"", 200, 200, 0, 0);
  ASSERT_TRUE(dialog.ShowNonModal(true));
  engine.Appear();
  // The low half of wParam is 1 for activation and 0 for deactivation. Focus isn't given inside
  // the message but noted as pending and carried out later from the main loop.
  dialog.SendMessage(mfc::WM_ACTIVATE, 1, 0);
  EXPECT_TRUE(dialog.IsFocusPending());
  dialog.SendMessage(mfc::WM_ACTIVATE, 0, 0);
  EXPECT_FALSE(dialog.IsFocusPending()) << "deactivation cancels";
  dialog.SendMessage(mfc::WM_ACTIVATE, 1, 0);
  // A second activation while the first is still pending must not ask twice: one focus call is
  // expected in all, and none for the activation that was cancelled.
  dialog.SendMessage(mfc::WM_ACTIVATE, 1, 0);
  const gint64 end = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
  while (dialog.IsFocusPending() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(engine.browser->focusCalls, std::vector<bool>{true});
  // Minimised counts as inactive.
  dialog.SendMessage(mfc::WM_ACTIVATE, 1 | (1 << 16), 0);
  EXPECT_FALSE(dialog.IsFocusPending());
  // Closed as the program closes it: the page's browser goes first, and
  // with it the view.
  dialog.SendMessage(mfc::WM_CLOSE, 0, 0);
  engine.handlers.back()->OnBeforeClose(engine.browser);
  engine.runner->Drain();
}

}  // namespace
