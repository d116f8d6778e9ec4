// A view: the child window of a frame that shows a document and takes its input.
#pragma once

#include "ui/framework/wnd.h"

namespace mirova::mfc {

class CDocument;
class CFrameWnd;

class CView : public CWnd {
  MIROVA_DECLARE_DYNAMIC(CView)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  CView() = default;
  // Leaves its document.
  ~CView() override;

  CDocument* GetDocument() const { return m_pDocument; }
  // The frame the view sits in, or null.
  CFrameWnd* GetParentFrame() const;

  virtual void OnDraw(CDC* dc) = 0;
  // Invalidates the view.
  virtual void OnUpdate(CView* sender, intptr_t hint, CObject* hintObject);
  // Once the document is ready: OnUpdate with no sender and hint 0.
  virtual void OnInitialUpdate();

  // The view, then its document.
  bool OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;
  // Views are made on the heap by their frame and delete themselves.
  void PostNcDestroy() override;

  CDocument* m_pDocument = nullptr;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  // OnDraw over the client area, then the area counts as painted.
  void OnPaint() override;
};

}  // namespace mirova::mfc
