/*
 * Drives the GTK backend with key presses, clicks and pointer moves, and compares what the
 * framework's windows receive with expected message records. Recording windows turn the messages
 * they handle into short strings in `events`; a test sends input, pumps the loop until the last
 * expected record is there, then compares the whole list or counts by prefix. GtkInputTest gives
 * its tests one focused window with the pointer at a known client point, while the GtkTest cases
 * build their own windows for accelerators, focus, timers, posted messages, capture, layout and
 * placement. Checks made without pumping are deliberate: they show what must hold before the loop
 * turns.
 */
#include "ui/gtk/gtk_backend.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/command_ids.h"
#include "ui/framework/controls.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using GtkTest = testing::GtkTest;
using testing::Backend;
using testing::Button;
using testing::Key;
using testing::MovePointer;
using testing::PumpUntil;

// Records input as text that the tests compare literally, so the format of each string is part of
// the tests: mouse records are name, flags, then "x,y"; key records are name, key code, repeat
// count, repeat bit. Changing a format means changing the expected lists below.
class InputWindow : public CWnd {
 public:
  std::vector<std::string> events;
  bool swallowQ = false;
  bool altHeldAtPress = false;

  bool PreTranslateMessage(MSG* msg) override {
    // A key-down carries the key code 'Q' (81) whichever case is typed, while a character message
    // carries the letter itself, 'q' (113) for an unshifted key; hence both values. A key-up is
    // never taken, so its record still appears.
    return swallowQ && (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) && (msg->wParam == 'Q' || msg->wParam == 'q');
  }
  void OnLButtonDown(uint32_t flags, CPoint p) override {
    // Sampled inside the handler, because by the time the test looks at the result it has already
    // released Alt. A held key reads as negative, since the top bit of the 16-bit state is set.
    altHeldAtPress = GetAsyncKeyState(VK_MENU) < 0;
    Add("ldown", flags, p);
  }
  void OnLButtonUp(uint32_t flags, CPoint p) override { Add("lup", flags, p); }
  void OnLButtonDblClk(uint32_t flags, CPoint p) override { Add("ldbl", flags, p); }
  void OnMButtonDown(uint32_t flags, CPoint p) override { Add("mdown", flags, p); }
  void OnMButtonUp(uint32_t flags, CPoint p) override { Add("mup", flags, p); }
  void OnMouseLeave() override { events.push_back("leave"); }
  bool OnMouseWheel(uint32_t flags, int16_t delta, CPoint p) override {
    // The delta is joined to the name without a space, giving "wheel120 0 x,y", so the text before
    // the first space identifies both message and direction.
    Add("wheel" + std::to_string(delta), flags, p);
    return true;
  }
  void OnKeyDown(uint32_t key, uint32_t repeat, uint32_t flags) override {
    // Only the repeat bit of the flags is kept; the other bits would tie the expected strings to
    // details these tests do not check.
    events.push_back("key " + std::to_string(key) + " " + std::to_string(repeat) + " " + std::to_string(flags & KF_REPEAT));
  }
  void OnKeyUp(uint32_t key, uint32_t, uint32_t) override { events.push_back("up " + std::to_string(key)); }
  void OnChar(uint32_t ch, uint32_t, uint32_t flags) override {
    events.push_back("char " + std::to_string(ch) + " " + std::to_string(flags & KF_REPEAT));
  }
  void OnTimer(UINT_PTR id) override { events.push_back("timer " + std::to_string(id)); }

  // Counts records that begin with `prefix`. rfind from position 0 can match only at the start, so
  // "up" counts "up 65" but not "lup 0 40,30". A numeric prefix also matches longer numbers: "up
  // 5" would count "up 53".
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

 private:
  void Add(const std::string& what, uint32_t flags, CPoint p) {
    events.push_back(what + " " + std::to_string(flags) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
};

class GtkInputTest : public GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked here
    // before a window is created.
    if (IsSkipped()) return;
    ASSERT_TRUE(window.CreateEx(0, u"Input", WS_OVERLAPPEDWINDOW, {100, 100, 420, 340}, nullptr, 0));
    ASSERT_TRUE(testing::ShowAndFocus(window));
    CPoint origin;
    window.ClientToScreen(&origin);
    // The tests rely on this offset: mouse records in client coordinates end in "40,30", while
    // wheel records carry `inside` itself, in screen coordinates.
    inside = origin + CPoint(40, 30);
    MovePointer(inside.x, inside.y);
    // Pending events from showing, focusing and moving are handled before the record is cleared;
    // in the other order they would turn up at the head of a test's list.
    testing::Settle();
    window.events.clear();
  }
  void TearDown() override {
    // The handle is null when SetUp skipped or failed before the window was created.
    if (window.m_hWnd != nullptr) window.DestroyWindow();
  }
  // Waits for `n` more events of the window.
  bool WaitEvents(size_t n) {
    // Compares the total size of the record, so `n` counts from the last clear, which SetUp makes
    // just before the test body.
    return PumpUntil([&] { return window.events.size() >= n; });
  }

