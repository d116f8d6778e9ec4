/*
 * Shows and edits the active model's rendering options, plus one sun shading flag of its shadow
 * info, in a panel. The member variables mirror the model: UpdateFromOptions and
 * OnRenderingOptionsChange carry values from it to the variables and controls, while the click and
 * selection handlers write to it and refresh the views. Typed numbers wait under a pending flag
 * until focus loss or OnOK commits them or OnCancel drops them. updating_ marks changes made by
 * the code itself, so that handlers do not take them for the user's.
 */
#include "viewer/ui/display_settings_dlg.h"

#include <algorithm>
#include <string>

#include "common/utils/string_table.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "ui/controls/control_helpers.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/menu.h"
#include "ui/framework/messages.h"
#include "viewer/app/base_cursors.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/view/viewer_hooks.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::GetString;
using utils::mirova_ustring;
using DS = CDisplaySettingsDlg;

constexpr uint32_t kDisplayShown = mfc::WS_VISIBLE;
constexpr uint32_t kDisplayTab = mfc::WS_VISIBLE | mfc::WS_TABSTOP;
constexpr uint32_t kDisplayBox = mfc::WS_VISIBLE | mfc::WS_TABSTOP | mfc::WS_BORDER;
constexpr uint32_t kDisplayList = mfc::WS_VISIBLE | mfc::WS_TABSTOP | mfc::CBS_DROPDOWNLIST | mfc::WS_VSCROLL;
constexpr uint32_t kDisplayEtched = mfc::WS_VISIBLE | mfc::SS_ETCHEDHORZ;
constexpr int kStyleButtonSize = 16;

// Places the style buttons in one row with gaps of 2 units: column 0 spans 5 to 21 and column 6
// spans 113 to 129, inside the template's width of 152.
mfc::DialogControl StyleButton(uint32_t id, int column) {
  const int left = 5 + column * (kStyleButtonSize + 2);
  return {id, ControlKind::kPushButton, u"", kDisplayTab, {left, 13, left + kStyleButtonSize, 13 + kStyleButtonSize}};
}

// kShortFormEnd has no visible style: it is a marker whose lower edge tells OnInitDialog where the
// short form ends. A control meant for the short form must lie above it. The rectangles of the
// combo boxes include their dropped lists, so they reach over the rows below.
const mfc::DialogTemplateRegistration displaySettingsTemplate(mfc::DialogTemplate{
    DS::kTemplateId,
    u"",
    u"MS Shell Dlg",
    8,
    {152, 177},
    {
        {0xFFFF, ControlKind::kStatic, u"Show:", kDisplayShown, {5, 3, 100, 11}},
        StyleButton(DS::kXray, 0),
        StyleButton(DS::kBackEdges, 1),
        StyleButton(DS::kWireframe, 2),
        StyleButton(DS::kHiddenLine, 3),
        StyleButton(DS::kShaded, 4),
        StyleButton(DS::kTextures, 5),
        StyleButton(DS::kMonochrome, 6),
        {DS::kDetails, ControlKind::kPushButton, u"", kDisplayTab, {135, 1, 147, 11}},
        {DS::kStyleSeparator, ControlKind::kStatic, u"", kDisplayEtched, {5, 32, 147, 33}},
        {0xFFFF, ControlKind::kStatic, u"Edge Effects:", kDisplayShown, {5, 35, 100, 43}},
        {DS::kEdges, ControlKind::kCheckBox, u"Edges", kDisplayTab, {10, 45, 72, 55}},
        {DS::kProfiles, ControlKind::kCheckBox, u"&Profiles", kDisplayTab, {10, 56, 72, 66}},
        {DS::kProfileWidth, ControlKind::kEdit, u"", kDisplayBox, {75, 56, 100, 66}},
        {DS::kDepthCue, ControlKind::kCheckBox, u"&Depth cue", kDisplayTab, {10, 67, 72, 77}},
        {DS::kDepthCueWidth, ControlKind::kEdit, u"", kDisplayBox, {75, 67, 100, 77}},
        {DS::kExtension, ControlKind::kCheckBox, u"&Extension", kDisplayTab, {10, 78, 72, 88}},
        {DS::kExtensionLength, ControlKind::kEdit, u"", kDisplayBox, {75, 78, 100, 88}},
        {DS::kEndpoints, ControlKind::kCheckBox, u"Endpoints", kDisplayTab, {10, 89, 72, 99}},
        {DS::kEndpointLength, ControlKind::kEdit, u"", kDisplayBox, {75, 89, 100, 99}},
        {DS::kJitter, ControlKind::kCheckBox, u"&Jitter", kDisplayTab, {10, 100, 72, 110}},
        {DS::kDashes, ControlKind::kCheckBox, u"&Dashes", kDisplayTab, {75, 100, 140, 110}},
        {DS::kShortFormEnd, ControlKind::kStatic, u"", mfc::SS_ETCHEDHORZ, {5, 112, 147, 113}},
        {0xFFFF, ControlKind::kStatic, u"Edge Color:", kDisplayShown, {5, 117, 52, 125}},
        {DS::kEdgeColor, ControlKind::kComboBox, u"", kDisplayList, {55, 115, 147, 175}},
        {DS::kFacesSeparator, ControlKind::kStatic, u"", kDisplayEtched, {5, 129, 147, 130}},
        {0xFFFF, ControlKind::kStatic, u"Faces:", kDisplayShown, {5, 132, 100, 140}},
        {DS::kSunShading, ControlKind::kCheckBox, u"Use sun for shading", kDisplayTab, {10, 141, 147, 151}},
        // The quality on a row of its own: beside the check box our fonts
        // would run the texts into one another.
        {DS::kTransparency, ControlKind::kCheckBox, u"Enable transparency", kDisplayTab, {10, 152, 147, 162}},
        {0xFFFF, ControlKind::kStatic, u"Quality:", kDisplayShown, {22, 165, 60, 173}},
        {DS::kQuality, ControlKind::kComboBox, u"", kDisplayList, {62, 163, 120, 202}},
    },
    mfc::WS_CHILD});

