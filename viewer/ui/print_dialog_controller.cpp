/*
 * Holds the state behind a print dialog: texts, checks and enabled flags by control id, plus the
 * printed size in inches. The constructor reads the saved units and size and works out from the
 * camera whether a true scale is possible; InitDialog then fits the size to the area's shape. Each
 * handler changes an option or a member and ends in Update, which derives the texts, sheet count
 * and enabled flags again and saves the size. The scale is a pair, a length on paper and the model
 * length it stands for, kept in PrintOptions and not here.
 */
#include "viewer/ui/print_dialog_controller.h"

#include <algorithm>
#include <cmath>

#include "common/prefs/preferences.h"
#include "common/utils/length_formatter.h"
#include "common/utils/string_table.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/units_formatters.h"
#include "model/styles/section_plane.h"
#include "ui/framework/message_box.h"
#include "viewer/app/render_print_view.h"
#include "viewer/view/print_options.h"

using mirova::utils::LengthFormatter;
using mirova::utils::mirova_ustring;

namespace {

constexpr const char16_t* kPrintSection = u"PrintOptions";
// Lengths up to and including this one are refused by ParseLength.
constexpr double kSmallestLength = 0.001;
// Inches of paper a partial sheet must pass before it counts.
constexpr double kSheetTolerance = 0.001;
// A unit direction with a component above this lies within about 0.08 degrees of an axis.
constexpr double kAxisLimit = 1.0 - 1e-6;
// This is 1 / sqrt(3), the size of each component when a unit direction leans equally on all three
// axes.
constexpr double kIsometricComponent = 0.57735026919;
constexpr double kIsometricTolerance = 1e-6;

// Changing the edits' texts fires their kill-focus handlers: one update at a time.
bool g_updating = false;

// A saved index outside the list becomes 0, because the index is later used to look up
// kUnitFactors.
uint32_t StoredUnit(const char16_t* key) {
  const int32_t index = mirova::prefs::Get().GetInt(kPrintSection, key, 0);
  return index < 0 || index >= PrintDialogController::kUnitCount ? 0u : static_cast<uint32_t>(index);
}

bool Finite(double value) { return std::isfinite(value); }

}  // namespace

// Without a print view only the units, size and precision are loaded, and the scene and scale
// members keep their defaults.
PrintDialogController::PrintDialogController(CRenderPrintView* printView, CVellomarModel* model, const CCamera& camera)
    : m_pPrintView(printView), model_(model) {
  m_nPrintoutUnit = StoredUnit(u"drawingUnits");
  m_nModelUnit = StoredUnit(u"modelUnits");
  m_nWidthUnit = StoredUnit(u"widthUnits");
  m_nHeightUnit = StoredUnit(u"heightUnits");
  m_dWidth = mirova::prefs::Get().GetDouble(kPrintSection, u"printWidth", 0.0);
  m_dHeight = mirova::prefs::Get().GetDouble(kPrintSection, u"printHeight", 0.0);
  if (model_ != nullptr) precision_ = LengthFormatterFromModel(model_).GetPrecision();
  if (printView == nullptr) return;

  const CPageList* scenes = model_ != nullptr ? model_->GetPageList() : nullptr;
  m_nSceneCount = scenes != nullptr ? scenes->Count() : 0;
  // A model without scenes counts as one, so the range 1 to 1 stays valid; m_bNoScenes lets
  // InitDialog disable the scene controls.
  if (m_nSceneCount <= 0) {
    m_nSceneCount = 1;
    m_bNoScenes = true;
  }
  m_nSceneFrom = 1;
  m_nSceneTo = m_nSceneCount;

  const CSectionPlane* section = model_ != nullptr ? model_->GetActiveSectionPlane() : nullptr;
  m_bHasSectionPlane = section != nullptr;
  if (!m_bHasSectionPlane) PrintOptions::SetSectionSlice(false);
  // The adjustment is shared state, so one left by an earlier isometric view is reset before this
  // camera is judged.
  PrintOptions::SetScaleAdjustment(1.0);

  const mirova::geometry::CUnitVector3d direction = camera.GetDirection();
  // A slice facing the camera prints at one scale in perspective too.
  m_bSectionFacesCamera = section != nullptr && section->GetPlane().GetNormal().IsParallelTo(direction);
  if (camera.Perspective) return;
  // Signs are dropped, so opposite views count alike: front and back, or all eight isometric
  // corners.
  const double x = std::abs(direction.x), y = std::abs(direction.y), z = std::abs(direction.z);
  if (x > kAxisLimit || y > kAxisLimit || z > kAxisLimit) {
    m_bTrueScale = true;
  } else if (std::abs(x - kIsometricComponent) <= kIsometricTolerance &&
             std::abs(y - kIsometricComponent) <= kIsometricTolerance &&
             std::abs(z - kIsometricComponent) <= kIsometricTolerance) {
    m_bTrueScale = true;
    PrintOptions::SetScaleAdjustment(kIsometricAdjustment);
  }
}

