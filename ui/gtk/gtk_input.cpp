// Input events of the client areas translated into the framework's mouse and key messages.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "ui/framework/messages.h"
#include "ui/framework/virtual_keys.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_cursors.h"
#include "ui/gtk/key_codes.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CPoint;
using mfc::MSG;

namespace {

// The MK_* flags of a modifier state as GDK reports it: before the event.
uint32_t MouseFlags(guint state) {
  uint32_t flags = 0;
  if ((state & GDK_BUTTON1_MASK) != 0) flags |= mfc::MK_LBUTTON;
  if ((state & GDK_BUTTON3_MASK) != 0) flags |= mfc::MK_RBUTTON;
  if ((state & GDK_BUTTON2_MASK) != 0) flags |= mfc::MK_MBUTTON;
  if ((state & GDK_SHIFT_MASK) != 0) flags |= mfc::MK_SHIFT;
  if ((state & GDK_CONTROL_MASK) != 0) flags |= mfc::MK_CONTROL;
  if ((state & GDK_MOD1_MASK) != 0) flags |= mfc::MK_ALT;
  return flags;
}

uint32_t ButtonFlag(guint button) {
  switch (button) {
    case 1: return mfc::MK_LBUTTON;
    case 2: return mfc::MK_MBUTTON;
    case 3: return mfc::MK_RBUTTON;
    default: return 0;
  }
}

// Down, up and double-click messages of buttons 1, 2 and 3.
uint32_t ButtonMessage(guint button, int kind) {
  static const uint32_t messages[3][3] = {
      {mfc::WM_LBUTTONDOWN, mfc::WM_LBUTTONUP, mfc::WM_LBUTTONDBLCLK},
      {mfc::WM_MBUTTONDOWN, mfc::WM_MBUTTONUP, mfc::WM_MBUTTONDBLCLK},
      {mfc::WM_RBUTTONDOWN, mfc::WM_RBUTTONUP, mfc::WM_RBUTTONDBLCLK},
  };
  return messages[button - 1][kind];
}

MSG MakeMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t time, CPoint screen) {
  MSG msg;
  msg.hwnd = window;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = time;
  msg.pt = screen;
  return msg;
}

CPoint RootPoint(double x, double y) { return {static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))}; }

}  // namespace

void GtkBackend::SendSetCursor(HWND target, uint32_t message) {
  pointerWindow_ = target;
  mfc::CWnd* window = mfc::CWnd::FromHandle(target);
  if (window == nullptr) return;
  if (window->SendMessage(mfc::WM_SETCURSOR, reinterpret_cast<WPARAM>(target), mfc::MAKELPARAM(mfc::HTCLIENT, message)) == 0)
    SetCursor(nullptr);
}

bool GtkBackend::OnButton(Window& window, GdkEvent* event) {
  const GdkEventButton& e = event->button;
  // Double clicks are found below, from the presses themselves.
  if (e.type == GDK_2BUTTON_PRESS || e.type == GDK_3BUTTON_PRESS) return true;
  if (e.button < 1 || e.button > 3) return false;
  const bool press = e.type == GDK_BUTTON_PRESS;
  const CPoint screen = RootPoint(e.x_root, e.y_root);
  HWND target = capture_ != nullptr ? capture_ : mfc::AfxPointerTarget(window.handle, screen);
  const CPoint client = ScreenToClient(target, screen);
  uint32_t flags = MouseFlags(e.state);
  if (press) flags |= ButtonFlag(e.button);
  else flags &= ~ButtonFlag(e.button);

  int kind = press ? 0 : 1;
  if (press) {
    GtkSettings* settings = gtk_settings_get_default();
    int doubleTime = 400, doubleDistance = 5;
    g_object_get(settings, "gtk-double-click-time", &doubleTime, "gtk-double-click-distance", &doubleDistance,
                 nullptr);
    const bool second = lastPress_.armed && lastPress_.window == target && lastPress_.button == e.button &&
                        e.time - lastPress_.time <= static_cast<uint32_t>(doubleTime) &&
                        std::abs(screen.x - lastPress_.x) <= doubleDistance &&
                        std::abs(screen.y - lastPress_.y) <= doubleDistance;
    if (second) {
      kind = 2;
      lastPress_.armed = false;  // a third press begins anew
    } else {
      lastPress_ = {target, e.button, e.time, screen.x, screen.y, true};
    }
    if (capture_ == nullptr) SendSetCursor(target, ButtonMessage(e.button, kind));
    // A window without a system frame (a tool dialog) may claim part of its
    // client area as frame: a left press there is a non-client one.
    if (capture_ == nullptr && e.button == 1) {
      HWND top = nullptr;
      const LRESULT hit = HitTestTopLevel(target, screen, &top);
      if (hit > mfc::HTCLIENT) {
        Deliver(MakeMessage(top, kind == 2 ? mfc::WM_NCLBUTTONDBLCLK : mfc::WM_NCLBUTTONDOWN, static_cast<WPARAM>(hit),
                            mfc::MAKELPARAM(screen.x, screen.y), e.time, screen));
        return true;
      }
    }
  }
  Deliver(MakeMessage(target, ButtonMessage(e.button, kind), flags, mfc::MAKELPARAM(client.x, client.y), e.time,
                      screen));
  return true;
}