struct StyleIcon {
  uint32_t id;
  const char16_t* icon;
};
// OnInitDialog walks this table twice, first to swap the controls and then to load the pictures,
// and uses the result of GetStyleButton unchecked. A new row therefore needs a case there as well.
const StyleIcon kStyleIcons[] = {
    {DS::kXray, u"dlg_style_face_xray.svg"},
    {DS::kBackEdges, u"dlg_display_settings_backedges.svg"},
    {DS::kWireframe, u"dlg_style_face_wireframe.svg"},
    {DS::kHiddenLine, u"dlg_style_face_hiddenline.svg"},
    {DS::kShaded, u"dlg_style_face_shaded.svg"},
    {DS::kTextures, u"dlg_style_face_textures.svg"},
    {DS::kMonochrome, u"dlg_style_face_monochrome.svg"},
};

// Enter commits the boxes in this order.
const uint32_t kBoxCommitOrder[] = {DS::kEndpointLength, DS::kDepthCueWidth, DS::kExtensionLength, DS::kProfileWidth};

// Looked up afresh at each use, because the active model can change or be absent between two
// calls. Callers must allow for null.
CRenderingOptions* CurrentOptions() { return g_activeModel != nullptr ? g_activeModel->GetRenderingOptions() : nullptr; }
CShadowInfo* CurrentShadows() { return g_activeModel != nullptr ? g_activeModel->GetShadowInfo() : nullptr; }

// Modes without a case, such as 2, count as shaded, and TexturedOf then decides between the shaded
// and the textures button. Mode 4 gives kStyleShaded here and textured there, so the textures
// button is the one checked.
int FaceStyleOf(int32_t renderMode) {
  switch (renderMode) {
    case 0: return DS::kStyleWireframe;
    case 1: return DS::kStyleHiddenLine;
    case 5: return DS::kStyleMonochrome;
    default: return DS::kStyleShaded;  // 4 is shaded with textures
  }
}

// A model file's mode 4 shows textures whatever "Texture" says.
int TexturedOf(const CRenderingOptions& options) { return options.GetTexture() || options.GetRenderMode() == 4; }

// The list's order differs from the stored numbers: "All same" is item 0 but mode 1, "By material"
// is item 1 but mode 0, and "By axis" is 2 in both. An unlisted mode shows as "All same".
int EdgeColorItemOf(int mode) {
  switch (mode) {
    case 0: return 1;
    case 2: return 2;
    default: return 0;
  }
}

// The inverse of EdgeColorItemOf. A list without a selection reports -1, which falls to mode 1.
int32_t EdgeColorModeOf(int item) {
  switch (item) {
    case 1: return 0;
    case 2: return 2;
    default: return 1;
  }
}

// Stored values of 0 and 1 both show as "Faster" and larger ones as "Nicer". OnQualityChange
// writes 0 or 2, so its choice comes back as the same item.
int QualityOf(int32_t sort) { return sort > 1 ? 1 : 0; }

// The limits equal those DoDataExchange sets for the two width boxes, so a width from the model
// passes that check: 0 shows as 1 and 35 as 20. Clamping for display does not alter the option.
int ClampedWidth(int32_t width) { return std::clamp(width, 1, 20); }
int ClampedEndpoint(int32_t length) { return std::clamp(length, 1, 99); }
// A negative length shows as 0.
int ClampedExtension(int32_t length) { return std::max(length, 0); }

void RefreshViews() { ViewerHooks::RefreshAllViews(); }

}  // namespace

