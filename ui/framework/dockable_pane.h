// Side panes of a frame window: docked at a side, a tab of a tabbed
// container, floating, auto-hidden (slid in, sliding, slid out) or hidden.
// The pane keeps where it is; a pane host (the GTK backend's, or none
// headless) shows it there and is told of every change.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

class CDockablePane;
class CMenu;

// Docking sides (control-bar alignment bits).
inline constexpr uint32_t CBRS_ALIGN_LEFT = 0x1000;
inline constexpr uint32_t CBRS_ALIGN_TOP = 0x2000;
inline constexpr uint32_t CBRS_ALIGN_RIGHT = 0x4000;
inline constexpr uint32_t CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr uint32_t CBRS_ALIGN_ANY = 0xF000;
// What a pane may do.
inline constexpr uint32_t AFX_CBRS_FLOAT = 0x1;
inline constexpr uint32_t AFX_CBRS_AUTOHIDE = 0x2;
inline constexpr uint32_t AFX_CBRS_RESIZE = 0x4;
inline constexpr uint32_t AFX_CBRS_CLOSE = 0x8;

enum class PanePlace { kNone, kDocked, kTabbed, kFloating };
enum class PaneSlide { kIn, kSliding, kOut };

// Several panes docked in one place, shown as tabs; one is active.
class CTabbedPane {
 public:
  const std::vector<CDockablePane*>& GetPanes() const { return panes_; }
  CDockablePane* GetActivePane() const { return active_; }
  void SetActivePane(CDockablePane* pane);
  // The window of the tabs: the first pane's (the container's place).
  CWnd* GetTabWnd() const;
  CSize GetMinSize() const { return minSize_; }
  // The host sizes the container to it (through its tab window's pane).
  void SetMinSize(CSize size);

 private:
  friend class CDockablePane;
  std::vector<CDockablePane*> panes_;
  CDockablePane* active_ = nullptr;
  CSize minSize_;
};

// Shows the panes where they are. Calls come after the pane changed.
class IPaneHost {
 public:
  virtual ~IPaneHost() = default;
  // Placed, tabbed, floated, shown, hidden, put in or out of auto-hide, resized.
  virtual void OnPaneChanged(CDockablePane* pane) = 0;
  // A slide began; the host animates it and calls EndSlide when done.
  // False: the host does not animate, the pane ends the slide on its own timer.
  virtual bool OnPaneSlide(CDockablePane* pane, bool out, int steps) = 0;
  // The pane is going; forget it.
  virtual void OnPaneDestroyed(CDockablePane* pane) = 0;
  // The frame's area for slid-out panes changed (CFrameWnd::GetPaneArea).
  virtual void OnPaneAreaChanged(CWnd* frame) { (void)frame; }
};
// Process-wide; null: no host (headless), the model alone.
void SetPaneHost(IPaneHost* host);
IPaneHost* GetPaneHost();

class CDockablePane : public CWnd {
 public:
  // Steps of an auto-hide slide, process-wide.
  static int m_nSlideSteps;
  // One step of a slide the pane times itself, in milliseconds.
  static constexpr uint32_t kSlideStepMs = 15;
  static constexpr UINT_PTR kSlideTimerId = 0xEC17;

  CDockablePane() = default;
  ~CDockablePane() override;

  // A child of the frame with the caption as its window text.
  bool Create(const utils::mirova_ustring& caption, CWnd* frame, const CRect& rect, bool hasGripper, uint32_t id,
              uint32_t style, uint32_t tabbedStyle = 0, uint32_t paneStyle = AFX_CBRS_FLOAT | AFX_CBRS_AUTOHIDE |
                                                                               AFX_CBRS_RESIZE | AFX_CBRS_CLOSE);
  void EnableDocking(uint32_t alignment) { dockAlignment_ = alignment; }
  uint32_t GetEnabledAlignment() const { return dockAlignment_; }
  uint32_t GetPaneStyle() const { return paneStyle_; }

  // Docked at a side of the frame.
  void DockToFrame(uint32_t alignment);
  // A tab of `target`'s container (made when `target` has none), active when asked.
  bool AttachToTabWnd(CDockablePane* target, bool setActive);
  // Out of its tabbed container, docked where the container is.
  void DetachFromTabWnd();
  // Out of every place (not shown anywhere until docked or floated again).
  void UndockPane();
  // Floats at the screen rectangle: OnBeforeFloat may change it or refuse.
  bool FloatPane(const CRect& rect);
  // Shows or hides the pane where it is (activate: it takes the focus).
  void ShowPane(bool show, bool delay, bool activate);
  // Into or out of auto-hide mode at its side: an auto-hidden pane is slid in.
  void SetAutoHideMode(bool autoHide);
  // Slides an auto-hidden pane out (shown over the frame) or in.
  virtual void Slide(bool slideOut, bool animate);
  // The host's report that the slide is over.
  void EndSlide();
  // The host's report that the pointer came onto (or left) the pane's button
  // on the auto-hide bar: a slid-in pane slides out at once.
  virtual void OnAutoHideButtonHover(bool entered);

