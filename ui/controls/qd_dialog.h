// The base of the modeless tool dialogs: remembered placement, rolling up to the caption, expanded and compact heights, docking into the sticky column, keys passed on to the main view, control tooltips.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/sticky_drag_manager.h"
#include "ui/framework/dialog.h"

namespace mirova::controls {

// Placement and state live in the preferences under GetSettingsName's
// section ("Expand", "Minimized", "x", "y", "cx", "cy", "show", "sticky",
// "curPage"). The dialog is an undecorated window whose caption strip
// (ToolCaption) the widget draws; the widget turns presses on it into
// WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK with the hit-test code, and the
// dialog moves and sizes itself for presses it does not take (WM_MOVING,
// WM_MOVE, WM_SIZING, WM_SIZE), as a system frame would.
class CQdDialog : public mfc::CDialog, public IStickyDialog {
 public:
  CQdDialog(uint32_t templateId, mfc::CWnd* parent);
  // Also leaves the sticky column: it must never hold a dialog that is gone.
  ~CQdDialog() override;

  virtual void GetSettingsName(utils::mirova_ustring& name) const;
  virtual bool CanStick() const { return true; }
  virtual bool IsFixedHeight() const { return true; }
  bool IsFixedWidth() const override { return true; }
  virtual int GetMinHeight() const { return 100; }
  int GetMinWidth() const override { return initialWidth_; }
  int GetWidth() const override;
  virtual bool IsKeyForControl(uint32_t id, uint32_t key) const;
  virtual void GetTooltipText(utils::mirova_ustring& text, uint32_t id) const;
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual void SetRolledUp(bool rolledUp);
  virtual void ShowDialog(bool show);
  virtual void OnCloseDialog();
  virtual void OnSizingDialog(uint32_t side, mfc::CRect* rect);
  virtual int GetExpandedHeight(bool expanded) const;
  virtual void SetActive() { active_ = true; }
  virtual void ClearActive() { active_ = false; }
  virtual void DeactivateOnHide();
  virtual void ActivateOnShow();
  virtual void DeactivateOnRollUp();
  virtual void ActivateOnRollDown();

  void SetExpanded(bool expanded);
  void ToggleExpanded() { SetExpanded(!expanded_); }
  void EnableChildren(bool enable);
  void SetSticky(bool sticky) override;
  static bool IsStickyStored(const utils::mirova_ustring& settingsName);
  static bool WasShown(const utils::mirova_ustring& settingsName);
  bool WasShown() const;
  bool HasSavedPosition() const;
  void LoadCurrentPage(const utils::mirova_ustring& settingsName);
  void SaveCurrentPage(const utils::mirova_ustring& settingsName);
  void SetActiveFlag(bool active) { active_ = active; }

  int GetCurrentPage() const { return currentPage_; }
  void SetCurrentPage(int page) { currentPage_ = page; }
  bool IsExpanded() const { return expanded_; }
  bool IsRolledUp() const { return rolledUp_; }
  bool IsActive() const { return active_; }
  bool IsWindowCreated() const { return windowCreated_; }
  int GetRolledUpHeight() const { return rolledUpHeight_; }
  // WS_THICKFRAME while the frame may be dragged (the widget's resizable
  // flag), WS_CAPTION, WS_DLGFRAME: the frame the dialog asked for last.
  uint32_t GetFrameStyle() const { return frameStyle_; }

  bool OnInitDialog() override;
  bool PreTranslateMessage(mfc::MSG* msg) override;
  // Whether `dialog`'s control `id` is an edit that can be typed into: one
  // its template made as an edit, or one the dialog keeps as a CEdit.
  static bool IsEditableEdit(const mfc::CDialog& dialog, uint32_t id);

  // IStickyDialog
  mfc::CRect GetRect() const override;
  bool GetStoredSticky() const override;
  void MoveTo(mfc::CPoint topLeft) override;
  mfc::HWND GetStickyWindow() const override { return m_hWnd; }
  void Resize(int width, int height) override;

 protected:
  bool OnWndMsg(uint32_t message, mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;
  bool OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;
  int OnCreate(mfc::CREATESTRUCT* cs) override;
  void OnShowWindow(bool show, uint32_t status) override;
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnDestroy() override;
  void OnMouseMove(uint32_t flags, mfc::CPoint point) override;
  void OnLButtonUp(uint32_t flags, mfc::CPoint point) override;

  utils::mirova_ustring SettingsName() const;
  bool MayChangeWidth() const { return !IsFixedWidth(); }
  bool MayChangeHeight() const { return !IsFixedHeight(); }
  bool IsResizable() const { return MayChangeWidth() || MayChangeHeight(); }
  void SavePosition();
  void LoadSize();
  void SaveSize();

 private:
  // What a press on the frame the dialog did not take starts.
  enum class FrameDrag { kNone, kMove, kSize, kClose };

  void OnMove();
  void OnMoving(mfc::CRect* rect);
  void OnNcLButtonDown(uint32_t hit, mfc::CPoint screen);
  void OnNcLButtonDblClk();
  void ModifyFrameStyle(uint32_t remove, uint32_t add) { frameStyle_ = (frameStyle_ & ~remove) | add; }
  void SetWindowRectTo(const mfc::CRect& rect);
  void ReleaseMouse();
  void BeginFrameDrag(uint32_t hit, mfc::CPoint screen);
  void FrameDragTo(mfc::CPoint screen);

  bool windowCreated_ = false;
  bool shown_ = false;
  int savedX_ = -1;
  int savedY_ = -1;
  bool positionKnown_ = false;
  int currentPage_ = 0;
  bool expanded_ = false;
  bool rolledUp_ = false;
  int currentHeight_ = -1;
  int fullHeight_ = 0;
  int initialWidth_ = 0;
  int rolledUpHeight_ = 20;
  mfc::CPoint grabOffset_;
  int savedCx_ = -1;
  int savedCy_ = -1;
  bool moving_ = false;
  bool sizing_ = false;
  mfc::CPoint pressPoint_;
  bool captured_ = false;
  bool childrenEnabled_ = true;
  bool active_ = false;

  uint32_t frameStyle_ = 0;
  FrameDrag frameDrag_ = FrameDrag::kNone;
  uint32_t frameSide_ = 0;
  mfc::CPoint framePress_;
  mfc::CRect frameStart_;
};

}  // namespace mirova::controls
