/*
 * Runs a frame window around one active view: it creates the view while the window is being
 * created, keeps it filling the client area, and passes it focus and commands. Key presses are
 * matched against the accelerators and sent on as commands, which travel through OnCmdMsg until a
 * target takes them. Menu and message-string messages drive a prompt that covers the message text
 * for a while and then gives it back. The frame deletes itself once its window is gone, so code
 * that may destroy it must not use its members afterwards.
 */
#include "ui/framework/frame_wnd.h"

#include <utility>

#include "ui/framework/command_ids.h"
#include "ui/framework/command_strings.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/dockable_pane.h"
#include "ui/framework/document.h"
#include "ui/framework/menu.h"
#include "ui/framework/ole_drag.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

MIROVA_BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
MIROVA_ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMessage)
MIROVA_ON_MESSAGE(WM_DROPFILES, OnDropFilesMessage)
MIROVA_ON_MESSAGE(WM_MENUSELECT, OnMenuSelectMessage)
MIROVA_ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
MIROVA_ON_MESSAGE(WM_POPMESSAGESTRING, OnPopMessageString)
MIROVA_END_MESSAGE_MAP()

// --- command prompts ---------------------------------------------------------------

void CFrameWnd::GetMessageString(uint32_t id, utils::mirova_ustring& message) const {
  // Only the first part of the split command string serves as the prompt.
  message = SplitCommandString(LoadCommandString(id)).first;
}

void CFrameWnd::SetMessageText(const utils::mirova_ustring&) {}

utils::mirova_ustring CFrameWnd::GetMessageText() const { return {}; }

// With "Ready" showing, the prompt "Open" saves "Ready"; a following prompt "Save" finds "Open"
// still there and keeps "Ready" as the text to restore. EndPrompt then brings "Ready" back.
void CFrameWnd::ShowPrompt(const utils::mirova_ustring& text) {
  // A pane that no longer shows our prompt was written by someone else:
  // that text is what to put back.
  if (!prompting_ || GetMessageText() != shownPrompt_) coveredMessage_ = GetMessageText();
  prompting_ = true;
  shownPrompt_ = text;
  SetMessageText(text);
}

void CFrameWnd::EndPrompt() {
  if (!prompting_) return;
  prompting_ = false;
  // Text written over the prompt in the meantime is newer than the saved text, so it stays.
  if (GetMessageText() == shownPrompt_) SetMessageText(coveredMessage_);
  coveredMessage_.clear();
  shownPrompt_.clear();
}

LRESULT CFrameWnd::OnMenuSelectMessage(WPARAM wParam, LPARAM lParam) {
  const uint32_t flags = HIWORD(wParam);
  // Both conditions together mean that the menu has closed; other selections carry the item's id
  // in the low word and its flags in the high word.
  if (flags == kMenuClosedFlags && lParam == 0) {
    EndPrompt();
    return 0;
  }
  // A sub-menu or a separator has no prompt of its own.
  utils::mirova_ustring message;
  // When skipped, the message stays empty and ShowPrompt still runs, so the previous item's prompt
  // does not linger.
  if ((flags & (MF_POPUP | MF_SEPARATOR)) == 0) GetMessageString(LOWORD(wParam), message);
  ShowPrompt(message);
  return 0;
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
  utils::mirova_ustring message;
  // A text pointer in lParam takes precedence over the command id in wParam, and must point to
  // zero-terminated UTF-16.
  if (lParam != 0) message = reinterpret_cast<const char16_t*>(lParam);
  else GetMessageString(static_cast<uint32_t>(wParam), message);
  ShowPrompt(message);
  return 0;
}

LRESULT CFrameWnd::OnPopMessageString(WPARAM, LPARAM) {
  EndPrompt();
  return 0;
}

LRESULT CFrameWnd::OnDropFilesMessage(WPARAM wParam, LPARAM) {
  OnDropFiles(reinterpret_cast<const DropFiles*>(wParam));
  return 0;
}

