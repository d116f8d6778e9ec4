// The body of a tray panel: a child dialog with a title, a minimum height, a
// short and a full form, a remembered height, and keys handed on to the main view.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/controls/stacked_page.h"
#include "ui/framework/dialog.h"
#include "viewer/ui/panel_resizer.h"

namespace mirova::viewer {

class IDockingPanelObserver;

// Who hears the key presses a panel does not want: by default the main
// frame's active view (its PreTranslateMessage). True when it took the key.
using ViewKeyHandler = std::function<bool(mfc::MSG*)>;
// An empty handler restores the default.
void SetViewKeyHandler(ViewKeyHandler handler);
bool OfferKeyToActiveView(mfc::MSG* msg);

class CPanelContent : public mfc::CDialog, public IPanelResizee {
 public:
  explicit CPanelContent(uint32_t templateId);

  virtual void GetTitle(utils::mirova_ustring& title) const;
  virtual int GetMinHeight() const;
  virtual void OnPanelShown();
  virtual void OnPanelHidden();
  virtual void UpdatePanel();
  virtual void OnAfterPanelHidden();
  virtual void InvalidatePanel();
  virtual utils::mirova_ustring GetToolTipText(uint32_t controlId) const;
  virtual int GetPanelHeight(bool expanded) const;
  virtual void SetExpanded(bool expanded);
  virtual bool WantsKey(uint32_t controlId, uint32_t key) const;
  virtual void OnControlsEnabled();
  virtual mfc::CWnd* GetWheelTarget(mfc::CPoint screenPoint, bool forward);
  virtual bool CanChangeExpanded(bool expanded) const;
  virtual void OnExpandedChanged();

  utils::mirova_ustring GetTitle() const {
    utils::mirova_ustring title;
    GetTitle(title);
    return title;
  }
  // "Workspace\Trays\Dialogs\<title>".
  utils::mirova_ustring GetPreferenceSection() const;
  int ReadSavedHeight() const;
  void SaveHeight(int height);
  void ApplySavedHeight();

  bool CreateContent(mfc::CWnd* parent) { return Create(templateId_, parent); }
  uint32_t GetTemplateId() const { return templateId_; }
  void SetObserver(IDockingPanelObserver* observer) { observer_ = observer; }
  IDockingPanelObserver* GetObserver() const { return observer_; }
  bool IsExpanded() const { return expanded_; }
  int GetHeight() const { return height_; }
  int GetInitialWidth() const { return initialWidth_; }
  bool AreControlsEnabled() const { return controlsEnabled_; }

  bool CreateResizer(uint32_t placeholderId);
  // Answers the y one pixel above the grip (the bottom without one).
  int PlaceResizer(int right, int bottom);
  CPanelResizer& GetResizer() { return resizer_; }

  void DisableControls();
  void EnableControls();
  void EnableControl(uint32_t id, bool enable);
  bool ContainsWindow(mfc::HWND window) const;
  void StretchControl(mfc::CWnd* control, int right);
  void SetShown(bool shown);

  int LimitResize(int heightChange) override;
  void ApplyResize(int heightChange) override;

  bool OnInitDialog() override;
  bool PreTranslateMessage(mfc::MSG* msg) override;

 protected:
  void OnShowWindow(bool show, uint32_t status) override;
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnDestroy() override;
  bool OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

  // For the subclasses' own use.
  bool subclassFlag_ = false;

 private:
  void SetControlsEnabled(bool enable);
  void ResizeWindowTo(int height);
  int WindowHeight() const;

  bool controlsEnabled_ = true;
  IDockingPanelObserver* observer_ = nullptr;
  uint32_t templateId_;
  int height_ = 0;
  int initialWidth_ = 0;
  bool expanded_ = true;
  CPanelResizer resizer_;
};

// A content that shows one of several pages at a time.
class CPanelContentStacked : public CPanelContent {
 public:
  using CPanelContent::CPanelContent;
  // The page's index, or -1 for a null page or one whose dialog cannot be made.
  virtual int AddPage(controls::CStackedPage* page, int x, int y);
  virtual void OnPageChanged(controls::CStackedPage* page, bool shown) = 0;

  void SelectPage(int index);
  void SelectPage(mfc::HWND pageWindow);
  controls::CStackedPage* GetCurrentPage() const { return current_; }

  bool OnInitDialog() override;
  bool WantsKey(uint32_t controlId, uint32_t key) const override;

 protected:
  void OnShowWindow(bool show, uint32_t status) override;
  void OnDestroy() override;
  bool OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

 private:
  std::vector<controls::CStackedPage*> pages_;
  controls::CStackedPage* current_ = nullptr;
};

}  // namespace mirova::viewer
