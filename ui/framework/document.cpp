/*
 * Keeps a document's path, title and modified flag together with the list of its views, changing
 * the list and each view's back pointer in step. Creating and opening both empty the document and
 * clear the flag; reading the data is left to overrides. Closing, asked for directly or caused by
 * the last view leaving an auto-deleting document, destroys the frames and may delete the object,
 * so a caller must not touch it afterwards.
 */
#include "ui/framework/document.h"

#include <algorithm>

#include "common/utils/mfc/file.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNCREATE(CDocument, CCmdTarget)

MIROVA_BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
MIROVA_END_MESSAGE_MAP()

CDocument::~CDocument() {
  // Views can outlive the document, so their back pointers are cleared before the list goes.
  for (CView* view : views_) view->m_pDocument = nullptr;
  views_.clear();
  if (m_pDocTemplate != nullptr) m_pDocTemplate->RemoveDocument(this);
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(const utils::mirova_ustring& path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
  file.Close();
  DeleteContents();
  SetModifiedFlag(false);
  return true;
}

void CDocument::OnCloseDocument() {
  // Destroying the frames must not delete the document under our feet.
  const bool autoDelete = m_bAutoDelete;
  m_bAutoDelete = false;
  // Handles are gathered before anything is destroyed, because a dying frame can change views_. A
  // frame holding two views is listed once.
  std::vector<HWND> frames;
  for (CView* view : views_)
    if (CFrameWnd* frame = view->GetParentFrame(); frame != nullptr && frame->m_hWnd != nullptr &&
                                                   std::find(frames.begin(), frames.end(), frame->m_hWnd) == frames.end())
      frames.push_back(frame->m_hWnd);
  // Each handle is looked up again, since a frame may already have gone along with an earlier one.
  for (HWND handle : frames)
    if (CWnd* frame = CWnd::FromHandle(handle)) frame->DestroyWindow();
  DeleteContents();
  m_bAutoDelete = autoDelete;
  if (m_bAutoDelete) delete this;
}

void CDocument::DeleteContents() {}

bool CDocument::SaveModified() { return true; }

bool CDocument::IsModified() { return m_bModified; }

void CDocument::SetModifiedFlag(bool modified) { m_bModified = modified; }

void CDocument::UpdateAllViews(CView* sender, intptr_t hint, CObject* hintObject) {
  // A view may leave while others update: walk a copy.
  const std::vector<CView*> views = views_;
  // The second test skips a view that left during an earlier OnUpdate; its pointer may no longer
  // be valid.
  for (CView* view : views)
    if (view != sender && std::find(views_.begin(), views_.end(), view) != views_.end())
      view->OnUpdate(sender, hint, hintObject);
}

void CDocument::AddView(CView* view) {
  if (view == nullptr || std::find(views_.begin(), views_.end(), view) != views_.end()) return;
  views_.push_back(view);
  view->m_pDocument = this;
}

void CDocument::RemoveView(CView* view) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  view->m_pDocument = nullptr;
  // Comes last because it may delete this document.
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  if (views_.empty() && m_bAutoDelete) OnCloseDocument();
}

void CDocument::SetPathName(const utils::mirova_ustring& path, bool addToMRU) {
  m_strPathName = path;
  // Either separator counts: "/a/b.txt" gives the title "b.txt", and a path without one is the
  // title as it stands.
  size_t cut = path.find_last_of(u"/\\");
  SetTitle(cut == utils::mirova_ustring::npos ? path : utils::mirova_ustring(path.substr(cut + 1)));
  if (addToMRU && !path.empty())
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(path);
}

void CDocument::SetTitle(const utils::mirova_ustring& title) {
  m_strTitle = title;
  for (CView* view : views_)
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(true);
}

bool CDocument::OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CCmdTarget::OnCmdMsg(id, code, extra, handlerInfo)) return true;
  return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(id, code, extra, handlerInfo);
}

}  // namespace mirova::mfc
