// The on-screen and main views on the recording backend: the OpenGL error
// box, the viewport, and the window events as they reach the document's tool
// stack, the typed-value text, the tips and the animation timer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/feature_switches.h"
#include "model/core/active_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/framework/cmd_ui.h"
#include "viewer/view/viewer_hooks.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "common/utils/string_table.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "ui/controls/screen.h"
#include "ui/controls/title_tip.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/printing.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "model/scenes/view_definition.h"
#include "viewer/app/viewer_view.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/app/sliding_trays.h"
#include "viewer/view/slideshow.h"
#include "viewer/view/base_doc.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/tests/support/RecordingRenderer.h"
#include "viewer/view/tests/support/ScriptedTool.h"

using mirova::mfc::CPoint;
using mirova::mfc::CRect;
using mirova::mfc::RecordingBackend;
using mirova::geometry::CPoint3d;
using mirova::testing::NoticeLog;
using mirova::testing::RecordingRenderer;
using mirova::testing::ScriptedTool;
using mirova::testing::ToolLog;
using mirova::utils::mirova_ustring;
using mirova::viewer::SetSlidingTraysCloser;
using mirova::viewer::SlidingTraysCloser;
namespace mfc = mirova::mfc;

namespace {

// Lives in the fixture, so the last view leaving must not delete it.
class ViewerTestDoc : public mfc::CDocument, public CBaseDoc {
 public:
  ViewerTestDoc() { m_bAutoDelete = false; }
};

// Keeps each viewport as text in the form x,y,width,height, so a test can compare the whole list
// at once, for example with 0,0,400,300.
class ViewportHelper : public mirova::testing::ViewStateHelper {
 public:
  void SetViewport(int x, int y, int width, int height) override {
    viewports.push_back(std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
                        std::to_string(height));
  }
  std::vector<std::string> viewports;
};

// The context check is scripted: MakeCurrent notes the call and answers with the inherited
// hasContext, which tests set to choose whether the view finds a usable context. The helper is
// mutable because the const getter must hand out a non-const pointer to it.
class ViewRenderer : public RecordingRenderer {
 public:
  mirova::gl::IDrawingHelper* GetDrawingHelper() const override { return &viewportHelper; }
  bool MakeCurrent() override {
    Note("MakeCurrent");
    return hasContext;
  }
  mutable ViewportHelper viewportHelper;
};

// Answers the wheel as scripted.
class WheelTool : public ScriptedTool {
 public:
  using ScriptedTool::ScriptedTool;
  // The base call is made for its log entry and its answer is dropped; takesWheel decides whether
  // the view sees the wheel as handled. A declined wheel is thus still logged.
  bool OnMouseWheel(int32_t flags, int32_t direction, WindowPoint point, IDesignView* view) override {
    ScriptedTool::OnMouseWheel(flags, direction, point, view);
    return takesWheel;
  }
  // Off by default, so a key press goes on to become a typed character even with this tool active.
  bool takesKeys = false;
  bool OnKeyDown(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) override {
    ScriptedTool::OnKeyDown(key, repeat, keyFlags, view);
    return takesKeys;
  }
  bool takesWheel = true;
};

// The view under test with a switchable OpenGL start. With failWith at -1 the real
// InitializeOpenGL runs; at 0 or above that number is stored as the error and the start fails.
// Zero is therefore a failure too, one that records no error code.
class TestViewerView : public CViewerView {
 public:
  TestViewerView() : TestViewerView(new ViewRenderer()) {}

  bool InitializeOpenGL() override {
    ++initializeCalls;
    if (failWith >= 0) {
      SetOpenGLError(failWith);
      return false;
    }
    return CViewerView::InitializeOpenGL();
  }

  // Refers to the object the base class owns, so it may be used only while the view exists.
  ViewRenderer& renderer;
  int initializeCalls = 0;
  int failWith = -1;

 private:
  // Takes a raw pointer so that the owning unique_ptr and the renderer reference come from the
  // same object. The base is built first and takes ownership; the address stays good for the
  // reference after that.
  explicit TestViewerView(ViewRenderer* raw)
      : CViewerView(std::unique_ptr<vellomar::graphics::IRenderer>(raw)), renderer(*raw) {}
};

// Adds up the absolute differences of the three components, so the tolerance of 1e-9 covers them
// together. A NaN in either vector makes the comparison false.
bool SameDirection(const mirova::geometry::CUnitVector3d& a, const mirova::geometry::CUnitVector3d& b) {
  return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) < 1e-9;
}

// Counts its frames and goes on until stopped.
class CountingAnimation : public IAnimation {
 public:
  // Counts into the caller's variable, which must stay alive as long as the animation can still be
  // asked for a frame.
  explicit CountingAnimation(int& frames) : frames_(frames) {}
  bool NextFrame(IDesignView* /*view*/) override {
    ++frames_;
    return true;
  }
  void Stop() override {}
  void Pause(bool /*paused*/) override {}
  // Deletes itself, so instances have to come from new and must not be touched after Release.
  void Release() override { delete this; }

 private:
  int& frames_;
};

// Stands in for the status bar's value field. Each SetValue is kept as the text followed by + or -
// for the flag: 23 with the flag set becomes 23+, and an emptied box with it unset is a lone -.
class ValueBox : public StatusBar::UI {
 public:
  bool IsValueEnabled() override { return enabled; }
  void SetValue(const mirova_ustring& text, bool flag) override { values.push_back(text.ToUtf8() + (flag ? "+" : "-")); }
  bool enabled = true;
  std::vector<std::string> values;
};

// Builds a 400 by 300 view inside a 640 by 480 frame, joined to a document held by the fixture.
// Tests inject window messages through backend, then read the effects from the tool log, the value
// box, the message boxes or the camera. The pixel positions in the tests rely on these sizes.
class ViewerViewTest : public ::testing::Test {
 protected:
  // The value box and the fake screen are installed before the view exists, so creating it already
  // meets them. The frame comes before the view, which needs it as parent, and the document
  // reaches the view through the create context.
  void SetUp() override {
    FeatureSwitches::Reset();
    StatusBar::SetUI(&valueBox);
    previousScreen = mirova::controls::SetScreen(&screen);
    frame.Create(u"frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0);
    // The fixture never deletes this view itself; TearDown ends it through DestroyWindow.
    view = new TestViewerView();
    mfc::CCreateContext context;
    context.m_pCurrentDoc = &doc;
    ASSERT_TRUE(view->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 0, 400, 300), &frame, 59648, &context));
    // Tips show only over the focused view.
    screen.focus = view->GetSafeHwnd();
    screen.cursor = {300, 300};
    // Drops whatever creation logged, so a test starts from an empty log.
    log.events.clear();
  }
  // Runs even when an assertion in SetUp failed, hence the null check. The view goes before its
  // parent frame. The value box and the screen are members of the fixture, so the global pointers
  // to them must be taken back before it dies.
  void TearDown() override {
    if (view != nullptr) view->DestroyWindow();
    frame.DestroyWindow();
    StatusBar::ResetUI();
    mirova::controls::SetScreen(previousScreen);
  }
  // Waiting for its delay or shown.
  static bool Up(const mirova::controls::CTitleTip& tip) { return tip.IsWindowVisible() || tip.IsArmed(); }
  // The point is a by-value copy that ClientToScreen rewrites in place, so the caller's point
  // keeps its client coordinates.
  CPoint OnScreen(CPoint client) const {
    view->mfc::CWnd::ClientToScreen(&client);
    return client;
  }
  // The bottom tool of the stack.
  ScriptedTool* PushTool(const std::string& name, int32_t id = 1) {
    // Always a WheelTool, whatever the return type says, which is why tests may static_cast the
    // result to reach takesWheel and takesKeys. The log is emptied after the push, so events from
    // becoming active don't show up in a test's expectations.
    auto* tool = new WheelTool(log, name);
    doc.GetToolManager().PushTool(tool, id, false);
    log.events.clear();
    return tool;
  }
  // Returns the logged events in order and empties the log, so two calls never report the same
  // event. Activate and Deactivate entries are left out, while Suspend and Resume stay. Tests also
  // call it and ignore the result, just to start from an empty log.
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    for (const std::string& event : log.events)
      if (event.find(".Activate") == std::string::npos && event.find(".Deactivate") == std::string::npos)
        events.push_back(event);
    log.events.clear();
    return events;
  }
  mfc::HWND Window() const { return view->GetSafeHwnd(); }
  // Returns a copy, so a camera taken before an action keeps its values and can be compared with
  // one taken after.
  CCamera Camera() const { return CCamera(view->GetViewDefinitionConst()->GetCamera()); }
  // A left drag at the viewport's edge starts panning.
  void StartAutopan() {
    // One pixel from the top left corner counts as the edge. The assertion leaves this helper
    // only; the test that called it goes on.
    view->UpdateAutopan(1, 1);
    ASSERT_TRUE(view->IsAutopanning());
  }

  // Outlives the document, whose tools write into it as they go.
  ToolLog log;
  RecordingBackend backend;
  ValueBox valueBox;
  mirova::controls::FakeScreen screen;
  mirova::controls::IScreen* previousScreen = nullptr;
  ViewerTestDoc doc;
  mfc::CWnd frame;
  TestViewerView* view = nullptr;
};

