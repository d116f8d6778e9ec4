// The viewer's one document: opens a model file into the document core's
// model, tells the user what the reader found, empties itself on new and on
// close, and keeps the main frame's scene tabs in step with the scenes.
#pragma once

#include <cstdint>
#include <memory>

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
  // The file is read into a new model, which replaces the open one only
  // when the read succeeded: a failed open leaves the model, its path and
  // its views as they were.
  bool OnOpenDocument(const mirova::utils::mirova_ustring& path) override;
  // The views forget their state and every tool leaves before the framework closes.
  void OnCloseDocument() override;

  // The scene tabs hidden without scenes; otherwise shown with no tab
  // selected, and the model's selected scene announced again.
  void UpdatePageTabs();
  void UpdateViews() override { UpdateAllViews(nullptr, 0, nullptr); }

  // The path of the last open whose failure the document told the user
  // (empty when the last open succeeded or failed without a word): a caller
  // that reports failed opens itself says nothing more about it.
  static const mirova::utils::mirova_ustring& LastToldFailure();
  // Why the last open could not read its file, an errno value; 0 when it
  // could (whatever it then found in it).
  static int LastUnreadableError();

 protected:
  // The reader; tests stand in for it to reach codes no file of ours produces.
  virtual int32_t LoadModel(CVellomarModel& model, mirova::mfc::CFile& file, const ModelLoadOptions& options);

 private:
  void OnSendMail() {}
  void OnUpdateSendMail(mirova::mfc::CCmdUI* cmdUI);
  void ResetDesignViews();
  // The views turn to the loaded model, which then replaces the document's.
  void TakeLoadedModel(std::unique_ptr<CVellomarModel> model);
  void TellLoadFailure(int32_t code);
};
