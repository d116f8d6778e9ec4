/*
 * Shows the facts about one model's file on a read-only dialog page. TakeModel copies them out of
 * the model into plain fields, which the getters can read with no window present, and
 * DoDataExchange carries the fields to the controls. The constructor does only the first half;
 * UpdateFromModel does both. After a change to the model the page keeps its old values until
 * UpdateFromModel is called again.
 */
#include "viewer/ui/file_pp.h"

#include <filesystem>
#include <system_error>

#include "common/utils/guid.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "model/components/component_behavior.h"
#include "model/core/vellomar_model.h"
#include "ui/controls/control_helpers.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "viewer/app/base_cursors.h"
#include "viewer/ui/dialog_item.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::mirova_ustring;

// Shared by the captions that the code never looks up, so GetDlgItem could not tell them apart. A
// label that must be hidden or restyled needs an id of its own, as kIdLabel has.
constexpr uint32_t kFileLabel = 0xFFFF;
constexpr uint32_t kFileShown = mfc::WS_VISIBLE;
constexpr uint32_t kFileReadOnly = mfc::WS_VISIBLE | mfc::ES_READONLY | mfc::WS_TABSTOP;

// The rectangles hold left, top, right and bottom, not a width and height: {64, 22, 235, 34} is
// 171 wide and 12 high. The ID label and box lack WS_VISIBLE and stay hidden until OnInitDialog
// decides. Name and Description lack ES_READONLY; UpdateFromModel disables them through
// kEditableControls instead.
const mfc::DialogTemplateRegistration filePageTemplate(mfc::DialogTemplate{
    CFilePP::kTemplateId,
    u"File",
    u"MS Shell Dlg",
    8,
    {242, 210},
    {
        {CFilePP::kGeneralHeading, ControlKind::kStatic, u"General", kFileShown, {7, 7, 235, 17}},
        {kFileLabel, ControlKind::kStatic, u"Location:", kFileShown, {7, 24, 62, 34}},
        {CFilePP::kLocation, ControlKind::kEdit, u"", kFileReadOnly, {64, 22, 235, 34}},
        {kFileLabel, ControlKind::kStatic, u"Size:", kFileShown, {7, 40, 62, 50}},
        {CFilePP::kSize, ControlKind::kEdit, u"", kFileReadOnly, {64, 38, 235, 50}},
        {kFileLabel, ControlKind::kStatic, u"Name:", kFileShown, {7, 56, 62, 66}},
        {CFilePP::kName, ControlKind::kEdit, u"", kFileShown | mfc::WS_TABSTOP, {64, 54, 235, 66}},
        {kFileLabel, ControlKind::kStatic, u"Description:", kFileShown, {7, 72, 62, 82}},
        {CFilePP::kDescription, ControlKind::kEdit, u"", kFileShown | mfc::ES_MULTILINE | mfc::WS_TABSTOP,
         {64, 70, 235, 100}},
        {CFilePP::kRedefineThumbnail, ControlKind::kCheckBox, u"Redefine thumbnail on save",
         kFileShown | mfc::WS_TABSTOP, {64, 104, 235, 114}},
        {CFilePP::kIdLabel, ControlKind::kStatic, u"ID:", 0, {7, 120, 62, 130}},
        {CFilePP::kId, ControlKind::kEdit, u"", mfc::ES_READONLY | mfc::WS_TABSTOP, {64, 118, 235, 130}},
        {CFilePP::kAlignmentHeading, ControlKind::kStatic, u"Alignment", kFileShown, {7, 138, 235, 148}},
        {kFileLabel, ControlKind::kStatic, u"Glue to:", kFileShown, {7, 155, 62, 165}},
        {CFilePP::kGlueTo, ControlKind::kComboBox, u"", kFileShown | mfc::CBS_DROPDOWNLIST | mfc::WS_TABSTOP,
         {64, 153, 160, 167}},
        {CFilePP::kAlwaysFaceCamera, ControlKind::kCheckBox, u"Always face camera", kFileShown | mfc::WS_TABSTOP,
         {64, 170, 235, 180}},
        {CFilePP::kShadowsFaceSun, ControlKind::kCheckBox, u"Shadows face sun", kFileShown | mfc::WS_TABSTOP,
         {76, 182, 235, 192}},
        {CFilePP::kCutOpening, ControlKind::kCheckBox, u"Cut opening", kFileShown | mfc::WS_TABSTOP,
         {64, 194, 235, 204}},
    },
    mfc::WS_CHILD});

// The controls a user could change, were the page not read-only.
constexpr uint32_t kEditableControls[] = {CFilePP::kGlueTo,      CFilePP::kCutOpening, CFilePP::kRedefineThumbnail,
                                          CFilePP::kName,        CFilePP::kDescription, CFilePP::kAlwaysFaceCamera,
                                          CFilePP::kShadowsFaceSun};

}  // namespace

mirova_ustring GetModelFileName(const CVellomarModel* model) {
  return model != nullptr ? utils::GetFileName(model->filePath, true) : mirova_ustring();
}

CFilePP::CFilePP(CVellomarModel* model, mfc::CWnd* parent) : controls::CStackedPage(kTemplateId, parent) {
  TakeModel(model);
}

