/*
 * Ties a child window to its document and frame. OnCreate joins the document named in the creation
 * context, OnCmdMsg offers that document the commands the view leaves unhandled, and the
 * destructor takes the view out of it again. PostNcDestroy deletes the object, so nothing may use
 * a view once its window is destroyed.
 */
#include "ui/framework/view.h"

#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/paint_dc.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CView, CWnd)

MIROVA_BEGIN_MESSAGE_MAP(CView, CWnd)
MIROVA_END_MESSAGE_MAP()

CView::~CView() {
  if (m_pDocument != nullptr) m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const {
  for (CWnd* parent = GetParent(); parent != nullptr; parent = parent->GetParent())
    if (auto* frame = DynamicDowncast<CFrameWnd>(parent)) return frame;
  return nullptr;
}

void CView::OnUpdate(CView*, intptr_t, CObject*) { Invalidate(true); }

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

bool CView::OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) {
  if (CWnd::OnCmdMsg(id, code, extra, handlerInfo)) return true;
  return m_pDocument != nullptr && m_pDocument->OnCmdMsg(id, code, extra, handlerInfo);
}

void CView::PostNcDestroy() { delete this; }

int CView::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // Attached before a derived view's own creation code runs.
  auto* context = cs != nullptr ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
  if (context != nullptr && context->m_pCurrentDoc != nullptr) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  // Done before the base handler, while the parents can still be walked, so that the frame does
  // not keep a view about to delete itself as its active one.
  if (CFrameWnd* frame = GetParentFrame(); frame != nullptr && frame->GetActiveView() == this)
    frame->SetActiveView(nullptr, false);
  CWnd::OnDestroy();
}

void CView::OnPaint() {
  CDC dc = GetPaintDC(this);
  OnDraw(&dc);
  ValidateRect(nullptr);
}

}  // namespace mirova::mfc