using Strings = std::vector<std::string>;

// --- the OpenGL error box ----------------------------------------------------------------

TEST_F(ViewerViewTest, OpenGLFailureShowsTheStepThatFailed) {
  // Fetched from the same string table the view would use, so the comparison holds for a
  // translated text as well.
  const mirova_ustring intro = mirova::utils::GetString(
      "Vellomar was unable to initialize OpenGL!\nPlease make sure you have installed the correct\ndrivers for your "
      "graphics card.");
  struct Case {
    int code;
    mirova_ustring tail;
    int storedCode;
  };
  // Code 4 names the failed step and stays stored as 4. Code 9 adds the Error label with nothing
  // after it. Codes 0 and 12 show the introduction alone, and both end up stored as 9.
  const Case cases[] = {
      {0, u"", 9},
      {4, u"\r\n\r\nError: wglCreateContext failed", 4},
      {9, u"\r\n\r\nError: ", 9},
      {12, u"", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    view->renderer.hasContext = false;
    view->failWith = c.code;
    // Clears what the previous round stored, so the code checked at the end comes from this round.
    view->SetOpenGLError(0);
    // The backend keeps all boxes of the test, so each round checks that exactly one was added
    // instead of counting from zero.
    const size_t boxes = backend.MessageBoxes().size();
    view->CheckOpenGL();
    ASSERT_EQ(backend.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(backend.MessageBoxes().back().text, intro + c.tail);
    EXPECT_EQ(backend.MessageBoxes().back().type, mfc::MB_OK);
    EXPECT_EQ(view->GetOpenGLError(), c.storedCode);
  }
}

// A context that can be made current is enough: the start is not even attempted, so there is no
// box and no error code.
TEST_F(ViewerViewTest, ARendererWithAContextNeedsNoInitialisation) {
  view->renderer.hasContext = true;
  view->OnInitialUpdate();
  EXPECT_EQ(view->initializeCalls, 0);
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(view->GetOpenGLError(), 0);
}

TEST_F(ViewerViewTest, WithoutAGLWindowTheClassicPathReportsNoDeviceContext) {
  // The recording backend has no GL host, so the device-context step fails.
  view->renderer.hasContext = false;
  // failWith is still -1, so this one call passes through the override into the real
  // InitializeOpenGL.
  view->OnInitialUpdate();
  EXPECT_EQ(view->initializeCalls, 1);
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  // Error 9 belongs to the device-context step. The start ends there, which is why no surface was
  // attached.
  EXPECT_EQ(view->GetOpenGLError(), 9);
  EXPECT_EQ(view->renderer.Count("AttachSurface"), 0);
}

TEST_F(ViewerViewTest, SlugWithoutOpenGLAttachesTheSurfaceAndMakesNoContext) {
  // SlugUseOpenGL stands only in the second list, which makes this the case without OpenGL. The
  // missing context then causes no start and no message box: the view creates device resources and
  // attaches its surface once each.
  FeatureSwitches::Enable({"UseSlugRenderer"}, {"UseSlugRenderer", "SlugUseOpenGL"});
  view->renderer.hasContext = false;
  view->OnInitialUpdate();
  FeatureSwitches::Reset();
  EXPECT_EQ(view->initializeCalls, 0);
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(view->renderer.Count("CreateDeviceResources"), 1);
  EXPECT_EQ(view->renderer.Count("AttachSurface"), 1);
}

// --- viewport, erasing, surfaces ---------------------------------------------------------------

TEST_F(ViewerViewTest, ResetViewportFollowsAPositiveClientAreaAndAlwaysClearsTheFlag) {
  // Forgets the viewports set while the view was created, so the list holds just the one from this
  // reset.
  view->renderer.viewportHelper.viewports.clear();
  view->SetViewportReset(true);
  view->ResetViewport();
  EXPECT_EQ(view->renderer.viewportHelper.viewports, Strings{"0,0,400,300"});
  EXPECT_FALSE(view->IsViewportReset());

  // Zero wide and 50 high: one empty side is enough for no viewport to be set, yet the flag must
  // still drop. The list is cleared after the move, so a viewport set by the resize itself does
  // not count.
  view->MoveWindow(CRect(0, 0, 0, 50));
  view->renderer.viewportHelper.viewports.clear();
  view->SetViewportReset(true);
  view->ResetViewport();
  EXPECT_TRUE(view->renderer.viewportHelper.viewports.empty());
  EXPECT_FALSE(view->IsViewportReset());
}

TEST_F(ViewerViewTest, NothingIsErasedAndTheSurfaceIsTheClientArea) {
  // A nonzero answer tells the system that the background needs no erasing, so it isn't painted
  // before the view draws.
  EXPECT_EQ(view->SendMessage(mfc::WM_ERASEBKGND), 1);
  EXPECT_EQ(view->GetWidth(), 400u);
  EXPECT_EQ(view->GetHeight(), 300u);
  EXPECT_EQ(static_cast<int>(view->GetFormat()), 2);
  EXPECT_NE(view->GetStyle() & (mfc::WS_CLIPSIBLINGS | mfc::WS_CLIPCHILDREN), 0u);
}

TEST_F(ViewerViewTest, PaintingIsSkippedWhileSuspendedAndResetsTheViewportFirst) {
  // While drawing is suspended, OnDraw must leave before it touches the context, so MakeCurrent
  // stays at 0 calls. The flag for a viewport reset is set only for the second draw.
  view->SetDrawingSuspended(true);
  mfc::CDC dc(view, CRect(0, 0, 400, 300));
  view->OnDraw(&dc);
  EXPECT_EQ(view->renderer.Count("MakeCurrent"), 0);
  view->SetDrawingSuspended(false);
  view->SetViewportReset(true);
  view->renderer.viewportHelper.viewports.clear();
  view->OnDraw(&dc);
  EXPECT_EQ(view->renderer.Count("MakeCurrent"), 1);
  EXPECT_FALSE(view->IsViewportReset());
  // The first viewport of the draw has to be the full client area; whatever is set later in the
  // same draw is not looked at.
  EXPECT_EQ(view->renderer.viewportHelper.viewports.front(), "0,0,400,300");
}

// --- window events -----------------------------------------------------------------------------

TEST_F(ViewerViewTest, MouseMovesReachTheToolOncePerPointAndSayWhenTheMouseEnters) {
  PushTool("a");
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(10, 10), 0);
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(10, 10), 0);
  // Two moves to the same point give one Move, and the tool hears the Move before the Enter.
  EXPECT_EQ(Events(), (Strings{"a.Move(0)", "a.Enter"}));
  EXPECT_EQ(view->SendMessage(mfc::WM_MOUSELEAVE), 1);
  EXPECT_EQ(Events(), Strings{"a.Leave"});
  // After the leave, the next move counts as entering again. The held left button is not passed
  // on: the tool still logs Move(0). At (12, 10) the drag is too far from the edge to start
  // panning.
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(12, 10), mfc::MK_LBUTTON);
  EXPECT_EQ(Events(), (Strings{"a.Move(0)", "a.Enter"}));
  EXPECT_FALSE(view->IsAutopanning());
  // Only a left drag near the edge pans.
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(1, 10), 0);
  EXPECT_FALSE(view->IsAutopanning());
  // One pixel further down than the move before, because a repeated point would be dropped before
  // it could start anything.
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(1, 11), mfc::MK_LBUTTON);
  EXPECT_TRUE(view->IsAutopanning());
}

