/*
 * Joins the print tab's controls to a PrintDialogController, which holds the state and makes the
 * decisions. Each of the three handlers copies one control's value into the controller, lets it
 * react, then calls ShowState to repaint the tab, because a single change can alter other boxes
 * and what is enabled. CPrintDlg owns both objects; the tab keeps a plain reference to the
 * controller, so the controller must be built first and destroyed last. The scene range is checked
 * when the dialog saves, and callers read the sheets through GetPageRange.
 * RegisterViewerPrintDialog connects all this to the base dialog's factory.
 */
#include "viewer/ui/print_dlg.h"

#include <algorithm>

#include "common/utils/string_table.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/app/render_print_view.h"
#include "viewer/view/print_options.h"

namespace mfc = mirova::mfc;
using mfc::CDialog;
using mfc::ControlKind;
using C = PrintDialogController;
using mirova::utils::mirova_ustring;

namespace {

// Frames that the controller's ControlId does not list. ShowState still asks IsEnabled about them,
// as it does about all child controls.
constexpr uint32_t kSceneGroup = 1072;
constexpr uint32_t kSizeGroup = 1272;

// The program's controls; the printer, copies and print-to-file part is the toolkit's own.
const mfc::DialogTemplateRegistration printTabTemplate(mfc::DialogTemplate{
    CPrintDlg::kTemplateId,
    u"Print",
    u"MS Shell Dlg",
    8,
    {300, 200},
    {
        {kSceneGroup, ControlKind::kGroupBox, u"Tabbed Scene Print Range", 0, {7, 7, 143, 62}},
        {C::kCurrentView, ControlKind::kRadioButton, u"Current view", mfc::WS_GROUP | mfc::WS_TABSTOP, {14, 19, 90, 29}},
        {C::kScenes, ControlKind::kRadioButton, u"Scenes", 0, {14, 33, 60, 43}},
        {C::kSceneFrom, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {62, 32, 92, 44}},
        {C::kSceneTo, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {104, 32, 134, 44}},
        {kSizeGroup, ControlKind::kGroupBox, u"Print Size", 0, {150, 7, 293, 150}},
        {C::kFitToPage, ControlKind::kCheckBox, u"Fit to page", mfc::WS_TABSTOP, {157, 19, 230, 29}},
        {C::kModelExtents, ControlKind::kCheckBox, u"Use model extents", mfc::WS_TABSTOP, {157, 31, 260, 41}},
        {C::kPageSizeLabel, ControlKind::kStatic, u"Page size", 0, {157, 45, 220, 53}},
        {C::kWidthLabel, ControlKind::kStatic, u" Width", 0, {157, 57, 190, 65}},
        {C::kWidth, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {192, 55, 240, 67}},
        {C::kWidthUnit, ControlKind::kComboBox, u"", mfc::WS_TABSTOP, {243, 55, 288, 100}},
        {C::kHeightLabel, ControlKind::kStatic, u" Height", 0, {157, 71, 190, 79}},
        {C::kHeight, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {192, 69, 240, 81}},
        {C::kHeightUnit, ControlKind::kComboBox, u"", mfc::WS_TABSTOP, {243, 69, 288, 114}},
        {C::kScaleLabel, ControlKind::kStatic, u"Scale", 0, {157, 87, 220, 95}},
        {C::kPrintoutLabel, ControlKind::kStatic, u"In the printout", 0, {157, 99, 190, 107}},
        {C::kPrintout, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {192, 97, 240, 109}},
        {C::kPrintoutUnit, ControlKind::kComboBox, u"", mfc::WS_TABSTOP, {243, 97, 288, 142}},
        {C::kModelLabel, ControlKind::kStatic, u"In Vellomar", 0, {157, 113, 190, 121}},
        {C::kModel, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {192, 111, 240, 123}},
        {C::kModelUnit, ControlKind::kComboBox, u"", mfc::WS_TABSTOP, {243, 111, 288, 156}},
        {0, ControlKind::kGroupBox, u"Tiled Sheet Print Range", 0, {7, 68, 143, 120}},
        {C::kAllTiles, ControlKind::kRadioButton, u"&All", mfc::WS_GROUP | mfc::WS_TABSTOP, {14, 80, 60, 90}},
        {C::kTilePages, ControlKind::kRadioButton, u"Pa&ges", 0, {14, 94, 50, 104}},
        {C::kTileFrom, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {62, 93, 92, 105}},
        {C::kTileTo, ControlKind::kEdit, u"", mfc::WS_TABSTOP, {104, 93, 134, 105}},
        {C::kSectionSlice, ControlKind::kCheckBox, u"2-D section slice only", mfc::WS_TABSTOP, {7, 126, 143, 136}},
        {C::kHighAccuracy, ControlKind::kCheckBox, u"Use high accuracy HLR", mfc::WS_TABSTOP, {7, 140, 143, 150}},
        {C::kQualityLabel, ControlKind::kStatic, u"Print Quality", 0, {7, 160, 70, 168}},
        {C::kQuality, ControlKind::kComboBox, u"", mfc::WS_TABSTOP, {72, 158, 180, 220}},
    },
    mfc::WS_CHILD});

// The two scene edits are not in this list; ShowState fills them in a loop of their own.
constexpr uint32_t kEdits[] = {C::kWidth, C::kHeight, C::kPrintout, C::kModel, C::kTileFrom, C::kTileTo};
constexpr uint32_t kUnitLists[] = {C::kWidthUnit, C::kHeightUnit, C::kPrintoutUnit, C::kModelUnit};
constexpr uint32_t kChecks[] = {C::kCurrentView, C::kScenes, C::kFitToPage, C::kModelExtents, C::kSectionSlice,
                                C::kHighAccuracy};

// The index is both the list position and the unit number handed to the controller, so this order
// must match kUnitFactors: index 1 reads "Feet" and its factor is 12 inches, index 4 is metres
// with 39.37. The default branch serves index 4.
mirova_ustring UnitText(int index) {
  switch (index) {
    case 0:
      return mirova::utils::GetString("Inches");
    case 1:
      return mirova::utils::GetString("Units of feet", "Feet");
    case 2:
      return mirova::utils::GetString("Abbreviation for millimeter", "mm");
    case 3:
      return mirova::utils::GetString("Abbreviation for centimeter", "cm");
    default:
      return mirova::utils::GetString("Abbreviation for meter", "m");
  }
}

}  // namespace

