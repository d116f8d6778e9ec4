// A strip of tabs without page content on the GTK backend: a GtkNotebook over a window's client area, showing a tab model it is handed.
#pragma once

#include <functional>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

typedef struct _GtkWidget GtkWidget;

namespace mirova::controls::gtk {

// The model stays with the caller: the strip shows what SetTabs hands it and
// reports clicks by tab index. A highlighted tab carries the style class
// "highlighted".
class TabStripWidget {
 public:
  struct Tab {
    utils::mirova_ustring text;
    bool highlighted = false;
  };
  using Clicked = std::function<void(int index)>;
  using TooltipText = std::function<utils::mirova_ustring(int index)>;

  // Fills the window's client area; inert without the GTK backend.
  TabStripWidget(mfc::HWND window, Clicked clicked, TooltipText tooltip);
  ~TabStripWidget();
  TabStripWidget(const TabStripWidget&) = delete;
  TabStripWidget& operator=(const TabStripWidget&) = delete;

  // The tabs and the selected one (-1: none shown as current).
  void SetTabs(const std::vector<Tab>& tabs, int selected);
  // The height the notebook asks for with its tabs; 0 without a widget.
  int GetPreferredHeight() const;
  // The narrowest the notebook shows its tabs in; 0 without a widget.
  int GetMinimumWidth() const;
  // Null without the GTK backend.
  GtkWidget* GetWidget() const { return notebook_; }

 private:
  friend struct TabStripSignals;
  Clicked clicked_;
  TooltipText tooltip_;
  GtkWidget* notebook_ = nullptr;
  int updating_ = 0;  // selection changes made here are not clicks
};

}  // namespace mirova::controls::gtk
