/*
 * Fills a modeless window with a list box on the left and one of three pages beside it, and keeps
 * that page and the caption in step with g_activeModel. Picking an entry stores its index in the
 * preferences and shows the page whose pointer is attached to that entry; a page shown by other
 * means selects its entry in return. Observers are added on activation and removed on
 * deactivation, and the refresh on the next activation makes up for what was missed in between.
 * The list is filled in OnInitDialog, so looking up an entry needs the window to exist.
 */
#include "viewer/ui/model_info_dlg.h"

#include <string_view>

#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/ui/credits_prop_page.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/file_pp.h"
#include "viewer/ui/file_stats.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::mirova_ustring;

constexpr char16_t kModelInfoSection[] = u"ModelInfoDlg";

// The rectangles hold edges, not sizes: the list runs from 4 to 66, so it is 62 units wide, and
// the page area from 70 to 312 fits the dialog's width of 314.
const mfc::DialogTemplateRegistration modelInfoTemplate(mfc::DialogTemplate{
    CModelInfoDlg::kTemplateId,
    u"Model Info",
    u"MS Shell Dlg",
    8,
    {314, 219},
    {
        {CModelInfoDlg::kPageList, ControlKind::kListBox, u"", mfc::WS_VISIBLE | mfc::WS_BORDER | mfc::WS_TABSTOP,
         {4, 5, 66, 214}},
        // Where the pages go; never shown itself.
        {CModelInfoDlg::kPlaceholder, ControlKind::kStatic, u"", 0, {70, 5, 312, 215}},
    }});

const char* const kModelInfoNotifications[] = {geoutils::kResynchUINotification, kTerminateUINotification,
                                               kModelNameChangedNotification, kShadowNotification,
                                               kRenderingOptionsChangeNotification, kPageNotification};

mirova_ustring ModelInfoCaption() { return utils::GetString("Model Info"); }

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(CModelInfoDlg, controls::CStackedDialog)
  MIROVA_ON_CONTROL(mfc::LBN_SELCHANGE, CModelInfoDlg::kPageList, OnSelChangePageList)
MIROVA_END_MESSAGE_MAP()

CModelInfoDlg::CModelInfoDlg(mfc::CWnd* parent) : controls::CStackedDialog(kPlaceholder, kTemplateId, parent) {}

// Destroying the window here, while the object is still a CModelInfoDlg, lets the overrides of
// this class run; in the base destructor they would no longer be reached. UnregisterObservers does
// nothing if a handler has already removed the observers.
CModelInfoDlg::~CModelInfoDlg() {
  // The pages go with this object: their windows go first, through the whole chain of handlers.
  if (m_hWnd != nullptr) DestroyWindow();
  UnregisterObservers();
}

void CModelInfoDlg::GetSettingsName(mirova_ustring& name) const { name = kModelInfoSection; }

bool CModelInfoDlg::OnInitDialog() {
  ReplaceDlgItem(*this, kPageList, pageList_);
  controls::CStackedDialog::OnInitDialog();
  // The pages belong to the unique_ptr members; the list entries and the table below hold plain
  // pointers to them.
  filePage_ = std::make_unique<CFilePP>(g_activeModel, this);
  statisticsPage_ = std::make_unique<CFileStats>(this);
  creditsPage_ = std::make_unique<CreditsPropPage>(this);
  const struct {
    const char* key;
    controls::CStackedPage* page;
  } pages[] = {{"File", filePage_.get()}, {"Statistics", statisticsPage_.get()}, {"Credits", creditsPage_.get()}};
  for (const auto& entry : pages) {
    AddPage(entry.page);
    const mirova_ustring name = utils::GetString(entry.key);
    const int index = pageList_.AddString(name);
    // The pointer is already a CStackedPage* when it is stored, the same type PageOfEntry casts
    // back to. Storing a pointer to the derived page could give a different address after the
    // round trip.
    pageList_.SetItemData(index, reinterpret_cast<intptr_t>(entry.page));
    pageNames_[mirova_ustring(entry.key)] = name;
  }
  LoadCurrentPage(kModelInfoSection);
  // Without a remembered page the File page is shown directly. This does not go through
  // OnSelChangePageList, so that handler stores no index until an entry is picked.
  if (GetCurrentPage() == -1) {
    ShowPage(PageOfEntry(FindEntry(utils::GetString("File"))));
    UpdateActivePage(g_activeModel);
  } else {
    // Selecting an entry from code sends no LBN_SELCHANGE, so the handler is called by hand to
    // show the page and give it the model.
    pageList_.SetCurSel(GetCurrentPage());
    OnSelChangePageList();
  }
  const mirova_ustring fileName = GetModelFileName(g_activeModel);
  SetWindowText(fileName.empty() ? ModelInfoCaption() : ModelInfoCaption() + u" - " + fileName);
  return true;
}