// The range entries pass the control's id to the handler, so one handler serves several controls
// even though most ranges hold a single id. Ids between kExtensionLength and kProfileWidth that
// are not number boxes do no harm: BoxPendingFlag returns null for them and the box handlers then
// do nothing.
MIROVA_BEGIN_MESSAGE_MAP(CDisplaySettingsDlg, CPanelContent)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kWireframe, OnWireframe)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kHiddenLine, OnHiddenLine)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kShaded, OnShaded)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kTextures, OnTextures)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kMonochrome, OnMonochrome)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kXray, OnXray)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kBackEdges, OnBackEdges)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kDetails, OnDetails)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kEdges, CDisplaySettingsDlg::kEdges, OnEdgeCheck)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kProfiles, CDisplaySettingsDlg::kProfiles, OnEdgeCheck)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kDepthCue, CDisplaySettingsDlg::kDepthCue, OnEdgeCheck)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kExtension, CDisplaySettingsDlg::kExtension,
                          OnEdgeCheck)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kEndpoints, CDisplaySettingsDlg::kEndpoints,
                          OnEdgeCheck)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kJitter, CDisplaySettingsDlg::kJitter, OnEdgeCheck)
  MIROVA_ON_CONTROL_RANGE(mfc::BN_CLICKED, CDisplaySettingsDlg::kDashes, CDisplaySettingsDlg::kDashes, OnEdgeCheck)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kSunShading, OnSunShading)
  MIROVA_ON_BN_CLICKED(CDisplaySettingsDlg::kTransparency, OnTransparency)
  MIROVA_ON_CBN_SELCHANGE(CDisplaySettingsDlg::kEdgeColor, OnEdgeColorChange)
  MIROVA_ON_CBN_SELCHANGE(CDisplaySettingsDlg::kQuality, OnQualityChange)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_CHANGE, CDisplaySettingsDlg::kEndpointLength, CDisplaySettingsDlg::kEndpointLength,
                          OnBoxChange)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_CHANGE, CDisplaySettingsDlg::kExtensionLength,
                          CDisplaySettingsDlg::kProfileWidth, OnBoxChange)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_CHANGE, CDisplaySettingsDlg::kDepthCueWidth, CDisplaySettingsDlg::kDepthCueWidth,
                          OnBoxChange)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_KILLFOCUS, CDisplaySettingsDlg::kEndpointLength,
                          CDisplaySettingsDlg::kEndpointLength, OnBoxKillFocus)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_KILLFOCUS, CDisplaySettingsDlg::kExtensionLength,
                          CDisplaySettingsDlg::kProfileWidth, OnBoxKillFocus)
  MIROVA_ON_CONTROL_RANGE(mfc::EN_KILLFOCUS, CDisplaySettingsDlg::kDepthCueWidth, CDisplaySettingsDlg::kDepthCueWidth,
                          OnBoxKillFocus)
MIROVA_END_MESSAGE_MAP()

CDisplaySettingsDlg::CDisplaySettingsDlg() : CPanelContent(kTemplateId) {}

// This is for a dialog destroyed while still registered; after OnPanelHidden the flag is clear and
// nothing is left to remove.
CDisplaySettingsDlg::~CDisplaySettingsDlg() {
  // The centre never forgets an observer by itself.
  if (subclassFlag_) CNotificationCenter::GetInstance().RemoveObserver(this);
}

void CDisplaySettingsDlg::GetTitle(mirova_ustring& title) const { title = GetString("Display Settings"); }

// subclassFlag_ records that this object is registered with the notification centre. It keeps a
// second showing, with no hiding in between, from registering the four names again.
void CDisplaySettingsDlg::OnPanelShown() {
  if (subclassFlag_) return;
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  for (const char* name : {kRenderingOptionsChangeNotification, geoutils::kResynchUINotification, kTerminateUINotification,
                           kShadowNotification})
    center.AddObserver(name, this);
  subclassFlag_ = true;
}

// Reached from the hiding of the panel and also from the kTerminateUINotification branch of
// OnNotification. Clearing the flag lets a later showing register again.
void CDisplaySettingsDlg::OnPanelHidden() {
  CNotificationCenter::GetInstance().RemoveObserver(this);
  subclassFlag_ = false;
}

void CDisplaySettingsDlg::UpdatePanel() { UpdateFromOptions(); }

// The details tip is asked of the button because it changes with the button's state. An id without
// a text gives an empty string.
mirova_ustring CDisplaySettingsDlg::GetToolTipText(uint32_t controlId) const {
  switch (controlId) {
    case kWireframe: return GetString("Display only edges in the model");
    case kHiddenLine: return GetString("Hide all back edges and face colors in the model.");
    case kShaded: return GetString("Display the model with solid colored faces.");
    case kXray: return GetString("Display the model with globally transparent faces");
    case kBackEdges: return GetString("Display the model with back edges dashed");
    case kTextures: return GetString("Display the model with textured faces");
    case kMonochrome: return GetString("Display the model with only front and back face colors");
    case kDetails: return detailsButton_.GetToolTipText();
    default: return {};
  }
}

int CDisplaySettingsDlg::GetPanelHeight(bool expanded) const {
  // The two forms are measured when the window is made.
  if (fullHeight_ == 0) return CPanelContent::GetPanelHeight(expanded);
  return expanded ? fullHeight_ : shortHeight_;
}

CSVGFlatButton* CDisplaySettingsDlg::GetStyleButton(uint32_t id) {
  switch (id) {
    case kXray: return &xrayButton_;
    case kBackEdges: return &backEdgesButton_;
    case kWireframe: return &wireframeButton_;
    case kHiddenLine: return &hiddenLineButton_;
    case kShaded: return &shadedButton_;
    case kTextures: return &texturesButton_;
    case kMonochrome: return &monochromeButton_;
    default: return nullptr;
  }
}

void CDisplaySettingsDlg::DoDataExchange(mfc::CDataExchange* dx) {
  CPanelContent::DoDataExchange(dx);
  // The check boxes first: a box that fails its range check still lets a
  // click on a check box reach its variable.
  mfc::DDX_Check(dx, kEdges, edges_);
  mfc::DDX_Check(dx, kProfiles, profiles_);
  mfc::DDX_Check(dx, kDepthCue, depthCue_);
  mfc::DDX_Check(dx, kExtension, extension_);
  mfc::DDX_Check(dx, kEndpoints, endpoints_);
  mfc::DDX_Check(dx, kJitter, jitter_);
  mfc::DDX_Check(dx, kDashes, dashes_);
  mfc::DDX_Check(dx, kSunShading, sunShading_);
  mfc::DDX_Check(dx, kTransparency, transparency_);
  // Each range check must follow the transfer of its own box, since it judges the variable just
  // filled. On saving, a refused number ends the exchange and UpdateData returns false: with 25 in
  // the profile box, the three boxes after it are not read.
  mfc::DDX_Text(dx, kProfileWidth, profileWidth_);
  mfc::DDV_MinMaxInt(dx, profileWidth_, 1, 20);
  mfc::DDX_Text(dx, kDepthCueWidth, depthCueWidth_);
  mfc::DDV_MinMaxInt(dx, depthCueWidth_, 1, 20);
  mfc::DDX_Text(dx, kExtensionLength, extensionLength_);
  mfc::DDV_MinMaxInt(dx, extensionLength_, 0, 99);
  mfc::DDX_Text(dx, kEndpointLength, endpointLength_);
  mfc::DDV_MinMaxInt(dx, endpointLength_, 1, 99);
}

