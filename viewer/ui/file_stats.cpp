/*
 * Counts what a model contains and shows it in one of two views: a list for the entire model, or
 * text lines with component names and counts. UpdateFromModel collects the model into statistics_
 * and list_; switching the view or the nested box only redraws from those. While the page is shown
 * it listens to the active model's undo manager, and the end of an operation triggers a new count.
 * listeningTo_ remembers that manager so that the page can leave it again.
 */
#include "viewer/ui/file_stats.h"

#include "common/prefs/preferences.h"
#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "ui/controls/control_helpers.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/app/base_cursors.h"
#include "viewer/ui/dialog_item.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::mirova_ustring;

constexpr char16_t kStatsSection[] = u"FileStats";
constexpr int32_t kStatsWaitCursorId = 32514;

// The text box and the list have the same rectangle, {7, 24, 235, 184}, so just one of them may be
// visible at a time.
const mfc::DialogTemplateRegistration statisticsPageTemplate(mfc::DialogTemplate{
    CFileStats::kTemplateId,
    u"Statistics",
    u"MS Shell Dlg",
    8,
    {242, 210},
    {
        {CFileStats::kView, ControlKind::kComboBox, u"",
         mfc::WS_VISIBLE | mfc::CBS_DROPDOWNLIST | mfc::WS_TABSTOP, {7, 7, 120, 21}},
        {CFileStats::kShowNested, ControlKind::kCheckBox, u"Show nested components",
         mfc::WS_VISIBLE | mfc::WS_TABSTOP, {128, 8, 235, 18}},
        {CFileStats::kText, ControlKind::kEdit, u"",
         mfc::WS_VISIBLE | mfc::ES_MULTILINE | mfc::ES_READONLY | mfc::WS_VSCROLL | mfc::WS_TABSTOP,
         {7, 24, 235, 184}},
        {CFileStats::kList, ControlKind::kCustom, u"",
         mfc::WS_VISIBLE | mfc::LVS_REPORT | mfc::WS_BORDER | mfc::WS_TABSTOP, {7, 24, 235, 184},
         "SysListView32"},
        {CFileStats::kPurgeUnused, ControlKind::kPushButton, u"Purge Unused", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {7, 189, 80, 203}},
        {CFileStats::kFixProblems, ControlKind::kPushButton, u"Fix Problems", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {162, 189, 235, 203}},
    },
    mfc::WS_CHILD});

// The wait cursor while the model is counted, the previous one after.
class StatsWaitCursor {
 public:
  StatsWaitCursor() : previous_(mfc::GetCursor()) { mfc::SetCursor(GetViewerCursor(kStatsWaitCursorId)); }
  ~StatsWaitCursor() { mfc::SetCursor(previous_); }
  StatsWaitCursor(const StatsWaitCursor&) = delete;
  StatsWaitCursor& operator=(const StatsWaitCursor&) = delete;

 private:
  mfc::HCURSOR previous_;
};

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(CFileStats, controls::CStackedPage)
  MIROVA_ON_CBN_SELCHANGE(CFileStats::kView, OnViewChange)
  MIROVA_ON_BN_CLICKED(CFileStats::kShowNested, OnShowNested)
MIROVA_END_MESSAGE_MAP()

CFileStats::CFileStats(mfc::CWnd* parent) : controls::CStackedPage(kTemplateId, parent) {
  // Keys and defaults must match the Save and Load functions below. ShowGeometry true means the
  // entire-model list, false the component text.
  nested_ = prefs::Get().GetBool(kStatsSection, u"ShowSubComps", false);
  entityView_ = prefs::Get().GetBool(kStatsSection, u"ShowGeometry", true);
}

CFileStats::~CFileStats() { StopListening(); }

void CFileStats::GetStateName(mirova_ustring& name) const { name = kStatsSection; }

void CFileStats::SaveShowGeometry(bool show) { prefs::Get().SetBool(kStatsSection, u"ShowGeometry", show); }
bool CFileStats::LoadShowGeometry() { return prefs::Get().GetBool(kStatsSection, u"ShowGeometry", true); }
void CFileStats::SaveShowSubComps(bool show) { prefs::Get().SetBool(kStatsSection, u"ShowSubComps", show); }
bool CFileStats::LoadShowSubComps() { return prefs::Get().GetBool(kStatsSection, u"ShowSubComps", false); }