// Update is called before the checks are filled in, which works because it reads the options and
// not checks_.
mirova_ustring PrintDialogController::InitDialog() {
  quality_ = std::clamp(PrintOptions::PrintQuality(), 0, 4);
  if (m_bNoScenes)
    for (const uint32_t id : {kCurrentView, kScenes, kSceneFrom, kSceneTo}) Enable(id, false);
  Enable(kSectionSlice, m_bHasSectionPlane);
  checks_[kCurrentView] = m_nPrintWhat == 0;
  checks_[kScenes] = m_nPrintWhat == 1;
  if (m_pPrintView != nullptr) {
    m_dFitScale = m_pPrintView->ComputeFitScale();
    m_dAspect = Aspect();
    if (PrintOptions::FitToPage()) PaperSize(m_dWidth, m_dHeight);
    // Shrinks whichever side is too long for the area's shape. A saved 8 by 10 with an aspect of
    // 0.5 becomes 8 by 4; 8 by 2 becomes 4 by 2.
    if (m_dHeight > m_dAspect * m_dWidth)
      m_dHeight = m_dAspect * m_dWidth;
    else
      m_dWidth = m_dHeight / m_dAspect;
  }
  Update();
  checks_[kHighAccuracy] = PrintOptions::VectorMode();
  checks_[kFitToPage] = PrintOptions::FitToPage();
  checks_[kModelExtents] = PrintOptions::ModelExtents();
  // Update returns early without a print view, so the size is saved here as well.
  StoreSize();
  checks_[kSectionSlice] = PrintOptions::SectionSlice();
  return m_bPreview ? mirova::utils::GetString("Print Preview") : mirova_ustring();
}

// --- the print view's answers -------------------------------------------------------------

void PrintDialogController::ReadArea(double& width, double& height) {
  width = height = 0.0;
  if (m_pPrintView != nullptr) m_pPrintView->GetPrintAreaSize(width, height);
}

double PrintDialogController::Aspect() {
  // An area without size has no shape: keep the sheet's.
  const double aspect = m_pPrintView != nullptr ? m_pPrintView->GetAspect() : 1.0;
  // The answer is above zero and finite, so callers may divide by it.
  return Finite(aspect) && aspect > 0.0 ? aspect : 1.0;
}

// Needs a print view: both callers check for one first.
void PrintDialogController::PaperSize(double& width, double& height) {
  width = m_pPrintView->GetPageWidthInches();
  height = m_pPrintView->GetPageHeightInches();
}

mirova_ustring PrintDialogController::FormatLength(double inches, uint32_t unit) const {
  LengthFormatter formatter = LengthFormatterFromModel(model_);
  return formatter.FormatLengthTrimmed(inches, LengthFormatter::kDecimal, precision_, static_cast<int32_t>(unit), false);
}

// The output is written on success alone. Missing text, text that does not parse and lengths that
// are too small all answer false.
bool PrintDialogController::ParseLength(uint32_t id, uint32_t unit, double& inches) const {
  const auto text = texts_.find(id);
  if (text == texts_.end()) return false;
  double parsed = 0.0;
  LengthFormatter formatter = LengthFormatterFromModel(model_);
  if (!formatter.ParseLengthWith(text->second, parsed, LengthFormatter::kDecimal, static_cast<int32_t>(unit)) ||
      !Finite(parsed) || parsed <= kSmallestLength)
    return false;
  inches = parsed;
  return true;
}

// --- the update ---------------------------------------------------------------------------