bool CDisplaySettingsDlg::OnInitDialog() {
  // The swap comes before the base initialisation, so from then on the panel's own objects answer
  // under these ids. The style and details buttons draw themselves and are made as plain windows;
  // the two lists stay real combo boxes.
  for (const StyleIcon& style : kStyleIcons) ReplaceDlgItemWithWindow(*this, style.id, *GetStyleButton(style.id));
  ReplaceDlgItemWithWindow(*this, kDetails, detailsButton_);
  ReplaceDlgItem(*this, kEdgeColor, edgeColorList_);
  ReplaceDlgItem(*this, kQuality, qualityList_);
  // Texts put into the number boxes while the base class initialises must not count as typing;
  // with the flag set, OnBoxChange ignores them.
  updating_ = true;
  CPanelContent::OnInitDialog();
  updating_ = false;

  updating_ = true;
  // The first selections come from the variables as they stand; UpdateFromOptions at the end
  // selects again if there is a model.
  controls::FillComboFromList(edgeColorList_, GetString("All same;By material;By axis;"),
                              EdgeColorItemOf(edgeColorMode_));
  controls::FillComboFromList(qualityList_, GetString("Faster;Nicer;"), quality_);
  updating_ = false;
  for (const StyleIcon& style : kStyleIcons) {
    CSVGFlatButton* button = GetStyleButton(style.id);
    button->SetSquareImage(true);
    button->SetSvgImage(style.icon);
  }
  detailsButton_.SetSquareImage(true);
  detailsButton_.SetDetailsShown(IsExpanded() ? CDetailsButton::kDetailsShown : CDetailsButton::kDetailsHidden);

  mfc::CRect window;
  GetWindowRect(&window);
  // The heights are taken before the resize below, and from here on GetPanelHeight answers with
  // them and not with the base class's value. The short form runs from the window's top to the
  // marker's lower edge, both in screen coordinates. Without the marker both forms are equally
  // tall.
  fullHeight_ = window.Height();
  shortHeight_ = fullHeight_;
  if (mfc::CWnd* end = GetDlgItem(kShortFormEnd)) {
    mfc::CRect endRect;
    end->GetWindowRect(&endRect);
    shortHeight_ = endRect.bottom - window.top;
  }
  const int height = GetPanelHeight(IsExpanded());
  // The window still has its full height here, so a resize is needed just when the panel starts in
  // a form of another height.
  if (height != window.Height())
    SetWindowPos(nullptr, 0, 0, window.Width(), height, mfc::SWP_NOMOVE | mfc::SWP_NOZORDER | mfc::SWP_NOACTIVATE);
  UpdateFromOptions();
  return true;
}

// Copies the model's settings into the variables first and then updates the controls. The order
// matters, because the later steps read several variables together: the quality list, for one,
// depends on both xray_ and transparency_. Without a model the panel keeps what it last showed,
// and without shadow info sunShading_ keeps its value.
void CDisplaySettingsDlg::UpdateFromOptions() {
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  faceStyle_ = FaceStyleOf(options->GetRenderMode());
  textured_ = TexturedOf(*options);
  xray_ = options->GetModelTransparency();
  backEdges_ = options->GetDrawBackEdges();
  edges_ = options->GetEdgeDisplayMode() != 0;
  jitter_ = options->GetJitterEdges();
  dashes_ = options->GetLineStyleEdges();
  extension_ = options->GetExtendLines();
  endpoints_ = options->GetDrawLineEnds();
  profiles_ = options->GetDrawSilhouettes();
  depthCue_ = options->GetDrawDepthQue();
  extensionLength_ = ClampedExtension(options->GetLineExtension());
  profileWidth_ = ClampedWidth(options->GetSilhouetteWidth());
  depthCueWidth_ = ClampedWidth(options->GetDepthQueWidth());
  endpointLength_ = ClampedEndpoint(options->GetLineEndWidth());
  transparency_ = options->GetMaterialTransparency();
  edgeColorMode_ = options->GetEdgeColorMode();
  quality_ = QualityOf(options->GetTransparencySort());
  if (CShadowInfo* shadows = CurrentShadows()) sunShading_ = shadows->GetUseSunForAllShading();
  EnableDependentControls();
  TransferToControls();
  SelectEdgeColorItem();
  SelectQualityItem();
  RefreshStyleButtons();
}

void CDisplaySettingsDlg::EnableDependentControls() {
  if (GetSafeHwnd() == nullptr) return;
  EnableControl(kExtensionLength, extension_ != 0);
  EnableControl(kProfileWidth, profiles_ != 0);
  EnableControl(kDepthCueWidth, depthCue_ != 0);
  EnableControl(kEndpointLength, endpoints_ != 0);
  // The quality matters to both kinds of transparency, so either one makes the list available.
  EnableControl(kQuality, xray_ != 0 || transparency_ != 0);
}

