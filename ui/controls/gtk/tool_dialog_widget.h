// A tool dialog on the GTK backend: an undecorated window, transient for the main window, whose caption strip is drawn by the core and turns presses into frame messages.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace mirova::controls {
class CQdDialog;
}

namespace mirova::controls::gtk {

// Made once the dialog's window exists; lives no longer than the window.
// The GTK window stays resizable whatever the frame style: GTK would refuse
// the dialog's own height changes (rolling up) on a fixed-size window, and
// without a window manager's frame the only sizing edges are the dialog's
// own, which follow WS_THICKFRAME.
class ToolDialogWidget {
 public:
  explicit ToolDialogWidget(CQdDialog& dialog);
  ~ToolDialogWidget() = default;
  ToolDialogWidget(const ToolDialogWidget&) = delete;
  ToolDialogWidget& operator=(const ToolDialogWidget&) = delete;

  // Null without the GTK backend.
  GtkWidget* GetCaption() const { return caption_; }

 private:
  friend struct ToolDialogSignals;
  CQdDialog& dialog_;
  GtkWidget* caption_ = nullptr;
};

}  // namespace mirova::controls::gtk