void PrintDialogController::Update() {
  // The flag is shared by all controllers. KillFocus tests it too, so focus events fired while the
  // texts change cannot start a nested update.
  if (g_updating || m_pPrintView == nullptr) return;
  g_updating = true;
  PrintOptions::SetPrintQuality(quality_);
  StoreUnits();

  m_dFitScale = m_pPrintView->ComputeFitScale();
  m_dAspect = Aspect();
  double w = 0, h = 0;
  ReadArea(w, h);
  // The scale in use: p inches on paper stand for m inches of the model.
  double p = PrintOptions::SizeInPrint(), m = PrintOptions::SizeInModel();
  if (PrintOptions::FitToPage()) {
    double pw = 0, ph = 0;
    PaperSize(pw, ph);
    if (w > 0.0 && h > 0.0) {
      // The side with less room sets the size. A 4 by 2 area on an 8 by 10 sheet has ratios 10 / 2
      // = 5 and 8 / 4 = 2, so the width stays 8 and the height becomes 0.5 * 8 = 4.
      if (ph / h > pw / w)
        ph = m_dAspect * pw;
      else
        pw = ph / m_dAspect;
      m_dWidth = pw;
      m_dHeight = ph;
      // The scale is rewritten as 1 to m to match the fitted size. In that example, with an
      // adjustment of 1, m is 4 / 8 = 0.5. m_dWidth must already hold the new width.
      PrintOptions::SetSizeInPrint(1.0f);
      m = PrintOptions::ScaleAdjustment() * w / m_dWidth;
      PrintOptions::SetSizeInModel(static_cast<float>(m));
      p = 1.0;
    }
  }
  texts_[kPrintout] = FormatLength(p, m_nPrintoutUnit);
  texts_[kModel] = FormatLength(m, m_nModelUnit);
  texts_[kWidth] = FormatLength(m_dWidth, m_nWidthUnit);
  texts_[kHeight] = FormatLength(m_dHeight, m_nHeightUnit);

  // The sheets the area takes at the scale; a partial sheet counts past the tolerance.
  double s = m > 0.0 ? p / m : 0.0;
  // With fit to page the adjustment already went into m above, so it is not applied here again.
  if (m_bTrueScale && !PrintOptions::FitToPage()) s *= PrintOptions::ScaleAdjustment();
  double pw = 0, ph = 0;
  PaperSize(pw, ph);
  ReadArea(w, h);
  const auto sheets = [](double printed, double paper) {
    // An area or sheet without a usable size counts as one sheet, so the product below is never
    // zero.
    if (!Finite(printed) || printed <= 0.0 || paper <= 0.0) return 1;
    // The cap keeps the cast to int in range. On paper 8.5 wide, 17.0005 leaves a rest of 0.0005
    // and takes 2 sheets, while 17.01 leaves 0.01 and takes 3.
    const double whole = std::floor(std::min(printed / paper, 99999.0));
    return std::max(static_cast<int>(whole) + (printed - whole * paper > kSheetTolerance ? 1 : 0), 1);
  };
  const int tiles = sheets(w * s, pw) * sheets(h * s, ph);
  m_nTileFrom = 1;
  m_nTileTo = tiles;
  texts_[kTileFrom] = u"1";
  texts_[kTileTo] = mirova_ustring(std::to_string(tiles));

  const bool fit = PrintOptions::FitToPage();
  // A choice of tiles makes sense only for the current view printed at a free size.
  for (const uint32_t id : {kTileFrom, kTileTo, kAllTiles, kTilePages}) Enable(id, m_nPrintWhat == 0 && !fit);
  // The scale can be edited when it holds for the whole drawing: a true-scale camera, or a slice
  // that faces the camera.
  const bool scale = !fit && (m_bTrueScale || (PrintOptions::SectionSlice() && m_bSectionFacesCamera));
  for (const uint32_t id : {kPrintout, kPrintoutUnit, kModel, kModelUnit, kScaleLabel, kPrintoutLabel, kModelLabel})
    Enable(id, scale);
  for (const uint32_t id : {kWidth, kWidthUnit, kHeight, kHeightUnit, kPageSizeLabel, kWidthLabel, kHeightLabel})
    Enable(id, !fit);
  Enable(kQuality, !PrintOptions::VectorMode());
  Enable(kQualityLabel, !PrintOptions::VectorMode());
  StoreSize();
  g_updating = false;
}