  InputWindow window;
  CPoint inside;
};

TEST_F(GtkInputTest, ButtonFlagsAddThePressedButtonAndDropTheReleasedOne) {
  const std::string at = std::to_string(40) + "," + std::to_string(30);
  Key(XK_Shift_L, true);
  Button(1, true);
  Button(1, false);
  Key(XK_Shift_L, false);
  Key(XK_Control_L, true);
  Button(2, true);
  Button(2, false);
  Key(XK_Control_L, false);
  // The middle button's release is the last mouse event sent, so once it is recorded the earlier
  // ones are there too.
  ASSERT_TRUE(PumpUntil([&] { return window.Count("mup") == 1; }));
  std::vector<std::string> mouse;
  // Keeps button records and drops those of Shift and Ctrl. "lup 4" and "mup 8" have "up " at
  // index 1, whereas a key-up such as "up 16" has it at index 0.
  for (const auto& e : window.events)
    if (e.find("down") != std::string::npos || e.find("up ") == 1) mouse.push_back(e);
  // The flags are sums of MK_ bits: 5 is left button 1 plus Shift 4, and the release leaves 4; 24
  // is middle button 16 plus Ctrl 8, and the release leaves 8.
  EXPECT_EQ(mouse, (std::vector<std::string>{"ldown 5 " + at, "lup 4 " + at, "mdown 24 " + at, "mup 8 " + at}));
}

TEST_F(GtkInputTest, DoubleClickIsFoundFromThePressesAndAThirdPressBeginsAnew) {
  for (int i = 0; i < 3; ++i) {
    Button(1, true);
    Button(1, false);
  }
  ASSERT_TRUE(WaitEvents(6));
  const std::string tail = " 40,30";
  // The second press arrives as a double-click instead of a plain press, not in addition to one,
  // so three clicks make six records. The third press starts a new sequence rather than pairing
  // with the second.
  EXPECT_EQ(window.events, (std::vector<std::string>{"ldown 1" + tail, "lup 0" + tail, "ldbl 1" + tail, "lup 0" + tail,
                                                     "ldown 1" + tail, "lup 0" + tail}));
}

TEST_F(GtkInputTest, AltReadsAsHeldDuringThePress) {
  Key(XK_Alt_L, true);
  // Read straight after the key is sent, with no pumping in between, so the answer cannot depend
  // on the key message having been handled.
  EXPECT_LT(GetAsyncKeyState(VK_MENU), 0);
  Button(1, true);
  Button(1, false);
  // The state is the keyboard's now, so Alt stays down until the press is handled.
  ASSERT_TRUE(PumpUntil([&] { return window.Count("lup") == 1; }));
  Key(XK_Alt_L, false);
  EXPECT_TRUE(window.altHeldAtPress);
  // The space after the number closes the prefix, so a larger flag value that merely starts with
  // the same digits is not counted.
  EXPECT_EQ(window.Count("ldown " + std::to_string(MK_LBUTTON | MK_ALT) + " "), 1u);
  EXPECT_EQ(GetAsyncKeyState(VK_MENU), 0);
}

TEST_F(GtkInputTest, WheelNotchesCarryTheScreenPoint) {
  // X reports a wheel notch as a press and release of button 4 (up) or 5 (down). Each pair must
  // give one message of plus or minus 120, so two records are expected from four events.
  Button(4, true);
  Button(4, false);
  Button(5, true);
  Button(5, false);
  ASSERT_TRUE(WaitEvents(2));
  const std::string at = std::to_string(inside.x) + "," + std::to_string(inside.y);
  EXPECT_EQ(window.events, (std::vector<std::string>{"wheel120 0 " + at, "wheel-120 0 " + at}));
}

