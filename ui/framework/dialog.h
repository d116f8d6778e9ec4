// Dialogs made from a compiled-in template and run modally by the dialog backend, with data exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ui/framework/wnd.h"

namespace mirova::mfc {

class CDataExchange;
class CDialog;
struct DialogTemplate;

// Runs modal dialogs. RunModal makes the dialog's window and controls
// (CDialog::CreateFromTemplate, which also sends WM_INITDIALOG), lets the
// user work until CDialog::EndDialog, destroys the window and answers the
// result.
class IDialogBackend {
 public:
  virtual ~IDialogBackend() = default;
  virtual intptr_t RunModal(CDialog& dialog, const DialogTemplate& dialogTemplate) = 0;
  // EndDialog was called: a nested loop may stop.
  virtual void EndModal(CDialog& dialog, intptr_t result) = 0;
  // Pixels per 4 horizontal and 8 vertical dialog units for the template's
  // font: the font's average Latin letter width and its height.
  virtual CSize DialogBaseUnits(const DialogTemplate& dialogTemplate) {
    (void)dialogTemplate;
    return {6, 13};
  }
};

// The process-wide dialog backend (null until one is installed); answers the previous.
IDialogBackend* AfxSetDialogBackend(IDialogBackend* backend);
IDialogBackend* AfxGetDialogBackend();

class CDialog : public CWnd {
  MIROVA_DECLARE_DYNAMIC(CDialog)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  explicit CDialog(uint32_t templateId = 0, CWnd* parent = nullptr);
  ~CDialog() override;

  // The dialog's result (EndDialog's), or -1 when the template or the
  // backend is missing or the window cannot be made.
  virtual intptr_t DoModal();
  void EndDialog(intptr_t result);
  bool IsModalEnded() const { return modalEnded_; }
  // True while DoModal runs the dialog: its ending is EndDialog, not hiding.
  bool IsRunningModal() const { return runningModal_; }
  intptr_t GetModalResult() const { return m_nModalResult; }

  // A modeless dialog from the template, owned by `parent`.
  bool Create(uint32_t templateId, CWnd* parent = nullptr);

  // Called through WM_INITDIALOG; the base fills the controls (UpdateData
  // false) and answers true.
  virtual bool OnInitDialog();
  // IDOK: UpdateData, and EndDialog(IDOK) when that succeeded.
  virtual void OnOK();
  // IDCANCEL: EndDialog(IDCANCEL).
  virtual void OnCancel();

  // For dialog backends: makes the window (a "#32770" without parent, owned
  // by m_pParentWnd; a child of m_pParentWnd when the template's style has
  // WS_CHILD) and its controls in pixels at the backend's base units, then
  // WM_INITDIALOG; a dialog of its own window that WM_INITDIALOG left where
  // it was made is then centred over m_pParentWnd (none: the main window).
  bool CreateFromTemplate(const DialogTemplate& dialogTemplate);
  // Dialog units to pixels at the base units (each edge rounded, halves away from zero).
  static CRect MapDialogRect(const CRect& dialogUnits, CSize baseUnits = {6, 13});
  // The base units this dialog was laid out with.
  CSize GetDialogBaseUnits() const { return baseUnits_; }
  // The template's default push button, else IDOK.
  uint32_t GetDefID() const { return defaultId_; }

  // The dialog keys once the parents had their say: Tab and Shift+Tab
  // (without Ctrl) move the focus along the Tab order of the outermost
  // dialog the focus is in, Enter presses the default button, Escape gives
  // IDCANCEL, Up and Down in a control of the dialog step the up-down
  // (UDS_ARROWKEYS) whose buddy it is.
  bool PreTranslateMessage(MSG* msg) override;

  // The control the Tab key (`previous`: Shift+Tab) takes the focus to from
  // `from`: the next visible, enabled WS_TABSTOP control in Tab order, round
  // past the ends, entering the shown child dialogs that have
  // WS_EX_CONTROLPARENT. Tabbing onto an unchecked radio button lands on the
  // checked one of its group. From a window that is not in the order (null,
  // the dialog itself) it is the first (last) stop. Null when there is none.
  CWnd* GetNextDlgTabItem(const CWnd* from, bool previous = false) const;
  // The dialog whose Tab order holds this one: itself, or for a child dialog
  // with WS_EX_CONTROLPARENT the one its parent's Tab order belongs to.
  CDialog* GetTabRoot();
  uint32_t GetExStyle() const { return exStyle_; }
  void ModifyStyleEx(uint32_t remove, uint32_t add) { exStyle_ = (exStyle_ & ~remove) | add; }

  uint32_t m_nIDHelp = 0;
  uint32_t m_lpszTemplateName = 0;  // the template id
  CWnd* m_pParentWnd = nullptr;
  intptr_t m_nModalResult = -1;

 protected:
  bool OnWndMsg(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  // The child windows in Tab order: the template's controls in template
  // order (a control the dialog made again in its place keeps its place),
  // then the others (made later) in the order they were made.
  virtual std::vector<CWnd*> GetTabOrder() const;

 private:
  uint32_t exStyle_ = 0;
  std::vector<std::unique_ptr<CWnd>> controls_;
  bool modalEnded_ = false;
  bool runningModal_ = false;
  CSize baseUnits_{6, 13};
  uint32_t defaultId_ = 1;
};

// The dialog whose Tab order holds `window` (a control, a page, a dialog):
// the nearest dialog it lies in, or that one's Tab root; null outside dialogs.
CDialog* AfxGetTabDialog(CWnd* window);
// A Tab the toolkit handles itself (moving the focus out of a widget of its
// own): the focus goes on along the Tab order of `from`'s dialog. False,
// doing nothing, when `from` is in no dialog.
bool AfxMoveTabFocus(CWnd* from, bool previous);

// a × b / c, rounded to the nearest, halves away from zero; -1 when c is 0 or the result overflows.
int MulDiv(int a, int b, int c);

}  // namespace mirova::mfc