void CFrameWnd::OnDropFiles(const DropFiles* drop) {
  CWinApp* app = AfxGetApp();
  if (drop == nullptr || app == nullptr) return;
  // Opening a file may close this frame: the paths are copied first.
  const std::vector<utils::mirova_ustring> files = drop->files;
  for (const utils::mirova_ustring& path : files) app->OpenDocumentFile(path);
}

LRESULT CFrameWnd::OnInitMenuPopupMessage(WPARAM wParam, LPARAM lParam) {
  OnInitMenuPopup(reinterpret_cast<CMenu*>(wParam), static_cast<uint32_t>(lParam));
  return 0;
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, uint32_t) {
  // OnShowPopupMenu is asked before the items are updated; when it answers false they are left as
  // they are.
  if (popup == nullptr || !OnShowPopupMenu(popup)) return;
  popup->UpdateItems(this);
}

bool CFrameWnd::OnShowPopupMenu(CMenu*) { return true; }

bool CFrameWnd::PreTranslateMessage(MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
  // The modifiers held with this key, not now: a tapped Ctrl+O is long up
  // by the time its key-down is handled.
  uint8_t held = 0;
  if (GetKeyState(VK_SHIFT) < 0) held |= FSHIFT;
  if (GetKeyState(VK_CONTROL) < 0) held |= FCONTROL;
  if (GetKeyState(VK_MENU) < 0) held |= FALT;
  for (const ACCEL& entry : accelerators_) {
    // The modifiers must match exactly: with Ctrl+Shift held, an entry for Ctrl alone is passed
    // over. Other bits of fVirt are ignored, and the first matching entry wins.
    if (entry.key != msg->wParam || (entry.fVirt & (FSHIFT | FCONTROL | FALT)) != held) continue;
    // The command may close this frame, so nothing of it is read after the call.
    SendMessage(WM_COMMAND, entry.cmd, 0);
    return true;
  }
  return false;
}

bool CFrameWnd::LoadFrame(uint32_t resourceId, uint32_t style, CWnd* parent, CCreateContext* context) {
  // Parked in a member so that OnCreate, which runs inside CreateEx, can pick it up.
  createContext_ = context;
  // A frame that fails to be made destroys its window and deletes itself:
  // nothing of it is touched afterwards (OnCreate has taken the context).
  return CreateEx(0, {}, style, CRect(0, 0, 800, 600), parent, resourceId, context);
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) {
  // Taken and cleared at once, before any step can fail, so the frame never keeps a pointer to a
  // context that belongs to LoadFrame's caller.
  CCreateContext* context = std::exchange(createContext_, nullptr);
  if (CWnd::OnCreate(cs) == -1) return -1;
  return OnCreateClient(cs, context) ? 0 : -1;
}

bool CFrameWnd::OnCreateClient(CREATESTRUCT*, CCreateContext* context) {
  // No view class is not an error: the frame is simply created without a view.
  if (context == nullptr || context->m_pNewViewClass == nullptr) return true;
  return CreateView(context, AFX_IDW_PANE_FIRST) != nullptr;
}

CView* CFrameWnd::CreateView(CCreateContext* context, uint32_t id) {
  if (context == nullptr || context->m_pNewViewClass == nullptr) return nullptr;
  CObject* object = context->m_pNewViewClass->CreateObject();
  // The class is chosen at run time and may not be a view; such an object has no window to delete
  // it, so it is deleted here.
  auto* view = DynamicDowncast<CView>(object);
  if (view == nullptr) {
    delete object;
    return nullptr;
  }
  CRect client;
  GetClientRect(&client);
  // A view whose OnCreate failed was destroyed and so deleted itself.
  if (!view->Create({}, WS_CHILD | WS_VISIBLE, client, this, id != 0 ? id : AFX_IDW_PANE_FIRST, context))
    return nullptr;
  return view;
}