  PanePlace GetPlace() const { return place_; }
  uint32_t GetAlignment() const { return alignment_; }
  bool IsFloating() const { return place_ == PanePlace::kFloating; }
  bool IsDocked() const { return place_ == PanePlace::kDocked || place_ == PanePlace::kTabbed; }
  bool IsTabbed() const { return place_ == PanePlace::kTabbed; }
  bool IsAutoHideMode() const { return autoHide_; }
  PaneSlide GetSlide() const { return slide_; }
  bool IsSliding() const { return slide_ == PaneSlide::kSliding; }
  CTabbedPane* GetParentTabbedPane() const { return tabbed_; }
  // Where a float puts the pane (screen), remembered from the last float.
  CRect GetFloatingRect() const { return floatingRect_; }
  void SetFloatingRect(const CRect& rect) { floatingRect_ = rect; }
  // The host keeps the pane at least this size where it is placed.
  void SetMinSize(CSize size);
  CSize GetMinSize() const { return minSize_; }
  // How wide the pane's column is where it is docked (a tab: its
  // container's), and how wide it slides out. The host sizes the column so
  // when the column comes, and keeps it told of the user's resizing, as it
  // does the floating rectangle: no change notice either way.
  int GetDockedWidth() const { return dockedWidth_; }
  void SetDockedWidth(int width);

  // Dragging the pane by its caption, in screen points. The press names the
  // rectangle the pane shows at; once the pointer has moved past the drag
  // threshold a docked (or tabbed, or auto-hidden) pane floats under the
  // pointer, held where the caption was taken, and a floating pane follows
  // the pointer. `dockRect` is where the pane would dock at the frame's side
  // (empty: nowhere), at its right side, where docked panes stand: while
  // the pointer is over it, it is the drag's preview, and a release there
  // docks the pane. The caption's buttons
  // take their own clicks, so a click on the caption alone changes nothing.
  static constexpr int kDragThreshold = 8;
  void BeginCaptionDrag(CPoint screen, const CRect& shownRect);
  void CaptionDragTo(CPoint screen, const CRect& dockRect);
  // True when the release docked the pane.
  bool EndCaptionDrag(CPoint screen, const CRect& dockRect);
  void CancelCaptionDrag() { drag_ = {}; }
  bool IsCaptionDragging() const { return drag_.pressed; }
  // Where the pane would dock if released now; empty when nowhere.
  CRect GetDockPreview() const { return drag_.preview; }

  // The pane menu asked for at a screen point; false when the pane shows none.
  virtual bool OnShowPaneMenu(CPoint point);

  // Where the pane is (place, side, auto-hide, shown, floating rectangle,
  // column width, and as a tab its container, position and whether it is
  // the active one) in the application's profile under `section`, and back.
  // LoadState alone leaves a pane stored as a tab where it is put now.
  bool SaveState(const utils::mirova_ustring& section) const;
  // False, and nothing changes, when the section holds no place.
  virtual bool LoadState(const utils::mirova_ustring& section);
  // Each pane's own state, then the tabbed containers made again from what
  // their members stored: in their order, the stored active tab in front.
  // Panes stored as tabs without a container (older profiles) stay where
  // they are put now.
  static void LoadStates(const std::vector<std::pair<CDockablePane*, utils::mirova_ustring>>& panes);

 protected:
  // Before a float: the rectangle may be changed; false refuses.
  virtual bool OnBeforeFloat(CRect& rect);
  virtual void OnAfterFloat() {}
  // A slide ended (after the pane's state says so).
  virtual void OnSlideEnded(bool slidOut) { (void)slidOut; }
  // A new tabbed container around this pane.
  virtual void OnTabbedPaneCreated(CTabbedPane* tabbed) { (void)tabbed; }

  void OnTimer(UINT_PTR id) override;
  void OnDestroy() override;

 private:
  void Changed();
  void LeaveTabs();
  bool CanDockAt(const CRect& dockRect, CPoint screen) const;

  uint32_t dockAlignment_ = 0;
  uint32_t paneStyle_ = 0;
  PanePlace place_ = PanePlace::kNone;
  uint32_t alignment_ = CBRS_ALIGN_RIGHT;
  bool autoHide_ = false;
  PaneSlide slide_ = PaneSlide::kIn;
  bool slidingOut_ = false;
  int slideStepsLeft_ = 0;
  CTabbedPane* tabbed_ = nullptr;  // shared by its panes; the last to leave deletes it
  CRect floatingRect_;
  CSize minSize_;
  struct CaptionDrag {
    bool pressed = false;
    bool moving = false;  // past the threshold: the pane floats under the pointer
    CPoint start;
    CPoint grip;  // the pointer from the shown rectangle's top left
    CSize size;
    CRect preview;
  } drag_;
  int dockedWidth_ = 0;
};

}  // namespace mirova::mfc
