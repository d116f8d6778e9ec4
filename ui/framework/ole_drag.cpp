/*
 * Holds process-wide tables of format names, drop targets and file-accepting windows, and does the
 * target side of a drag. A source hands itself to the installed backend, and DragTracker turns the
 * backend's pointer moves into enter, over, leave and drop calls on the target found for the
 * window under the pointer. The target and file tables are keyed by window handle and can keep an
 * entry after its window is gone, so lookups check the window again.
 */
#include "ui/framework/ole_drag.h"

#include <algorithm>

#include "ui/framework/wnd.h"

namespace mirova::mfc {

namespace {

std::map<utils::mirova_ustring, CLIPFORMAT>& FormatIds() {
  static std::map<utils::mirova_ustring, CLIPFORMAT> ids;
  return ids;
}

std::map<HWND, COleDropTarget*>& DropTargets() {
  static std::map<HWND, COleDropTarget*> targets;
  return targets;
}

std::map<HWND, bool>& FileAcceptors() {
  static std::map<HWND, bool> windows;
  return windows;
}

IDragDropBackend* g_dragBackend = nullptr;

}  // namespace

CLIPFORMAT RegisterClipboardFormat(const utils::mirova_ustring& name) {
  if (name.empty()) return 0;
  auto& ids = FormatIds();
  // Entries are not removed, so the table's size gives the next unused id: the first name gets
  // 0xC000, the third 0xC002. For a known name emplace adds nothing and the earlier id is
  // answered.
  auto [it, added] = ids.emplace(name, static_cast<CLIPFORMAT>(0xC000 + ids.size()));
  return it->second;
}

utils::mirova_ustring GetClipboardFormatName(CLIPFORMAT format) {
  for (const auto& [name, id] : FormatIds())
    if (id == format) return name;
  return {};
}

const std::vector<uint8_t>* COleDataObject::GetData(CLIPFORMAT format) const {
  auto it = formats_.find(format);
  return it == formats_.end() ? nullptr : &it->second;
}

void COleDataSource::CacheData(CLIPFORMAT format, std::vector<uint8_t> bytes) { formats_[format] = std::move(bytes); }

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT allowed) {
  IDragDropBackend* backend = AfxGetDragDropBackend();
  if (backend == nullptr || formats_.empty()) return DROPEFFECT_NONE;
  return backend->RunDrag(*this, allowed);
}

// The table holds bare pointers, so a target has to leave it before it is gone.
COleDropTarget::~COleDropTarget() { Revoke(); }

bool COleDropTarget::Register(CWnd* window) {
  // One object serves one window at a time: a second call fails until Revoke clears window_.
  if (window == nullptr || window->m_hWnd == nullptr || window_ != nullptr) return false;
  auto [it, added] = DropTargets().emplace(window->m_hWnd, this);
  if (!added) return false;
  window_ = window;
  return true;
}

void COleDropTarget::Revoke() {
  if (window_ == nullptr) return;
  // Searches by target rather than by handle, so window_ is not dereferenced and its window may
  // already be destroyed.
  for (auto it = DropTargets().begin(); it != DropTargets().end();) {
    if (it->second == this) it = DropTargets().erase(it);
    else ++it;
  }
  window_ = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, uint32_t, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, uint32_t, CPoint) { return DROPEFFECT_NONE; }
bool COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return false; }
void COleDropTarget::OnDragLeave(CWnd*) {}

COleDropTarget* COleDropTarget::FromWindow(HWND window) {
  for (CWnd* w = CWnd::FromHandle(window); w != nullptr; w = w->GetParent()) {
    auto it = DropTargets().find(w->m_hWnd);
    // A window destroyed since it registered no longer takes drops.
    if (it != DropTargets().end() && it->second->GetWindow() == w) return it->second;
  }
  return nullptr;
}