// The pointer back over the view while another window has the focus hands
// that window to the frame's trays (which slide an auto-hidden one back in);
// over the focused view nothing is handed over.
TEST_F(ViewerViewTest, APointerOverTheViewWithoutTheFocusHandsTheFocusWindowToTheTrays) {
  std::vector<mfc::CWnd*> handed;
  // The closer is process-wide and captures the local vector, so the previous one has to be back
  // before this test returns.
  const SlidingTraysCloser previous =
      SetSlidingTraysCloser([&](mfc::CWnd* focus) { handed.push_back(focus); });
  mfc::CWnd panelControl;
  ASSERT_TRUE(panelControl.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 0, 20, 20), &frame, 7));
  panelControl.SetFocus();
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(10, 10), 0);
  EXPECT_EQ(handed, std::vector<mfc::CWnd*>{&panelControl});
  view->SetFocus();
  // Every move in this test goes to a new point, so none is ignored as a repeat. With the focus on
  // the view the list stays at one entry.
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(20, 10), 0);
  EXPECT_EQ(handed.size(), 1u);
  SetSlidingTraysCloser(previous);
  panelControl.SetFocus();
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(30, 10), 0);  // none installed: nothing happens
  EXPECT_EQ(handed.size(), 1u);
  panelControl.DestroyWindow();
}

// The limit is 50 pixels on each axis, counted from the last point that was let through, here
// (100, 100). A move to (150, 150) is 50 on both axes and keeps the text, though the straight
// distance is about 70.7. A move to (151, 100) is 51 on one axis, clears the text and reaches the
// tool. Swallowed moves leave the remembered point alone, so small steps are not measured from one
// another.
TEST_F(ViewerViewTest, TypedTextSurvivesSmallMovesAndGoesOnALargeOne) {
  PushTool("a");
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(100, 100), 0);
  backend.InjectChar(Window(), u'5');
  ASSERT_EQ(view->GetTypedText(), u"5");
  // Called to empty the log of the first move and the typed character.
  Events();
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(150, 150), 0);
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(60, 51), 0);
  EXPECT_EQ(view->GetTypedText(), u"5");
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(view->GetLastMousePoint(), CPoint(100, 100));
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(151, 100), 0);
  EXPECT_TRUE(view->GetTypedText().empty());
  EXPECT_EQ(valueBox.values.back(), "-");  // as Escape leaves the box
  EXPECT_EQ(Events(), Strings{"a.Move(0)"});
}

TEST_F(ViewerViewTest, DeleteRemovesTheCharacterAfterTheCursorAndTheBoxShowsIt) {
  for (char16_t c : {u'1', u'2', u'3'}) backend.InjectChar(Window(), c);
  // Home puts the cursor before the 1, so Delete takes the 1 and leaves 23.
  backend.InjectKeyPress(Window(), mfc::VK_HOME);
  backend.InjectKeyPress(Window(), mfc::VK_DELETE);
  EXPECT_EQ(view->GetTypedText(), u"23");
  EXPECT_EQ(valueBox.values.back(), "23+");
}

// As a view takes the focus when a click activates it: the keys that follow
// are the view's, whatever control had them before.
TEST_F(ViewerViewTest, APressOrDoubleClickInTheViewTakesTheFocusFromAControl) {
  mfc::CWnd box;
  ASSERT_TRUE(box.Create(u"box", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(410, 0, 600, 20), &frame, 7));
  struct Case {
    uint32_t down, up;
    uint32_t flags;
  };
  // A double click arrives as its own message in place of a second press, so each button is tried
  // with both. The matching release is the same for the two.
  const Case cases[] = {{mfc::WM_LBUTTONDOWN, mfc::WM_LBUTTONUP, mfc::MK_LBUTTON},
                        {mfc::WM_RBUTTONDOWN, mfc::WM_RBUTTONUP, mfc::MK_RBUTTON},
                        {mfc::WM_MBUTTONDOWN, mfc::WM_MBUTTONUP, mfc::MK_MBUTTON},
                        {mfc::WM_LBUTTONDBLCLK, mfc::WM_LBUTTONUP, mfc::MK_LBUTTON},
                        {mfc::WM_RBUTTONDBLCLK, mfc::WM_RBUTTONUP, mfc::MK_RBUTTON},
                        {mfc::WM_MBUTTONDBLCLK, mfc::WM_MBUTTONUP, mfc::MK_MBUTTON}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.down);
    // The press at the end of the previous round left the focus in the view, so it goes back to
    // the box first.
    box.SetFocus();
    // A release alone does not take it.
    backend.InjectMouse(Window(), c.up, CPoint(20, 20), 0);
    EXPECT_EQ(mfc::CWnd::GetFocus(), &box);
    backend.InjectMouse(Window(), c.down, CPoint(20, 20), c.flags);
    EXPECT_EQ(mfc::CWnd::GetFocus(), view);
    backend.InjectMouse(Window(), c.up, CPoint(20, 20), 0);
  }
  box.DestroyWindow();
}

