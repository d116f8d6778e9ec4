#include "viewer/viewer_doc.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "common/internet/vellomar_dat_file.h"
#include "common/utils/mfc/file.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/undo_recording.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/page_list.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/message_box.h"
#include "ui/framework/view.h"
#include "ui/framework/win_app.h"
#include "viewer/app/base_cursors.h"
#include "viewer/app/message_box_ui.h"
#include "viewer/main_frame.h"
#include "viewer/view/design_view.h"

using mirova::utils::mirova_ustring;
namespace mfc = mirova::mfc;

namespace {

constexpr int32_t kSystemWaitCursor = 32514;

// The hourglass while a model loads, through the shell's cursor service.
class WaitCursorScope {
 public:
  WaitCursorScope() {
    if (CBaseCursors::IMPL* impl = GetCursorImpl()) impl->SetCursor(impl->GetSystemCursor(kSystemWaitCursor));
  }
  ~WaitCursorScope() {
    if (CBaseCursors::IMPL* impl = GetCursorImpl()) impl->SetCursor(impl->GetDefaultCursor());
  }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

bool EndsMessageSentence(char16_t c) { return c == u'.' || c == u'!' || c == u'?' || c == u'\u3002'; }

bool IsMessageBlank(char16_t c) { return c == u' ' || c == u'\n' || c == u'\t' || c == u'\r'; }

// The localised text without the sentence that holds "%s", and without the
// blank space that led up to it.
mirova_ustring WithoutSentenceOfArgument(mirova_ustring text) {
  const size_t at = text.find(u"%s");
  if (at == mirova_ustring::npos) return text;
  size_t begin = at;
  while (begin > 0 && !EndsMessageSentence(text[begin - 1])) --begin;
  while (begin < at && IsMessageBlank(text[begin])) ++begin;
  size_t end = at + 2;
  while (end < text.size() && !EndsMessageSentence(text[end])) ++end;
  if (end < text.size()) ++end;
  while (end < text.size() && IsMessageBlank(text[end])) ++end;
  size_t cut = begin;
  while (cut > 0 && IsMessageBlank(text[cut - 1])) --cut;
  text.erase(cut, end - cut);
  if (cut > 0 && cut < text.size()) text.insert(cut, u" ");
  return text;
}

// An empty argument is an address nobody configured: its sentence goes.
mirova_ustring Formatted(const char* key, const mirova_ustring& argument) {
  if (argument.empty()) return WithoutSentenceOfArgument(mirova::utils::GetString(key));
  mirova_ustring text;
  text.Format(mirova::utils::GetString(key), argument);
  return text;
}

// Empty when the data file names no server: the template's placeholder then
// stays unexpanded, and such text must never reach the user.
mirova_ustring UpdateUrl() {
  const mirova_ustring url = mirova::internet::VellomarDatFile::GetUrl(u"SHORT_UPDATE_URL");
  return url.find(u'{') == mirova_ustring::npos && url.find(u'}') == mirova_ustring::npos ? url : mirova_ustring();
}

// A model read beside the open one announces no scenes: the scene tabs show
// the open model's until the new one is the document's.
class QuietScenesScope {
 public:
  QuietScenesScope() : were_(SuppressPageNotifications(true)) {}
  ~QuietScenesScope() { SuppressPageNotifications(were_); }
  QuietScenesScope(const QuietScenesScope&) = delete;
  QuietScenesScope& operator=(const QuietScenesScope&) = delete;