uint32_t DragQueryFile(HDROP drop, uint32_t index, utils::mirova_ustring* path) {
  if (drop == nullptr) return 0;
  // Has to come before the range check, which would take this value for an index past the end.
  if (index == 0xFFFFFFFF) return static_cast<uint32_t>(drop->files.size());
  if (index >= drop->files.size()) {
    if (path != nullptr) path->clear();
    return 0;
  }
  if (path != nullptr) *path = drop->files[index];
  return static_cast<uint32_t>(drop->files[index].size());
}

void DragAcceptFiles(CWnd* window, bool accept) {
  if (window == nullptr || window->m_hWnd == nullptr) return;
  // Being in the table is what counts as on; switching off removes the entry instead of storing
  // false.
  if (accept) FileAcceptors()[window->m_hWnd] = true;
  else FileAcceptors().erase(window->m_hWnd);
}

// The handle must also still resolve to a window, since an entry stays when its window is
// destroyed.
bool AcceptsDroppedFiles(HWND window) { return FileAcceptors().count(window) != 0 && CWnd::FromHandle(window); }

IDragDropBackend* AfxSetDragDropBackend(IDragDropBackend* backend) {
  IDragDropBackend* previous = g_dragBackend;
  g_dragBackend = backend;
  return previous;
}

IDragDropBackend* AfxGetDragDropBackend() { return g_dragBackend; }

DROPEFFECT DragTracker::Move(HWND window, CPoint client, uint32_t keyState) {
  COleDropTarget* target = window != nullptr ? COleDropTarget::FromWindow(window) : nullptr;
  HWND targetWindow = target != nullptr ? target->GetWindow()->m_hWnd : nullptr;
  CPoint point = client;
  if (target != nullptr && targetWindow != window) {
    // The point in the registered window's client coordinates.
    CWnd* under = CWnd::FromHandle(window);
    under->ClientToScreen(&point);
    target->GetWindow()->ScreenToClient(&point);
  }
  // The old target is told of the leave before the new one hears of the enter. The call is skipped
  // if the old window no longer exists, but the target is forgotten either way.
  if (target_ != nullptr && (target != target_ || targetWindow != targetWindow_)) {
    if (CWnd* old = CWnd::FromHandle(targetWindow_)) target_->OnDragLeave(old);
    target_ = nullptr;
    targetWindow_ = nullptr;
  }
  effect_ = DROPEFFECT_NONE;
  point_ = point;
  if (target == nullptr) return effect_;
  CWnd* targetWnd = CWnd::FromHandle(targetWindow);
  if (target_ == nullptr) {
    target_ = target;
    targetWindow_ = targetWindow;
    // The mask keeps a target from granting what the source did not allow: an answer of COPY |
    // MOVE (3) with only COPY (1) allowed becomes 1.
    effect_ = target->OnDragEnter(targetWnd, &data_, keyState, point) & allowed_;
  } else {
    effect_ = target->OnDragOver(targetWnd, &data_, keyState, point) & allowed_;
  }
  return effect_;
}

DROPEFFECT DragTracker::Drop() {
  if (target_ == nullptr) return DROPEFFECT_NONE;
  COleDropTarget* target = target_;
  CWnd* window = CWnd::FromHandle(targetWindow_);
  // Forgotten before the callbacks run, so a drag is finished once and a second Drop answers
  // DROPEFFECT_NONE.
  target_ = nullptr;
  targetWindow_ = nullptr;
  if (window == nullptr) return DROPEFFECT_NONE;
  // The last Move decides: a target that refused there gets a leave instead of a drop.
  if (effect_ == DROPEFFECT_NONE) {
    target->OnDragLeave(window);
    return DROPEFFECT_NONE;
  }
  return target->OnDrop(window, &data_, effect_, point_) ? effect_ : DROPEFFECT_NONE;
}

void DragTracker::Cancel() {
  if (target_ != nullptr)
    if (CWnd* window = CWnd::FromHandle(targetWindow_)) target_->OnDragLeave(window);
  target_ = nullptr;
  targetWindow_ = nullptr;
}

}  // namespace mirova::mfc