// Smooth scrolling devices are not reachable through XTest: their events
// are handed to the client area as GDK delivers them.
TEST_F(GtkInputTest, SmoothScrollingCountsANotchPerEventBySign) {
  GtkWidget* client = Backend()->GetClientWidget(window.m_hWnd);
  struct Case {
    GdkScrollDirection direction;
    double deltaY;
    const char* expected;  // null: no message
  };
  // GDK's delta_y is negative for scrolling up, which becomes +120. The size of the delta does not
  // matter: 0.25 and 3.5 each count as one notch. A zero delta and a sideways scroll give no
  // message.
  const Case cases[] = {
      {GDK_SCROLL_SMOOTH, -0.25, "wheel120"}, {GDK_SCROLL_SMOOTH, 3.5, "wheel-120"},
      {GDK_SCROLL_SMOOTH, 0.0, nullptr},      {GDK_SCROLL_LEFT, 0.0, nullptr},
  };
  for (const Case& c : cases) {
    window.events.clear();
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // gdk_event_free drops a reference on the event's window, so the event must hold one of its
    // own; without it the widget's window would lose a reference in each case.
    event->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(client)));
    event->scroll.direction = c.direction;
    event->scroll.delta_y = c.deltaY;
    event->scroll.x_root = inside.x;
    event->scroll.y_root = inside.y;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    // The event is delivered within this call, so the record can be checked at once without
    // pumping.
    gtk_widget_event(client, event);
    gdk_event_free(event);
    if (c.expected == nullptr) {
      EXPECT_TRUE(window.events.empty()) << c.deltaY;
    } else {
      ASSERT_EQ(window.events.size(), 1u) << c.deltaY;
      EXPECT_EQ(window.events[0].substr(0, window.events[0].find(' ')), c.expected);
    }
  }
}

TEST_F(GtkInputTest, OneLeaveNoticePerArming) {
  EXPECT_TRUE(TrackMouseEvent(window.m_hWnd));
  // The window stands at (100, 100), so (5, 5) is outside it and this move uses up the arming.
  MovePointer(5, 5);
  ASSERT_TRUE(WaitEvents(1));
  MovePointer(inside.x, inside.y);
  MovePointer(5, 5);  // not armed again
  MovePointer(inside.x, inside.y);
  Button(1, true);  // a marker that the moves were handled
  Button(1, false);
  ASSERT_TRUE(PumpUntil([&] { return window.Count("lup") == 1; }));
  EXPECT_EQ(window.Count("leave"), 1u);
}

TEST_F(GtkInputTest, ShiftLetterGivesTheKeyCodeAndTheCapital) {
  Key(XK_Shift_L, true);
  Key(XK_a, true);
  Key(XK_a, false);
  Key(XK_Shift_L, false);
  ASSERT_TRUE(PumpUntil([&] { return window.Count("up 16") == 1; }));
  // Key messages carry virtual key codes, 16 for Shift and 65 for the A key, and only the
  // character shows the effect of Shift: 65 for 'A', where an unshifted press gives 97. Releases
  // produce no character.
  EXPECT_EQ(window.events, (std::vector<std::string>{"key 16 1 0", "key 65 1 0", "char 65 0", "up 65", "up 16"}));
}

// The X server drops a second XTest press of a held key, so the repeat is
// handed to the top-level widget as GDK would deliver it.
TEST_F(GtkInputTest, SecondPressOfAHeldKeyIsARepeat) {
  GtkWidget* top = Backend()->GetToplevelWidget(window.m_hWnd);
  // The hardware code depends on the server's keyboard mapping, so it is looked up rather than
  // written as a constant.
  const auto code = static_cast<guint16>(XKeysymToKeycode(testing::XDisplay(), XK_b));
  auto send = [&](GdkEventType type) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
    event->key.keyval = GDK_KEY_b;
    event->key.hardware_keycode = code;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(top, event);
    gdk_event_free(event);
  };
  send(GDK_KEY_PRESS);
  send(GDK_KEY_PRESS);
  send(GDK_KEY_RELEASE);
  const std::string repeat = std::to_string(KF_REPEAT);
  // Two presses without a release between them make the second a repeat. The repeat count stays 1;
  // only the KF_REPEAT bit differs, and the character made from that press carries it too.
  EXPECT_EQ(window.events, (std::vector<std::string>{"key 66 1 0", "char 98 0", "key 66 1 " + repeat,
                                                     "char 98 " + repeat, "up 66"}));
}

TEST_F(GtkInputTest, TranslationThatTakesTheKeyStopsItsCharacter) {
  window.swallowQ = true;
  Key(XK_q, true);
  Key(XK_q, false);
  ASSERT_TRUE(PumpUntil([&] { return window.Count("up") == 1; }));
  EXPECT_EQ(window.events, (std::vector<std::string>{"up 81"}));
}

// These ids link an accelerator entry to a handler in the message map. Accelerator entries hold
// 16-bit ids, so a value must stay below 65536 or the casts in the tests would cut it off.
constexpr uint32_t kNextScene = 10535;
constexpr uint32_t kOpenFile = 57601;

class SceneFrame : public CFrameWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  int nextScenes = 0;
  int opens = 0;
  void OnNextScene() { ++nextScenes; }
  void OnOpenFile() { ++opens; }
  // An MFC frame deletes itself at this point. The tests keep their frames on the stack, so the
  // override must not pass the call on to the base class.
  void PostNcDestroy() override {}
};

