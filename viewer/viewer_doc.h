// The viewer's one document: opens a model file into the document core's
// model, tells the user what the reader found, empties itself on new and on
// close, and keeps the main frame's scene tabs in step with the scenes.
#pragma once

#include <cstdint>

#include "ui/framework/document.h"
#include "viewer/view/base_doc.h"

namespace mirova::mfc {
class CArchive;
class CCmdUI;
class CFile;
}  // namespace mirova::mfc

class CViewerDoc : public mirova::mfc::CDocument, public CBaseDoc {
  MIROVA_DECLARE_DYNCREATE(CViewerDoc)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kSendMailCommand = 57612;

  CViewerDoc();
  ~CViewerDoc() override;

  // The viewer reads models and never writes them: nothing to serialise,
  // nothing to index for search, and closing never asks to save.
  void Serialize(mirova::mfc::CArchive& archive) override;
  void InitializeSearchContent() {}
  bool SaveModified() override { return true; }

  // Every design view forgets its state, then the model is emptied.
  void DeleteContents() override;
  bool OnNewDocument() override;
  // A failed open leaves the model empty and the previous path in place.
  bool OnOpenDocument(const mirova::utils::mirova_ustring& path) override;
  // The views forget their state and every tool leaves before the framework closes.
  void OnCloseDocument() override;

  // The scene tabs hidden without scenes; otherwise shown with no tab
  // selected, and the model's selected scene announced again.
  void UpdatePageTabs();
  void UpdateViews() override { UpdateAllViews(nullptr, 0, nullptr); }

 protected:
  // The reader; tests stand in for it to reach codes no file of ours produces.
  virtual int32_t LoadModel(mirova::mfc::CFile& file, const ModelLoadOptions& options);

 private:
  void OnSendMail() {}
  void OnUpdateSendMail(mirova::mfc::CCmdUI* cmdUI);
  void ResetDesignViews();
  void TellLoadFailure(int32_t code);
};
