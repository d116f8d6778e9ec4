/*
 * Sends mouse, key, focus and cursor input to windows through the recording backend and compares
 * what each window noted with an exact list. Input goes in at one window, but capture, see-through
 * statics and PreTranslateMessage decide who receives it and at which point. Creating a window
 * already produces events, so the tests clear the lists or look only at the last entry. Capture
 * changes are also read from the backend's own log.
 */
#include "ui/framework/wnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {
namespace {

// Notes each message as one line of text. The overrides do not call the base, so its default
// handling does not run for them.
class InputWindow : public CWnd {
 public:
  std::vector<std::string> events;
  bool swallowKey = false;

  bool PreTranslateMessage(MSG* msg) override {
    // Takes only the key-down of Q and only while swallowKey is set; the key-up passes.
    return swallowKey && msg->message == WM_KEYDOWN && msg->wParam == 'Q';
  }
  void OnLButtonDown(uint32_t flags, CPoint p) override { Add("ldown", flags, p); }
  void OnLButtonUp(uint32_t flags, CPoint p) override { Add("lup", flags, p); }
  void OnMButtonDown(uint32_t flags, CPoint p) override { Add("mdown", flags, p); }
  void OnRButtonDblClk(uint32_t flags, CPoint p) override { Add("rdbl", flags, p); }
  void OnMouseMove(uint32_t flags, CPoint p) override { Add("move", flags, p); }
  void OnMouseLeave() override { events.push_back("leave"); }
  bool OnMouseWheel(uint32_t flags, int16_t delta, CPoint p) override {
    Add("wheel" + std::to_string(delta), flags, p);
    // True reports the wheel as handled.
    return true;
  }
  void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override {
    events.push_back("key " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags));
  }
  void OnKeyUp(uint32_t key, uint32_t, uint32_t) override { events.push_back("up " + std::to_string(key)); }
  void OnChar(uint32_t ch, uint32_t, uint32_t flags) override {
    events.push_back("char " + std::to_string(ch) + " " + std::to_string(flags));
  }
  void OnSetFocus(CWnd*) override { events.push_back("setfocus"); }
  void OnKillFocus(CWnd*) override { events.push_back("killfocus"); }
  void OnCaptureChanged(CWnd*) override { events.push_back("capturechanged"); }
  void OnSize(uint32_t, int cx, int cy) override { events.push_back("size " + std::to_string(cx) + "x" + std::to_string(cy)); }