TEST_F(ViewerViewTest, EnterAndEscapeGoToTheToolOrTheTypedText) {
  PushTool("a");
  struct Case {
    const char* typed;
    char16_t key;
    Strings events;
    const char16_t* textAfter;
  };
  // Character 13 is Enter and 27 is Escape. With text typed, Enter hands it to the tool as
  // Typed:12, and Escape just clears it without telling the tool. With no text, the tool gets
  // Return or Cancel itself.
  const Case cases[] = {
      {"", 13, {"a.Return"}, u""},
      {"12", 13, {"a.Typed:12"}, u""},
      {"", 27, {"a.Cancel(0)"}, u""},
      {"7", 27, {}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(int(c.key)));
    for (const char* p = c.typed; *p != 0; ++p) backend.InjectChar(Window(), static_cast<char16_t>(*p));
    // Both logs are emptied after the typing, so what follows belongs to the Enter or Escape
    // alone.
    valueBox.values.clear();
    Events();
    backend.InjectChar(Window(), c.key);
    EXPECT_EQ(Events(), c.events);
    EXPECT_EQ(view->GetTypedText(), c.textAfter);
    if (c.key == 27 && *c.typed != 0) {
      EXPECT_EQ(valueBox.values, Strings{"-"});
    }
  }
}

TEST_F(ViewerViewTest, TypedCharactersAreBracketedAndShown) {
  // A space on its own leaves nothing behind. The opening bracket brings its closing one, and the
  // 3 lands between them, giving [3].
  backend.InjectChar(Window(), u' ');
  backend.InjectChar(Window(), u'[');
  backend.InjectChar(Window(), u'3');
  EXPECT_EQ(view->GetTypedText(), u"[3]");
  EXPECT_EQ(valueBox.values.back(), "[3]+");
  // While the value box is disabled, characters are refused and the text already typed stays.
  valueBox.enabled = false;
  backend.InjectChar(Window(), u'4');
  EXPECT_EQ(view->GetTypedText(), u"[3]");
}

TEST_F(ViewerViewTest, AutoRepeatReachesNoToolAndTypesNothing) {
  PushTool("a");
  // A held key repeats both its key and its character message, so both kinds are tried, along with
  // a repeated Enter. The fresh press afterwards shows the tool does receive keys; 65 is the code
  // of A.
  backend.InjectKeyDown(Window(), 'A', /*repeat=*/true);
  backend.InjectChar(Window(), u'A', /*repeat=*/true);
  backend.InjectChar(Window(), 13, /*repeat=*/true);
  EXPECT_TRUE(Events().empty());
  EXPECT_TRUE(view->GetTypedText().empty());
  backend.InjectKeyDown(Window(), 'A');
  backend.InjectKeyUp(Window(), 'A');
  EXPECT_EQ(Events(), (Strings{"a.KeyDown(65)", "a.KeyUp(65)"}));
}

TEST_F(ViewerViewTest, AKeyTheToolTakesProducesNoCharacter) {
  auto* tool = static_cast<WheelTool*>(PushTool("a"));
  tool->takesKeys = true;
  // The tool accepts the key down, so the character that belongs to it must not be typed. The 6
  // later gets through because the tool declines that key.
  backend.InjectKeyPress(Window(), '5', u'5');
  EXPECT_TRUE(view->GetTypedText().empty());
  tool->takesKeys = false;
  backend.InjectKeyPress(Window(), '6', u'6');
  EXPECT_EQ(view->GetTypedText(), u"6");
}

TEST_F(ViewerViewTest, MiddleButtonStacksATemporaryOrbitAndPopsOnlyIt) {
  // A scripted tool under the orbit's menu id. The middle button must still put a real orbit on
  // top of it, and the release must pop that one and not this.
  PushTool("menuOrbit", CViewerView::kOrbitToolId);
  StartAutopan();
  backend.InjectMouse(Window(), mfc::WM_MBUTTONDOWN, CPoint(20, 20), mfc::MK_MBUTTON);
  EXPECT_FALSE(view->IsAutopanning());
  EXPECT_EQ(doc.GetToolManager().GetToolCount(), 2);
  EXPECT_NE(dynamic_cast<CCameraOrbitTool*>(doc.GetToolManager().GetActiveTool()), nullptr);
  // The drag holds autopanning off until the release.
  backend.InjectMouse(Window(), mfc::WM_MBUTTONUP, CPoint(30, 20), 0);
  EXPECT_EQ(doc.GetToolManager().GetToolCount(), 1);
  EXPECT_TRUE(doc.GetToolManager().IsActiveTool(CViewerView::kOrbitToolId));
  // Suspended and resumed but never destroyed: the tool below stays on the stack throughout the
  // drag.
  EXPECT_EQ(Events(), (Strings{"menuOrbit.Suspend", "menuOrbit.OnSuspended(10508)", "menuOrbit.Resume"}));
  EXPECT_FALSE(log.Destroyed("menuOrbit"));
}

TEST_F(ViewerViewTest, AMiddleDragOrbitsAndOverTheWalkToolTurnsAboutTheEye) {
  struct Case {
    int32_t activeId;
    bool eyeMoves;
  };
  // Over an ordinary tool the eye travels around the scene. Over the walk tool the eye stays where
  // it is and only the direction turns. The direction changes in both cases.
  for (const Case& c : {Case{1, true}, Case{CViewerView::kWalkToolId, false}}) {
    SCOPED_TRACE(c.activeId);
    PushTool("active" + std::to_string(c.activeId), c.activeId);
    const CCamera before = Camera();
    backend.InjectMouse(Window(), mfc::WM_MBUTTONDOWN, CPoint(200, 150), mfc::MK_MBUTTON);
    backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(220, 160), mfc::MK_MBUTTON);
    backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(240, 170), mfc::MK_MBUTTON);
    backend.InjectMouse(Window(), mfc::WM_MBUTTONUP, CPoint(240, 170), 0);
    const CCamera after = Camera();
    EXPECT_EQ(!after.Eye.IsEqual(before.Eye, 1e-9), c.eyeMoves);
    EXPECT_FALSE(SameDirection(after.GetDirection(), before.GetDirection()));
    EXPECT_TRUE(doc.GetToolManager().IsActiveTool(c.activeId));
    // Empties the stack again, so the next round has its own tool alone at the bottom.
    doc.GetToolManager().PopTool();
  }
}

TEST_F(ViewerViewTest, AltAddsItsBitToEveryButtonEvent) {
  PushTool("a");
  const uint32_t messages[] = {mfc::WM_LBUTTONDOWN, mfc::WM_LBUTTONUP,   mfc::WM_LBUTTONDBLCLK,
                               mfc::WM_RBUTTONDOWN, mfc::WM_RBUTTONUP, mfc::WM_RBUTTONDBLCLK};
  int stops = 0;
  for (uint32_t message : messages) {
    // Panning is started again before each message, so every one of the six has to stop it by
    // itself. Carrying on from a stopped state would let later messages pass unnoticed.
    StartAutopan();
    backend.InjectMouse(Window(), message, CPoint(5, 5), mfc::MK_ALT | mfc::MK_SHIFT);
    if (!view->IsAutopanning()) ++stops;
  }
  const Strings toolEvents = Events();
  EXPECT_EQ(stops, 6);
  // The test tool logs no right double click; the stop before it shows it was routed.
  EXPECT_EQ(toolEvents,
            (Strings{"a.LDown(36)", "a.LUp(36)", "a.LDbl(36)", "a.ContextMenu(36)", "a.RDown(36)", "a.RUp(36)"}));
  EXPECT_EQ(view->renderer.Count("MakeCurrent"), 1);
}

TEST_F(ViewerViewTest, MiddleDoubleClickCentresWithoutATool) {
  PushTool("a");
  StartAutopan();
  const CCamera before = Camera();
  // The tool must hear nothing of this click: the view moves the camera itself.
  backend.InjectMouse(Window(), mfc::WM_MBUTTONDBLCLK, CPoint(40, 50), 0);
  EXPECT_FALSE(view->IsAutopanning());
  EXPECT_TRUE(Events().empty());
  // What lay at the pixel comes to the centre: the camera moves, its direction stays.
  EXPECT_FALSE(Camera().Eye.IsEqual(before.Eye, 1e-9));
  EXPECT_TRUE(SameDirection(Camera().GetDirection(), before.GetDirection()));
}

