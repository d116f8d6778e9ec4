// The one docked column of tool dialogs: where a dragged dialog goes (into the column, out of it, snapped to the main window or the screen), with every step's moves carried out in one batch.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "ui/framework/window_types.h"

namespace mirova::controls {

// What the manager needs of a tool dialog; the dialogs implement it, tests fake it.
class IStickyDialog {
 public:
  virtual ~IStickyDialog() = default;
  // The window rectangle in screen coordinates.
  virtual mfc::CRect GetRect() const = 0;
  virtual int GetWidth() const = 0;
  virtual int GetMinWidth() const = 0;
  virtual bool IsFixedWidth() const = 0;
  // Writes the stored "sticky" value.
  virtual void SetSticky(bool sticky) = 0;
  // The stored "sticky" value, for a start-up that restores the column.
  virtual bool GetStoredSticky() const = 0;
  // Position only: no sizing, activation or stacking change.
  virtual void MoveTo(mfc::CPoint topLeft) = 0;
  // Size only, position kept.
  virtual void Resize(int width, int height) = 0;
  // The window that moves in a step's deferred batch; without one the
  // dialog moves by MoveTo after the batch.
  virtual mfc::HWND GetStickyWindow() const { return nullptr; }
};

// Two coordinates are near when they differ by less than kNear pixels.
// The virtual screen, its monitors and the desktop come from GetScreen();
// the main window's rectangle from the installed source (AfxGetMainWnd's
// window rectangle unless set). Used on the user-interface thread only.
class CStickyDragManager {
 public:
  static constexpr int kNear = 20;

  struct Move {
    IStickyDialog* dialog;
    mfc::CPoint topLeft;
  };
  // Carries out one step's moves together (the deferred-positioning batch).
  using BatchRunner = std::function<void(const std::vector<Move>&)>;

  virtual ~CStickyDragManager() = default;
  // The program's one manager.
  static CStickyDragManager& Instance();

  void AddDialog(IStickyDialog* dialog);
  void RemoveDialog(IStickyDialog* dialog);
  bool IsDocked(const IStickyDialog* dialog) const;
  void SetDragged(IStickyDialog* dialog) { dragged_ = dialog; }
  // A column of one dissolves as a drag begins.
  void BeginDrag(mfc::CPoint press, mfc::CPoint grabOffset);
  // One drag step to the cursor; the rectangle becomes the dragged
  // dialog's window rectangle after the step's moves.
  void DragTo(mfc::CPoint cursor, mfc::CRect* rect);
  void RestackBelow(IStickyDialog* dialog, bool apply);
  void SetColumnWidth(int width);
  void RepositionColumn();
  void EqualiseWidths();
  void SetArranging(bool arranging) { arranging_ = arranging; }
  void DockStoredDialogs();
  void UndockAll();

  // Steps of the above, open for the dialogs and for tests.
  int FindDockIndex(const IStickyDialog* dialog) const;
  bool PlaceAt(IStickyDialog* dialog, int index);
  void InsertAt(IStickyDialog* dialog, int index);
  void QueueMove(IStickyDialog* dialog, int x, int y);
  void ApplyMoves();
  mfc::CPoint PlannedBottomLeft(const IStickyDialog* dialog) const;
  void SnapIntoColumn();
  bool SnapToMainWindow();
  bool ClampToDesktop();
  // The registered dialogs joined to the start one, without it.
  std::vector<IStickyDialog*> ChainOf(IStickyDialog* start) const;

  const std::vector<IStickyDialog*>& GetColumn() const { return column_; }
  const std::vector<IStickyDialog*>& GetFloating() const { return floating_; }
  const std::vector<IStickyDialog*>& GetRegistered() const { return registered_; }
  const std::vector<Move>& GetQueue() const { return queue_; }

  // Null restores the defaults (one deferred-positioning batch; the main frame).
  void SetBatchRunner(BatchRunner runner) { runner_ = std::move(runner); }
  void SetMainWindowRectSource(std::function<mfc::CRect()> source) { mainWindowRect_ = std::move(source); }
  // Forgets every dialog and the drag (a program's end; tests).
  void Reset();

 private:
  static bool Near(int a, int b) { return a - b < kNear && b - a < kNear; }
  int IndexInColumn(const IStickyDialog* dialog) const;
  void RemoveAt(int index);
  mfc::CPoint WouldBe() const { return cursor_ - grabOffset_; }
  mfc::CRect MainWindowRect() const;

  IStickyDialog* dragged_ = nullptr;
  mfc::CPoint grabOffset_;
  mfc::CPoint pressPoint_;
  mfc::CPoint cursor_;
  std::vector<IStickyDialog*> registered_;
  std::vector<IStickyDialog*> column_;
  std::vector<IStickyDialog*> floating_;
  std::vector<Move> queue_;
  bool arranging_ = false;
  BatchRunner runner_;
  std::function<mfc::CRect()> mainWindowRect_;
};

}  // namespace mirova::controls