void PrintDialogController::StoreSize() {
  mirova::prefs::Get().SetDouble(kPrintSection, u"printWidth", m_dWidth);
  mirova::prefs::Get().SetDouble(kPrintSection, u"printHeight", m_dHeight);
}

void PrintDialogController::StoreUnits() {
  mirova::prefs::IPreferences& prefs = mirova::prefs::Get();
  prefs.SetInt(kPrintSection, u"drawingUnits", static_cast<int32_t>(m_nPrintoutUnit));
  prefs.SetInt(kPrintSection, u"modelUnits", static_cast<int32_t>(m_nModelUnit));
  prefs.SetInt(kPrintSection, u"widthUnits", static_cast<int32_t>(m_nWidthUnit));
  prefs.SetInt(kPrintSection, u"heightUnits", static_cast<int32_t>(m_nHeightUnit));
}

// --- handlers -----------------------------------------------------------------------------

void PrintDialogController::SizeFromScale() {
  double w = 0, h = 0;
  ReadArea(w, h);
  const double m = PrintOptions::SizeInModel();
  if (m <= 0.0 || w <= 0.0 || h <= 0.0) return;
  const double factor = PrintOptions::ScaleAdjustment() * PrintOptions::SizeInPrint() / m;
  m_dWidth = factor * w;
  m_dHeight = factor * h;
}

// Takes over an edited text when its field is left. If the text cannot be used, the stored value
// stays and Update writes it back into the field.
void PrintDialogController::KillFocus(uint32_t id) {
  if (g_updating) return;
  double w = 0, h = 0;
  ReadArea(w, h);
  double length = 0.0;
  switch (id) {
    case kWidth:
    case kHeight: {
      if (!ParseLength(id, id == kWidth ? m_nWidthUnit : m_nHeightUnit, length)) break;
      // The aspect is read afresh so that the other side follows the area's present shape.
      m_dAspect = Aspect();
      if (id == kWidth) {
        m_dWidth = length;
        m_dHeight = m_dAspect * m_dWidth;
      } else {
        m_dHeight = length;
        m_dWidth = m_dHeight / m_dAspect;
      }
      // An area without width keeps the scale it had.
      if (w > 0.0) {
        PrintOptions::SetSizeInPrint(1.0f);
        // A 100 inch area printed 10 wide, with an adjustment of 1, gives 1 to 10.
        PrintOptions::SetSizeInModel(static_cast<float>(w / (m_dWidth / PrintOptions::ScaleAdjustment())));
      }
      break;
    }
    case kPrintout:
      if (ParseLength(id, m_nPrintoutUnit, length)) PrintOptions::SetSizeInPrint(static_cast<float>(length));
      SizeFromScale();
      break;
    case kModel:
      if (ParseLength(id, m_nModelUnit, length)) PrintOptions::SetSizeInModel(static_cast<float>(length));
      SizeFromScale();
      break;
    default:
      return;
  }
  Update();
}

void PrintDialogController::SelectUnit(uint32_t listId, int index) {
  if (index < 0 || index >= kUnitCount) return;
  const auto unit = static_cast<uint32_t>(index);
  // The number shown stays; the length it means changes.
  const auto keep = [&](uint32_t& current) {
    // The ratio must be taken before current is overwritten. With factors of 1 and 12, a length of
    // 5 becomes 60, which still reads as 5 in the new unit.
    const double ratio = kUnitFactors[unit] / kUnitFactors[current];
    current = unit;
    return ratio;
  };
  switch (listId) {
    case kWidthUnit:
      m_dWidth *= keep(m_nWidthUnit);
      m_dHeight = m_dWidth * Aspect();
      break;
    case kHeightUnit:
      m_dHeight *= keep(m_nHeightUnit);
      m_dWidth = m_dHeight / Aspect();
      break;
    case kPrintoutUnit: {
      const double ratio = keep(m_nPrintoutUnit);
      // The text is written in the new unit and then handled as if typed, so KillFocus parses it,
      // stores the length and recomputes the size.
      texts_[kPrintout] = FormatLength(PrintOptions::SizeInPrint() * ratio, m_nPrintoutUnit);
      KillFocus(kPrintout);
      return;
    }
    case kModelUnit: {
      const double ratio = keep(m_nModelUnit);
      texts_[kModel] = FormatLength(PrintOptions::SizeInModel() * ratio, m_nModelUnit);
      KillFocus(kModel);
      return;
    }
    default:
      return;
  }
  Update();
}