MIROVA_BEGIN_MESSAGE_MAP(SceneFrame, CFrameWnd)
MIROVA_ON_COMMAND(kNextScene, OnNextScene)
MIROVA_ON_COMMAND(kOpenFile, OnOpenFile)
MIROVA_END_MESSAGE_MAP()

class SceneView : public InputWindow {
 public:
  bool takePageDown = false;
  // Replaces the base version, so `swallowQ` has no effect in this class. Returning true claims
  // the key-down before the frame's accelerators are tried; the record shows that the view was
  // asked.
  bool PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_NEXT && takePageDown) {
      events.push_back("view took it");
      return true;
    }
    return false;
  }
};

TEST_F(GtkTest, PageDownReachesTheFrameCommandOnlyWhenTheViewDeclines) {
  SceneFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Frame", WS_OVERLAPPEDWINDOW, {100, 100, 420, 340}, nullptr, 1));
  frame.SetAccelerators({{FVIRTKEY, static_cast<uint16_t>(VK_NEXT), static_cast<uint16_t>(kNextScene)}});
  SceneView view;
  ASSERT_TRUE(view.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 320, 240}, &frame, 2));
  ASSERT_TRUE(testing::ShowAndFocus(frame));
  view.SetFocus();
  Key(XK_Next, true);
  Key(XK_Next, false);
  // The key-up still reaches the view when its key-down became a command, so it marks the point
  // where the key-down has been dealt with.
  ASSERT_TRUE(PumpUntil([&] { return view.Count("up") == 1; }));
  EXPECT_EQ(frame.nextScenes, 1);
  EXPECT_EQ(view.Count("key"), 0u);  // the accelerator took it
  view.takePageDown = true;
  Key(XK_Next, true);
  Key(XK_Next, false);
  ASSERT_TRUE(PumpUntil([&] { return view.Count("up") == 2; }));
  // Still 1 from the first press: the view took the second key-down, so no command was sent.
  EXPECT_EQ(frame.nextScenes, 1);
  EXPECT_EQ(view.Count("view took it"), 1u);
  view.DestroyWindow();
  frame.DestroyWindow();
}

// Ctrl is up again long before the loop sees the letter's key-down: the
// accelerator goes by the modifiers of that key-down.
TEST_F(GtkTest, ACtrlLetterTappedBeforeTheLoopTurnsStillReachesItsCommand) {
  SceneFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Frame", WS_OVERLAPPEDWINDOW, {100, 100, 420, 340}, nullptr, 1));
  frame.SetAccelerators({{FVIRTKEY | FCONTROL, 'O', static_cast<uint16_t>(kOpenFile)}});
  SceneView view;
  ASSERT_TRUE(view.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 320, 240}, &frame, 2));
  ASSERT_TRUE(testing::ShowAndFocus(frame));
  view.SetFocus();
  Key(XK_Control_L, true);
  Key(XK_o, true);
  Key(XK_o, false);
  Key(XK_Control_L, false);
  // Two releases are expected, the letter's and then Ctrl's. The later wait for 3 counts on from
  // these, as the record is not cleared.
  ASSERT_TRUE(PumpUntil([&] { return view.Count("up") == 2; }));
  EXPECT_EQ(frame.opens, 1);
  // The letter alone is not the accelerator.
  Key(XK_o, true);
  Key(XK_o, false);
  ASSERT_TRUE(PumpUntil([&] { return view.Count("up") == 3; }));
  EXPECT_EQ(frame.opens, 1);
  view.DestroyWindow();
  frame.DestroyWindow();
}

// Adds focus changes to the record. It is a separate class so that the exact lists expected of
// InputWindow stay free of focus records.
class FocusWindow : public InputWindow {
 public:
  void OnSetFocus(CWnd*) override { events.push_back("setfocus"); }
  void OnKillFocus(CWnd*) override { events.push_back("killfocus"); }
};

