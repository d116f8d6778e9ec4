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
  // dialog placed the focus itself, the keys start at the first stop of its
  // Tab order (a page or panel inside another window leaves focus alone).
  if (placeFocus && !child && m_hWnd != nullptr)
    if (CWnd* first = GetNextDlgTabItem(nullptr)) first->SetFocus();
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
  if (msg->wParam != VK_RETURN && msg->wParam != VK_ESCAPE && msg->wParam != VK_TAB) return false;
  // Only keys meant for this dialog or its controls.
  bool ours = msg->hwnd == m_hWnd;
  for (CWnd* w = CWnd::FromHandle(msg->hwnd); w != nullptr && !ours; w = w->GetParent()) ours = w == this;
  if (!ours) return false;
  if (msg->wParam == VK_TAB) {
    // Ctrl+Tab is not the dialog's; a child dialog in its parent's order
    // leaves the key to that parent, whose walk comes next.
    if ((GetKeyState(VK_CONTROL) & kKeyDownState) != 0 || GetTabRoot() != this) return false;
    return AfxMoveTabFocus(CWnd::FromHandle(msg->hwnd), (GetKeyState(VK_SHIFT) & kKeyDownState) != 0);
  }
  const uint32_t id = msg->wParam == VK_RETURN ? defaultId_ : IDCANCEL;
  CWnd* button = GetDlgItem(id);
  if (button != nullptr && !button->IsWindowEnabled()) return true;
  SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button != nullptr ? button->m_hWnd : nullptr));
  return true;
}

namespace {

bool IsRadioButton(const CWnd& window) {
  const uint32_t type = window.GetStyle() & BS_TYPEMASK;
  return dynamic_cast<const CButton*>(&window) != nullptr && (type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON);
}

// A window of the Tab order with whether the focus may stop there.
struct TabEntry {
  CWnd* window;
  bool stop;
};

bool Shown(const CWnd& window) { return (window.GetStyle() & WS_VISIBLE) != 0; }

}  // namespace

std::vector<CWnd*> CDialog::GetTabOrder() const {
  std::vector<CWnd*> children = GetChildren();
  std::vector<CWnd*> order;
  order.reserve(children.size());
  std::vector<bool> placed(children.size(), false);
  if (const DialogTemplate* dialogTemplate = DialogTemplates::Find(m_lpszTemplateName))
    for (const DialogControl& entry : dialogTemplate->controls)
      for (size_t i = 0; i < children.size(); ++i)
        if (!placed[i] && children[i]->GetDlgCtrlID() == entry.id) {
          placed[i] = true;
          order.push_back(children[i]);
          break;
        }
  for (size_t i = 0; i < children.size(); ++i)
    if (!placed[i]) order.push_back(children[i]);
  return order;
}

CDialog* CDialog::GetTabRoot() {
  CDialog* root = this;
  while ((root->GetStyle() & WS_CHILD) != 0 && (root->exStyle_ & WS_EX_CONTROLPARENT) != 0) {
    auto* parent = dynamic_cast<CDialog*>(root->GetParent());
    if (parent == nullptr) break;
    root = parent;
  }
  return root;
}

CWnd* CDialog::GetNextDlgTabItem(const CWnd* from, bool previous) const {
  // The whole order flattened, child dialogs' windows in their place, the
  // child dialog itself before them so that a Tab from it enters it.
  std::vector<TabEntry> entries;
  const auto collect = [&entries](const CDialog& dialog, const auto& self) -> void {
    for (CWnd* child : dialog.GetTabOrder()) {
      const auto* inner = dynamic_cast<const CDialog*>(child);
      if (inner != nullptr && (inner->GetExStyle() & WS_EX_CONTROLPARENT) != 0) {
        entries.push_back({child, false});
        if (Shown(*child) && child->IsWindowEnabled()) self(*inner, self);
        continue;
      }
      entries.push_back({child, (child->GetStyle() & WS_TABSTOP) != 0 && Shown(*child) && child->IsWindowEnabled()});
    }
  };
  collect(*this, collect);
  const size_t count = entries.size();
  if (count == 0) return nullptr;
  size_t at = previous ? 0 : count - 1;  // from outside the order: the first (last) stop
  for (size_t i = 0; i < count; ++i)
    if (entries[i].window == from) at = i;
  for (size_t step = 1; step <= count; ++step) {
    const size_t i = previous ? (at + count - step % count) % count : (at + step) % count;
    if (!entries[i].stop) continue;
    CWnd* found = entries[i].window;
    if (!IsRadioButton(*found) || found->SendMessage(BM_GETCHECK) == BST_CHECKED) return found;
    // A radio group is one stop: its checked button, when it has one (and
    // Shift+Tab from that button leaves the group). The group runs from its
    // WS_GROUP control to the next one.
    size_t first = i;
    while (first > 0 && (entries[first].window->GetStyle() & WS_GROUP) == 0 &&
           entries[first - 1].window->GetParent() == found->GetParent())
      --first;
    for (size_t j = first; j < count && entries[j].window->GetParent() == found->GetParent(); ++j) {
      if (j > first && (entries[j].window->GetStyle() & WS_GROUP) != 0) break;
      CWnd* member = entries[j].window;
      if (IsRadioButton(*member) && Shown(*member) && member->IsWindowEnabled() &&
          member->SendMessage(BM_GETCHECK) == BST_CHECKED) {
        found = member;
        break;
      }
    }
    if (found != from) return found;
  }
  return nullptr;
}

CDialog* AfxGetTabDialog(CWnd* window) {
  for (CWnd* at = window; at != nullptr; at = at->GetParent())
    if (auto* dialog = dynamic_cast<CDialog*>(at)) return dialog->GetTabRoot();
  return nullptr;
}

bool AfxMoveTabFocus(CWnd* from, bool previous) {
  CDialog* dialog = AfxGetTabDialog(from);
  if (dialog == nullptr) return false;
  if (CWnd* next = dialog->GetNextDlgTabItem(from, previous)) next->SetFocus();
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
