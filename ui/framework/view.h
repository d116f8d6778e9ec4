// A view: the child window of a frame that shows a document and takes its input.
#pragma once

#include "ui/framework/wnd.h"

namespace mirova::mfc {

class CDocument;
class CFrameWnd;
class CPrintInfo;
struct CPrintPreviewState;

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

  // Printing. OnFilePrint: OnPreparePrinting, then OnBeginPrinting, for
  // each page OnPrepareDC and (while m_bContinuePrinting holds) OnPrint,
  // then OnEndPrinting, on the print service's pages.
  virtual void OnFilePrint();
  virtual bool OnPreparePrinting(CPrintInfo* info);
  // The printer: the default one for a preview or a direct run, else the
  // print dialog's choice; false when the user cancelled.
  bool DoPreparePrinting(CPrintInfo* info);
  virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
  virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
  // The base draws the page with OnDraw.
  virtual void OnPrint(CDC* dc, CPrintInfo* info);
  virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);
  // Shows the preview view (of a class derived from CPreviewView) in this
  // view's place; false when OnPreparePrinting refused or the view cannot be made.
  bool DoPrintPreview(uint32_t toolbarId, CView* printView, const CRuntimeClass* previewViewClass,
                      CPrintPreviewState* state);
  virtual void OnFilePrintPreview();
  // The frame made this view active (or another one).
  virtual void OnActivateView(bool activate, CView* activateView, CView* deactiveView);

  CDocument* m_pDocument = nullptr;

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;
  // OnDraw over the client area, then the area counts as painted.
  void OnPaint() override;
};

}  // namespace mirova::mfc
