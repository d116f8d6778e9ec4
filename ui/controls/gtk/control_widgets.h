// The owner-drawn controls on the GTK backend: a drawing area that paints through the control's core, and the theme's colours.
#pragma once

#include <functional>

#include "ui/framework/window_types.h"

typedef struct _GtkWidget GtkWidget;

namespace mirova::mfc {
class CDC;
}

namespace mirova::controls {
class CButtonST;
class CStatusBarEx;
class CTitleTip;
}

namespace mirova::controls::gtk {

// A GtkDrawingArea whose "draw" hands the control a device context on its
// cairo context (clip box: the area being drawn). Invalidating the window
// queues the area's draw. Input passes through to the window's client area.
class PaintArea {
 public:
  using Painter = std::function<void(mfc::CDC*)>;

  // Over the window's client area, following its size.
  PaintArea(mfc::HWND window, Painter paint);
  ~PaintArea();
  PaintArea(const PaintArea&) = delete;
  PaintArea& operator=(const PaintArea&) = delete;

  // Null without the GTK backend or the window.
  GtkWidget* GetWidget() const { return area_; }

 protected:
  // An area placed by the caller, the window's size following the area's.
  PaintArea(mfc::HWND window, Painter paint, bool overClient);

 private:
  friend struct PaintAreaSignals;
  mfc::HWND window_;
  Painter paint_;
  GtkWidget* area_ = nullptr;
  bool overClient_ = true;
};

// The button drawn by its DrawItem with its own state.
class ButtonWidget : public PaintArea {
 public:
  explicit ButtonWidget(CButtonST& button);
};

// The bar as the frame's status-bar row: the bar window stays hidden and
// takes the row's size; the row is drawn by the bar's Paint.
class StatusBarWidget : public PaintArea {
 public:
  StatusBarWidget(CStatusBarEx& bar, mfc::HWND frame, int height);
};

// The tip's pop-up: drawn by the tip, it never takes the focus (the
// backend makes a WS_POPUP window an undecorated GTK pop-up placed with
// gtk_window_move).
class TitleTipWidget : public PaintArea {
 public:
  explicit TitleTipWidget(CTitleTip& tip);
};

// The system colours, and the framework buttons' colours with them, from the
// GTK theme, now and whenever the theme changes; the display's window colours
// are read again with them.
void FollowThemeColors();
// The theme's arrow and hand for GetSystemCursor.
void UseThemeCursors();

}  // namespace mirova::controls::gtk