TEST_F(ViewerViewTest, TheWheelCountsZeroAsDownAndZoomsWhenTheToolDeclines) {
  auto* tool = static_cast<WheelTool*>(PushTool("a"));
  // The direction is 1 for a positive turn and -1 otherwise, so a turn of 0 comes out as down.
  backend.InjectWheel(Window(), 0, CPoint(7, 8), 0);
  backend.InjectWheel(Window(), 120, CPoint(7, 8), 0);
  EXPECT_EQ(Events(), (Strings{"a.Wheel(-1)", "a.Wheel(1)"}));
  tool->takesWheel = false;
  StartAutopan();
  const CCamera before = Camera();
  backend.InjectWheel(Window(), -120, CPoint(7, 8), 0);
  // The tool is asked first and declines. The Suspend and Resume then come from another tool being
  // on top while the view zooms, after which the old tool is active again.
  EXPECT_EQ(Events(), (Strings{"a.Wheel(-1)", "a.Suspend", "a.Resume"}));
  EXPECT_FALSE(view->IsAutopanning());
  EXPECT_FALSE(Camera().Eye.IsEqual(before.Eye, 1e-9));
}

TEST_F(ViewerViewTest, WithoutADocumentCoreNothingIsRouted) {
  // A plain document has no tool manager to offer, so the view has nowhere to send events. It
  // lives on this stack, so it must not delete itself when its view goes, and that view has to be
  // destroyed before the test ends.
  mfc::CDocument plain;
  plain.m_bAutoDelete = false;
  auto* bare = new TestViewerView();
  mfc::CCreateContext context;
  context.m_pCurrentDoc = &plain;
  ASSERT_TRUE(bare->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 0, 100, 100), &frame, 1, &context));
  PushTool("a");
  EXPECT_EQ(bare->GetToolManager(), nullptr);
  backend.InjectMouse(bare->GetSafeHwnd(), mfc::WM_LBUTTONDOWN, CPoint(5, 5), mfc::MK_LBUTTON);
  backend.InjectMouse(bare->GetSafeHwnd(), mfc::WM_MBUTTONDOWN, CPoint(5, 5), mfc::MK_MBUTTON);
  backend.InjectKeyPress(bare->GetSafeHwnd(), 'A', 13);
  // rfind with position 0 matches only at the start of the text, so this asks whether the event
  // came from tool a, which sits on the fixture's document.
  for (const std::string& event : Events()) EXPECT_EQ(event.rfind("a.", 0), std::string::npos) << event;
  bare->DestroyWindow();
}

TEST_F(ViewerViewTest, CreationAttachesTheDocumentsModelAndTheScreen) {
  EXPECT_EQ(view->GetModel(), &doc.GetModel());
  // The cast goes through CDesignView first, so the address compared is that of the IDesignView
  // part inside it.
  EXPECT_EQ(doc.GetModel().GetAttachedView(), static_cast<IDesignView*>(static_cast<CDesignView*>(view)));
  EXPECT_EQ(view->GetScreenMetrics().x, view->GetScreenMetrics().y);
  EXPECT_GT(view->GetScreenMetrics().scale, 0.0f);
}

TEST_F(ViewerViewTest, PlayNeedsASceneShownInTheSlideshow) {
  EXPECT_EQ(view->PlayAnimation(), nullptr);
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text,
            mirova::utils::GetString(
                "To play an animation, you must have at least one scene that is included in the animation."));
  auto* hidden = new CViewPage(u"Hidden");
  hidden->SetShowInSlideshow(false);
  // A scene left out of the slideshow counts as no scene, so the second attempt brings up a second
  // box. With the shown scene added the count stays at 2 and a slideshow starts.
  doc.GetModel().GetPageList()->InsertPage(hidden);
  view->PlayAnimation();
  EXPECT_EQ(backend.MessageBoxes().size(), 2u);
  doc.GetModel().GetPageList()->InsertPage(new CViewPage(u"Shown"));
  EXPECT_FALSE(view->IsAnimating());
  IAnimation* slideshow = view->PlayAnimation();
  EXPECT_EQ(backend.MessageBoxes().size(), 2u);
  EXPECT_NE(dynamic_cast<CSlideshow*>(slideshow), nullptr);
  EXPECT_TRUE(view->IsAnimating());
}

TEST_F(ViewerViewTest, PrintingGoesOnUpToTheDialogsHighestPage) {
  mfc::CDC printer(view, CRect(0, 0, 100, 100));
  printer.SetPrinting(true);
  mfc::CPrintInfo info;
  info.SetMaxPage(3);
  for (const uint32_t page : {3u, 4u}) {
    info.m_nCurPage = page;
    // Set to false for each page, so a true value can only come from OnPrepareDC. With a highest
    // page of 3, page 3 goes on and page 4 stops.
    info.m_bContinuePrinting = false;
    view->OnPrepareDC(&printer, &info);
    EXPECT_EQ(info.m_bContinuePrinting, page <= 3) << page;
  }
}

// --- tips -------------------------------------------------------------------------------------

TEST_F(ViewerViewTest, TipKindsPickTheirTipDelayAndTheValueTipWaitsForTheTextTip) {
  // References to the view's own tips, so the checks further down see their current state.
  const auto& text = view->GetTextTip();
  const auto& value = view->GetValueTip();
  view->ShowTip({10, 20}, u"prompt", 0);
  EXPECT_TRUE(text.IsWindowVisible());
  // Kind 2 reuses the tip that kind 0 showed: it is hidden, takes the new text at once and
  // reappears after 250 milliseconds. The steps of 249 and 1 pin down that limit.
  view->ShowTip({10, 20}, u"hint", 2);
  EXPECT_FALSE(text.IsWindowVisible());
  EXPECT_EQ(text.GetText(), u"hint");
  backend.Advance(std::chrono::milliseconds(249));
  EXPECT_FALSE(text.IsWindowVisible());
  backend.Advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(text.IsWindowVisible());

  // A value tip waits while the text tip is up.
  view->ShowTip({10, 20}, u"3m", 3);
  EXPECT_FALSE(Up(value));
  // Hiding kind 1 also takes down the tip shown as kind 2, because kinds 0 to 2 share the text
  // tip. Kind 3 is the value tip.
  view->HideTip(1);
  EXPECT_FALSE(Up(text));
  EXPECT_TRUE(text.GetText().empty());
  view->ShowTip({10, 20}, u"3m", 3);
  EXPECT_TRUE(Up(value));
  // Kinds 4 and -1 belong to no tip: showing or hiding them changes nothing.
  view->ShowTip({10, 20}, u"ignored", 4);
  view->HideTip(-1);
  EXPECT_TRUE(Up(value));
  EXPECT_EQ(value.GetText(), u"3m");
}