void PrintDialogController::SelectQuality(int index) {
  if (index < 0 || index > 4) return;
  quality_ = index;
  Update();
}

// The two choices of what to print act as a pair and ignore checked; the other ids store it.
// Options are set before Update, which reads them.
void PrintDialogController::Click(uint32_t id, bool checked) {
  switch (id) {
    case kCurrentView:
      m_nPrintWhat = 0;
      Enable(kFitToPage, true);
      Enable(kModelExtents, true);
      break;
    case kScenes:
      m_nPrintWhat = 1;
      Enable(kFitToPage, false);
      Enable(kModelExtents, false);
      // Scenes are printed fitted to the page, so both options are forced and their boxes
      // disabled. Going back to the current view enables the boxes but does not restore the
      // earlier values.
      PrintOptions::SetFitToPage(true);
      PrintOptions::SetModelExtents(false);
      checks_[kFitToPage] = true;
      checks_[kModelExtents] = false;
      break;
    case kFitToPage:
      PrintOptions::SetFitToPage(checked);
      break;
    case kModelExtents:
      PrintOptions::SetModelExtents(checked);
      // The option can change the area, so the printed size is worked out anew at the same scale.
      SizeFromScale();
      break;
    case kSectionSlice:
      PrintOptions::SetSectionSlice(checked);
      break;
    case kHighAccuracy:
      PrintOptions::SetVectorMode(checked);
      break;
    default:
      return;
  }
  if (id == kCurrentView || id == kScenes) {
    checks_[kCurrentView] = m_nPrintWhat == 0;
    checks_[kScenes] = m_nPrintWhat == 1;
  } else {
    checks_[id] = checked;
  }
  Update();
}

// Reads both fields into the members even when the range is then refused. A field with no stored
// text keeps its present number.
bool PrintDialogController::ValidateSceneRange() {
  const auto number = [&](uint32_t id, int32_t fallback) {
    const auto text = texts_.find(id);
    if (text == texts_.end()) return fallback;
    try {
      return static_cast<int32_t>(std::stol(text->second.ToUtf8()));
    } catch (...) {
      // Text without a leading number, or one too large for long, becomes -1 and so fails the
      // range test.
      return int32_t{-1};
    }
  };
  m_nSceneFrom = number(kSceneFrom, m_nSceneFrom);
  m_nSceneTo = number(kSceneTo, m_nSceneTo);
  if (m_nSceneFrom >= 1 && m_nSceneFrom <= m_nSceneCount && m_nSceneTo >= m_nSceneFrom && m_nSceneTo <= m_nSceneCount)
    return true;
  mirova_ustring message;
  message.Format(mirova::utils::GetString("Invalid Scene Page Range.\nValid range %d to %d."), 1, m_nSceneCount);
  mirova::mfc::AfxMessageBox(message, mirova::mfc::MB_OK);
  return false;
}

// --- what the dialog shows ----------------------------------------------------------------------

mirova_ustring PrintDialogController::GetText(uint32_t id) const {
  const auto text = texts_.find(id);
  return text != texts_.end() ? text->second : mirova_ustring();
}

// An id that was never set counts as enabled, whereas GetCheck treats one as unchecked.
bool PrintDialogController::IsEnabled(uint32_t id) const {
  const auto state = enabled_.find(id);
  return state == enabled_.end() || state->second;
}

bool PrintDialogController::GetCheck(uint32_t id) const {
  const auto state = checks_.find(id);
  return state != checks_.end() && state->second;
}

// The answer is the list index for a unit control, and -1 for other ids.
int PrintDialogController::GetUnit(uint32_t listId) const {
  switch (listId) {
    case kWidthUnit:
      return static_cast<int>(m_nWidthUnit);
    case kHeightUnit:
      return static_cast<int>(m_nHeightUnit);
    case kPrintoutUnit:
      return static_cast<int>(m_nPrintoutUnit);
    case kModelUnit:
      return static_cast<int>(m_nModelUnit);
    default:
      return -1;
  }
}