// The ranges go by numeric id, so renumbering ControlId can silently change what is routed here.
// kHeightUnit (2398) lies below kWidthUnit (2399), which is why height comes first in that range.
// The kill-focus range 2328 to 2451 also spans ids that are not edits, and OnEditKillFocus sorts
// them out.
MIROVA_BEGIN_MESSAGE_MAP(CPrintDlgTab, CDialog)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_KILLFOCUS, C::kWidth, C::kModel, OnEditKillFocus)
  MIROVA_ON_CONTROL_RANGE(mfc::CBN_SELCHANGE, C::kQuality, C::kQuality, OnListChange)
  MIROVA_ON_CONTROL_RANGE(mfc::CBN_SELCHANGE, C::kHeightUnit, C::kWidthUnit, OnListChange)
  MIROVA_ON_CONTROL_RANGE(mfc::CBN_SELCHANGE, C::kPrintoutUnit, C::kModelUnit, OnListChange)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, C::kCurrentView, C::kScenes, OnButtonClicked)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, C::kHighAccuracy, C::kHighAccuracy, OnButtonClicked)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, C::kSectionSlice, C::kModelExtents, OnButtonClicked)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, C::kFitToPage, C::kFitToPage, OnButtonClicked)
MIROVA_END_MESSAGE_MAP()

CPrintDlgTab::CPrintDlgTab(PrintDialogController& controller) : CDialog(CPrintDlg::kTemplateId), controller_(controller) {}

