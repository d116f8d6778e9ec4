/*
 * Creates a document with its frame and view from runtime classes, and reuses them when another
 * file is opened. OpenDocumentFile drives the work: it takes or makes the document, makes a frame
 * if there is none, has the document start empty or load the path, and lastly runs the frame's
 * initial update. The template and its document point at each other through m_pOnlyDoc and
 * m_pDocTemplate, so AddDocument, RemoveDocument and the destructor must keep both ends in step.
 */
#include "ui/framework/doc_template.h"

#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
MIROVA_IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(uint32_t resourceId, const CRuntimeClass* documentClass, const CRuntimeClass* frameClass,
                           const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(documentClass), m_pFrameClass(frameClass), m_pViewClass(viewClass) {}

CDocument* CDocTemplate::CreateNewDocument() {
  if (m_pDocClass == nullptr) return nullptr;
  CObject* object = m_pDocClass->CreateObject();
  // An object of another class gives null here and is deleted, so a wrongly paired template fails
  // without leaking it.
  auto* document = DynamicDowncast<CDocument>(object);
  if (document == nullptr) {
    delete object;
    return nullptr;
  }
  // A virtual call: CSingleDocTemplate also records the document in m_pOnlyDoc here.
  AddDocument(document);
  return document;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd* other) {
  if (m_pFrameClass == nullptr) return nullptr;
  CObject* object = m_pFrameClass->CreateObject();
  auto* frame = DynamicDowncast<CFrameWnd>(object);
  if (frame == nullptr) {
    delete object;
    return nullptr;
  }
  CCreateContext context;
  context.m_pCurrentFrame = other;
  context.m_pCurrentDoc = document;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW, nullptr, &context)) {
    // A frame destroyed during creation deleted itself; one never made did not.
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, bool makeVisible) {
  if (frame != nullptr) frame->InitialUpdateFrame(document, makeVisible);
}

void CDocTemplate::AddDocument(CDocument* document) {
  if (document != nullptr) document->m_pDocTemplate = this;
}

void CDocTemplate::RemoveDocument(CDocument* document) {
  // A document that has since been tied to another template keeps that link.
  if (document != nullptr && document->m_pDocTemplate == this) document->m_pDocTemplate = nullptr;
}

void CDocTemplate::CloseAllDocuments(bool) {
  if (CDocument* document = GetOnlyDocument()) document->OnCloseDocument();
}

void CDocTemplate::SetDefaultTitle(CDocument* document) {
  if (document != nullptr) document->SetTitle(u"Untitled");
}

CSingleDocTemplate::~CSingleDocTemplate() {
  // The document may outlive the template, so its back pointer is cleared.
  if (m_pOnlyDoc != nullptr) m_pOnlyDoc->m_pDocTemplate = nullptr;
}

void CSingleDocTemplate::AddDocument(CDocument* document) {
  if (m_pOnlyDoc != nullptr) return;  // one at a time
  m_pOnlyDoc = document;
  CDocTemplate::AddDocument(document);
}

void CSingleDocTemplate::RemoveDocument(CDocument* document) {
  if (document != m_pOnlyDoc) return;
  CDocTemplate::RemoveDocument(document);
  m_pOnlyDoc = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const utils::mirova_ustring* path, bool makeVisible) {
  CDocument* document = nullptr;
  CFrameWnd* frame = nullptr;
  bool created = false;
  bool wasModified = false;

  if (m_pOnlyDoc != nullptr) {
    document = m_pOnlyDoc;
    // Asked before anything is changed: when this answers false, the current document and frame
    // stay as they are.
    if (!document->SaveModified()) return nullptr;
    if (!document->GetViews().empty()) frame = document->GetViews().front()->GetParentFrame();
    // Read after SaveModified, which may have changed the flag; a failed open that leaves the
    // document untouched puts this value back.
    wasModified = document->IsModified();
  } else {
    document = CreateNewDocument();
    if (document == nullptr) return nullptr;
    created = true;
  }

  bool frameCreated = false;
  if (frame == nullptr) {
    // The document is not deleted while its first frame is made.
    const bool autoDelete = document->m_bAutoDelete;
    document->m_bAutoDelete = false;
    frame = CreateNewFrame(document, nullptr);
    document->m_bAutoDelete = autoDelete;
    if (frame == nullptr) {
      // A document that existed before this call is kept even though it got no frame.
      if (created) delete document;
      return nullptr;
    }
    frameCreated = true;
  }

  if (path == nullptr) {
    SetDefaultTitle(document);
    if (!document->OnNewDocument()) {
      // Only a frame made by this call is destroyed; one that was already showing the document
      // stays open.
      if (frameCreated) frame->DestroyWindow();
      return nullptr;
    }
  } else {
    if (!document->OnOpenDocument(*path)) {
      if (frameCreated) {
        frame->DestroyWindow();
      } else if (!document->IsModified()) {
        // Untouched by the failed open.
        document->SetModifiedFlag(wasModified);
      } else {
        // The failed open emptied it: it becomes a new document.
        SetDefaultTitle(document);
        document->OnNewDocument();
      }
      return nullptr;
    }
    // The path is set once loading has succeeded, so a failed open does not give the document the
    // new name.
    document->SetPathName(*path, true);
  }

  CWinApp* app = AfxGetApp();
  // The first frame becomes the application's main window, unless one is already set.
  if (frameCreated && app != nullptr && app->m_pMainWnd == nullptr) app->m_pMainWnd = frame;
  InitialUpdateFrame(frame, document, makeVisible);
  return document;
}

}  // namespace mirova::mfc