bool CFileStats::OnInitDialog() {
  ReplaceDlgItem(*this, kView, view_);
  ReplaceDlgItem(*this, kShowNested, showNested_);
  ReplaceDlgItem(*this, kText, text_);
  ReplaceDlgItem(*this, kList, list_);
  controls::CStackedPage::OnInitDialog();
  controls::FillComboFromList(view_, utils::GetString("Entire model;Only components;"), 0);
  list_.InsertColumn(0, utils::GetString("Name"), 0, 150);
  list_.InsertColumn(1, utils::GetString("Count"), 0, 80);
  for (uint32_t id : {kPurgeUnused, kFixProblems})
    if (mfc::CWnd* button = GetDlgItem(id)) button->ShowWindow(mfc::SW_HIDE);
  text_.FmtLines(true);
  // RebuildText puts a tab between name and count; the stop at 115 lines the counts up in a
  // column.
  text_.SetTabStops({0, 115});
  // The box shows the stored choice that the counts follow.
  showNested_.SetCheck(nested_ ? mfc::BST_CHECKED : mfc::BST_UNCHECKED);
  // Setting the selection from code sends no CBN_SELCHANGE, so OnViewChange does not run and the
  // two windows are switched by hand below.
  SelectView(entityView_ ? 0 : 1);
  text_.ShowWindow(entityView_ ? mfc::SW_HIDE : mfc::SW_SHOW);
  list_.ShowWindow(entityView_ ? mfc::SW_SHOW : mfc::SW_HIDE);
  return true;
}

void CFileStats::SelectView(int index) { view_.SetCurSel(index); }

void CFileStats::ShowEntityView() {
  text_.ShowWindow(mfc::SW_HIDE);
  list_.ShowWindow(mfc::SW_SHOW);
  list_.Fill(nested_, true);
}

void CFileStats::ShowTextView() {
  text_.ShowWindow(mfc::SW_SHOW);
  list_.ShowWindow(mfc::SW_HIDE);
  list_.DeleteAllItems();
  RebuildText();
}

void CFileStats::Refresh() {
  if (view_.GetCurSel() == 1) RebuildText();
  else list_.Fill(nested_, true);
}

void CFileStats::RebuildText() {
  mirova_ustring text;
  for (int i = 0; i < statistics_.GetDefinitionRecordCount(); ++i) {
    const int count = statistics_.GetDefinitionInstanceCount(i, nested_);
    // Definitions with no counted instance get no line. Three instances of Door give Door, a tab,
    // 3 and the CR LF pair that the edit control needs to break a line.
    if (count <= 0) continue;
    mirova_ustring line;
    line.Format(u"%s\t%d\r\n", statistics_.GetDefinitionName(i), count);
    text += line;
  }
  if (text_.m_hWnd != nullptr) text_.SetWindowText(text);
}

void CFileStats::UpdateFromModel(CVellomarModel* model) {
  if (model == nullptr) return;
  {
    // Both stores are collected whichever view is showing, so a later switch needs no new count.
    // The inner scope puts the old cursor back before the redraw.
    StatsWaitCursor wait;
    statistics_.SetComponent(model->GetRootComponent(), true);
    list_.Collect(model->GetRootComponent(), true);
  }
  Refresh();
}

void CFileStats::OnViewChange() {
  const int index = view_.GetCurSel();
  if (index == 0) {
    entityView_ = true;
    ShowEntityView();
  } else if (index == 1) {
    entityView_ = false;
    ShowTextView();
  }
  SaveShowGeometry(entityView_);
}

void CFileStats::OnShowNested() {
  nested_ = showNested_.GetCheck() != mfc::BST_UNCHECKED;
  SaveShowSubComps(nested_);
  if (entityView_) list_.Fill(nested_, true);
  else RebuildText();
}

void CFileStats::OnPageShown() {
  // Leaving first keeps a repeated show from registering twice, and moves the page to the current
  // manager if the active model has changed.
  StopListening();
  CUndoManager* undo = g_activeModel != nullptr ? g_activeModel->GetUndoManager() : nullptr;
  if (undo == nullptr) return;
  undo->AddListener(this);
  listeningTo_ = undo;
}

void CFileStats::OnPageHidden() { StopListening(); }

void CFileStats::OnDestroy() {
  StopListening();
  controls::CStackedPage::OnDestroy();
}

// Clearing the pointer allows repeats: hiding, destroying and destructing the page each call this,
// and only the first reaches RemoveListener.
void CFileStats::StopListening() {
  if (listeningTo_ != nullptr) listeningTo_->RemoveListener(this);
  listeningTo_ = nullptr;
}

void CFileStats::OnOperationEnd(int32_t, int32_t, int32_t) { UpdateFromModel(g_activeModel); }

// If the pointer were kept, the next StopListening would call a deleted manager. The model must
// still be alive here, since it is asked for its manager. Deleting another model leaves the
// registration in place.
void CFileStats::OnModelDeleted(CVellomarModel* model) {
  // The undo manager goes with its model: nothing is left to leave.
  if (model != nullptr && model->GetUndoManager() == listeningTo_) listeningTo_ = nullptr;
}

}  // namespace mirova::viewer
