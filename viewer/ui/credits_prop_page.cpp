/*
 * Shows who made the active model and its components, in an authors line and a two-column list.
 * The list is virtual: it is given just a row count, while rows_ keeps the texts and OnGetDispInfo
 * hands them over on request, so rows_ and the count must change together. UpdateFromModel fills
 * the page directly; notifications refill it at once or set refreshOnPaint_ for the next OnPaint.
 * OnInitDialog puts the page's own control objects into the dialog and starts the observing that
 * Unobserve ends.
 */
#include "viewer/ui/credits_prop_page.h"

#include <cairo.h>

#include <algorithm>
#include <string_view>

#include "common/utils/string_table.h"
#include "model/classification/entity_statistics.h"
#include "model/components/component_definition.h"
#include "model/core/active_model.h"
#include "model/core/contributor_manager.h"
#include "model/core/vellomar_model.h"
#include "ui/controls/draw/draw_context.h"
#include "ui/framework/control_state.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/ui/dialog_item.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::mirova_ustring;

constexpr uint32_t kCreditsShown = mfc::WS_VISIBLE;
// List view styles beyond the framework's: one selection, headers that do not sort.
constexpr uint32_t kCreditsSingleSelection = 0x0004;
constexpr uint32_t kCreditsNoSortHeader = 0x8000;

const mfc::DialogTemplateRegistration creditsPageTemplate(mfc::DialogTemplate{
    CreditsPropPage::kTemplateId,
    u"Credits",
    u"MS Shell Dlg",
    8,
    {242, 210},
    {
        {CreditsPropPage::kModelAuthorsHeading, ControlKind::kStatic, u"Model Authors", kCreditsShown,
         {7, 7, 200, 17}},
        {CreditsPropPage::kHeadingButton, ControlKind::kPushButton, u"?", kCreditsShown, {220, 6, 235, 17}},
        {CreditsPropPage::kModelAuthors, ControlKind::kStatic, u"Authors: Unknown", kCreditsShown,
         {7, 21, 235, 41}},
        {CreditsPropPage::kClaimCredit, ControlKind::kPushButton, u"Claim Credit",
         kCreditsShown | mfc::WS_TABSTOP, {170, 44, 235, 58}},
        {CreditsPropPage::kComponentAuthorsHeading, ControlKind::kStatic, u"Component Authors", kCreditsShown,
         {7, 62, 235, 72}},
        // The rows' texts are asked for as they are shown.
        {CreditsPropPage::kComponentList, ControlKind::kCustom, u"",
         kCreditsShown | mfc::LVS_REPORT | mfc::LVS_OWNERDATA | kCreditsSingleSelection | kCreditsNoSortHeader |
             mfc::WS_BORDER | mfc::WS_TABSTOP,
         {7, 76, 235, 203}, "SysListView32"},
    },
    mfc::WS_CHILD});

