#include "ui/framework/dialog.h"

#include <memory>

#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/spin_button_ctrl.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {

namespace {

IDialogBackend* g_dialogBackend = nullptr;

// The object of the item's own class, so that code that looks an item up by
// its id may take it as what it is (a combo box as a CComboBox, and so on).
std::unique_ptr<CWnd> NewControlObject(ControlKind kind) {
  switch (kind) {
    case ControlKind::kStatic: return std::make_unique<CStatic>();
    case ControlKind::kEdit: return std::make_unique<CEdit>();
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kGroupBox: return std::make_unique<CButton>();
    case ControlKind::kComboBox: return std::make_unique<CComboBox>();
    case ControlKind::kListBox: return std::make_unique<CListBox>();
    case ControlKind::kSlider:
    case ControlKind::kCustom: break;
  }
  return std::make_unique<CWnd>();
}

uint32_t ButtonStyle(ControlKind kind) {
  switch (kind) {
    case ControlKind::kDefPushButton: return BS_DEFPUSHBUTTON;
    case ControlKind::kCheckBox: return BS_AUTOCHECKBOX;
    case ControlKind::kRadioButton: return BS_AUTORADIOBUTTON;
    case ControlKind::kGroupBox: return BS_GROUPBOX;
    default: return 0;
  }
}

}  // namespace

IDialogBackend* AfxSetDialogBackend(IDialogBackend* backend) {
  IDialogBackend* previous = g_dialogBackend;
  g_dialogBackend = backend;
  return previous;
}

IDialogBackend* AfxGetDialogBackend() { return g_dialogBackend; }

MIROVA_IMPLEMENT_DYNAMIC(CDialog, CWnd)

MIROVA_BEGIN_MESSAGE_MAP(CDialog, CWnd)
  MIROVA_ON_COMMAND(IDOK, OnOK)
  MIROVA_ON_COMMAND(IDCANCEL, OnCancel)
MIROVA_END_MESSAGE_MAP()

CDialog::CDialog(uint32_t templateId, CWnd* parent) : m_lpszTemplateName(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd != nullptr) DestroyWindow();
}

intptr_t CDialog::DoModal() {
  const DialogTemplate* dialogTemplate = DialogTemplates::Find(m_lpszTemplateName);
  IDialogBackend* backend = AfxGetDialogBackend();
  if (dialogTemplate == nullptr || backend == nullptr || m_hWnd != nullptr) return -1;
  modalEnded_ = false;
  m_nModalResult = -1;
  runningModal_ = true;
  const intptr_t result = backend->RunModal(*this, *dialogTemplate);
  runningModal_ = false;
  if (m_hWnd != nullptr) DestroyWindow();
  controls_.clear();
  return result;
}

void CDialog::EndDialog(intptr_t result) {
  m_nModalResult = result;
  modalEnded_ = true;
  if (IDialogBackend* backend = AfxGetDialogBackend()) backend->EndModal(*this, result);
}

bool CDialog::Create(uint32_t templateId, CWnd* parent) {
  const DialogTemplate* dialogTemplate = DialogTemplates::Find(templateId);
  if (dialogTemplate == nullptr || m_hWnd != nullptr) return false;
  m_lpszTemplateName = templateId;
  m_pParentWnd = parent;
  return CreateFromTemplate(*dialogTemplate);
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t divisor = c < 0 ? -static_cast<int64_t>(c) : c;
  const int64_t numerator = c < 0 ? -product : product;
  const int64_t rounded = numerator >= 0 ? (2 * numerator + divisor) / (2 * divisor)
                                         : -((-2 * numerator + divisor) / (2 * divisor));
  if (rounded > INT32_MAX || rounded < INT32_MIN) return -1;
  return static_cast<int>(rounded);
}

CRect CDialog::MapDialogRect(const CRect& r, CSize base) {
  return {MulDiv(r.left, base.cx, 4), MulDiv(r.top, base.cy, 8), MulDiv(r.right, base.cx, 4),
          MulDiv(r.bottom, base.cy, 8)};
}