void CFrameWnd::SetActiveView(CView* view, bool notify) {
  CView* previous = m_pViewActive;
  // Stored before the notices, so a handler that asks the frame already finds the new view. The
  // old view is told first, then the new one; either may be null.
  m_pViewActive = view;
  if (!notify || previous == view) return;
  if (previous != nullptr) previous->OnActivateView(false, view, previous);
  if (view != nullptr) view->OnActivateView(true, view, previous);
}

CDocument* CFrameWnd::GetActiveDocument() {
  return m_pViewActive != nullptr ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* document, bool makeVisible) {
  if (!initialUpdateDone_) {
    initialUpdateDone_ = true;
    // Only the first call picks a default view, and only when none was set. It does so without an
    // activation notice.
    if (m_pViewActive == nullptr) {
      if (auto* first = DynamicDowncast<CView>(GetDlgItem(AFX_IDW_PANE_FIRST))) SetActiveView(first, false);
    }
  }
  if (document != nullptr) {
    // A copy, because OnInitialUpdate may add or remove views. Views of the same document in other
    // frames are skipped.
    const std::vector<CView*> views = document->GetViews();
    for (CView* view : views)
      if (view->GetParentFrame() == this) view->OnInitialUpdate();
  }
  OnUpdateFrameTitle(true);
  if (makeVisible) ShowWindow(SW_SHOW);
}

void CFrameWnd::OnUpdateFrameTitle(bool addToTitle) {
  CDocument* document = GetActiveDocument();
  CWinApp* app = AfxGetApp();
  utils::mirova_ustring title = app != nullptr ? app->m_pszAppName : utils::mirova_ustring();
  // A document "a.txt" in an application named "App" gives "a.txt - App"; otherwise the
  // application's name stands alone.
  if (addToTitle && document != nullptr) title = document->GetTitle() + u" - " + title;
  SetWindowText(title);
}

bool CFrameWnd::OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  // The order decides who wins when several targets handle one id: the first target, the active
  // view, the frame itself, then the application.
  if (firstTarget_ != nullptr && firstTarget_->OnCmdMsg(id, code, extra, handlerInfo)) return true;
  if (m_pViewActive != nullptr && m_pViewActive->OnCmdMsg(id, code, extra, handlerInfo)) return true;
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return true;
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->OnCmdMsg(id, code, extra, handlerInfo);
}

// Frames must therefore be allocated with new and never be deleted by their owner as well.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::OnDestroy() {
  // Cleared first, so that titles or commands handled during the teardown no longer reach the
  // view.
  m_pViewActive = nullptr;
  CWnd::OnDestroy();
}

void CFrameWnd::OnClose() {
  CDocument* document = GetActiveDocument();
  // A refusal leaves both the document and the frame open.
  if (document != nullptr && !document->SaveModified()) return;
  // Copied to a local because OnCloseDocument may delete this frame. The check afterwards compares
  // pointers without reading a member, and finds the frame only if it survived.
  HWND handle = m_hWnd;
  if (document != nullptr) document->OnCloseDocument();
  // Closing the document destroys the frames showing it, this one included.
  if (CWnd::FromHandle(handle) == this) DestroyWindow();
}

void CFrameWnd::OnSetFocus(CWnd* oldWindow) {
  // The frame passes the focus on, so typing goes to the view; without a live view window the
  // default handling applies.
  if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != nullptr) m_pViewActive->SetFocus();
  else CWnd::OnSetFocus(oldWindow);
}

void CFrameWnd::OnSize(uint32_t type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The view fills the client area.
  if (CWnd* pane = GetDlgItem(AFX_IDW_PANE_FIRST)) pane->MoveWindow(CRect(0, 0, cx, cy), true);
}

void CFrameWnd::SetPaneArea(const CRect& area) {
  // An unchanged area tells the host nothing, so repeated layouts cost no extra work. A new one is
  // stored before the notice, for the host to read back.
  if (area == paneArea_) return;
  paneArea_ = area;
  if (IPaneHost* host = GetPaneHost()) host->OnPaneAreaChanged(this);
}

}  // namespace mirova::mfc
