// Drag and drop between windows: named formats, a data source that runs the drag, drop targets per window.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CWnd;

using CLIPFORMAT = uint32_t;
inline constexpr CLIPFORMAT CF_UNICODETEXT = 13;
inline constexpr CLIPFORMAT CF_HDROP = 15;

using DROPEFFECT = uint32_t;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;

inline constexpr uint32_t WM_DROPFILES = 0x0233;

// One id per name for the process (from 0xC000 up); the same name answers
// the same id. An empty name answers 0.
CLIPFORMAT RegisterClipboardFormat(const utils::mirova_ustring& name);
// The name of a registered id; empty for any other.
utils::mirova_ustring GetClipboardFormatName(CLIPFORMAT format);

// The payload as a drop target sees it: each format's bytes with their exact length.
class COleDataObject {
 public:
  COleDataObject() = default;
  explicit COleDataObject(std::map<CLIPFORMAT, std::vector<uint8_t>> formats) : formats_(std::move(formats)) {}
  bool IsDataAvailable(CLIPFORMAT format) const { return formats_.count(format) != 0; }
  // Null when the format is not offered.
  const std::vector<uint8_t>* GetData(CLIPFORMAT format) const;
  const std::map<CLIPFORMAT, std::vector<uint8_t>>& Formats() const { return formats_; }

 private:
  std::map<CLIPFORMAT, std::vector<uint8_t>> formats_;
};

class COleDataSource {
 public:
  // Offers the bytes under the format (replacing an earlier offer of it).
  void CacheData(CLIPFORMAT format, std::vector<uint8_t> bytes);
  void Empty() { formats_.clear(); }
  const std::map<CLIPFORMAT, std::vector<uint8_t>>& Formats() const { return formats_; }
  // Runs the drag until the button is released or the drag is cancelled;
  // answers the effect of the drop (DROPEFFECT_NONE when nothing took it).
  DROPEFFECT DoDragDrop(DROPEFFECT allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);

 private:
  std::map<CLIPFORMAT, std::vector<uint8_t>> formats_;
};

// A window's side of a drop. The window of each call is the registered one
// under the pointer and the point is in its client coordinates.
class COleDropTarget {
 public:
  virtual ~COleDropTarget();
  // Answers false when the window has no handle or already has a target.
  bool Register(CWnd* window);
  void Revoke();
  CWnd* GetWindow() const { return window_; }

  virtual DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, uint32_t keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, uint32_t keyState, CPoint point);
  virtual bool OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, CPoint point);
  virtual void OnDragLeave(CWnd* window);

  // The target registered on the window or, failing that, on its nearest
  // ancestor; null when none is.
  static COleDropTarget* FromWindow(HWND window);

 private:
  CWnd* window_ = nullptr;
};

// Dropped files, as WM_DROPFILES carries them (wParam): the paths and the client point.
struct DropFiles {
  std::vector<utils::mirova_ustring> files;
  CPoint point;
};
using HDROP = const DropFiles*;
// The number of files for index 0xFFFFFFFF; else the path at the index (empty past the end) is `path`.
uint32_t DragQueryFile(HDROP drop, uint32_t index, utils::mirova_ustring* path = nullptr);
// Files dropped from outside reach the window as WM_DROPFILES while on.
void DragAcceptFiles(CWnd* window, bool accept = true);
bool AcceptsDroppedFiles(HWND window);

// What a window system does for a drag: follows the pointer from the
// current press, telling the targets under it (DragTracker does the
// bookkeeping), until the release or a cancel.
class IDragDropBackend {
 public:
  virtual ~IDragDropBackend() = default;
  virtual DROPEFFECT RunDrag(COleDataSource& source, DROPEFFECT allowed) = 0;
};
IDragDropBackend* AfxSetDragDropBackend(IDragDropBackend* backend);
IDragDropBackend* AfxGetDragDropBackend();

// The target side of one drag for a backend: tells the targets enter, over,
// leave and drop as the pointer moves between windows.
class DragTracker {
 public:
  DragTracker(COleDataObject data, DROPEFFECT allowed) : data_(std::move(data)), allowed_(allowed) {}
  // The pointer is over `window` (any window, or null for none) at a point
  // in its client coordinates; answers the effect the target gives there.
  DROPEFFECT Move(HWND window, CPoint client, uint32_t keyState);
  // Released over the last window: the drop, answering its effect.
  DROPEFFECT Drop();
  // Cancelled: the current target is left.
  void Cancel();
  COleDataObject& Data() { return data_; }

 private:
  COleDataObject data_;
  DROPEFFECT allowed_;
  COleDropTarget* target_ = nullptr;
  HWND targetWindow_ = nullptr;
  CPoint point_;
  DROPEFFECT effect_ = DROPEFFECT_NONE;
};

}  // namespace mirova::mfc