// Every path sets every display field, so nothing of the previous model survives when the page is
// handed another one or null.
void CFilePP::TakeModel(CVellomarModel* model) {
  model_ = model;
  if (model == nullptr) {
    fileName_.clear();
    location_ = utils::GetString("(Never saved)");
    size_.clear();
    id_.clear();
    name_.clear();
    description_.clear();
    thumbnail_ = 1;
    cutOpening_ = glueIndex_ = faceCamera_ = shadowsFaceSun_ = 0;
    return;
  }
  fileName_ = GetModelFileName(model);
  const mirova_ustring& path = model->filePath;
  if (!path.empty()) {
    // An unreadable file shows no size rather than the last model's.
    size_.clear();
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(std::filesystem::path(path.ToUtf8()), error);
    if (!error) {
      // A byte count past 2 GB does not fit the text's %d: it is printed whole.
      mirova_ustring format = utils::GetString("%.2lfKB (%d Bytes)");
      // The count is passed as long long, so the conversion must be %lld to match. For 1536 bytes
      // the English text reads 1.50KB (1536 Bytes).
      format.Replace(u"%d", u"%lld");
      size_.Format(format, static_cast<double>(bytes) / 1024.0, static_cast<long long>(bytes));
    }
    // Searching from the end finds the file and not a folder of the same name: /plans/house/house
    // gives /plans/house/, separator kept. An empty file name is excluded first, because rfind
    // would match it at the end and return the whole path.
    const size_t at = fileName_.empty() ? std::u16string::npos : path.rfind(fileName_);
    location_ = at == std::u16string::npos ? mirova_ustring() : mirova_ustring(path.substr(0, at));
  } else {
    location_ = utils::GetString("(Never saved)");
    size_.clear();
  }
  id_ = model->GetGuid().IsNull() ? utils::GetString("(Unassigned)") : model->GetGuid().ToString();
  name_ = model->GetName();
  description_ = model->GetDescription();
  thumbnail_ = model->GetThumbnailFlag() ? 1 : 0;
  if (const CComponentBehavior* behavior = model->GetBehavior()) {
    cutOpening_ = behavior->GetCutsOpening() ? 1 : 0;
    // Index 0 is None, so the snap value moves up by one: 0 becomes 1, Any, and 3 becomes 4,
    // Sloped. Without gluing the snap value is ignored.
    glueIndex_ = behavior->GetGluesToFaces() ? behavior->GetSnapTo() + 1 : 0;
    faceCamera_ = behavior->GetAlwaysFaceCamera() ? 1 : 0;
    shadowsFaceSun_ = behavior->GetShadowsFaceSun() ? 1 : 0;
  } else {
    cutOpening_ = glueIndex_ = faceCamera_ = shadowsFaceSun_ = 0;
  }
}

bool CFilePP::OnInitDialog() {
  ReplaceDlgItem(*this, kGeneralHeading, generalHeading_);
  ReplaceDlgItem(*this, kAlignmentHeading, alignmentHeading_);
  ReplaceDlgItem(*this, kGlueTo, glueTo_);
  controls::CStackedPage::OnInitDialog();
  // glueIndex_ counts in the order of these five names, so a translation has to keep it.
  controls::FillComboFromList(glueTo_, utils::GetString("None;Any;Horizontal;Vertical;Sloped;"), glueIndex_);
  // The heading look of the section labels is their bold face.
  generalHeading_.SetBold(true);
  alignmentHeading_.SetBold(true);
  const int show = IsDebugModeEnabled() ? mfc::SW_SHOW : mfc::SW_HIDE;
  for (uint32_t id : {kIdLabel, kId})
    if (mfc::CWnd* control = GetDlgItem(id)) control->ShowWindow(show);
  return true;
}

void CFilePP::UpdateFromModel(CVellomarModel* model) {
  TakeModel(model);
  // The fields are already taken, so the getters follow the model even without a window; only the
  // work on controls is skipped.
  if (m_hWnd == nullptr) return;
  UpdateData(false);
  for (uint32_t id : kEditableControls)
    if (mfc::CWnd* control = GetDlgItem(id)) control->EnableWindow(false);
  Invalidate();
  UpdateWindow();
}

// UpdateFromModel passes false, which writes the fields to the controls. An exchange with true
// would read the controls back over the values taken from the model.
void CFilePP::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::DDX_Text(dx, kLocation, location_);
  mfc::DDX_Text(dx, kSize, size_);
  mfc::DDX_Text(dx, kId, id_);
  mfc::DDX_Text(dx, kName, name_);
  mfc::DDX_Text(dx, kDescription, description_);
  mfc::DDX_Check(dx, kRedefineThumbnail, thumbnail_);
  mfc::DDX_Check(dx, kCutOpening, cutOpening_);
  mfc::DDX_CBIndex(dx, kGlueTo, glueIndex_);
  mfc::DDX_Check(dx, kAlwaysFaceCamera, faceCamera_);
  mfc::DDX_Check(dx, kShadowsFaceSun, shadowsFaceSun_);
}

}  // namespace mirova::viewer