 private:
  bool were_;
};

mirova_ustring& ToldFailure() {
  static mirova_ustring path;
  return path;
}

// Why the last open could not read its file (errno; 0 when it could).
int& UnreadableError() {
  static int error = 0;
  return error;
}

void PostResynch() { CNotificationCenter::GetInstance().Post(mirova::geoutils::kResynchUINotification, nullptr); }

}  // namespace

using mirova::mfc::CDocument;

MIROVA_IMPLEMENT_DYNCREATE(CViewerDoc, CDocument)

MIROVA_BEGIN_MESSAGE_MAP(CViewerDoc, CDocument)
  // Mail has no counterpart on this desktop: the entry stays, disabled.
  MIROVA_ON_COMMAND(CViewerDoc::kSendMailCommand, OnSendMail)
  MIROVA_ON_UPDATE_COMMAND_UI(CViewerDoc::kSendMailCommand, OnUpdateSendMail)
MIROVA_END_MESSAGE_MAP()

CViewerDoc::CViewerDoc() { CBaseDoc::OnModelActivated(); }

CViewerDoc::~CViewerDoc() = default;

void CViewerDoc::Serialize(mfc::CArchive& /*archive*/) {}

void CViewerDoc::OnUpdateSendMail(mfc::CCmdUI* cmdUI) { cmdUI->Enable(false); }

void CViewerDoc::ResetDesignViews() {
  for (mfc::CView* view : GetViews()) {
    if (auto* designView = dynamic_cast<IDesignView*>(view)) designView->ResetViewState();
  }
}

void CViewerDoc::DeleteContents() {
  ResetDesignViews();
  GetModel().DeleteContents();
}

bool CViewerDoc::OnNewDocument() {
  UndoRecordingSuspender suspender;
  if (!mfc::CDocument::OnNewDocument()) return false;
  CBaseDoc::OnModelActivated();
  SetPathName(mirova_ustring(), false);
  UpdatePageTabs();
  return true;
}

int32_t CViewerDoc::LoadModel(CVellomarModel& model, mfc::CFile& file, const ModelLoadOptions& options) {
  return model.Load(file, options);
}

void CViewerDoc::TakeLoadedModel(std::unique_ptr<CVellomarModel> model) {
  // The views let go of the old model (its caches, its scene) and show the
  // new one before the old one is deleted.
  ResetDesignViews();
  for (mfc::CView* view : GetViews()) {
    if (auto* designView = dynamic_cast<IDesignView*>(view)) {
      designView->SetModel(model.get());
      model->SetAttachedView(designView);
    }
  }
  ReplaceModel(std::move(model));
}

void CViewerDoc::TellLoadFailure(int32_t code) {
  switch (code) {
    case ModelLoadResult::kNotAModel:
      mfc::AfxMessageBox(mirova::utils::GetString("This does not appear to be a Vellomar model!"), mfc::MB_OK);
      break;
    case ModelLoadResult::kNewerProgram:
      ShowAppMessageBox(
          Formatted("The file you are trying to open was created in a newer version of Vellomar and can't be "
                    "opened.\n\nPlease try again after installing the latest version of Vellomar, which you can "
                    "download from %s.",
                    UpdateUrl()),
          mfc::MB_OK, 0, mirova::utils::GetString("File Version Warning"));
      break;
    case ModelLoadResult::kChecksumMismatch:
      ShowAppMessageBox(mirova::utils::GetString("This model failed file integrity checks and cannot be opened."),
                        mfc::MB_OK, mfc::MB_ICONERROR, mirova::utils::GetString("File Integrity Error"));
      break;
    default:
      mfc::AfxMessageBox(mirova::utils::GetString("Unexpected file format."), mfc::MB_OK);
      break;
  }
}

bool CViewerDoc::OnOpenDocument(const mirova_ustring& path) {
  WaitCursorScope wait;
  UndoRecordingSuspender suspender;
  ToldFailure().clear();
  UnreadableError() = 0;
  mfc::CFile file;
  mfc::CFileException failure;
  if (!file.Open(path, mfc::CFile::modeRead | mfc::CFile::shareDenyWrite, &failure)) {
    UnreadableError() = failure.m_lOsError > 0 ? failure.m_lOsError : EIO;
    return false;
  }
  SetModifiedFlag(true);

  // The file is read into a model of its own: the open model, its views,
  // scenes, trays and title stay as they are unless the read succeeds.
  auto model = std::make_unique<CVellomarModel>(true);
  ModelLoadOptions options;
  options.runValidityCheck = true;
  int32_t code = ModelLoadResult::kReadFailed;
  {
    QuietScenesScope quiet;
    code = LoadModel(*model, file, options);
  }
  file.Abort();
  // The user already accepted what the check found: the model is loaded.
  if (code == ModelLoadResult::kValidityAccepted) code = ModelLoadResult::kLoaded;

  bool opened = false;
  if (code == ModelLoadResult::kLoaded || code == ModelLoadResult::kNewerMinorFormat) {
    if (code == ModelLoadResult::kNewerMinorFormat) {
      ShowAppMessageBox(
          Formatted("The file that you are trying to open was created in a newer version of Vellomar. If you "
                    "continue, some data may be lost or displayed incorrectly.\n\nWe recommend that you visit %s "
                    "to download and install the latest version of Vellomar.",
                    UpdateUrl()),
          mfc::MB_OK, 0, mirova::utils::GetString("File Version Warning"));
    }
    // The file's own record holds the path it was saved under, if any: the
    // model is where it was opened from now (the Model Info window shows it).
    model->filePath = path;
    TakeLoadedModel(std::move(model));
    CBaseDoc::OnModelActivated();
    SetPathName(path);
    // The scene tabs start over with the new model's scenes.
    if (CPageList* pages = GetModel().GetPageList()) pages->RepostAll();
    UpdatePageTabs();
    for (mfc::CView* view : GetViews()) {
      if (auto* designView = dynamic_cast<IDesignView*>(view)) designView->OnModelLoaded();
    }
    opened = true;
  } else {
    model.reset();
    ToldFailure() = path;
    TellLoadFailure(code);
  }
  SetModifiedFlag(false);
  return opened;
}

const mirova_ustring& CViewerDoc::LastToldFailure() { return ToldFailure(); }

int CViewerDoc::LastUnreadableError() { return UnreadableError(); }

void CViewerDoc::OnCloseDocument() {
  ResetDesignViews();
  GetToolManager().RemoveAllTools(true, nullptr);
  UndoRecordingSuspender suspender;
  mfc::CDocument::OnCloseDocument();
}

void CViewerDoc::UpdatePageTabs() {
  auto* frame = dynamic_cast<CMainFrame*>(mfc::AfxGetMainWnd());
  CPageList* pages = GetModel().GetPageList();
  if (pages == nullptr || pages->Count() == 0) {
    if (frame != nullptr) frame->ShowPageTabs(false);
  } else {
    if (frame != nullptr) {
      frame->ClearPageTabSelection();
      frame->ShowPageTabs(true);
    }
    if (CViewPage* selected = pages->GetSelectedPage()) PostPageNotification(selected, 3);
  }
  PostResynch();
}