TEST_F(ViewerViewTest, TipsAreMadeAsTheirKindsNeed) {
  const auto& text = view->GetTextTip();
  const auto& value = view->GetValueTip();
  const CPoint at = OnScreen({10, 20});
  const CPoint cursor = screen.cursor;
  view->ShowTip({10, 20}, u"prompt", 0);
  ASSERT_TRUE(text.IsWindowVisible());
  // The text tip sits 5 pixels right of and below the point, the value tip 10. Their cursor areas
  // differ as well: with the cursor at (300, 300) the text tip's runs from 280 to 320 on both
  // axes, the value tip's from 298 to 302.
  EXPECT_EQ(text.GetTipRect().TopLeft(), CPoint(at.x + 5, at.y + 5));
  EXPECT_EQ(text.GetCursorArea(), CRect(cursor.x - 20, cursor.y - 20, cursor.x + 20, cursor.y + 20));
  view->HideTip(0);

  view->ShowTip({10, 20}, u"3m", 3);
  EXPECT_FALSE(value.IsWindowVisible());
  backend.Advance(std::chrono::milliseconds(250));
  ASSERT_TRUE(value.IsWindowVisible());
  EXPECT_EQ(value.GetTipRect().TopLeft(), CPoint(at.x + 10, at.y + 10));
  EXPECT_EQ(value.GetCursorArea(), CRect(cursor.x - 2, cursor.y - 2, cursor.x + 2, cursor.y + 2));

  // Both ignore mouse moves, however far.
  view->ShowTip({10, 20}, u"prompt", 1);
  backend.InjectMouse(Window(), mfc::WM_MOUSEMOVE, CPoint(390, 290), 0);
  EXPECT_TRUE(text.IsWindowVisible());
  EXPECT_TRUE(value.IsWindowVisible());
}

TEST_F(ViewerViewTest, EachTipHidesOnTheMessagesOfItsOwnList) {
  // A left release hides the value tip only; a right press hides both.
  view->ShowTip({10, 10}, u"3m", 3);
  view->ShowTip({10, 10}, u"prompt", 1);
  backend.InjectMouse(Window(), mfc::WM_LBUTTONUP, CPoint(10, 10), 0);
  EXPECT_FALSE(Up(view->GetValueTip()));
  EXPECT_TRUE(Up(view->GetTextTip()));
  // The text tip has to be gone before the value tip is asked for again, since a value tip doesn't
  // appear while the text tip is up. For the same reason the value tip is shown first in both
  // halves.
  view->HideTip(1);
  view->ShowTip({10, 10}, u"3m", 3);
  view->ShowTip({10, 10}, u"prompt", 1);
  backend.InjectMouse(Window(), mfc::WM_RBUTTONDOWN, CPoint(10, 10), mfc::MK_RBUTTON);
  EXPECT_FALSE(Up(view->GetValueTip()));
  EXPECT_FALSE(Up(view->GetTextTip()));
}

// --- the animation timer -------------------------------------------------------------------------

TEST_F(ViewerViewTest, TheAnimationTimerFiresOncePerArming) {
  int frames = 0;
  view->SetAnimation(new CountingAnimation(frames));
  // Even with an interval of 0 the frame comes from a timer tick, not from StartAnimationTimer
  // itself.
  view->SetAnimationInterval(0.0);
  view->StartAnimationTimer();
  EXPECT_EQ(view->GetAnimationTimerId(), CViewerView::kAnimationTimerId);
  EXPECT_TRUE(backend.Timers().HasTimer(Window(), CViewerView::kAnimationTimerId));
  backend.Advance(std::chrono::milliseconds(1));
  backend.Advance(std::chrono::milliseconds(50));
  // The animation asked to go on, yet the further 50 milliseconds bring no second frame: the timer
  // removes itself when it fires, and its id returns to 0 until it is armed again.
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(view->GetAnimationTimerId(), 0u);
  EXPECT_FALSE(backend.Timers().HasTimer(Window(), CViewerView::kAnimationTimerId));
  // A timer message with some other id must not advance the animation.
  view->SendMessage(mfc::WM_TIMER, 77);
  EXPECT_EQ(frames, 1);
}

TEST_F(ViewerViewTest, TheTimerWaitsTheAnimationsIntervalAndStoppingForgetsIt) {
  int frames = 0;
  view->SetAnimation(new CountingAnimation(frames));
  // The interval is in seconds: 0.1 is 100 milliseconds, so nothing has happened after 60 and the
  // frame is there after 120. Once it has fired, the stored interval is back at 0.
  view->SetAnimationInterval(0.1);
  view->StartAnimationTimer();
  backend.Advance(std::chrono::milliseconds(60));
  EXPECT_EQ(frames, 0);
  backend.Advance(std::chrono::milliseconds(60));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(view->GetAnimationInterval(), 0.0);
}

}  // namespace

// --- the View and Camera menus' commands --------------------------------------------------

namespace {

// What the command's update entry set; -1 where it left the item alone.
struct UpdateProbe : mfc::CCmdUI {
  explicit UpdateProbe(uint32_t id) : mfc::CCmdUI(id) {}
  void Enable(bool on) override { enabled = on ? 1 : 0; }
  void SetCheck(int check) override { checked = check; }
  int enabled = -1;
  int checked = -1;
};

// Adds what the menu commands need beyond a view: the camera tools, an active model and the hooks
// that find the active view and refresh all views. Commands and their update entries go through
// the view's own command map, so a wrong id there shows up here.
class ViewCommandsTest : public ViewerViewTest {
 protected:
  void SetUp() override {
    ViewerViewTest::SetUp();
    RegisterCameraTools();
    activeModel = std::make_unique<ActiveModelScope>(&doc.GetModel());
    ViewerHooks::Functions hooks;
    // Reads the member at the time of the call, so a test can set activeView to null later and
    // have no active view.
    hooks.getActiveView = [this]() -> IDesignView* { return activeView; };
    hooks.refreshAllViews = [this] { ++refreshes; };
    ViewerHooks::Install(std::move(hooks));
    activeView = view;
    // Takes the redraws made so far as the starting point, so the first count in a test covers
    // that test alone.
    Redraws();
  }
  // The hooks capture this fixture and the active model scope points into its document, so both
  // have to go before the base class takes the view and the frame down.
  void TearDown() override {
    ViewerHooks::Reset();
    CDesignView::SetCameraToolFactory(nullptr);
    CViewerView::SetPlayDialogRunner(nullptr);
    activeModel.reset();
    ViewerViewTest::TearDown();
  }
  // Through the view's command map, as the menu sends it.
  bool Run(uint32_t id) { return view->OnCmdMsg(id, mfc::CN_COMMAND, nullptr, nullptr); }
  // The probe starts at -1 for both values, so a result of 0 or 1 means the update entry really
  // set it.
  UpdateProbe Update(uint32_t id) {
    UpdateProbe probe(id);
    probe.DoUpdate(view, false);
    return probe;
  }
  // Redraw requests since the last call.
  size_t Redraws() {
    // The backend's list only grows, so the difference to the last total is what is new: 5 seen
    // before and 7 now give 2. Calling it without using the result resets the count.
    const size_t count = backend.Find(Window())->invalidations.size();
    const size_t fresh = count - seenRedraws;
    seenRedraws = count;
    return fresh;
  }
  CRenderingOptions& Options() { return *doc.GetModel().GetRenderingOptions(); }
  CToolManager& Tools() { return doc.GetToolManager(); }
  // The eye stands at height 5 and looks at a point 20 away at height 3, in perspective. Both
  // tests of the two-point command start from this camera.
  void LookLevel() {
    view->GetViewDefinition()->SetCameraLookAt(CPoint3d(0, -20, 5), CPoint3d(0, 0, 3), mirova::geometry::CUnitVector3d(0, 0, 1));
    view->GetViewDefinition()->SetPerspective(true);
  }

