// Shows the framework's side panes in a GTK frame: docked columns at the right, tabs, slide-out panes and floating windows.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "ui/framework/dockable_pane.h"

typedef struct _GtkWidget GtkWidget;
typedef union _GdkEvent GdkEvent;

namespace mirova::gtk {

class GtkBackend;

// The pane model decides where a pane is; this host only mirrors it. Each
// pane's client area goes into a box of its own under a caption (name,
// float, auto-hide and close buttons), and the box is moved to where the
// pane is placed:
// - docked: a column right of the frame's client area, behind a GtkPaned
//   whose handle sizes the columns;
// - a tab: a page of the GtkNotebook of its tabbed container, in a column;
// - auto-hidden: a GtkRevealer over the client area (a GtkOverlay) at the
//   right, with a button on the frame's right edge that slides it out or in
//   when clicked and tells the pane when the pointer comes onto it or leaves;
// - floating: a top-level GtkWindow over the frame;
// - nowhere, or hidden: not shown.
// Every change of a pane lays out all the panes of its frame again, so the
// widgets follow the model whatever order the model changed in. A slid-out
// pane stands in the frame's pane area, clear of the bars the frame lays out
// in its client area. A caption dragged with the first button floats the
// pane and moves it; released over the dock preview it docks again.
class GtkPaneHost final : public mfc::IPaneHost {
 public:
  explicit GtkPaneHost(GtkBackend& backend);
  ~GtkPaneHost() override;
  GtkPaneHost(const GtkPaneHost&) = delete;
  GtkPaneHost& operator=(const GtkPaneHost&) = delete;

  void OnPaneChanged(mfc::CDockablePane* pane) override;
  // Animates with a GtkRevealer of steps × CDockablePane::kSlideStepMs and
  // ends the slide when the revealer reports its child revealed or hidden.
  bool OnPaneSlide(mfc::CDockablePane* pane, bool out, int steps) override;
  void OnPaneDestroyed(mfc::CDockablePane* pane) override;
  // Slid-out panes stand between the frame's bars (CFrameWnd::GetPaneArea).
  void OnPaneAreaChanged(mfc::CWnd* frame) override;

  // From the backend: a hosted pane's window text changed, its window was
  // shown or hidden, or a window is going (a pane's or a frame's).
  void OnTextChanged(mfc::HWND window);
  void OnShown(mfc::HWND window);
  void OnWindowDestroyed(mfc::HWND window);

  // Where a pane is shown, for tests: the box around its client area; the
  // notebook whose page it is; its floating window; its revealer and edge
  // button; the frame's GtkPaned. Null when it is not there.
  GtkWidget* GetPaneBox(const mfc::CDockablePane* pane) const;
  GtkWidget* GetNotebook(const mfc::CDockablePane* pane) const;
  GtkWidget* GetFloatingWindow(const mfc::CDockablePane* pane) const;
  GtkWidget* GetRevealer(const mfc::CDockablePane* pane) const;
  GtkWidget* GetEdgeButton(const mfc::CDockablePane* pane) const;
  // The caption's float (dock, while floating) and auto-hide buttons.
  GtkWidget* GetFloatButton(const mfc::CDockablePane* pane) const;
  GtkWidget* GetAutoHideButton(const mfc::CDockablePane* pane) const;
  GtkWidget* GetDockPaned(mfc::HWND frame) const;
  // The panes shown by this host, in the order they came.
  std::vector<mfc::CDockablePane*> GetPanes() const;
  // The preview of where a dragged pane would dock, while it shows.
  GtkWidget* GetDockPreview() const;

 private:
  friend struct GtkPaneSignals;
  struct Frame;
  struct Pane;
  struct Notebook;

  Pane* FindPane(const mfc::CDockablePane* pane) const;
  Pane* FindPaneByWindow(mfc::HWND window) const;
  Frame* FindFrame(mfc::HWND frame) const;
  // The dock of the pane's frame, made on first use; null when the pane's
  // parent is not a top-level frame of the backend.
  Frame* EnsureFrame(mfc::HWND frame);
  Pane* EnsurePane(mfc::CDockablePane* pane);
  void Layout(Frame& frame);
  void Place(Frame& frame, Pane& pane);
  void PlaceFloating(Frame& frame, Pane& pane);
  void PlaceAutoHidden(Frame& frame, Pane& pane);
  Notebook& NotebookFor(Frame& frame, mfc::CTabbedPane* tabbed);
  void DropUnusedNotebooks(Frame& frame);
  void UpdateTexts(Pane& pane);
  bool ForwardKey(Pane& pane, GtkWidget* window, GdkEvent* event);
  void ForgetPane(Pane& pane, bool giveBackClient);
  void SizeColumns(Frame& frame, int width);
  // When the window gets narrower the columns give up room before the view.
  void GiveWayToView(Frame& frame, int panedWidth);
  void PlaceEdge(Frame& frame);
  // Dragging a pane by its caption: the pointer is held by an invisible
  // window from the press to the release, the pane model floats and moves
  // the pane, and the preview shows where a release would dock it.
  bool BeginDrag(Pane& pane, mfc::CPoint point, GdkEvent* event);
  void DragTo(mfc::CPoint point, bool release);
  void EndDrag();
  void ShowPreview(const mfc::CRect& rect);
  // Where the pane would stand docked, on the screen: a column at the right
  // of the frame's middle row.
  mfc::CRect DockRect(const Pane& pane) const;
  // The shown columns' allocated widths become their panes' docked widths.
  void KeepColumnWidths(Frame& frame);
  int WantedWidth(GtkWidget* column) const;

  GtkBackend& backend_;
  std::vector<std::unique_ptr<Frame>> frames_;
  std::vector<std::unique_ptr<Pane>> panes_;
  int layingOut_ = 0;
  GtkWidget* dragGrab_ = nullptr;
  GtkWidget* preview_ = nullptr;
  mfc::CDockablePane* dragging_ = nullptr;
  bool settingPosition_ = false;  // the paned's position is ours, not the user's
};

}  // namespace mirova::gtk