// Writing the boxes raises change notices, which updating_ hides from OnBoxChange. The flag is a
// plain bool that goes back to false and not to its former value, so the helpers that set it must
// not be nested in one another.
void CDisplaySettingsDlg::TransferToControls() {
  if (GetSafeHwnd() == nullptr) return;
  updating_ = true;
  UpdateData(false);
  updating_ = false;
}

// Does nothing until OnInitDialog has made the list's window, as notifications and updates may
// come earlier.
void CDisplaySettingsDlg::SelectEdgeColorItem() {
  if (edgeColorList_.GetSafeHwnd() == nullptr) return;
  updating_ = true;
  edgeColorList_.SetCurSel(EdgeColorItemOf(edgeColorMode_));
  updating_ = false;
}

void CDisplaySettingsDlg::SelectQualityItem() {
  if (qualityList_.GetSafeHwnd() == nullptr) return;
  updating_ = true;
  qualityList_.SetCurSel(quality_);
  updating_ = false;
}

void CDisplaySettingsDlg::RefreshStyleButtons() {
  if (GetSafeHwnd() == nullptr) return;
  const CRenderingOptions* options = CurrentOptions();
  // Without a model, edges count as drawn and the mode is judged from faceStyle_, so the buttons
  // can still follow the variables.
  const bool edgesDrawn = options == nullptr || options->UsesEdgeDisplay();
  const bool wireframeMode = options != nullptr ? options->GetRenderMode() == 0 : faceStyle_ == kStyleWireframe;
  xrayButton_.EnableWindow(faceStyle_ != kStyleWireframe);
  backEdgesButton_.EnableWindow(edgesDrawn);
  // One of the five face buttons ends up checked and the loop below unchecks the other four.
  // kStyleShaded stands for two of them, told apart by textured_.
  CSVGFlatButton* current = nullptr;
  switch (faceStyle_) {
    case kStyleWireframe: current = &wireframeButton_; break;
    case kStyleHiddenLine: current = &hiddenLineButton_; break;
    case kStyleMonochrome: current = &monochromeButton_; break;
    default: current = textured_ != 0 ? &texturesButton_ : &shadedButton_; break;
  }
  for (CSVGFlatButton* button :
       {&wireframeButton_, &hiddenLineButton_, &shadedButton_, &texturesButton_, &monochromeButton_})
    button->SetChecked(button == current, false);
  // In wireframe the x-ray button is disabled and unchecked, but xray_ keeps its value, so the
  // check returns when another face style is chosen.
  xrayButton_.SetChecked(xray_ != 0 && !wireframeMode, false);
  backEdgesButton_.SetChecked(backEdges_ != 0 && edgesDrawn, false);
  // Needed here because a change of x-ray also decides whether the quality list is available.
  EnableDependentControls();
  Invalidate(true);
}

// --- user actions -------------------------------------------------------------

void CDisplaySettingsDlg::SetFaceStyleOption(int32_t renderMode, int texture) {
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  options->SetRenderMode(renderMode);
  // A texture of -1 leaves the option alone, 0 clears it and 1 sets it. Wireframe, hidden line and
  // monochrome pass -1, so the texture choice outlasts them.
  if (texture >= 0) options->SetTexture(texture != 0);
  faceStyle_ = FaceStyleOf(renderMode);
  // Read back after both setters, since the answer depends on the mode as well as on the texture
  // option.
  textured_ = TexturedOf(*options);
  RefreshStyleButtons();
  RefreshViews();
}

void CDisplaySettingsDlg::OnWireframe() { SetFaceStyleOption(0, -1); }
void CDisplaySettingsDlg::OnHiddenLine() { SetFaceStyleOption(1, -1); }
// Shaded and textured faces share mode 2 and differ in the texture option alone. For both,
// faceStyle_ becomes kStyleShaded, and textured_ then picks which of the two buttons is checked.
void CDisplaySettingsDlg::OnShaded() { SetFaceStyleOption(2, 0); }
void CDisplaySettingsDlg::OnTextures() { SetFaceStyleOption(2, 1); }
void CDisplaySettingsDlg::OnMonochrome() { SetFaceStyleOption(5, -1); }

void CDisplaySettingsDlg::OnXray() {
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  // The new state is the opposite of the check that RefreshStyleButtons last set on the button.
  xray_ = !xrayButton_.IsChecked();
  options->SetModelTransparency(xray_ != 0);
  // X-ray and back edges exclude each other. Switching one on clears the other in the options and
  // in its variable, or RefreshStyleButtons would still show both as checked.
  if (xray_ != 0 && options->GetDrawBackEdges()) {
    options->SetDrawBackEdges(false);
    backEdges_ = 0;
  }
  RefreshStyleButtons();
  RefreshViews();
}

void CDisplaySettingsDlg::OnBackEdges() {
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  backEdges_ = !backEdgesButton_.IsChecked();
  options->SetDrawBackEdges(backEdges_ != 0);
  // The mirror image of the rule in OnXray: here x-ray gives way.
  if (backEdges_ != 0 && options->GetModelTransparency()) {
    options->SetModelTransparency(false);
    xray_ = 0;
  }
  RefreshStyleButtons();
  RefreshViews();
}

