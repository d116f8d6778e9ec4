// The application's command table: About, the run-time command range, Model
// Info, preferences, print set-up, the file commands and Exit, which closes
// the main window as the window manager's close button does.
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/utils/file_utils.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/active_model.h"
#include "model/scenes/geo_location.h"
#include "platform/xdg_folders.h"
#include "ui/controls/file_dialog_ex.h"
#include "ui/controls/gtk/tool_dialog_widget.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/printing.h"
#include "ui/framework/recent_file_list.h"
#include "viewer/about_dlg.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/view/command.h"
#include "viewer/viewer_app.h"

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

// Connects command ids to the handlers below and leaves other ids to the base class. Ids 50000 to
// 53000 share one handler, as do the recent file entries; each handler receives the id and tells
// the entries apart by it.
MIROVA_BEGIN_MESSAGE_MAP(CViewerApp, mfc::CWinApp)
  MIROVA_ON_COMMAND(CViewerApp::kAboutCommand, OnAppAbout)
  MIROVA_ON_COMMAND_RANGE(CViewerApp::kFirstRunTimeCommand, CViewerApp::kLastRunTimeCommand, OnRunTimeCommand)
  MIROVA_ON_UPDATE_COMMAND_UI_RANGE(CViewerApp::kFirstRunTimeCommand, CViewerApp::kLastRunTimeCommand,
                                    OnUpdateRunTimeCommand)
  MIROVA_ON_COMMAND(CViewerApp::kModelInfoDisplayCommand, OnModelInfoDisplay)
  MIROVA_ON_COMMAND(CViewerApp::kPreferencesCommand, OnPreferences)
  MIROVA_ON_COMMAND(CViewerApp::kModelInfoCommand, OnModelInfo)
  MIROVA_ON_UPDATE_COMMAND_UI(CViewerApp::kModelInfoCommand, OnUpdateModelInfo)
  MIROVA_ON_COMMAND(mfc::ID_FILE_NEW, OnFileNew)
  MIROVA_ON_COMMAND(mfc::ID_FILE_OPEN, OnFileOpen)
  MIROVA_ON_COMMAND_EX_RANGE(mfc::ID_FILE_MRU_FILE1, mfc::ID_FILE_MRU_FILE16, OnOpenRecentFile)
  MIROVA_ON_UPDATE_COMMAND_UI(mfc::ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
  MIROVA_ON_COMMAND(mfc::ID_APP_EXIT, OnAppExit)
  MIROVA_ON_COMMAND(CViewerApp::kPrintSetupCommand, OnFilePrintSetup)
MIROVA_END_MESSAGE_MAP()

void CViewerApp::OnAppAbout() {
  CAboutDlg dialog(GetProgramFolder());
  dialog.DoModal();
}

// The cast loses nothing, because the map sends only ids up to 53000 here.
void CViewerApp::OnRunTimeCommand(uint32_t id) { CommandQueue::ExecuteFromMenu(static_cast<int32_t>(id)); }

void CViewerApp::OnUpdateRunTimeCommand(mfc::CCmdUI* cmdUI) { CommandQueue::UpdateCmdUI(cmdUI); }

// The resynchronise notice goes out first, so the interface is told to catch up before observers
// hear what happened. A null name, used after a failed open, sends that notice alone.
void CViewerApp::PostFileNotices(const char* what) {
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.Post(mirova::geoutils::kResynchUINotification, g_activeModel);
  if (what != nullptr) center.Post(what, g_activeModel);
}

void CViewerApp::OnFileNew() {
  // The document is made before the notices, which carry the model that is active afterwards.
  mfc::CWinApp::OnFileNew();
  PostFileNotices(vellomar::graphics::kOnFileNewNotification);
}

void CViewerApp::OnFileOpen() {
  mirova::controls::CFileOpenDialog dialog(
      mirova_ustring(), mirova_ustring(), mirova_ustring(),
      mirova::utils::GetString("Vellomar Models (*.qdx)|*.qdx|All Files (*.*)|*.*||"), nullptr);
  // Set as a folder, not passed as a name: the name's path is taken apart at backslashes.
  dialog.m_initialDir = GetOpenDialogFolder();
  // Cancelling posts no notice, since nothing has changed.
  if (dialog.DoModal() != mfc::IDOK) return;
  // A failure has already been reported to the user inside OpenDocumentFile, so only the result is
  // kept.
  const bool opened = OpenDocumentFile(dialog.GetPathName()) != nullptr;
  // Observers and usage events count only the opens that happened.
  PostFileNotices(opened ? vellomar::graphics::kOnFileOpenNotification : nullptr);
}

mirova_ustring CViewerApp::GetOpenDialogFolder() const {
  // The candidates are in order of preference: the open model, then the recent files from the top
  // of the list. The first with a usable folder wins.
  std::vector<mirova_ustring> models;
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(m_pMainWnd);
  if (mfc::CDocument* document = frame != nullptr ? frame->GetActiveDocument() : nullptr)
    models.push_back(document->GetPathName());
  for (int i = 0; m_pRecentFileList != nullptr && i < m_pRecentFileList->GetCount(); ++i)
    models.push_back((*m_pRecentFileList)[i]);
  for (const mirova_ustring& model : models) {
    // A document that was never saved has no path.
    if (model.empty()) continue;
    // "/data/plans/house.qdx" gives "/data/plans"; a bare "house.qdx" gives an empty folder, which
    // the absolute test below refuses.
    const std::filesystem::path folder = std::filesystem::path(model.ToUtf8()).parent_path();
    // The folder is tested, not the model, so a deleted model whose folder remains still supplies
    // the starting place.
    if (folder.is_absolute() && mirova::utils::IsDirectoryNoThrow(mirova_ustring(folder.string())))
      return mirova_ustring(folder.string());
  }
  return mirova_ustring(mirova::platform::HomeFolder());
}

bool CViewerApp::OnOpenRecentFile(uint32_t id) {
  if (m_pRecentFileList == nullptr) throw std::invalid_argument("no recent file list");
  // The first recent file id gives index 0 and the third gives 2. Both sides are made signed, so
  // an id below the range gives a negative index instead of a huge one.
  const int index = static_cast<int>(id) - static_cast<int>(mfc::ID_FILE_MRU_FILE1);
  // Held as a copy, so the path stays valid when the list changes below.
  const mirova_ustring path = (*m_pRecentFileList)[index];  // throws outside the list
  bool opened = false;
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(m_pMainWnd);
  // Without a frame and an active document nothing is opened, and the entry stays in the list.
  if (frame != nullptr && frame->GetActiveDocument() != nullptr) {
    opened = OpenDocumentFile(path) != nullptr;
    if (!opened) {
      m_pRecentFileList->Remove(index);
      // The document is asked for again, because the attempt to open may have changed which one is
      // active.
      if (mfc::CDocument* document = frame->GetActiveDocument()) document->UpdateAllViews(nullptr);
    }
  }
  PostFileNotices(opened ? vellomar::graphics::kOnFileOpenNotification : nullptr);
  // True marks the command as handled, even when the file did not open.
  return true;
}

// Works as a switch: a visible window is hidden and the focus returns to the main window;
// otherwise the window is shown. Hiding keeps the object, so the next call can return to the page
// shown last.
void CViewerApp::OnModelInfo() {
  if (modelInfoDlg_ != nullptr && modelInfoDlg_->m_hWnd != nullptr && modelInfoDlg_->IsWindowVisible()) {
    modelInfoDlg_->ShowDialog(false);
    if (m_pMainWnd != nullptr) {
      m_pMainWnd->SetFocus();
      m_pMainWnd->UpdateWindow();
    }
    return;
  }
  ShowModelInfo(mirova_ustring());
}

void CViewerApp::OnUpdateModelInfo(mfc::CCmdUI* cmdUI) {
  // The same test as in OnModelInfo, so the menu's check mark agrees with what the command will do
  // next.
  const bool visible =
      modelInfoDlg_ != nullptr && modelInfoDlg_->m_hWnd != nullptr && modelInfoDlg_->IsWindowVisible();
  cmdUI->SetCheck(visible ? 1 : 0);
}

// The object and its window are checked separately: if the window has been destroyed but the
// object remains, only the window and its caption are made again.
void CViewerApp::ShowModelInfo(const mirova_ustring& pageName) {
  if (modelInfoDlg_ == nullptr) modelInfoDlg_ = std::make_unique<mirova::viewer::CModelInfoDlg>(nullptr);
  if (modelInfoDlg_->m_hWnd == nullptr) {
    modelInfoDlg_->Create(kModelInfoTemplateId, m_pMainWnd);
    // The caption strip the tool dialogs draw for themselves, with its close box.
    if (modelInfoDlg_->m_hWnd != nullptr)
      modelInfoCaption_ = std::make_unique<mirova::controls::gtk::ToolDialogWidget>(*modelInfoDlg_);
    // Only a newly made window hands the focus back here; a reused one skips this.
    if (m_pMainWnd != nullptr) m_pMainWnd->SetFocus();
  }
  // Titles the window, turns to the named page (none: the page shown last) and shows it.
  modelInfoDlg_->OpenAtPage(pageName);
}

// The page is chosen by its text from the string table, not by a number.
void CViewerApp::OnModelInfoDisplay() { ShowModelInfo(mirova::utils::GetString("Display")); }

void CViewerApp::OnPreferences() {
  // Without this service the command does nothing.
  if (services_.runPreferencesDialog) services_.runPreferencesDialog();
}

void CViewerApp::OnFilePrintSetup() {
  // The first argument asks for the set-up form of the dialog, which prints nothing itself.
  mfc::CPrintDialog dialog(true, 0, m_pMainWnd);
  dialog.DoModal();
}