// A click into a GTK control makes it the focus window; the window that
// takes the focus back gets the keys again, even when GTK gave the keyboard
// to a widget of its own in between.
TEST_F(GtkTest, TheFocusFollowsAClickIntoAControlAndComesBackToTheWindowThatTakesIt) {
  InputWindow top;
  ASSERT_TRUE(top.CreateEx(0, u"Focus", WS_OVERLAPPEDWINDOW, {100, 100, 420, 340}, nullptr, 0));
  FocusWindow view;
  ASSERT_TRUE(view.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 200, 200}, &top, 2));
  CEdit edit;
  ASSERT_TRUE(edit.CreateControl("EDIT", u"12", WS_CHILD | WS_VISIBLE | WS_BORDER, {210, 10, 300, 30}, &top, 3));
  ASSERT_TRUE(testing::ShowAndFocus(top));
  view.SetFocus();
  ASSERT_TRUE(testing::ShownAtItsSize(edit));
  view.events.clear();

  GtkWidget* entry = Backend()->GetControlWidget(edit.m_hWnd);
  testing::Click(testing::OnScreen(entry, 8, gtk_widget_get_allocated_height(entry) / 2));
  EXPECT_EQ(CWnd::GetFocus()->m_hWnd, edit.m_hWnd);
  EXPECT_EQ(view.events, std::vector<std::string>{"killfocus"});
  // The click may have put the caret anywhere in "12"; End moves it behind the text so that the
  // typed 3 gives "123".
  Key(XK_End, true);
  Key(XK_End, false);
  Key(XK_3, true);
  Key(XK_3, false);
  ASSERT_TRUE(PumpUntil([&] { return edit.GetWindowText() == u"123"; }));
  // The next check is for something that must not happen, so events still on their way are handled
  // first.
  testing::Settle();
  EXPECT_EQ(view.Count("char"), 0u);

  // GTK's own widget (a toolbar's, say) leaves the focus window as it is.
  GtkWidget* own = gtk_entry_new();
  gtk_box_pack_end(GTK_BOX(gtk_bin_get_child(GTK_BIN(Backend()->GetToplevelWidget(top.m_hWnd)))), own, FALSE, FALSE,
                   0);
  gtk_widget_show(own);
  view.SetFocus();
  gtk_widget_grab_focus(own);
  EXPECT_EQ(CWnd::GetFocus(), &view);
  view.events.clear();
  view.SetFocus();
  // The view was already the framework's focus window, yet SetFocus must still take GTK's keyboard
  // focus back from `own`. A shortcut that returned early for an unchanged focus window would
  // leave the keys with the entry.
  EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(Backend()->GetToplevelWidget(top.m_hWnd))),
            Backend()->GetClientWidget(view.m_hWnd));
  EXPECT_TRUE(view.events.empty());  // no second set-focus for the window that had it
  Key(XK_4, true);
  Key(XK_4, false);
  Key(XK_Delete, true);
  Key(XK_Delete, false);
  ASSERT_TRUE(PumpUntil([&] { return view.Count("up 46") == 1; }));
  // Delete is a key without a character.
  EXPECT_EQ(view.events, (std::vector<std::string>{"key 52 1 0", "char 52 0", "up 52", "key 46 1 0", "up 46"}));
  EXPECT_EQ(edit.GetWindowText(), u"123");

  // The focus window gone with a top-level of its own (a dialog): keys go
  // to the window the top-level's own keyboard focus is in.
  InputWindow dialog;
  ASSERT_TRUE(dialog.CreateEx(0, u"Dialog", WS_OVERLAPPEDWINDOW, {500, 100, 600, 200}, nullptr, 0));
  dialog.SetFocus();
  dialog.DestroyWindow();
  // No window holds the framework's focus now, but the client widget of `view` is still the focus
  // widget inside `top`, which is how the 5 typed next finds its way there.
  EXPECT_EQ(CWnd::GetFocus(), nullptr);
  view.events.clear();
  Key(XK_5, true);
  Key(XK_5, false);
  ASSERT_TRUE(PumpUntil([&] { return view.Count("up 53") == 1; }));
  EXPECT_EQ(view.Count("char 53"), 1u);

  edit.DestroyWindow();
  view.DestroyWindow();
  top.DestroyWindow();
}

class TimerWindow : public InputWindow {
 public:
  // How many more times timer 1 is set again from its own handler.
  int rearm = 0;
  void OnTimer(UINT_PTR id) override {
    InputWindow::OnTimer(id);
    // Timers repeat until killed, so this makes each arming fire once. It has to come before
    // SetTimer, since killing id 1 afterwards would remove the timer just set.
    KillTimer(id);
    // With `rearm` at 2, the first firing sees 2 and the second sees 1, and both arm again; the
    // third sees 0 and stops. That is three "timer 1" records in all.
    if (id == 1 && rearm-- > 0) SetTimer(1, 1);
  }
};

TEST_F(GtkTest, OneShotTimersFireOncePerArmingAndKilledOnesNever) {
  TimerWindow window;
  ASSERT_TRUE(window.CreateEx(0, u"Timers", WS_OVERLAPPEDWINDOW, {0, 0, 50, 50}, nullptr, 0));
  window.rearm = 2;
  window.SetTimer(1, 1);
  window.SetTimer(2, 1);
  window.KillTimer(2);
  window.SetTimer(3, 40);  // fires after the others
  ASSERT_TRUE(PumpUntil([&] { return window.Count("timer 3") == 1; }, 10000));
  EXPECT_EQ(window.events, (std::vector<std::string>{"timer 1", "timer 1", "timer 1", "timer 3"}));
  window.DestroyWindow();
}