bool CDialog::CreateFromTemplate(const DialogTemplate& dialogTemplate) {
  controls_.clear();
  IDialogBackend* backend = AfxGetDialogBackend();
  baseUnits_ = backend != nullptr ? backend->DialogBaseUnits(dialogTemplate) : CSize(6, 13);
  const CRect frame = MapDialogRect(CRect(0, 0, dialogTemplate.size.cx, dialogTemplate.size.cy), baseUnits_);
  const bool child = (dialogTemplate.style & WS_CHILD) != 0 && m_pParentWnd != nullptr;
  const uint32_t style = child ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_CAPTION;
  if (!CreateControl("#32770", utils::mirova_ustring(dialogTemplate.caption), style, frame,
                     child ? m_pParentWnd : nullptr, dialogTemplate.id))
    return false;
  defaultId_ = IDOK;
  for (const DialogControl& control : dialogTemplate.controls)
    if (control.kind == ControlKind::kDefPushButton) {
      defaultId_ = control.id;
      break;
    }
  for (const DialogControl& control : dialogTemplate.controls) {
    std::unique_ptr<CWnd> window = NewControlObject(control.kind);
    const uint32_t style = (control.style & ~BS_TYPEMASK) | WS_CHILD | ButtonStyle(control.kind) |
                           (control.kind == ControlKind::kCustom ? (control.style & BS_TYPEMASK) : 0);
    if (!window->CreateControl(ControlClassName(control), utils::mirova_ustring(control.text), style,
                               MapDialogRect(control.rect, baseUnits_), this, control.id)) {
      DestroyWindow();
      controls_.clear();
      return false;
    }
    controls_.push_back(std::move(window));
  }
  const auto placed = [this] {
    CRect rect;
    GetWindowRect(&rect);
    return rect;
  };
  const CRect made = placed();
  const bool placeFocus = SendMessage(WM_INITDIALOG, 0, 0) != 0;
  // A dialog of its own window that did not place itself opens centred
  // over the window it was made for (the main window when none), never in
  // the screen's corner over that window's menu; a dialog that keeps its
  // place moves there when it is shown.
  if (!child && m_hWnd != nullptr && placed().TopLeft() == made.TopLeft()) {
    CWnd* over = m_pParentWnd != nullptr ? m_pParentWnd : AfxGetMainWnd();
    CenterWindow(over != this ? over : nullptr);
  }
  // As the dialog manager does for a dialog of its own window: unless the
  // dialog placed the focus itself, the keys start at the first control a
  // Tab reaches (a page or panel inside another window leaves focus alone),
  // in the template's order: a control the dialog made again in its place
  // as it opened (an object of its own class) is the last made, not the last
  // reached.
  if (placeFocus && !child && m_hWnd != nullptr)
    for (const DialogControl& entry : dialogTemplate.controls) {
      CWnd* control = GetDlgItem(entry.id);
      if (control != nullptr && (control->GetStyle() & (WS_TABSTOP | WS_VISIBLE)) == (WS_TABSTOP | WS_VISIBLE) &&
          control->IsWindowEnabled()) {
        control->SetFocus();
        break;
      }
    }
  return m_hWnd != nullptr;
}

bool CDialog::PreTranslateMessage(MSG* msg) {
  if (CWnd::PreTranslateMessage(msg)) return true;
  if (msg == nullptr || msg->message != WM_KEYDOWN || m_hWnd == nullptr) return false;
  if (msg->wParam == VK_UP || msg->wParam == VK_DOWN) {
    const CWnd* focus = CWnd::FromHandle(msg->hwnd);
    if (focus == nullptr || focus->GetParent() != this) return false;
    CSpinButtonCtrl* spin = CSpinButtonCtrl::StepsWithArrowKeys(focus);
    if (spin == nullptr || !spin->IsWindowEnabled()) return false;
    spin->Step(msg->wParam == VK_UP ? 1 : -1);
    return true;
  }
  if (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE) return false;
  // Only keys meant for this dialog or its controls.
  bool ours = msg->hwnd == m_hWnd;
  for (CWnd* w = CWnd::FromHandle(msg->hwnd); w != nullptr && !ours; w = w->GetParent()) ours = w == this;
  if (!ours) return false;
  const uint32_t id = msg->wParam == VK_RETURN ? defaultId_ : IDCANCEL;
  CWnd* button = GetDlgItem(id);
  if (button != nullptr && !button->IsWindowEnabled()) return true;
  SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button != nullptr ? button->m_hWnd : nullptr));
  return true;
}

bool CDialog::OnWndMsg(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    const bool focus = OnInitDialog();
    if (result != nullptr) *result = focus ? 1 : 0;
    return true;
  }
  if (message == WM_CLOSE) {
    // The close box is the cancel button.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

}  // namespace mirova::mfc