  std::unique_ptr<ActiveModelScope> activeModel;
  IDesignView* activeView = nullptr;
  int refreshes = 0;
  size_t seenRedraws = 0;
};

using Getter = bool (*)(const CRenderingOptions&);

}  // namespace

// Each plain toggle flips its setting, shows it as the check, and redraws
// this view or refreshes every view.
TEST_F(ViewCommandsTest, ToggleCommandsFlipTheirSettingAndShowItAsTheCheck) {
  struct Row {
    uint32_t id;
    Getter shown;  // what the check shows
    bool refresh;  // all views, else this view's redraw
  };
  // Two rows are not plain getters: 10614 is checked while the edge display mode is 1, and 21980
  // is checked while construction geometry is not hidden, so its getter is negated.
  const Row rows[] = {
      {10603, [](const CRenderingOptions& o) { return o.GetDrawSilhouettes(); }, true},
      {10615, [](const CRenderingOptions& o) { return o.GetDrawDepthQue(); }, true},
      {10604, [](const CRenderingOptions& o) { return o.GetExtendLines(); }, true},
      {10616, [](const CRenderingOptions& o) { return o.GetDrawLineEnds(); }, true},
      {10605, [](const CRenderingOptions& o) { return o.GetJitterEdges(); }, true},
      {10614, [](const CRenderingOptions& o) { return o.GetEdgeDisplayMode() == 1; }, true},
      {10522, [](const CRenderingOptions& o) { return o.GetDisplayDesignAxes(); }, true},
      {59394, [](const CRenderingOptions& o) { return o.GetMaterialTransparency(); }, false},
      {21980, [](const CRenderingOptions& o) { return !o.GetHideConstructionGeometry(); }, false},
      {21155, [](const CRenderingOptions& o) { return o.GetDrawHiddenGeometry(); }, false},
      {21153, [](const CRenderingOptions& o) { return o.GetDrawHiddenObjects(); }, false},
      {21347, [](const CRenderingOptions& o) { return o.GetDisplaySectionPlanes(); }, false},
      {21348, [](const CRenderingOptions& o) { return o.GetDisplaySectionCuts(); }, false},
      {21349, [](const CRenderingOptions& o) { return o.GetSectionCutFilled(); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    // Two rounds try the toggle in both directions and leave each setting as it was for the next
    // row.
    for (int round = 0; round < 2; ++round) {
      const bool before = row.shown(Options());
      EXPECT_EQ(Update(row.id).checked, before ? 1 : 0);
      // Cleared after the Update call and just before the command, so what is counted belongs to
      // the command.
      refreshes = 0;
      Redraws();
      ASSERT_TRUE(Run(row.id));
      EXPECT_EQ(row.shown(Options()), !before);
      EXPECT_EQ(Update(row.id).checked, before ? 0 : 1);
      if (row.refresh) {
        EXPECT_EQ(refreshes, 1);
      }
    }
  }
  // Either hidden flag on: the combined command switches both off; then both on.
  Options().SetDrawHiddenGeometry(true);
  Options().SetDrawHiddenObjects(false);
  EXPECT_EQ(Update(21154).checked, 1);
  Run(21154);
  EXPECT_FALSE(Options().GetDrawHiddenGeometry() || Options().GetDrawHiddenObjects());
  Run(21154);
  EXPECT_TRUE(Options().GetDrawHiddenGeometry() && Options().GetDrawHiddenObjects());
  // Shadows live in the model's shadow settings.
  const bool shadows = doc.GetModel().GetShadowInfo()->GetDisplayShadows();
  // 10602 switches the shadows and 10545 shows them as its check, so two different ids have to
  // agree on one setting.
  Run(10602);
  EXPECT_NE(doc.GetModel().GetShadowInfo()->GetDisplayShadows(), shadows);
  EXPECT_EQ(Update(10545).checked, shadows ? 0 : 1);
}

TEST_F(ViewCommandsTest, RenderModesChangeOnlyWhatDiffersAndTheTextureFollows) {
  // Starts from another mode, so the wireframe command below has something to change.
  Run(10511);
  Redraws();
  {
    NoticeLog notices({"Rendering Options Change"});
    Run(10510);
    EXPECT_EQ(notices.Count("Rendering Options Change"), 1);
    EXPECT_EQ(Redraws(), 1u);
    // A second id for the wireframe mode. As the mode is already set, it must send no notice and
    // ask for no redraw.
    Run(10597);
    EXPECT_EQ(notices.Count("Rendering Options Change"), 1) << "Wireframe again changes nothing";
    EXPECT_EQ(Redraws(), 0u);
  }
  EXPECT_EQ(Update(10510).checked, 1);
  EXPECT_EQ(Update(10598).checked, 0);

  // 10539 sets mode 2 with the texture on, and 10600 shows the same state. 10599 then switches the
  // texture off, which moves the check to 10512. The check thus depends on mode and texture
  // together.
  Run(10539);
  EXPECT_EQ(Options().GetRenderMode(), 2);
  EXPECT_TRUE(Options().GetTexture());
  EXPECT_EQ(Update(10600).checked, 1);
  EXPECT_EQ(Update(10512).checked, 0);
  Run(10599);
  EXPECT_FALSE(Options().GetTexture());
  EXPECT_EQ(Update(10512).checked, 1);
  EXPECT_EQ(Update(10539).checked, 0);

  // Mode 3 with the texture on also counts as textured for the check of 10539.
  Options().SetRenderMode(3);
  Options().SetTexture(true);
  EXPECT_EQ(Update(10539).checked, 1);
  Run(10601);
  EXPECT_EQ(Options().GetRenderMode(), 5);
  EXPECT_EQ(Update(10593).checked, 1);
}

TEST_F(ViewCommandsTest, XrayAndBackEdgesExcludeEachOtherOnlyWhenSwitchedOn) {
  Run(10512);
  // The back-edges command is enabled only while the edge display mode isn't 0, as the last lines
  // of this test show.
  Options().SetEdgeDisplayMode(1);
  Options().SetDrawBackEdges(true);
  Run(10513);
  EXPECT_TRUE(Options().GetModelTransparency());
  EXPECT_FALSE(Options().GetDrawBackEdges());
  Run(10619);
  EXPECT_TRUE(Options().GetDrawBackEdges());
  EXPECT_FALSE(Options().GetModelTransparency());
  // Both are switched on directly in the options, a state the commands don't produce. Switching
  // one off must then leave the other alone, first for back edges and then for x-ray.
  Options().SetModelTransparency(true);
  Run(10619);  // back edges off
  EXPECT_TRUE(Options().GetModelTransparency());
  Options().SetDrawBackEdges(true);
  Run(10596);  // x-ray off
  EXPECT_TRUE(Options().GetDrawBackEdges());
  // X-ray means nothing in wireframe.
  Options().SetModelTransparency(true);
  Run(10510);
  // The option itself is still on, yet in wireframe the command shows as disabled and unchecked.
  const UpdateProbe xray = Update(10513);
  EXPECT_EQ(xray.enabled, 0);
  EXPECT_EQ(xray.checked, 0);
  Run(10512);
  EXPECT_EQ(Update(10619).enabled, 1);
  Options().SetEdgeDisplayMode(0);
  EXPECT_EQ(Update(10619).enabled, 0);
}

TEST_F(ViewCommandsTest, ProjectionCommandsLeaveTwoPointAndMarkTheDocument) {
  LookLevel();
  Run(10627);
  ASSERT_TRUE(view->IsTwoPointPerspective());
  EXPECT_EQ(Update(10627).checked, 1);
  EXPECT_EQ(Update(10519).checked, 0);
  // Cleared after the two-point command, so the modified flag checked below must come from 10519.
  doc.SetModifiedFlag(false);
  Run(10519);
  EXPECT_TRUE(Camera().Perspective);
  EXPECT_FALSE(view->IsTwoPointPerspective());
  EXPECT_EQ(Update(10519).checked, 1);
  EXPECT_TRUE(doc.IsModified());

  Run(10627);
  ASSERT_TRUE(view->IsTwoPointPerspective());
  // 10630 works as a switch: run from two-point perspective it gives a parallel camera, and run
  // again it brings perspective back.
  Run(10630);
  EXPECT_FALSE(Camera().Perspective);
  EXPECT_EQ(Update(10630).checked, 1);
  // Field of View and Walk need a perspective camera.
  EXPECT_EQ(Update(21494).enabled, 0);
  EXPECT_EQ(Update(10520).enabled, 0);
  Run(10630);
  EXPECT_TRUE(Camera().Perspective);
  EXPECT_EQ(Update(10520).enabled, 1);
}

TEST_F(ViewCommandsTest, TwoPointPerspectiveMakesPanTheActiveTool) {
  struct Case {
    const char* label;
    std::vector<uint32_t> stack;  // tool commands run first, bottom first
    int expectedCount;
  };
  // The last command in a row leaves its tool on top. Whether pan is there, lies lower or is
  // missing, the stack must end with pan as its one tool.
  const Case cases[] = {
      {"pan active", {10508, 10523}, 1},
      {"pan lower on the stack", {10523, 10509}, 1},
      {"no pan", {10508, 10509}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tools().Clear();
    LookLevel();
    for (uint32_t id : c.stack) Run(id);
    Run(10627);
    EXPECT_TRUE(view->IsTwoPointPerspective());
    EXPECT_TRUE(Tools().IsActiveTool(CCameraDollyTool::kId));
    EXPECT_EQ(Tools().GetToolCount(), c.expectedCount);
    // Leaves two-point perspective, so the next case enters it anew.
    Run(10519);
  }
}

TEST_F(ViewCommandsTest, ToolCommandsPushWithReplaceAndShowTheToolState) {
  Run(10508);
  CTool* orbit = Tools().GetActiveTool();
  ASSERT_NE(dynamic_cast<CCameraOrbitTool*>(orbit), nullptr);
  EXPECT_EQ(Update(10508).checked, 1);
  EXPECT_EQ(Update(10509).checked, 0);
  // Camera tools do not let themselves be replaced: the stack keeps the old
  // orbit under the new one.
  Run(10508);
  // The first orbit is still alive on the stack, so the new one cannot share its address and
  // comparing pointers is reliable.
  EXPECT_NE(Tools().GetActiveTool(), orbit);
  EXPECT_TRUE(Tools().IsActiveTool(CCameraOrbitTool::kId));
  Run(10509);
  // The check has three states here: 1 for the active tool, 2 for one waiting lower on the stack
  // and 0 for one that isn't there.
  EXPECT_EQ(Update(10508).checked, 2);
  EXPECT_EQ(Update(10509).checked, 1);
  const int count = Tools().GetToolCount();
  // Exit Camera pops only camera tools.
  Run(10530);
  EXPECT_EQ(Tools().GetToolCount(), count - 1);
  PushTool("other", 7);
  Run(10530);
  EXPECT_EQ(Tools().GetActiveToolId(), 7);
}

TEST_F(ViewCommandsTest, FogTakesTheActiveViewsDistancesOnlyTheFirstTime) {
  // A negative distance means not chosen yet. The first switch to fog fills both distances from
  // the active view's near and far planes.
  Options().SetFogStartDist(-1);
  Options().SetFogEndDist(-1);
  view->GetViewDefinition()->SetNearFar(2.5, 900, true);
  Run(10618);
  EXPECT_TRUE(Options().GetDisplayFog());
  EXPECT_EQ(Update(10618).checked, 1);
  EXPECT_DOUBLE_EQ(Options().GetFogStartDist(), view->GetViewDefinition()->GetNearPlane());
  EXPECT_DOUBLE_EQ(Options().GetFogEndDist(), view->GetViewDefinition()->GetFarPlane());
  EXPECT_EQ(refreshes, 1);
  Options().SetFogStartDist(7);
  Options().SetFogEndDist(70);
  // Off and on again: the distances 7 and 70 are already chosen, so they must survive.
  Run(10618);
  Run(10618);
  EXPECT_DOUBLE_EQ(Options().GetFogStartDist(), 7);
  EXPECT_DOUBLE_EQ(Options().GetFogEndDist(), 70);

  Run(10618);
  Options().SetFogStartDist(-1);
  Options().SetFogEndDist(-1);
  // With no active view to ask, the unset distances become 0 and 1000.
  activeView = nullptr;
  Run(10618);
  EXPECT_DOUBLE_EQ(Options().GetFogStartDist(), 0);
  EXPECT_DOUBLE_EQ(Options().GetFogEndDist(), 1000);
}

TEST_F(ViewCommandsTest, SceneCommandsNeedTwoScenesAndPlayRunsTheDialog) {
  doc.GetModel().GetPageList()->InsertPage(new CViewPage(u"One"));
  for (uint32_t id : {10535u, 10536u, 10552u}) EXPECT_EQ(Update(id).enabled, 0) << id;
  // Static because the runner lambda captures nothing and still has to reach the counter. It is
  // set to 0 separately, since a static keeps its value if the test is repeated in one process.
  static int played = 0;
  played = 0;
  CViewerView::SetPlayDialogRunner([](IDesignView*, CSlideshow* slideshow, mfc::CWnd*) {
    if (slideshow != nullptr) ++played;
  });
  // The command is sent although its menu item is disabled, so the command itself has to refuse
  // when there is just one scene.
  Run(10552);
  EXPECT_EQ(played, 0);
  doc.GetModel().GetPageList()->InsertPage(new CViewPage(u"Two"));
  for (uint32_t id : {10535u, 10536u, 10552u}) EXPECT_EQ(Update(id).enabled, 1) << id;
  Run(10552);
  EXPECT_EQ(played, 1);
}

TEST_F(ViewCommandsTest, SectionCommandsOnADocumentThatIsNoCoreDoNothing) {
  struct PlainDoc : mfc::CDocument {
    PlainDoc() { m_bAutoDelete = false; }
  } plain;
  auto* other = new TestViewerView();
  mfc::CCreateContext context;
  context.m_pCurrentDoc = &plain;
  ASSERT_TRUE(other->Create(u"", mfc::WS_CHILD, CRect(0, 0, 10, 10), &frame, 59649, &context));
  // The active model is still the fixture's, so a command that wrongly fell back to it would
  // change these options.
  const int32_t sections = Options().GetSectionDisplayMode();
  const bool filled = Options().GetSectionCutFilled();
  for (uint32_t id : {21347u, 21348u, 21349u, 10510u, 10508u}) other->OnCmdMsg(id, mfc::CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(Options().GetSectionDisplayMode(), sections);
  EXPECT_EQ(Options().GetSectionCutFilled(), filled);
  // Destroyed here because plain, the document of this view, lives on the stack of this test.
  other->DestroyWindow();
}