TEST_F(GtkTest, PostedMessagesKeepTheirOrderAndQuitEndsTheLoop) {
  InputWindow window;
  ASSERT_TRUE(window.CreateEx(0, u"Posted", WS_OVERLAPPEDWINDOW, {0, 0, 50, 50}, nullptr, 0));
  // WM_TIMER is posted by hand only because OnTimer records its id; no timer is running. The ids
  // then show the order of delivery.
  for (UINT_PTR id = 1; id <= 3; ++id) window.PostMessage(WM_TIMER, id, 0);
  Backend()->PostQuitMessage(7);
  window.PostMessage(WM_TIMER, 4, 0);  // after the quit: left for the next loop
  EXPECT_EQ(Backend()->RunMessageLoop(), 7);
  EXPECT_EQ(window.events, (std::vector<std::string>{"timer 1", "timer 2", "timer 3"}));
  // The message posted behind the quit was neither dropped nor delivered early: it comes when the
  // loop is turned again.
  ASSERT_TRUE(PumpUntil([&] { return window.events.size() == 4; }));
  window.DestroyWindow();
}

TEST_F(GtkTest, ClientRectangleFollowsTheAllocation) {
  InputWindow parent;
  ASSERT_TRUE(parent.CreateEx(0, u"Sizes", WS_OVERLAPPEDWINDOW, {10, 10, 310, 210}, nullptr, 0));
  InputWindow child;
  ASSERT_TRUE(child.Create(u"", WS_CHILD | WS_VISIBLE, {20, 30, 120, 90}, &parent, 5));
  parent.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Backend()->GetClientWidget(child.m_hWnd)); }));
  CRect rect;
  parent.GetClientRect(&rect);
  // The rectangle given at creation is left, top, right, bottom, so 10 to 310 and 10 to 210 make
  // 300 by 200. The client area has that full size, with nothing taken off for a title bar or
  // border.
  EXPECT_EQ(rect, CRect(0, 0, 300, 200));
  child.GetClientRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, 100, 60));
  CPoint parentOrigin, childOrigin;
  parent.ClientToScreen(&parentOrigin);
  child.ClientToScreen(&childOrigin);
  EXPECT_EQ(childOrigin - parentOrigin, CPoint(20, 30));
  child.MoveWindow(CRect(0, 0, 50, 40));
  // The new size takes effect with GTK's next layout, so the client rectangle is read only once
  // the allocation has changed.
  ASSERT_TRUE(PumpUntil([&] {
    GtkAllocation a;
    gtk_widget_get_allocation(Backend()->GetClientWidget(child.m_hWnd), &a);
    return a.width == 50 && a.height == 40;
  }));
  child.GetClientRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, 50, 40));
  parent.DestroyWindow();
}

TEST_F(GtkTest, AChildMadeInAShownWindowIsAtItsPlaceAtOnce) {
  InputWindow parent;
  ASSERT_TRUE(parent.CreateEx(0, u"Late child", WS_OVERLAPPEDWINDOW, {10, 10, 310, 210}, nullptr, 0));
  parent.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Backend()->GetClientWidget(parent.m_hWnd)); }));
  // Asked before GTK lays it out, as a dialog does when it swaps a control.
  InputWindow child;
  ASSERT_TRUE(child.Create(u"", WS_CHILD | WS_VISIBLE, {40, 50, 140, 90}, &parent, 6));
  CRect placed;
  // No pumping may be added before this call: the position must already be right while GTK has yet
  // to allocate the child.
  child.GetWindowRect(&placed);
  parent.ScreenToClient(&placed);
  EXPECT_EQ(placed, CRect(40, 50, 140, 90));
  parent.DestroyWindow();
}

}  // namespace
}  // namespace mirova::gtk

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;
using testing::PumpUntil;

// Records closing, painting, pointer moves and capture loss. Painting goes on to the base class
// after it is recorded, while closing does so only when `keepOpen` is false, so a test can choose
// whether a close request ends the window.
class LifeWindow : public CWnd {
 public:
  std::vector<std::string> events;
  bool keepOpen = true;
  void OnClose() override {
    events.push_back("close");
    if (!keepOpen) CWnd::OnClose();
  }
  void OnPaint() override {
    events.push_back("paint");
    CWnd::OnPaint();
  }
  void OnMouseMove(uint32_t, CPoint p) override {
    events.push_back("move " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void OnCaptureChanged(CWnd*) override { events.push_back("capturechanged"); }
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : events) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }
};