void CDisplaySettingsDlg::OnEdgeCheck(uint32_t id) {
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  // The result can be ignored, because DoDataExchange reads the check boxes ahead of the number
  // boxes that might be refused.
  UpdateData(true);
  switch (id) {
    case kEdges:
      options->SetEdgeDisplayMode(edges_ != 0 ? 1 : 0);
      // Wireframe keeps its edges: the box shows what the options kept.
      if ((options->GetEdgeDisplayMode() != 0) != (edges_ != 0)) {
        edges_ = options->GetEdgeDisplayMode() != 0;
        TransferToControls();
      }
      break;
    case kProfiles: options->SetDrawSilhouettes(profiles_ != 0); break;
    case kDepthCue: options->SetDrawDepthQue(depthCue_ != 0); break;
    case kExtension: options->SetExtendLines(extension_ != 0); break;
    case kEndpoints: options->SetDrawLineEnds(endpoints_ != 0); break;
    case kJitter: options->SetJitterEdges(jitter_ != 0); break;
    case kDashes: options->SetLineStyleEdges(dashes_ != 0); break;
    default: return;
  }
  // This also enables or disables the number box that belongs to the clicked check box, by way of
  // EnableDependentControls.
  RefreshStyleButtons();
  RefreshViews();
}

void CDisplaySettingsDlg::OnSunShading() {
  CShadowInfo* shadows = CurrentShadows();
  mfc::CWnd* box = GetDlgItem(kSunShading);
  if (shadows == nullptr || box == nullptr) return;
  // The state is read straight from the box and not through UpdateData, so this click does not run
  // the range checks of the number boxes.
  sunShading_ = static_cast<int>(box->SendMessage(mfc::BM_GETCHECK));
  shadows->SetUseSunForAllShading(sunShading_ != 0);
  RefreshViews();
}

void CDisplaySettingsDlg::OnTransparency() {
  CRenderingOptions* options = CurrentOptions();
  mfc::CWnd* box = GetDlgItem(kTransparency);
  if (options == nullptr || box == nullptr) return;
  const bool on = box->SendMessage(mfc::BM_GETCHECK) != 0;
  // The option is written only on a real change, while the variable is set either way. The quality
  // list then follows: it goes grey when this is switched off and x-ray is off too.
  if (on != options->GetMaterialTransparency()) options->SetMaterialTransparency(on);
  transparency_ = on;
  EnableDependentControls();
  RefreshViews();
}

void CDisplaySettingsDlg::OnEdgeColorChange() {
  if (updating_) return;
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  // The variable holds the stored mode and not the list index: choosing the first item, index 0,
  // gives mode 1.
  edgeColorMode_ = EdgeColorModeOf(edgeColorList_.GetCurSel());
  options->SetEdgeColorMode(edgeColorMode_);
  RefreshViews();
}

void CDisplaySettingsDlg::OnQualityChange() {
  if (updating_) return;
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  // Here the variable holds the list index, while the option gets a different number: "Nicer" is
  // index 1 and is stored as 2. A missing selection counts as "Faster" and stores 0.
  quality_ = qualityList_.GetCurSel() == 1 ? 1 : 0;
  options->SetTransparencySort(quality_ == 1 ? 2 : 0);
  RefreshViews();
}

void CDisplaySettingsDlg::OnDetails() {
  // The state is read back after the change, so the button shows the form the panel has really
  // taken.
  SetExpanded(!IsExpanded());
  detailsButton_.SetDetailsShown(IsExpanded() ? CDetailsButton::kDetailsShown : CDetailsButton::kDetailsHidden);
  RefreshViews();
}

// --- length and width boxes ------------------------------------------------------

int* CDisplaySettingsDlg::BoxVariable(uint32_t boxId) {
  switch (boxId) {
    case kProfileWidth: return &profileWidth_;
    case kDepthCueWidth: return &depthCueWidth_;
    case kExtensionLength: return &extensionLength_;
    case kEndpointLength: return &endpointLength_;
    default: return nullptr;
  }
}

// This method, BoxVariable and IsBoxPending must know the same ids. OnBoxKillFocus uses the
// pointer from BoxVariable unchecked once a flag was found, and OnCancel uses both pointers
// unchecked for the ids in kBoxCommitOrder. A further box also needs its case in BoxOptionValue
// and CommitBox.
bool* CDisplaySettingsDlg::BoxPendingFlag(uint32_t boxId) {
  switch (boxId) {
    case kProfileWidth: return &profileWidthPending_;
    case kDepthCueWidth: return &depthCueWidthPending_;
    case kExtensionLength: return &extensionLengthPending_;
    case kEndpointLength: return &endpointLengthPending_;
    default: return nullptr;
  }
}

bool CDisplaySettingsDlg::IsBoxPending(uint32_t boxId) const {
  switch (boxId) {
    case kProfileWidth: return profileWidthPending_;
    case kDepthCueWidth: return depthCueWidthPending_;
    case kExtensionLength: return extensionLengthPending_;
    case kEndpointLength: return endpointLengthPending_;
    default: return false;
  }
}

// Clamps just as UpdateFromOptions does, so that the result can be compared with a box's variable.
// The answer 0 stands for no model or an unknown id, but it is also a valid extension length;
// callers therefore test for the options first.
int CDisplaySettingsDlg::BoxOptionValue(uint32_t boxId) const {
  const CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return 0;
  switch (boxId) {
    case kProfileWidth: return ClampedWidth(options->GetSilhouetteWidth());
    case kDepthCueWidth: return ClampedWidth(options->GetDepthQueWidth());
    case kExtensionLength: return ClampedExtension(options->GetLineExtension());
    case kEndpointLength: return ClampedEndpoint(options->GetLineEndWidth());
    default: return 0;
  }
}

