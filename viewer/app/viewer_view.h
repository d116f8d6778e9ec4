// The main view of the viewer's window: it turns the window's messages into
// the model view's operations and the events of the document's tool stack,
// feeds typed characters to the typed-value text, shows the tools' tips and
// runs the animation timer.
#pragma once

#include <cstdint>
#include <memory>

#include "model/core/design_view.h"
#include "viewer/app/onscreen_rendering_view.h"

class CBaseDoc;
class CRenderPrintView;
class CSlideshow;
class CTool;
class CToolManager;
namespace mirova::controls {
class CTitleTip;
}

// WM_NOTIFY of a click on a scene tab: the clicked tab's item data (the tab
// control's hit test done by the control), or null when no tab was hit.
struct NMSCENETABCLICK {
  mirova::mfc::NMHDR hdr;
  void* itemData = nullptr;
};

class CViewerView : public WinOnScreenRenderingView {
  MIROVA_DECLARE_DYNCREATE(CViewerView)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr mirova::mfc::UINT_PTR kAnimationTimerId = 123;
  static constexpr uint32_t kSceneTabControlId = 59402;
  static constexpr int32_t kOrbitToolId = 10508;
  static constexpr int32_t kWalkToolId = 10520;
  static constexpr uint32_t NM_CLICK = static_cast<uint32_t>(-2);
  static constexpr uint32_t TCN_SELCHANGE = static_cast<uint32_t>(-551);
  static constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
  static constexpr uint32_t kPreviewToolbarId = 30723;
  // No selection, no page numbers, no print to file, copies and collation from the device.
  static constexpr uint32_t kPrintDialogFlags = 0x0014000C;
  static constexpr uint32_t kLastPrintablePage = 999;

  // The dynamic-creation constructor.
  CViewerView();
  ~CViewerView() override;

  // --- the view's own operations ---------------------------------------------
  virtual void CloseSlidingTrays();
  // The document core's tool stack; null when the document is not a core.
  CToolManager* GetToolManager() override;
  virtual void AttachToDocument();
  virtual void ActivateDocumentModel();
  // The Play command: the slideshow over the scenes shown in it, or a box
  // saying that none is; answers the slideshow, or null.
  IAnimation* PlayAnimation();

  // --- the model view's window operations ---------------------------------------
  void Invalidate(bool erase) override;
  void ClientToScreen(WindowPoint& point) override;
  void ScreenToClient(WindowPoint& point) override;
  void CaptureMouse() override;
  void ShowTip(WindowPoint point, const mirova::utils::mirova_ustring& text, int kind) override;
  void SetTipText(const mirova::utils::mirova_ustring& text, int kind) override;
  void HideTip(int kind) override;
  void StartAnimationTimer() override;
  void StopAnimationTimer() override;

  // --- framework ------------------------------------------------------------------
  void OnDraw(mirova::mfc::CDC* dc) override;
  void OnInitialUpdate() override;
  bool PreTranslateMessage(mirova::mfc::MSG* msg) override;
  void PostNcDestroy() override;

  // --- printing -------------------------------------------------------------------
  // The preview in this view's place, through the viewer's preview class.
  void OnFilePrintPreview() override;
  // The print view and the print dialog; a cancelled dialog puts the print
  // options back as they were.
  bool OnPreparePrinting(mirova::mfc::CPrintInfo* info) override;
  void OnBeginPrinting(mirova::mfc::CDC* dc, mirova::mfc::CPrintInfo* info) override;
  void OnPrint(mirova::mfc::CDC* dc, mirova::mfc::CPrintInfo* info) override;
  void OnEndPrinting(mirova::mfc::CDC* dc, mirova::mfc::CPrintInfo* info) override;
  // From the preparation to the end of printing; null outside.
  CRenderPrintView* GetPrintView() const { return printView_.get(); }

  // --- the View and Camera menus' commands ---------------------------------------
  // Runs the play dialog modally over the slideshow; the dialog lives in a
  // later folder and installs itself at start-up. Until then a slideshow
  // simply plays in the view.
  using PlayDialogRunner = void (*)(IDesignView* view, CSlideshow* slideshow, mirova::mfc::CWnd* parent);
  // Null puts the inert default back; answers the previous runner.
  static PlayDialogRunner SetPlayDialogRunner(PlayDialogRunner runner);

  void OnViewCommand(uint32_t id);
  void OnUpdateViewCommand(mirova::mfc::CCmdUI* cmdUI);