LRESULT GtkBackend::HitTestTopLevel(HWND target, CPoint screen, HWND* top) {
  HWND found = target;
  for (const Window* w = Find(found); w != nullptr && w->toplevel == nullptr; w = Find(found)) found = w->parent;
  *top = found;
  mfc::CWnd* topWindow = found != nullptr ? mfc::CWnd::FromHandle(found) : nullptr;
  return topWindow != nullptr ? topWindow->SendMessage(mfc::WM_NCHITTEST, 0, mfc::MAKELPARAM(screen.x, screen.y)) : 0;
}

namespace {

// The theme's sizing cursor over a frame edge, as the system shows it over a
// window's own frame; null inside.
const char* SizingCursorName(LRESULT hit) {
  switch (hit) {
    case mfc::HTLEFT:
    case mfc::HTRIGHT: return "ew-resize";
    case mfc::HTTOP:
    case mfc::HTBOTTOM: return "ns-resize";
    case mfc::HTTOPLEFT:
    case mfc::HTBOTTOMRIGHT: return "nwse-resize";
    case mfc::HTTOPRIGHT:
    case mfc::HTBOTTOMLEFT: return "nesw-resize";
    default: return nullptr;
  }
}

}  // namespace

bool GtkBackend::OnMotion(Window& window, GdkEvent* event) {
  const GdkEventMotion& e = event->motion;
  PointerMoved(window, e.x_root, e.y_root, e.state, e.time);
  return true;
}

void GtkBackend::PointerMoved(Window& window, double xRoot, double yRoot, unsigned state, uint32_t time) {
  const CPoint screen = RootPoint(xRoot, yRoot);
  HWND target = capture_ != nullptr ? capture_ : mfc::AfxPointerTarget(window.handle, screen);
  const CPoint client = ScreenToClient(target, screen);
  if (capture_ == nullptr) {
    // A frameless window's claimed frame shows the sizing cursor its press would size with.
    HWND top = nullptr;
    const char* sizing = SizingCursorName(HitTestTopLevel(target, screen, &top));
    pointerWindow_ = target;
    if (sizing != nullptr)
      SetCursor(GtkCursors::LoadSystemCursor(sizing));
    else
      SendSetCursor(target, mfc::WM_MOUSEMOVE);
  }
  Deliver(MakeMessage(target, mfc::WM_MOUSEMOVE, MouseFlags(state), mfc::MAKELPARAM(client.x, client.y), time,
                      screen));
}

bool GtkBackend::OnScroll(Window& window, GdkEvent* event) {
  const GdkEventScroll& e = event->scroll;
  // Smooth devices also send emulated notches; those would count twice.
  if (gdk_event_get_pointer_emulated(event)) return true;
  int delta = 0;
  if (e.direction == GDK_SCROLL_UP) delta = 120;
  else if (e.direction == GDK_SCROLL_DOWN) delta = -120;
  else if (e.direction == GDK_SCROLL_SMOOTH && e.delta_y != 0) delta = e.delta_y < 0 ? 120 : -120;
  if (delta == 0) return true;
  HWND target = focus_ != nullptr && Find(focus_) != nullptr ? focus_ : window.handle;
  const CPoint screen = RootPoint(e.x_root, e.y_root);
  const WPARAM wParam = mfc::MAKEWPARAM(MouseFlags(e.state), static_cast<uint16_t>(static_cast<int16_t>(delta)));
  Deliver(MakeMessage(target, mfc::WM_MOUSEWHEEL, wParam, mfc::MAKELPARAM(screen.x, screen.y), e.time, screen));
  return true;
}