mirova_ustring CModelInfoDlg::GetPageName(const mirova_ustring& key) const {
  const auto found = pageNames_.find(key);
  return found != pageNames_.end() ? found->second : mirova_ustring();
}

// Compares the localised text exactly, case included, and returns the first match or -1. Callers
// that hold a key such as "Statistics" must translate it first, as GetPageName does.
int CModelInfoDlg::FindEntry(const mirova_ustring& text) {
  for (int i = 0; i < pageList_.GetCount(); ++i)
    if (pageList_.GetText(i) == text) return i;
  return -1;
}

// An index outside the list, including the -1 of an empty selection or a failed search, gives a
// null page.
controls::CStackedPage* CModelInfoDlg::PageOfEntry(int index) {
  if (index < 0 || index >= pageList_.GetCount()) return nullptr;
  return reinterpret_cast<controls::CStackedPage*>(pageList_.GetItemData(index));
}

void CModelInfoDlg::OnSelChangePageList() {
  const int index = pageList_.GetCurSel();
  SetCurrentPage(index);
  SaveCurrentPage(kModelInfoSection);
  ShowPage(PageOfEntry(index));
  UpdateActivePage(g_activeModel);
}

// Hidden pages are ignored, since the page that replaces them sets the selection. Setting it here
// does not come back through OnSelChangePageList, because a selection made from code sends no
// notification.
void CModelInfoDlg::OnPageActivated(controls::CStackedPage* page, bool shown) {
  if (!shown || pageList_.m_hWnd == nullptr) return;
  for (int i = 0; i < pageList_.GetCount(); ++i)
    if (PageOfEntry(i) == page) {
      pageList_.SetCurSel(i);
      return;
    }
}

// The page gets the model before the window is shown, so it does not appear with old contents. The
// caption is reset to the plain title, without a file name.
void CModelInfoDlg::OpenAtPage(const mirova_ustring& pageName) {
  SetWindowText(ModelInfoCaption());
  const int index = FindEntry(pageName);
  if (index != -1) {
    ShowPage(PageOfEntry(index));
    UpdateActivePage(g_activeModel);
  }
  ShowDialog(true);
}

void CModelInfoDlg::RefreshCurrentPage() { UpdateActivePage(g_activeModel); }

// The flag keeps repeated activations from adding this object twice under the same names.
void CModelInfoDlg::RegisterObservers() {
  if (observing_) return;
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  for (const char* name : kModelInfoNotifications) center.AddObserver(name, this);
  observing_ = true;
}

void CModelInfoDlg::UnregisterObservers() {
  if (!observing_) return;
  CNotificationCenter::GetInstance().RemoveObserver(this);
  observing_ = false;
}

void CModelInfoDlg::OnActivated() {
  RegisterObservers();
  RefreshCurrentPage();
}

void CModelInfoDlg::OnDeactivated() {
  UnregisterObservers();
  // The observers are already gone when the page hears of the deactivation, so a notification
  // posted by the page does not come back to this window.
  if (controls::CStackedPage* page = GetActivePage()) page->OnDialogDeactivated();
}

void CModelInfoDlg::OnNotification(const char* name, void* data) {
  // Building a string_view from a null pointer is undefined, hence the test first. The names are
  // then compared by content, so a caller need not pass the very same constant.
  if (name == nullptr) return;
  const std::string_view notice(name);
  if (notice == kModelNameChangedNotification || notice == geoutils::kResynchUINotification) {
    CVellomarModel* model = g_activeModel;
    // Without a model the page is left as it is and the caption loses its file name.
    if (model == nullptr) {
      SetWindowText(ModelInfoCaption());
      return;
    }
    UpdateActivePage(model);
    SetWindowText(model->filePath.empty()
                      ? ModelInfoCaption()
                      : ModelInfoCaption() + u" - " + utils::GetFileName(model->filePath, false));
  } else if (notice == kPageNotification) {
    if (data != nullptr && static_cast<const PageNotification*>(data)->code == 3) RefreshCurrentPage();
  } else if (notice == kTerminateUINotification) {
    // After this notice the window stays deaf until the next activation registers it again.
    UnregisterObservers();
  }
}

}  // namespace mirova::viewer