// Rewrites one box under updating_, so that the new text is not marked as typed.
void CDisplaySettingsDlg::SetBoxText(uint32_t boxId, int value) {
  mfc::CWnd* box = GetDlgItem(boxId);
  if (box == nullptr) return;
  updating_ = true;
  box->SetWindowText(mirova_ustring(std::to_string(value)));
  updating_ = false;
}

// Typing sets the flag alone; the variable and the option wait for CommitBox.
void CDisplaySettingsDlg::OnBoxChange(uint32_t id) {
  if (updating_) return;
  if (bool* pending = BoxPendingFlag(id)) *pending = true;
}

// Carries a typed number through its variable into the option. The flag is cleared before the
// check, whatever its outcome. UpdateData reads all the boxes, so a bad number in another one
// makes this commit fail too. With 7 in the profile box, profileWidth_ and then the silhouette
// width become 7; with 25 the result is false and the option stays. Without a model a valid number
// still returns true but is stored in the variable alone.
bool CDisplaySettingsDlg::CommitBox(uint32_t boxId) {
  bool* pending = BoxPendingFlag(boxId);
  if (pending == nullptr) return false;
  *pending = false;
  // The range check tells the user itself.
  if (!UpdateData(true)) return false;
  if (CRenderingOptions* options = CurrentOptions()) {
    // UpdateData has refreshed the variables of all four boxes, but just the option of the box
    // being committed is written.
    switch (boxId) {
      case kProfileWidth: options->SetSilhouetteWidth(profileWidth_); break;
      case kDepthCueWidth: options->SetDepthQueWidth(depthCueWidth_); break;
      case kExtensionLength: options->SetLineExtension(extensionLength_); break;
      case kEndpointLength: options->SetLineEndWidth(endpointLength_); break;
      default: break;
    }
  }
  RefreshStyleButtons();
  RefreshViews();
  return true;
}

// A box with typed text is committed. One without is compared with the model instead, and its text
// is rewritten if the option no longer equals the variable.
void CDisplaySettingsDlg::OnBoxKillFocus(uint32_t id) {
  const bool* pending = BoxPendingFlag(id);
  if (pending == nullptr) return;
  if (*pending) {
    CommitBox(id);
    return;
  }
  if (CurrentOptions() == nullptr) return;
  const int value = BoxOptionValue(id);
  if (value != *BoxVariable(id)) SetBoxText(id, value);
}

// Ends at the first refused box, so those later in the order stay pending. No base class handler
// is called: Enter commits the numbers and does nothing else here.
void CDisplaySettingsDlg::OnOK() {
  for (uint32_t id : kBoxCommitOrder)
    if (IsBoxPending(id) && !CommitBox(id)) return;
}

// Undoes typing that was not committed. If the option is 3 and the box reads 12, the flag is
// cleared, the variable becomes 3 and the text goes back to 3. Without a model there is no value
// to return to, so just the flags are cleared.
void CDisplaySettingsDlg::OnCancel() {
  const bool withOptions = CurrentOptions() != nullptr;
  for (uint32_t id : kBoxCommitOrder) {
    bool* pending = BoxPendingFlag(id);
    if (!*pending) continue;
    *pending = false;
    if (!withOptions) continue;
    // Compared with the box's text, not the variable: typing leaves the
    // variable alone, so only the text tells that there is something to undo.
    const int value = BoxOptionValue(id);
    *BoxVariable(id) = value;
    mfc::CWnd* box = GetDlgItem(id);
    if (box != nullptr && box->GetWindowText() != mirova_ustring(std::to_string(value))) SetBoxText(id, value);
  }
}

// --- notifications ------------------------------------------------------------------

void CDisplaySettingsDlg::OnNotification(const char* name, void* data) {
  // Held as a string so that names are compared by their text and not by address. The type behind
  // data depends on the name, so the cast waits until a branch has matched.
  const std::string notice = name != nullptr ? name : "";
  if (notice == kRenderingOptionsChangeNotification) {
    if (data != nullptr) OnRenderingOptionsChange(static_cast<const RenderingOptionsChange*>(data)->code);
  } else if (notice == geoutils::kResynchUINotification) {
    UpdateFromOptions();
  } else if (notice == kShadowNotification) {
    const auto* payload = static_cast<const ShadowNotificationPayload*>(data);
    CShadowInfo* shadows = CurrentShadows();
    // Of the shadow changes only this one has a control in the panel.
    if (payload == nullptr || payload->code != ShadowChange::kUseSunForAllShading || shadows == nullptr) return;
    sunShading_ = shadows->GetUseSunForAllShading();
    TransferToControls();
  } else if (notice == kTerminateUINotification) {
    OnPanelHidden();
  }
}