TEST_F(GtkTest, CloseBoxAsksTheWindowAndUpdateWindowPaintsNow) {
  LifeWindow window;
  ASSERT_TRUE(window.CreateEx(0, u"Life", WS_OVERLAPPEDWINDOW, {30, 30, 230, 180}, nullptr, 0));
  window.ShowWindow(SW_SHOW);
  GtkWidget* top = Backend()->GetToplevelWidget(window.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return window.Count("paint") > 0; }));
  window.Invalidate();
  // Taken after Invalidate with no loop turn since, so the one extra paint can only come from
  // UpdateWindow.
  const size_t paints = window.Count("paint");
  window.UpdateWindow();  // no loop iteration in between
  EXPECT_EQ(window.Count("paint"), paints + 1);
  window.UpdateWindow();  // nothing invalid any more
  EXPECT_EQ(window.Count("paint"), paints + 1);

  gtk_window_close(GTK_WINDOW(top));
  // gtk_window_close delivers its request from the loop, not within the call, so the result has to
  // be waited for.
  ASSERT_TRUE(PumpUntil([&] { return window.Count("close") == 1; }));
  EXPECT_NE(window.m_hWnd, nullptr);  // the handler kept it
  window.keepOpen = false;
  gtk_window_close(GTK_WINDOW(top));
  ASSERT_TRUE(PumpUntil([&] { return window.m_hWnd == nullptr; }));
}

// A window closed or hidden before long work (a large model's release) is
// off the screen at once, though the loop does not turn until the work ends:
// another client sees it go.
TEST_F(GtkTest, AHiddenOrDestroyedWindowLeavesTheScreenWithoutTheLoopTurning) {
  // A separate connection sees only what the server has been told. Requests still waiting in the
  // backend's own connection would not show here, which is what the test is after.
  Display* other = XOpenDisplay(DisplayString(testing::XDisplay()));
  ASSERT_NE(other, nullptr);
  // An X error handler is a plain function pointer, so its lambda cannot capture; a static
  // variable is how it reports back.
  static bool s_missing = false;
  // What the other client sees of a window: its map state, or -1 once gone.
  const auto seen = [&](::Window xid) {
    s_missing = false;
    // Asking about a destroyed window raises an X error, and Xlib's default handler would end the
    // process. The handler applies to the whole process, so the previous one is put back, but only
    // after XSync has brought in any error still due.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) {
      s_missing = true;
      return 0;
    });
    XWindowAttributes attributes{};
    const Status status = XGetWindowAttributes(other, xid, &attributes);
    XSync(other, False);
    XSetErrorHandler(previous);
    return s_missing || status == 0 ? -1 : attributes.map_state;
  };
  const auto waitFor = [&](::Window xid, int state) {
    // Tries 200 times with 5 ms sleeps, about a second at the least before giving up. It sleeps
    // instead of pumping, because turning the loop would hide a window that waits for it to
    // disappear.
    for (int i = 0; i < 200; ++i) {
      if (seen(xid) == state) return true;
      g_usleep(5000);
    }
    return false;
  };
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    LifeWindow window;
    ASSERT_TRUE(window.CreateEx(0, u"Going", WS_OVERLAPPEDWINDOW, {40, 40, 240, 190}, nullptr, 0));
    window.ShowWindow(SW_SHOW);
    GtkWidget* top = Backend()->GetToplevelWidget(window.m_hWnd);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(top); }));
    testing::Settle();
    // Fetched while the window exists; after DestroyWindow the widget can no longer be asked for
    // it.
    const ::Window xid = gdk_x11_window_get_xid(gtk_widget_get_window(top));
    ASSERT_TRUE(waitFor(xid, IsViewable));
    if (destroy) {
      window.keepOpen = false;
      window.DestroyWindow();
      EXPECT_TRUE(waitFor(xid, -1));
    } else {
      window.ShowWindow(SW_HIDE);
      EXPECT_TRUE(waitFor(xid, IsUnmapped));
      window.DestroyWindow();
    }
  }
  XCloseDisplay(other);
}

