// A frame's status bar on the GTK backend: a row of panes below the client area, each a label in an event box.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCssProvider GtkCssProvider;

namespace mirova::gtk {

// Pane 0 stretches over what the others leave; the others are as wide as
// set. Colours are packed as 0x00BBGGRR (red in the lowest byte).
class StatusBarWidget {
 public:
  // The bar joins the frame (a top-level window of the GTK backend).
  explicit StatusBarWidget(mfc::HWND frame);
  ~StatusBarWidget();
  StatusBarWidget(const StatusBarWidget&) = delete;
  StatusBarWidget& operator=(const StatusBarWidget&) = delete;

  // Panes with empty texts, no border and the window's background.
  void SetPaneCount(int count);
  int GetPaneCount() const { return static_cast<int>(panes_.size()); }
  // Each of these ignores a pane outside the bar.
  void SetPaneText(int pane, const utils::mirova_ustring& text);
  utils::mirova_ustring GetPaneText(int pane) const;
  void SetPaneWidth(int pane, int width);
  void SetPaneBorder(int pane, bool border);
  void SetPaneBackground(int pane, uint32_t color);
  // The right-hand text alignment of a pane.
  void SetPaneRightAligned(int pane, bool right);
  // The bar's smallest height and its texts' size, in pixels.
  void SetMinHeight(int pixels);
  void SetFontSize(int pixels);

  GtkWidget* GetWidget() const { return box_; }
  // The event box of a pane; null outside the bar.
  GtkWidget* GetPaneWidget(int pane) const;

 private:
  struct Pane {
    GtkWidget* box = nullptr;
    GtkWidget* label = nullptr;
    GtkCssProvider* style = nullptr;
    utils::mirova_ustring text;
    int width = 100;
    bool border = false;
    bool hasBackground = false;
    uint32_t background = 0;
  };
  void Restyle(Pane& pane);

  GtkWidget* box_ = nullptr;
  std::vector<Pane> panes_;
  int fontSize_ = 0;
};

}  // namespace mirova::gtk