// The lists are filled before ShowState runs, since a selection can be set only on entries that
// exist.
bool CPrintDlgTab::OnInitDialog() {
  CDialog::OnInitDialog();
  // Both boxes stay in the template and in kChecks; they are merely hidden, so their state is
  // still written by ShowState.
  for (const uint32_t id : {C::kSectionSlice, C::kHighAccuracy})
    if (mfc::CWnd* hidden = GetDlgItem(id)) hidden->ShowWindow(mfc::SW_HIDE);
  for (const uint32_t id : kUnitLists)
    if (auto* list = static_cast<mfc::CComboBox*>(GetDlgItem(id)))
      for (int unit = 0; unit < C::kUnitCount; ++unit) list->AddString(UnitText(unit));
  // The position of each entry is the quality number: OnListChange passes it to SelectQuality and
  // ShowState selects by PrintOptions::PrintQuality(). New entries in the middle would shift the
  // meaning of the later ones.
  if (auto* quality = static_cast<mfc::CComboBox*>(GetDlgItem(C::kQuality))) {
    quality->AddString(mirova::utils::GetString("Draft (print quality)", "Draft"));
    quality->AddString(mirova::utils::GetString("Standard (print quality)", "Standard"));
    quality->AddString(mirova::utils::GetString("High Definition"));
    quality->AddString(mirova::utils::GetString("Ultrahigh Definition"));
    quality->AddString(mirova::utils::GetString("Large Format"));
  }
  // The returned title is dropped here, because CPrintDlg::SetPreview sets the dialog's title
  // itself.
  controller_.InitDialog();
  // ShowState reads texts, not the numeric members, so the starting scene range is turned into
  // text before the first repaint.
  controller_.SetText(C::kSceneFrom, mirova_ustring(std::to_string(controller_.m_nSceneFrom)));
  controller_.SetText(C::kSceneTo, mirova_ustring(std::to_string(controller_.m_nSceneTo)));
  ShowState();
  return true;
}

// Goes one way, from controller to controls, and rewrites them all. A handler must therefore store
// what the user entered in the controller before calling it, or the old value comes back on
// screen.
void CPrintDlgTab::ShowState() {
  for (const uint32_t id : kEdits)
    if (mfc::CWnd* edit = GetDlgItem(id)) edit->SetWindowText(controller_.GetText(id));
  for (const uint32_t id : {C::kSceneFrom, C::kSceneTo})
    if (mfc::CWnd* edit = GetDlgItem(id)) edit->SetWindowText(controller_.GetText(id));
  for (const uint32_t id : kUnitLists)
    if (auto* list = static_cast<mfc::CComboBox*>(GetDlgItem(id))) list->SetCurSel(controller_.GetUnit(id));
  // Unlike the units, the quality is read from the current print options and not from the
  // controller.
  if (auto* quality = static_cast<mfc::CComboBox*>(GetDlgItem(C::kQuality))) quality->SetCurSel(PrintOptions::PrintQuality());
  for (const uint32_t id : kChecks)
    if (auto* button = static_cast<mfc::CButton*>(GetDlgItem(id))) button->SetCheck(controller_.GetCheck(id) ? 1 : 0);
  // Runs over all children, labels and frames included, so captions can be greyed together with
  // their fields.
  for (mfc::CWnd* control : GetChildren()) control->EnableWindow(controller_.IsEnabled(control->GetDlgCtrlID()));
}

// Loading needs nothing here, because ShowState fills the controls. On saving, both texts are
// stored first so that the check sees the range as it now stands in the boxes. ValidateSceneRange
// shows its own message, so a failure just stops the save.
void CPrintDlgTab::DoDataExchange(mfc::CDataExchange* dx) {
  if (!dx->m_bSaveAndValidate) return;
  for (const uint32_t id : {C::kSceneFrom, C::kSceneTo})
    if (mfc::CWnd* edit = GetDlgItem(id)) controller_.SetText(id, edit->GetWindowText());
  if (!controller_.ValidateSceneRange()) dx->Fail();
}

