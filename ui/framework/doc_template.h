// Document templates: which document, frame and view classes belong together, and the one-document (SDI) kind.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/cmd_target.h"

namespace mirova::mfc {

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
  MIROVA_DECLARE_DYNAMIC(CDocTemplate)
 public:
  // The classes must be creatable (DYNCREATE) and derive from CDocument,
  // CFrameWnd and CView.
  CDocTemplate(uint32_t resourceId, const CRuntimeClass* documentClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override = default;

  virtual CDocument* CreateNewDocument();
  virtual CFrameWnd* CreateNewFrame(CDocument* document, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* document, bool makeVisible = true);
  // Null path: a new document. Answers the document, or null on failure.
  virtual CDocument* OpenDocumentFile(const utils::mirova_ustring* path, bool makeVisible = true) = 0;
  virtual void AddDocument(CDocument* document);
  virtual void RemoveDocument(CDocument* document);
  virtual CDocument* GetOnlyDocument() const = 0;
  // OnCloseDocument of every document.
  virtual void CloseAllDocuments(bool endSession);
  // A new document's title: "Untitled".
  virtual void SetDefaultTitle(CDocument* document);

  uint32_t GetResourceId() const { return m_nIDResource; }

  uint32_t m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
};

// One document at a time, reused for every new or opened file, in one frame.
class CSingleDocTemplate : public CDocTemplate {
  MIROVA_DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;

  // Makes the document and its frame the first time. A failed new leaves
  // null; a failed open destroys a frame made for it and otherwise keeps the
  // document (a new empty one when the failure emptied it).
  CDocument* OpenDocumentFile(const utils::mirova_ustring* path, bool makeVisible = true) override;
  void AddDocument(CDocument* document) override;
  void RemoveDocument(CDocument* document) override;
  CDocument* GetOnlyDocument() const override { return m_pOnlyDoc; }

  CDocument* m_pOnlyDoc = nullptr;
};

}  // namespace mirova::mfc