bool GtkBackend::OnCrossing(Window& window, GdkEvent* event) {
  const GdkEventCrossing& e = event->crossing;
  // A capture that ends with the pointer elsewhere reports the crossing only
  // then (as an ungrab): the window left must still hear of it.
  const bool crossed = e.mode == GDK_CROSSING_NORMAL || e.mode == GDK_CROSSING_UNGRAB;
  if (!crossed || e.detail == GDK_NOTIFY_INFERIOR) return false;
  if (e.type == GDK_ENTER_NOTIFY) {
    pointerWindow_ = window.handle;
    // A pointer that jumps in, or a window shown under it, brings no motion
    // of its own; the window still hears that the pointer is over it.
    if (capture_ == nullptr) PointerMoved(window, e.x_root, e.y_root, e.state, e.time);
    return false;
  }
  if (pointerWindow_ == window.handle) pointerWindow_ = nullptr;
  if (!window.trackLeave) return false;
  window.trackLeave = false;  // once per arming
  Deliver(MakeMessage(window.handle, mfc::WM_MOUSELEAVE, 0, 0, e.time, RootPoint(e.x_root, e.y_root)));
  return false;
}

bool GtkBackend::TrackMouseEvent(HWND window) {
  Window* w = Find(window);
  if (w == nullptr) return false;
  w->trackLeave = true;
  return true;
}

HWND GtkBackend::KeyTarget(Window& toplevel) const {
  // Keys go to the focus window when it lies in this top-level, else to the
  // window of the top-level's own focus widget (the focus window may have
  // been a closed dialog's), else to the top-level.
  auto inToplevel = [&](HWND window) {
    const Window* at = Find(window);
    while (at != nullptr && at->toplevel == nullptr) at = Find(at->parent);
    return at != nullptr && at == &toplevel;
  };
  if (inToplevel(focus_)) return focus_;
  if (toplevel.toplevel != nullptr) {
    HWND own = FromFocusWidget(gtk_window_get_focus(GTK_WINDOW(toplevel.toplevel)));
    if (own != nullptr && inToplevel(own)) return own;
  }
  return toplevel.handle;
}

bool GtkBackend::OpensMenuBar(Window& window, const GdkEventKey& e) {
  if (window.menuBar == nullptr || window.toplevel == nullptr) return false;
  const guint modifiers = e.state & gtk_accelerator_get_default_mod_mask();
  // Ctrl and Alt together are a key of the program's own; F10 alone is GTK's
  // key of the menu bar (its setting names which key that is).
  if ((modifiers & GDK_CONTROL_MASK) != 0 || ((modifiers & GDK_MOD1_MASK) == 0 && e.keyval != GDK_KEY_F10))
    return false;
  return gtk_window_activate_key(GTK_WINDOW(window.toplevel), const_cast<GdkEventKey*>(&e)) != FALSE;
}

bool GtkBackend::OnKey(Window& window, GdkEvent* event) {
  const GdkEventKey& e = event->key;
  // A GTK control with the focus (a widget on a toolbar) handles its keys itself.
  if (window.toplevel != nullptr) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window.toplevel));
    if (focus != nullptr && FromClientWidget(focus) == nullptr) return false;
  }
  // Alt with a marked letter of the menu bar, and F10, open the menus as in
  // any GTK program; the framework hears neither that press nor its release.
  // (A release the menu took leaves its code here until the next press.)
  if (menuKeys_.erase(e.hardware_keycode) != 0 && e.type == GDK_KEY_RELEASE) return true;
  if (e.type == GDK_KEY_PRESS && OpensMenuBar(window, e)) {
    menuKeys_.insert(e.hardware_keycode);
    return true;
  }
  // The key itself, whatever the modifiers make of it: the first level of its group.
  guint keyval = e.keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  guint unshifted = 0;
  if (gdk_keymap_translate_keyboard_state(keymap, e.hardware_keycode, static_cast<GdkModifierType>(0), e.group,
                                          &unshifted, nullptr, nullptr, nullptr))
    keyval = unshifted;
  const uint32_t key = VirtualKeyFromKeyval(keyval);
  if (key == 0) return false;
  const bool press = e.type == GDK_KEY_PRESS;
  const bool wasDown = keysDown_.count(key) != 0;
  if (press) keysDown_.insert(key);
  else keysDown_.erase(key);

  const bool alt = (e.state & GDK_MOD1_MASK) != 0 || (press && key == mfc::VK_MENU);
  const bool control = (e.state & GDK_CONTROL_MASK) != 0;
  const bool system = (alt && !control) || key == mfc::VK_F1 + 9;
  uint32_t message = press ? (system ? mfc::WM_SYSKEYDOWN : mfc::WM_KEYDOWN) : (system ? mfc::WM_SYSKEYUP : mfc::WM_KEYUP);
  const unsigned scan = e.hardware_keycode >= 8 ? e.hardware_keycode - 8u : 0u;
  const LPARAM data = KeyData(scan, IsExtendedKeyval(keyval), alt && !control, press ? wasDown : true, !press);
  HWND target = KeyTarget(window);
  const bool dispatched = Deliver(MakeMessage(target, message, key, data, e.time, {}));
  if (!press || !dispatched || system) return true;

  // Delete is an editing key with no character, as the system translates it.
  gunichar character = key == mfc::VK_DELETE ? 0 : gdk_keyval_to_unicode(e.keyval);
  if (control && character != 0 && g_unichar_isalpha(character) && character < 0x80)
    character = g_unichar_toupper(character) & 0x1F;  // Ctrl+A is 1, as a terminal has it
  if (character == 0 || character > 0xFFFF) return true;
  if (Find(target) == nullptr) return true;
  Deliver(MakeMessage(target, mfc::WM_CHAR, character, data, e.time, {}));
  return true;
}