void CPrintDlgTab::OnEditKillFocus(uint32_t id) {
  // The mapped id range is wider than the four length edits; 2398, the height unit list, falls
  // inside it, for example.
  if (id != C::kWidth && id != C::kHeight && id != C::kPrintout && id != C::kModel) return;
  // KillFocus receives just the id, so the typed text has to be in the controller before the call.
  if (mfc::CWnd* edit = GetDlgItem(id)) controller_.SetText(id, edit->GetWindowText());
  controller_.KillFocus(id);
  ShowState();
}

void CPrintDlgTab::OnListChange(uint32_t id) {
  auto* list = static_cast<mfc::CComboBox*>(GetDlgItem(id));
  if (list == nullptr) return;
  if (id == C::kQuality)
    controller_.SelectQuality(list->GetCurSel());
  else
    controller_.SelectUnit(id, list->GetCurSel());
  ShowState();
}

void CPrintDlgTab::OnButtonClicked(uint32_t id) {
  auto* button = static_cast<mfc::CButton*>(GetDlgItem(id));
  // The state is read from the button after the click, and a button that cannot be found counts as
  // unchecked.
  controller_.Click(id, button != nullptr && button->GetCheck() != 0);
  ShowState();
}

CPrintDlg::CPrintDlg(bool printSetupOnly, CRenderPrintView* printView, uint32_t flags, mfc::CWnd* parent)
    : CViewerPrintDialog(printSetupOnly, printView, flags, parent) {
  // A default camera stands in when there is no print view or it has no view definition, so the
  // controller can always be constructed.
  CCamera camera;
  if (printView != nullptr && printView->GetViewDefinitionConst() != nullptr)
    camera = printView->GetViewDefinitionConst()->GetCamera();
  controller_ = std::make_unique<PrintDialogController>(printView, printView != nullptr ? printView->GetModel() : nullptr,
                                                        camera);
  // Needs the finished controller, whose reference it keeps. The members are declared in the same
  // order, so the tab is destroyed before the controller.
  tab_ = std::make_unique<CPrintDlgTab>(*controller_);
  m_pd.nMinPage = 1;
  m_pd.nMaxPage = 999;
  // Must be the id under which the template above is registered and which CPrintDlgTab passes to
  // its own base.
  m_nIDCustomTemplate = kTemplateId;
  // The base gets a plain pointer; tab_ keeps the ownership.
  m_pCustomTab = tab_.get();
}

CPrintDlg::~CPrintDlg() = default;

void CPrintDlg::SetPreview(bool preview) {
  CViewerPrintDialog::SetPreview(preview);
  controller_->m_bPreview = preview;
  // An ordinary print leaves the title empty.
  m_strTitle = preview ? mirova::utils::GetString("Print Preview") : mirova_ustring();
}

// Clamps while the numbers are still signed, since -1 cast to uint32_t would become 4294967295.
// The result starts at 1 or later and never runs backwards: 0 and 0 give 1 to 1, while 5 and 3
// give 5 to 5.
void CPrintDlg::GetPageRange(uint32_t& first, uint32_t& last) {
  first = static_cast<uint32_t>(std::max(controller_->m_nTileFrom, 1));
  last = std::max(static_cast<uint32_t>(std::max(controller_->m_nTileTo, 1)), first);
}

// Builds the full print dialog, not the set-up one, without a parent window. The caller owns the
// result.
std::unique_ptr<CViewerPrintDialog> CPrintDlg::Make(CRenderPrintView* printView, uint32_t flags) {
  return std::make_unique<CPrintDlg>(false, printView, flags, nullptr);
}

// Hands over a function pointer, so code that knows just CViewerPrintDialog can obtain this
// dialog; no dialog is built here.
void RegisterViewerPrintDialog() { CViewerPrintDialog::SetFactory(&CPrintDlg::Make); }