TEST_F(GtkTest, CaptureTakesThePointerOutsideTheWindow) {
  LifeWindow parent;
  ASSERT_TRUE(parent.CreateEx(0, u"Capture", WS_OVERLAPPEDWINDOW, {200, 200, 400, 400}, nullptr, 0));
  LifeWindow child;
  ASSERT_TRUE(child.Create(u"", WS_CHILD | WS_VISIBLE, {50, 50, 100, 100}, &parent, 3));
  ASSERT_TRUE(testing::ShowAndFocus(parent));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Backend()->GetClientWidget(child.m_hWnd)); }));
  // SetCapture returns the window that held the capture before, here none.
  EXPECT_EQ(child.SetCapture(), nullptr);
  EXPECT_EQ(CWnd::GetCapture(), &child);
  CPoint origin;
  child.ClientToScreen(&origin);
  // The child's origin is (50, 50) in the parent, so this point is (10, 120) there: inside the 200
  // by 200 parent but outside the child, which would not get the move without the capture.
  testing::MovePointer(origin.x - 40, origin.y + 70);  // over the parent, then off the window
  testing::MovePointer(5, 5);
  ASSERT_TRUE(PumpUntil([&] { return child.Count("move") >= 2; }));
  // Moves stay in the child's client coordinates even outside it, so they can be negative. The
  // last two records are checked because earlier moves may have been recorded as well.
  EXPECT_EQ(child.events[child.events.size() - 2], "move -40,70");
  EXPECT_EQ(child.events.back(), "move " + std::to_string(5 - origin.x) + "," + std::to_string(5 - origin.y));
  EXPECT_EQ(parent.Count("move"), 0u);
  EXPECT_TRUE(Backend()->ReleaseCapture());
  EXPECT_EQ(child.Count("capturechanged"), 1u);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  parent.DestroyWindow();
}

TEST_F(GtkTest, FrameLaysOutItsViewAsItsClientAreaChanges) {
  class Frame : public CFrameWnd {
   public:
    void PostNcDestroy() override {}
  } frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Frame", WS_OVERLAPPEDWINDOW, {20, 20, 320, 220}, nullptr, 1));
  LifeWindow view;
  CRect client;
  frame.GetClientRect(&client);
  // The frame finds the view to lay out by this id; a child with another id would keep its size
  // when the frame changes.
  ASSERT_TRUE(view.Create(u"", WS_CHILD | WS_VISIBLE, client, &frame, AFX_IDW_PANE_FIRST));
  frame.ShowWindow(SW_SHOW);
  GtkWidget* viewWidget = Backend()->GetClientWidget(view.m_hWnd);
  auto allocated = [&](int width, int height) {
    GtkAllocation a;
    gtk_widget_get_allocation(viewWidget, &a);
    return gtk_widget_get_mapped(viewWidget) && a.width == width && a.height == height;
  };
  ASSERT_TRUE(PumpUntil([&] { return allocated(300, 200); }));
  frame.MoveWindow(CRect(20, 20, 420, 270));
  // Nothing here moves the view itself: its new size, 420 - 20 by 270 - 20, has to come from the
  // frame's layout.
  ASSERT_TRUE(PumpUntil([&] { return allocated(400, 250); }));
  CRect rect;
  view.GetClientRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, 400, 250));
  frame.DestroyWindow();
}

TEST_F(GtkTest, PopupWindowsStandWhereTheyAreToldWithoutAFrame) {
  LifeWindow tip;
  ASSERT_TRUE(tip.CreateEx(0, u"", WS_POPUP, {300, 310, 420, 334}, nullptr, 0));
  GtkWidget* top = Backend()->GetToplevelWidget(tip.m_hWnd);
  // A GTK popup window bypasses the window manager, so nothing shifts it or puts a frame around
  // it. That is why the origin below can be compared exactly.
  EXPECT_EQ(gtk_window_get_window_type(GTK_WINDOW(top)), GTK_WINDOW_POPUP);
  tip.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(top); }));
  testing::Settle();
  CPoint origin;
  tip.ClientToScreen(&origin);
  EXPECT_EQ(origin, CPoint(300, 310));
  CRect rect;
  tip.GetClientRect(&rect);
  EXPECT_EQ(rect, CRect(0, 0, 120, 24));
  tip.DestroyWindow();
}

TEST_F(GtkTest, PlacementReadsBackTheNormalRectangle) {
  LifeWindow window;
  ASSERT_TRUE(window.CreateEx(0, u"Placed", WS_OVERLAPPEDWINDOW, {10, 10, 110, 110}, nullptr, 0));
  window.ShowWindow(SW_SHOW);
  Backend()->SetWindowPlacement(window.m_hWnd, CRect(120, 90, 520, 390), false);
  CRect normal;
  // Starts as true so that the check below proves GetWindowPlacement wrote false into it.
  bool maximized = true;
  // Polled because the move and resize pass through the X server and are not expected to read back
  // at once.
  ASSERT_TRUE(PumpUntil([&] {
    return Backend()->GetWindowPlacement(window.m_hWnd, normal, maximized) && normal == CRect(120, 90, 520, 390);
  }));
  EXPECT_FALSE(maximized);
  EXPECT_EQ(window.GetWindowText(), u"Placed");
  window.SetWindowText(u"Renamed");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Backend()->GetToplevelWidget(window.m_hWnd))), "Renamed");
  window.DestroyWindow();
}

}  // namespace
}  // namespace mirova::gtk