// The width of the text in the default dialog font.
int CreditsTextWidth(const mirova_ustring& text) {
  // One pixel is enough, since the text is measured and not drawn.
  cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cairo = cairo_create(scratch);
  int width = 0;
  {
    // The inner block ends dc before the cairo context it works on is destroyed.
    controls::DrawContext dc(cairo);
    dc.SelectFont(controls::GetDefaultGuiFont());
    width = dc.GetTextExtent(text).cx;
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(scratch);
  return width;
}

// The code at the start of the notices' payloads.
int32_t CreditsNoticeCode(void* data) { return data != nullptr ? *static_cast<const int32_t*>(data) : -1; }

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(CreditsPropPage, controls::CStackedPage)
  MIROVA_ON_NOTIFY(mfc::LVN_GETDISPINFO, CreditsPropPage::kComponentList, OnGetDispInfo)
  MIROVA_ON_NOTIFY(mfc::HDN_ENDTRACK, 0, OnEndTrack)
MIROVA_END_MESSAGE_MAP()

CreditsPropPage::CreditsPropPage(mfc::CWnd* parent) : controls::CStackedPage(kTemplateId, parent) {}

// Covers a page that goes without OnDestroy; after OnDestroy the cleared observing_ makes this
// call do nothing.
CreditsPropPage::~CreditsPropPage() { Unobserve(); }

bool CreditsPropPage::OnInitDialog() {
  // These four members have no window until they are swapped in, so this comes before any use of
  // them.
  ReplaceDlgItem(*this, kModelAuthorsHeading, modelHeading_);
  ReplaceDlgItem(*this, kComponentAuthorsHeading, componentHeading_);
  ReplaceDlgItem(*this, kModelAuthors, authors_);
  ReplaceDlgItem(*this, kComponentList, list_);
  controls::CStackedPage::OnInitDialog();
  for (uint32_t id : {kClaimCredit, kHeadingButton})
    if (mfc::CWnd* button = GetDlgItem(id)) button->ShowWindow(mfc::SW_HIDE);
  // The heading look of the section labels is their bold face.
  modelHeading_.SetBold(true);
  componentHeading_.SetBold(true);
  // Kept now, because UpdateModelAuthors later overwrites the template's text.
  initialAuthorsText_ = authors_.GetWindowText();

  const mirova_ustring component = utils::GetString("Component");
  const int first = CreditsTextWidth(component) + 16;
  list_.InsertColumn(0, component, 0, first);
  mfc::CRect client;
  list_.GetClientRect(&client);
  // The second column gets what the first leaves, less 32 pixels: a client width of 360 and a
  // first column of 80 give 248. The lower bound keeps a narrow page from asking for a negative
  // width.
  list_.InsertColumn(1, utils::GetString("Authors"), 0, std::max(client.Width() - first - 32, 0));

  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver(kComponentNotification, this);
  center.AddObserver(kContributorNotification, this);
  observing_ = true;
  return true;
}

void CreditsPropPage::Unobserve() {
  if (!observing_) return;
  CNotificationCenter::GetInstance().RemoveObserver(this);
  observing_ = false;
}

void CreditsPropPage::OnDestroy() {
  Unobserve();
  controls::CStackedPage::OnDestroy();
}

// The visible line is cut to kAuthorsBudget, while the tip carries the full text. A null model
// leaves the old line and tip standing.
void CreditsPropPage::UpdateModelAuthors(const CVellomarModel* model) {
  if (model == nullptr || authors_.m_hWnd == nullptr) return;
  authors_.SetWindowText(utils::GetString("Author(s): ") + GetModelAuthorsTextLimited(model, kAuthorsBudget));
  authorsTip_ = GetModelAuthorsText(model);
  authors_.SetTipText(authorsTip_);
}

void CreditsPropPage::ClearRows() {
  list_.DeleteAllItems();
  rows_.clear();
}

// Refills rows_ in name order and then tells the list the new count. A null model gives an empty
// list.
void CreditsPropPage::BuildRows(const CVellomarModel* model) {
  rows_.clear();
  if (model != nullptr) {
    // Names are joined as in the authors line.
    const mirova_ustring separator = utils::GetString(", ");
    for (ContributedDefinitionIterator walk(model); !walk.IsDone(); walk.Next()) {
      Row row{walk.Current()->GetName(), {}};
      for (int i = 0; i < walk.GetNicknameCount(); ++i) {
        if (i > 0) row.authors += separator;
        row.authors += walk.GetNickname(i);
      }
      // Inserting before the first name that is not smaller, ignoring case, keeps rows_ sorted
      // after each step. With "Bolt" and "Nut" present, "door" lands between them; a name equal to
      // an existing one goes in front of it.
      const auto at = std::find_if(rows_.begin(), rows_.end(),
                                   [&](const Row& other) { return other.name.CompareNoCase(row.name) >= 0; });
      rows_.insert(at, std::move(row));
    }
  }
  if (list_.m_hWnd != nullptr) list_.SetItemCount(static_cast<int>(rows_.size()));
}

void CreditsPropPage::UpdateFromModel(CVellomarModel* model) {
  if (model == nullptr) return;
  UpdateModelAuthors(model);
  ClearRows();
  BuildRows(model);
  if (mfc::CWnd* claim = GetDlgItem(kClaimCredit)) claim->EnableWindow(false);
}

void CreditsPropPage::OnNotification(const char* name, void* data) {
  if (m_hWnd == nullptr || name == nullptr) return;
  // A missing payload gives -1, which matches none of the codes below.
  const int32_t code = CreditsNoticeCode(data);
  const std::string_view notice(name);
  if (notice == kComponentNotification) {
    if (code == 0) {
      UpdateModelAuthors(g_activeModel);
      ClearRows();
      BuildRows(g_activeModel);
    } else if (code == 1) {
      // A burst of removals rebuilds once, at the next paint.
      refreshOnPaint_ = true;
      Invalidate();
    }
  } else if (notice == kContributorNotification) {
    // This code touches the authors line alone; the component rows stay as they are.
    if (code == 0) {
      UpdateModelAuthors(g_activeModel);
    } else if (code >= 2 && code <= 4) {
      if (mfc::CWnd* claim = GetDlgItem(kClaimCredit)) claim->EnableWindow(false);
    }
  }
}

void CreditsPropPage::OnPaint() {
  // The flag falls before the work starts, and the rows are rebuilt before the base class paints.
  if (refreshOnPaint_) {
    refreshOnPaint_ = false;
    UpdateModelAuthors(g_activeModel);
    ClearRows();
    BuildRows(g_activeModel);
  }
  controls::CStackedPage::OnPaint();
}

void CreditsPropPage::OnGetDispInfo(mfc::NMHDR* header, mfc::LRESULT* result) {
  auto* info = reinterpret_cast<mfc::NMLVDISPINFO*>(header);
  if (result != nullptr) *result = 0;
  mfc::LVITEM& item = info->item;
  // The index comes from the list, so it is checked against rows_ before use; a request outside it
  // is left unanswered.
  if (item.iItem < 0 || static_cast<size_t>(item.iItem) >= rows_.size()) return;
  if ((item.mask & mfc::LVIF_TEXT) == 0 || item.pszText == nullptr || item.cchTextMax <= 0) return;
  const Row& row = rows_[static_cast<size_t>(item.iItem)];
  // The text is copied into the list's own buffer, limited by its size, so the list keeps no
  // pointer into rows_, which the next rebuild replaces.
  mfc::CopyToBuffer(item.iSubItem == 0 ? row.name : row.authors, item.pszText, item.cchTextMax);
}

void CreditsPropPage::OnEndTrack(mfc::NMHDR* header, mfc::LRESULT* result) {
  const auto* info = reinterpret_cast<const mfc::NMHEADER*>(header);
  if (result != nullptr) *result = 0;
  // Only the end of a drag on the first column's header that carries a width matters here. The
  // authors column then takes the rest less 16 pixels: a client width of 360 and a new first width
  // of 120 give 224.
  if (info->iItem != 0 || info->pitem == nullptr || (info->pitem->mask & mfc::HDI_WIDTH) == 0) return;
  mfc::CRect client;
  list_.GetClientRect(&client);
  list_.SetColumnWidth(1, std::max(client.Width() - info->pitem->cxy - 16, 0));
}

}  // namespace mirova::viewer
