// Dragging a panel by its header: the payload that names the header, the
// drop target of every tray, and the manager's side that moves the panels.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/ole_drag.h"

namespace mirova::viewer {

// The tray windows: the drop target acts only over one of these (the tray
// implements it; nothing else does).
class IDockingTrayWindow {
 public:
  virtual ~IDockingTrayWindow() = default;
};

// The tray manager's side of a header drag.
class CDockingTrayDragHelper {
 public:
  virtual ~CDockingTrayDragHelper() = default;
  virtual bool DragOver(int headerId, mfc::CWnd* window, mfc::CPoint point) = 0;
  virtual bool Drop(int headerId, mfc::CWnd* window, mfc::CPoint point) = 0;
};

// "Vellomar_DockingPane", registered on first use and remembered.
mfc::CLIPFORMAT GetHeaderDragFormat();
// "DockingTrayHeader:<id>" as UTF-16 units with the terminating zero, in bytes.
std::vector<uint8_t> MakeHeaderDragPayload(int headerId);
// The header id the text names, 0 when it names none. At most `units` UTF-16
// units are read and at most 64 of them, stopping at a zero; a number that
// does not fit 32 bits gives 0.
int ParseHeaderDragText(const char16_t* text, size_t units);
// The header id of the data's Unicode text (0 without one).
bool ReadHeaderDragData(const mfc::COleDataObject* data, int* headerId);
// Runs the modal drag of the header; returns once it was dropped or cancelled.
mfc::DROPEFFECT StartHeaderDrag(int headerId);

class CDockingTrayDropTarget : public mfc::COleDropTarget {
 public:
  explicit CDockingTrayDropTarget(CDockingTrayDragHelper* helper = nullptr) : helper_(helper) {}
  void Bind(CDockingTrayDragHelper* helper) { helper_ = helper; }
  uint32_t GetLastKeyState() const { return keyState_; }

  mfc::DROPEFFECT OnDragEnter(mfc::CWnd* window, mfc::COleDataObject* data, uint32_t keyState,
                              mfc::CPoint point) override;
  mfc::DROPEFFECT OnDragOver(mfc::CWnd* window, mfc::COleDataObject* data, uint32_t keyState,
                             mfc::CPoint point) override;
  bool OnDrop(mfc::CWnd* window, mfc::COleDataObject* data, mfc::DROPEFFECT effect, mfc::CPoint point) override;

 private:
  bool IsTray(mfc::CWnd* window) const;

  CDockingTrayDragHelper* helper_;
  uint32_t keyState_ = 0;
};

}  // namespace mirova::viewer