// Takes over the one setting that changed where the code allows it. Cases that break share the
// transfer and the button refresh at the end, cases that return have done their own updating, and
// an unknown code changes nothing.
void CDisplaySettingsDlg::OnRenderingOptionsChange(int32_t code) {
  const CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  namespace RC = RenderingChange;
  switch (code) {
    case RC::kAll:
      UpdateFromOptions();
      RefreshStyleButtons();
      return;
    case RC::kRenderMode:
      faceStyle_ = FaceStyleOf(options->GetRenderMode());
      textured_ = TexturedOf(*options);
      Invalidate(true);
      RefreshStyleButtons();
      return;
    case RC::kTexture:
      textured_ = TexturedOf(*options);
      Invalidate(true);
      RefreshStyleButtons();
      return;
    case RC::kEdgeDisplayMode:
      edges_ = options->GetEdgeDisplayMode() != 0;
      TransferToControls();
      SelectEdgeColorItem();
      RefreshStyleButtons();
      return;
    case RC::kEdgeColorMode:
      edgeColorMode_ = options->GetEdgeColorMode();
      SelectEdgeColorItem();
      RefreshStyleButtons();
      return;
    case RC::kTransparencySort:
      // With transparency on, the full refresh below picks the item.
      if (transparency_ == 0) {
        quality_ = QualityOf(options->GetTransparencySort());
        SelectQualityItem();
      }
      RefreshStyleButtons();
      UpdateFromOptions();
      RefreshStyleButtons();
      return;
    case RC::kJitterEdges: jitter_ = options->GetJitterEdges(); break;
    case RC::kLineStyleEdges: dashes_ = options->GetLineStyleEdges(); break;
    case 8:  // an older code of the extension switch
    case RC::kExtendLines: extension_ = options->GetExtendLines(); break;
    case RC::kDrawSilhouettes: profiles_ = options->GetDrawSilhouettes(); break;
    case RC::kSilhouetteWidth: profileWidth_ = ClampedWidth(options->GetSilhouetteWidth()); break;
    case RC::kLineExtension: extensionLength_ = ClampedExtension(options->GetLineExtension()); break;
    case RC::kDrawDepthQue: depthCue_ = options->GetDrawDepthQue(); break;
    case RC::kDrawLineEnds: endpoints_ = options->GetDrawLineEnds(); break;
    case RC::kDepthQueWidth: depthCueWidth_ = ClampedWidth(options->GetDepthQueWidth()); break;
    case RC::kLineEndWidth: endpointLength_ = ClampedEndpoint(options->GetLineEndWidth()); break;
    case RC::kModelTransparency:
      xray_ = options->GetModelTransparency();
      // Either transparency switch reads the quality again as well. RefreshStyleButtons at the end
      // then updates whether its list is available.
      quality_ = QualityOf(options->GetTransparencySort());
      SelectQualityItem();
      break;
    case RC::kMaterialTransparency:
      transparency_ = options->GetMaterialTransparency();
      quality_ = QualityOf(options->GetTransparencySort());
      SelectQualityItem();
      break;
    case RC::kDrawBackEdges: backEdges_ = options->GetDrawBackEdges(); break;
    default: return;
  }
  TransferToControls();
  RefreshStyleButtons();
}

// --- size and the debug menu ------------------------------------------------------------

void CDisplaySettingsDlg::OnSize(uint32_t type, int cx, int cy) {
  CPanelContent::OnSize(type, cx, cy);
  // A size message can come before OnInitDialog has given the button its window.
  if (detailsButton_.GetSafeHwnd() != nullptr) {
    mfc::CRect rect;
    detailsButton_.GetWindowRect(&rect);
    ScreenToClient(&rect);
    const int width = rect.Width();
    // The button keeps its width and height while its right side moves to the client edge: a cx of
    // 300 and a width of 20 put its left side at 280.
    detailsButton_.MoveWindow(mfc::CRect(cx - width, rect.top, cx, rect.bottom));
  }
  for (uint32_t id : {kShortFormEnd, kStyleSeparator, kFacesSeparator}) StretchControl(GetDlgItem(id), cx);
}

// The check marks show the current state of the two flags, and the ids given here are those
// OnRButtonUp compares with the choice. Without a model no menu is built.
bool CDisplaySettingsDlg::BuildDebugMenu(mfc::CMenu& menu) const {
  const CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return false;
  menu.AppendMenu(mfc::MF_STRING | (options->GetHideSoftEdges() ? mfc::MF_CHECKED : 0), kHideSoftEdges,
                  GetString("Hide Soft Edges"));
  menu.AppendMenu(mfc::MF_STRING | (options->GetAverageSoftNormals() ? mfc::MF_CHECKED : 0), kAverageNormals,
                  GetString("Average Normals"));
  return true;
}

void CDisplaySettingsDlg::OnRButtonUp(uint32_t flags, mfc::CPoint point) {
  mfc::CMenu menu;
  // The menu is built only in debug mode; in any other case the click goes to the base class.
  if (!IsDebugModeEnabled() || !BuildDebugMenu(menu)) {
    CPanelContent::OnRButtonUp(flags, point);
    return;
  }
  ClientToScreen(&point);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command. A dismissed
  // menu gives 0, which ends in the last branch below without a refresh.
  const uint32_t chosen =
      menu.TrackPopupMenu(mfc::TPM_LEFTALIGN | mfc::TPM_RIGHTBUTTON | mfc::TPM_RETURNCMD, point.x, point.y, this);
  // The options are looked up again, because the menu runs its own message loop and the active
  // model may have changed meanwhile.
  CRenderingOptions* options = CurrentOptions();
  if (options == nullptr) return;
  // The debug flags change quietly: nothing else follows them.
  if (chosen == kHideSoftEdges) options->SetHideSoftEdges(!options->GetHideSoftEdges());
  else if (chosen == kAverageNormals) options->SetAverageSoftNormals(!options->GetAverageSoftNormals());
  else return;
  RefreshViews();
}

}  // namespace mirova::viewer