 private:
  // Writes "what flags x,y" with the flags in decimal, so "ldown 37 5,6" is flags 37 at 5,6.
  void Add(const std::string& what, uint32_t flags, CPoint p) {
    events.push_back(what + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
};

class WndTest : public ::testing::Test {
 protected:
  RecordingBackend backend;
};

TEST_F(WndTest, MousePressCarriesExactFlagsAndAltReadsAsHeld) {
  InputWindow w;
  ASSERT_TRUE(w.Create(u"Main", WS_VISIBLE, {10, 20, 310, 220}, nullptr, 0));
  // The rectangle is left, top, right, bottom: 310 - 10 by 220 - 20.
  EXPECT_EQ(w.events, (std::vector<std::string>{"size 300x200"}));
  w.events.clear();
  // The flags add up to 1 + 4 + 32 = 37 for left button, Shift and Alt; the next press gives 16 +
  // 8 = 24.
  backend.InjectMouse(w.m_hWnd, WM_LBUTTONDOWN, {5, 6}, MK_LBUTTON | MK_SHIFT | MK_ALT);
  backend.InjectMouse(w.m_hWnd, WM_MBUTTONDOWN, {1, 2}, MK_MBUTTON | MK_CONTROL);
  backend.InjectMouse(w.m_hWnd, WM_RBUTTONDBLCLK, {3, 4}, MK_RBUTTON);
  // Goes in at 7,8 of the client area and arrives as 17,28, because the window stands at 10,20.
  backend.InjectWheel(w.m_hWnd, -120, {7, 8}, 0);  // screen coordinates
  backend.InjectMouseLeave(w.m_hWnd);
  EXPECT_EQ(w.events, (std::vector<std::string>{"ldown 37 5,6", "mdown 24 1,2", "rdbl 2 3,4", "wheel-120 0 17,28",
                                                "leave"}));
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);  // only while the message was delivered
}

TEST_F(WndTest, CaptureRedirectsMouseAndIsRecorded) {
  InputWindow parent, child;
  ASSERT_TRUE(parent.Create(u"", WS_VISIBLE, {0, 0, 200, 200}, nullptr, 0));
  ASSERT_TRUE(child.Create(u"", WS_CHILD | WS_VISIBLE, {50, 50, 100, 100}, &parent, 7));
  EXPECT_EQ(parent.GetDlgItem(7), &child);
  child.SetCapture();
  EXPECT_EQ(CWnd::GetCapture(), &child);
  backend.InjectMouse(parent.m_hWnd, WM_MOUSEMOVE, {60, 70}, 0);
  // Sent to the parent at 60,70 but given to the child, whose corner is at 50,50: 10,20.
  EXPECT_EQ(child.events.back(), "move 0 10,20");
  // Taking the capture over tells the former holder. The log gets no release line for the child,
  // only the parent's later one.
  parent.SetCapture();
  EXPECT_EQ(child.events.back(), "capturechanged");
  EXPECT_TRUE(backend.ReleaseCapture());
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  const std::vector<std::string>& log = backend.Log();
  const std::string p = std::to_string(RecordingBackend::Number(parent.m_hWnd));
  const std::string c = std::to_string(RecordingBackend::Number(child.m_hWnd));
  std::vector<std::string> captures;
  for (const std::string& line : log)
    if (line.rfind("capture", 0) == 0 || line.rfind("release", 0) == 0) captures.push_back(line);
  EXPECT_EQ(captures, (std::vector<std::string>{"capture " + c, "capture " + p, "release " + p}));
}

TEST_F(WndTest, KeysGetRepeatAndFlagsAndPreTranslateSwallowsTheKeyAndItsCharacter) {
  InputWindow w;
  ASSERT_TRUE(w.Create(u"", WS_VISIBLE, {0, 0, 10, 10}, nullptr, 0));
  w.events.clear();
  backend.InjectKeyPress(w.m_hWnd, 'A', u'a');
  // The last argument marks a repeat: the flags become 16384 (0x4000), the bit for a key that was
  // already down, while the repeat count stays 1.
  backend.InjectKeyDown(w.m_hWnd, 'A', true);
  w.swallowKey = true;
  // Neither the key-down nor the character of Q arrives, but its key-up does, as "up 81".
  backend.InjectKeyPress(w.m_hWnd, 'Q', u'q');
  EXPECT_EQ(w.events, (std::vector<std::string>{"key 65 1 0", "char 97 0", "up 65", "key 65 1 16384", "up 81"}));
}

TEST_F(WndTest, FocusTextInvalidationAndDestroyAreRecorded) {
  InputWindow a, b;
  ASSERT_TRUE(a.Create(u"A", WS_VISIBLE, {0, 0, 100, 50}, nullptr, 0));
  ASSERT_TRUE(b.Create(u"B", WS_VISIBLE, {0, 0, 100, 50}, nullptr, 0));
  a.SetFocus();
  b.SetFocus();
  EXPECT_EQ(CWnd::GetFocus(), &b);
  EXPECT_EQ(a.events.back(), "killfocus");
  EXPECT_EQ(b.events.back(), "setfocus");
  a.SetWindowText(u"Größe");
  EXPECT_EQ(a.GetWindowText(), u"Größe");
  a.Invalidate();
  const CRect part(1, 2, 3, 4);
  a.InvalidateRect(&part);
  ASSERT_NE(backend.Find(a.m_hWnd), nullptr);
  // Invalidate adds the whole client area, and the smaller rectangle is kept as a second entry
  // rather than merged.
  EXPECT_EQ(backend.Find(a.m_hWnd)->invalidations, (std::vector<CRect>{{0, 0, 100, 50}, part}));
  // Counts windows, not rectangles: a was invalidated twice and is painted once.
  EXPECT_EQ(backend.PaintInvalid(), 1);
  EXPECT_FALSE(backend.Find(a.m_hWnd)->invalid);
  // Kept beforehand, since the window must be looked up by its old handle after it is destroyed.
  HWND handle = b.m_hWnd;
  b.DestroyWindow();
  EXPECT_EQ(CWnd::FromHandle(handle), nullptr);
  // The focus was on b and does not pass to a.
  EXPECT_EQ(CWnd::GetFocus(), nullptr);
}

// As on the platform, a static text answers its hit test with HTTRANSPARENT
// unless it has SS_NOTIFY: the pointer's events go to the window it sits on,
// at that window's own point.
TEST_F(WndTest, AStaticWithoutNotifyLetsThePointerThroughToItsParent) {
  struct Case {
    const char* what;
    const char* className;
    uint32_t style;       // made with
    uint32_t addedLater;  // by ModifyStyle
    bool toParent;
  } const cases[] = {
      {"plain static", "STATIC", 0, 0, true},
      {"picture static", "STATIC", SS_BITMAP, 0, true},
      {"notify static", "STATIC", SS_NOTIFY, 0, false},
      {"static given notify later", "STATIC", 0, SS_NOTIFY, false},
      {"plain child window", nullptr, 0, 0, false},
  };
  const std::vector<std::string> atChild{"move 0 3,4", "ldown 1 3,4", "lup 0 3,4", "rdbl 2 3,4"};
  // The child's corner is at 50,40 in the parent, so its 3,4 becomes 53,44; the flags stay the
  // same.
  const std::vector<std::string> atParent{"move 0 53,44", "ldown 1 53,44", "lup 0 53,44", "rdbl 2 53,44"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputWindow parent, child;
    ASSERT_TRUE(parent.Create(u"", WS_VISIBLE, {100, 100, 300, 300}, nullptr, 0));
    ASSERT_TRUE(child.CreateControl(c.className, u"Title", WS_CHILD | WS_VISIBLE | c.style, {50, 40, 150, 60},
                                    &parent, 7));
    // Zero adds nothing. For the row given SS_NOTIFY later this shows that the style is read when
    // the pointer event comes, not at creation.
    child.ModifyStyle(0, c.addedLater);
    // Both lists hold events from creation, which would spoil the comparison.
    parent.events.clear();
    child.events.clear();
    backend.InjectMouse(child.m_hWnd, WM_MOUSEMOVE, {3, 4}, 0);
    backend.InjectMouse(child.m_hWnd, WM_LBUTTONDOWN, {3, 4}, MK_LBUTTON);
    backend.InjectMouse(child.m_hWnd, WM_LBUTTONUP, {3, 4}, 0);
    backend.InjectMouse(child.m_hWnd, WM_RBUTTONDBLCLK, {3, 4}, MK_RBUTTON);
    // The other window must stay empty: an event goes to one of the two, never to both.
    EXPECT_EQ(parent.events, c.toParent ? atParent : std::vector<std::string>{});
    EXPECT_EQ(child.events, c.toParent ? std::vector<std::string>{} : atChild);
  }
}

TEST_F(WndTest, SeeThroughStaticsPassThePointerUpToTheFirstWindowThatTakesItButNeverPastACapture) {
  InputWindow top, outer, inner;
  ASSERT_TRUE(top.Create(u"", WS_VISIBLE, {0, 0, 200, 200}, nullptr, 0));
  ASSERT_TRUE(outer.CreateControl("STATIC", u"", WS_CHILD | WS_VISIBLE, {10, 20, 110, 120}, &top, 1));
  ASSERT_TRUE(inner.CreateControl("STATIC", u"", WS_CHILD | WS_VISIBLE, {5, 5, 50, 50}, &outer, 2));
  for (InputWindow* w : {&top, &outer, &inner}) w->events.clear();
  backend.InjectMouse(inner.m_hWnd, WM_LBUTTONDOWN, {1, 2}, MK_LBUTTON);
  // Passes through two statics, adding each corner: 1 + 5 + 10 = 16 and 2 + 5 + 20 = 27.
  EXPECT_EQ(top.events, std::vector<std::string>{"ldown 1 16,27"});
  EXPECT_EQ(AfxPointerTarget(inner.m_hWnd, {0, 0}), top.m_hWnd);

  // From here outer takes the pointer itself, so the way up ends there and only inner's corner is
  // added: 6,7.
  outer.ModifyStyle(0, SS_NOTIFY);
  backend.InjectMouse(inner.m_hWnd, WM_LBUTTONDOWN, {1, 2}, MK_LBUTTON);
  EXPECT_EQ(outer.events, std::vector<std::string>{"ldown 1 6,7"});

  // A window holding the capture gets the pointer whatever it is.
  inner.SetCapture();
  // The way back down: 16,27 in top is 1,2 in inner. Inner is still a static without SS_NOTIFY,
  // yet holding the capture is enough.
  backend.InjectMouse(top.m_hWnd, WM_MOUSEMOVE, {16, 27}, MK_LBUTTON);
  EXPECT_EQ(inner.events, std::vector<std::string>{"move 1 1,2"});
  // Gives the capture back before the windows go out of scope.
  ReleaseCapture();
}

class CursorWindow : public CWnd {
 public:
  HCURSOR cursor = nullptr;
  uint32_t lastHitTest = 0, lastMessage = 0;
  bool OnSetCursor(CWnd*, uint32_t hitTest, uint32_t message) override {
    lastHitTest = hitTest;
    lastMessage = message;
    // False says that no cursor was set, which leaves the choice to the default.
    if (cursor == nullptr) return false;
    SetCursor(cursor);
    return true;
  }
};

TEST_F(WndTest, CursorIsAskedBeforeMovesAndPressesAndFallsBackToTheDefault) {
  CursorWindow w;
  ASSERT_TRUE(w.Create(u"", WS_VISIBLE, {0, 0, 50, 50}, nullptr, 0));
  // The handle is only stored and compared, so no real cursor has to stand behind it.
  w.cursor = reinterpret_cast<HCURSOR>(static_cast<std::uintptr_t>(418));
  backend.InjectMouse(w.m_hWnd, WM_MOUSEMOVE, {1, 1}, 0);
  EXPECT_EQ(GetCursor(), w.cursor);
  EXPECT_EQ(w.lastHitTest, HTCLIENT);
  EXPECT_EQ(w.lastMessage, WM_MOUSEMOVE);
  w.cursor = nullptr;
  backend.InjectMouse(w.m_hWnd, WM_RBUTTONDOWN, {1, 1}, MK_RBUTTON);
  // The cursor set by the move does not linger: once the window declines, the default replaces it,
  // here null.
  EXPECT_EQ(GetCursor(), nullptr);
  EXPECT_EQ(w.lastMessage, WM_RBUTTONDOWN);
}

}  // namespace
}  // namespace mirova::mfc
