// A document: the data behind the views, with its path, title and modified flag.
#pragma once

#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/cmd_target.h"

namespace mirova::mfc {

class CDocTemplate;
class CView;

class CDocument : public CCmdTarget {
  MIROVA_DECLARE_DYNCREATE(CDocument)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  CDocument() = default;
  // Leaves its template; views still attached lose their document.
  ~CDocument() override;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  // DeleteContents, empty path, not modified.
  virtual bool OnNewDocument();
  // The base checks that the file can be read, then DeleteContents and not
  // modified; a document class reads its data in its override.
  virtual bool OnOpenDocument(const utils::mirova_ustring& path);
  // Destroys the frames showing the document, DeleteContents, and deletes
  // the document when m_bAutoDelete is set.
  virtual void OnCloseDocument();
  virtual void DeleteContents();
  // Whether closing may go on; the base always agrees.
  virtual bool SaveModified();
  virtual bool IsModified();
  virtual void SetModifiedFlag(bool modified = true);

  // OnUpdate of every view but `sender`.
  void UpdateAllViews(CView* sender, intptr_t hint = 0, CObject* hintObject = nullptr);
  void AddView(CView* view);
  // The last view leaving closes an auto-deleting document.
  void RemoveView(CView* view);
  virtual void OnChangedViewList();
  const std::vector<CView*>& GetViews() const { return views_; }

  const utils::mirova_ustring& GetPathName() const { return m_strPathName; }
  // Sets the path and the title (the file name); `addToMRU` also puts the
  // path at the top of the application's recent-file list.
  virtual void SetPathName(const utils::mirova_ustring& path, bool addToMRU = true);
  const utils::mirova_ustring& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const utils::mirova_ustring& title);
  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  // The document routes commands to itself, then to its template.
  bool OnCmdMsg(uint32_t id, int code, void* extra, AFX_CMDHANDLERINFO* handlerInfo) override;

  utils::mirova_ustring m_strPathName;
  utils::mirova_ustring m_strTitle;
  CDocTemplate* m_pDocTemplate = nullptr;
  bool m_bModified = false;
  bool m_bAutoDelete = true;

 private:
  std::vector<CView*> views_;
};

}  // namespace mirova::mfc