void GtkBackend::ReleaseHeldKeys(HWND window) {
  Window* toplevel = Find(window);
  while (toplevel != nullptr && toplevel->toplevel == nullptr) toplevel = Find(toplevel->parent);
  if (toplevel == nullptr || keysDown_.empty()) return;
  const std::set<uint32_t> held = std::exchange(keysDown_, {});
  const HWND target = KeyTarget(*toplevel);
  for (const uint32_t key : held)
    Deliver(MakeMessage(target, mfc::WM_KEYUP, key, KeyData(0, false, false, true, true), GDK_CURRENT_TIME, {}));
}

int16_t GtkBackend::GetKeyState(uint32_t virtualKey) const {
  GdkModifierType state = static_cast<GdkModifierType>(0);
  if (initialized_ && gtk_get_current_event_state(&state)) {
    auto down = [&](unsigned mask) { return (state & mask) != 0 ? mfc::kKeyDownState : int16_t{0}; };
    switch (virtualKey) {
      case mfc::VK_SHIFT: return down(GDK_SHIFT_MASK);
      case mfc::VK_CONTROL: return down(GDK_CONTROL_MASK);
      case mfc::VK_MENU: return down(GDK_MOD1_MASK);
      case mfc::VK_LBUTTON: return down(GDK_BUTTON1_MASK);
      case mfc::VK_MBUTTON: return down(GDK_BUTTON2_MASK);
      case mfc::VK_RBUTTON: return down(GDK_BUTTON3_MASK);
      default: break;
    }
  }
  return GetAsyncKeyState(virtualKey);
}

int16_t GtkBackend::GetAsyncKeyState(uint32_t virtualKey) const {
  GdkDisplay* display = gdk_display_get_default();
  if (!initialized_ || display == nullptr) return 0;
  Display* x = gdk_x11_display_get_xdisplay(display);
  if (virtualKey == mfc::VK_LBUTTON || virtualKey == mfc::VK_RBUTTON || virtualKey == mfc::VK_MBUTTON) {
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned mask = 0;
    XQueryPointer(x, DefaultRootWindow(x), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    const unsigned bit = virtualKey == mfc::VK_LBUTTON ? Button1Mask
                         : virtualKey == mfc::VK_MBUTTON ? Button2Mask
                                                         : Button3Mask;
    return (mask & bit) != 0 ? mfc::kKeyDownState : 0;
  }
  // The keys the server has down now, whichever window they went to.
  char keys[32] = {};
  XQueryKeymap(x, keys);
  GdkKeymap* keymap = gdk_keymap_get_for_display(display);
  for (int code = 8; code < 256; ++code) {
    if ((keys[code / 8] & (1 << (code % 8))) == 0) continue;
    guint keyval = 0;
    if (gdk_keymap_translate_keyboard_state(keymap, static_cast<guint>(code), static_cast<GdkModifierType>(0), 0,
                                            &keyval, nullptr, nullptr, nullptr) &&
        VirtualKeyFromKeyval(keyval) == virtualKey)
      return mfc::kKeyDownState;
  }
  return 0;
}

}  // namespace mirova::gtk