  // Routed from PreTranslateMessage for first presses; true consumes the key.
  bool OnKeyDownFirst(uint32_t key, uint32_t repeatCount, uint32_t keyFlags);

  // Made with the window.
  const mirova::controls::CTitleTip& GetTextTip() const { return *textTip_; }
  const mirova::controls::CTitleTip& GetValueTip() const { return *valueTip_; }
  mirova::mfc::CPoint GetLastMousePoint() const { return lastMouse_; }
  mirova::mfc::UINT_PTR GetAnimationTimerId() const { return animationTimer_; }
  bool IsPrintPreview() const { return printPreview_; }
  void SetPrintPreview(bool preview) { printPreview_ = preview; }

 protected:
  // Tests bring a renderer of their own.
  explicit CViewerView(std::unique_ptr<vellomar::graphics::IRenderer> renderer);
  // The print view of a job, made for this view.
  virtual std::unique_ptr<CRenderPrintView> MakePrintView();

  int OnCreate(mirova::mfc::CREATESTRUCT* cs) override;
  void OnDestroy() override;
  // Key presses are routed before translation, so dispatch leaves them alone.
  bool OnWndMsg(uint32_t message, mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam, mirova::mfc::LRESULT* result) override;
  void OnSize(uint32_t type, int cx, int cy) override;
  bool OnSetCursor(mirova::mfc::CWnd* window, uint32_t hitTest, uint32_t message) override;
  void OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags) override;
  void OnChar(uint32_t character, uint32_t repeatCount, uint32_t flags) override;
  void OnTimer(mirova::mfc::UINT_PTR id) override;
  void OnLButtonDown(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnLButtonUp(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnLButtonDblClk(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnRButtonDown(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnRButtonUp(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnRButtonDblClk(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnMButtonDown(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnMButtonUp(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnMButtonDblClk(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnMouseMove(uint32_t flags, mirova::mfc::CPoint point) override;
  void OnMouseLeave() override;
  bool OnMouseWheel(uint32_t flags, int16_t delta, mirova::mfc::CPoint point) override;
  void OnSetFocus(mirova::mfc::CWnd* oldWindow) override;
  void OnSceneTabClick(mirova::mfc::NMHDR* header, mirova::mfc::LRESULT* result);
  void OnSceneTabSelChange(mirova::mfc::NMHDR* header, mirova::mfc::LRESULT* result);
  // Answers 1.
  mirova::mfc::LRESULT OnMouseLeaveMessage(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);
  mirova::mfc::LRESULT OnDisplayChange(mirova::mfc::WPARAM wParam, mirova::mfc::LPARAM lParam);

 private:
  // Whether the view's context draws in software (llvmpipe and the like).
  bool IsSoftwareRenderer() const;
  CBaseDoc* GetBaseDoc() const;
  // The render-mode commands: the mode when it differs, then the texture
  // wish (-1: leave it); redraws only when something changed.
  void ApplyRenderMode(int32_t mode, int texture);
  void ToggleFog();
  void RunToolCommand(int32_t id);
  void Play();
  // Every press and double click in the view, first.
  void TakeFocusOnClick();
  // Alt held adds 0x20 to the flags.
  static int32_t WithAlt(uint32_t flags);
  // Stop autopanning, the Alt flag, then the call.
  template <class Route>
  void ButtonEvent(uint32_t flags, mirova::mfc::CPoint point, Route route);
  void PrepareTextTip(const mirova::utils::mirova_ustring& text, int kind);
  mirova::mfc::CPoint CursorPoint() const;

  // Armed (waiting for its delay) or shown.
  static bool IsTipUp(const mirova::controls::CTitleTip& tip);
  void ShowTipAt(mirova::controls::CTitleTip& tip, mirova::mfc::CPoint client);

  std::unique_ptr<mirova::controls::CTitleTip> textTip_;
  std::unique_ptr<mirova::controls::CTitleTip> valueTip_;
  mirova::mfc::CPoint lastMouse_{0, 0};
  // The size of the last frame drawn: the driver takes a new window size
  // only after a swap.
  int drawnWidth_ = 0;
  int drawnHeight_ = 0;
  mirova::mfc::UINT_PTR animationTimer_ = 0;
  std::unique_ptr<CRenderPrintView> printView_;
  bool printPreview_ = false;
  bool mouseInside_ = false;
};
