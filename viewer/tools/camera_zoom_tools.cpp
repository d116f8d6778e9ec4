/*
 * Shows, reads and applies the camera's field of view for the zoom tools, and draws the band of
 * the window zoom. Typed text is parsed to degrees, limited to 1 to 120, applied through
 * ApplyFieldOfView and then shown again from the camera. The unit choice, degrees or focal length,
 * lives in displayMode_ and is kept in the preferences between tools. The window zoom needs its
 * press, move and release in that order, because the release uses the stored press point and
 * removes the band.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "common/geometry/tolerance.h"
#include "common/prefs/preferences.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/string_table.h"
#include "graphics/classic/tool_drawing.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/tool_manager.h"

namespace {

constexpr uint16_t kSolidBand = 0xFFFF;

// The number at the start of the text (blanks skipped), read with the C
// locale's decimal point whatever the user's locale is.
bool ReadLeadingNumber(const std::string& text, double& value) {
  // Text after the number is ignored, so "35 mm" reads as 35. On failure the caller's value stays
  // untouched.
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  double read = 0.0;
  if (!(stream >> read) || !std::isfinite(read)) return false;
  value = read;
  return true;
}

// The translated string itself becomes the printf format, so each translation must keep exactly
// one conversion for a double. Results beyond 63 characters are cut.
mirova::utils::mirova_ustring FormatLocalised(const char* format, double value) {
  const std::string localised = mirova::utils::GetString(format).ToUtf8();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, localised.c_str(), value);
  return mirova::utils::mirova_ustring(buffer);
}

}  // namespace

CCameraZoomTool::CCameraZoomTool(int32_t kind)
    : CCameraTool(kind), displayMode_(mirova::prefs::Get().GetInt(u"Tools", u"FovDisplayMode", 0)) {}

CCameraZoomTool::~CCameraZoomTool() { mirova::prefs::Get().SetInt(u"Tools", u"FovDisplayMode", displayMode_); }

void CCameraZoomTool::UpdateFovLabel() {
  SetValueLabel(mirova::utils::GetString(displayMode_ != 0 ? "Focal Length" : "Field of View"));
}

// Rewrites the text only when the angle moved by more than the tolerance, unless displayForced_
// asks for it. The flag is used up by one call with a view.
void CCameraZoomTool::UpdateFovDisplay(IDesignView* view) {
  if (view == nullptr) return;
  const CCamera& camera = view->GetViewDefinitionConst()->GetCamera();
  if (camera.Perspective) {
    if (displayForced_ != 0 || !StatusBar::IsValueEnabled()) {
      UpdateFovLabel();
      UpdateValueEntry(1);
    }
    const double a = camera.FOV;
    // shownValue_ holds degrees in both modes, so a change of unit alone passes unnoticed here and
    // needs displayForced_.
    if (displayForced_ != 0 || std::fabs(a - shownValue_) > mirova::geometry::kTolerance) {
      shownValue_ = a;
      SetValueText(displayMode_ != 0 ? FormatLocalised("%.0f mm", camera.FocalLengthFromFov(a))
                                     : FormatLocalised("%.2f deg.", a));
    }
  } else if (StatusBar::IsValueEnabled()) {
    SetValueText({});
    UpdateValueEntry(0);
    SetValueLabel({});
    // No angle from 1 to 120 is near -1, so the text is written again once the camera returns to
    // perspective.
    shownValue_ = -1.0;
  }
  displayForced_ = 0;
}

void CCameraZoomTool::Activate() {
  if (IDesignView* view = GetView()) {
    displayForced_ = 1;
    UpdateFovDisplay(view);
  }
  CCameraTool::Activate();
}

void CCameraZoomTool::Deactivate() {
  UpdateValueEntry(0);
  CCameraTool::Deactivate();
}

void CCameraZoomTool::OnTypedValue(const mirova::utils::mirova_ustring& text) {
  IDesignView* view = GetView();
  if (view == nullptr) return;
  view->LeaveImagePanZoom(-1, -1);
  SetCursor(CursorForMode(kZoom));
  double degrees = 0.0;
  if (ReadTypedFieldOfView(text, view->GetViewDefinitionConst()->GetCamera(), degrees)) {
    // The limit acts on degrees, after any conversion from millimetres: a typed 200 gives 120, and
    // 0.2 gives 1.
    ApplyFieldOfView(view, std::clamp(degrees, 1.0, 120.0));
    view->Invalidate(false);
  }
  // A refused text leaves the box, which shows the field of view again; the
  // mode may also have changed while the angle did not.
  displayForced_ = 1;
  UpdateFovDisplay(view);
}

// A unit in the text also becomes the display unit, but only once a number was read: "abc mm"
// changes nothing. A bare "35" is taken in the current unit. "mm" is tested first and wins if both
// units occur.
bool CCameraZoomTool::ReadTypedFieldOfView(const mirova::utils::mirova_ustring& text, const CCamera& camera,
                                           double& degrees) {
  const std::string typed = text.ToUtf8();
  double number = 0.0;
  if (typed.find("mm") != std::string::npos) {
    if (!ReadLeadingNumber(typed, number)) return false;
    degrees = camera.FovFromFocalLength(number);
    displayMode_ = 1;
    UpdateFovLabel();
  } else if (typed.find("deg") != std::string::npos) {
    if (!ReadLeadingNumber(typed, number)) return false;
    degrees = number;
    displayMode_ = 0;
    UpdateFovLabel();
  } else {
    if (!ReadLeadingNumber(typed, number)) return false;
    degrees = displayMode_ != 0 ? camera.FovFromFocalLength(number) : number;
  }
  return std::isfinite(degrees);
}

void CCameraZoomTool::ApplyFieldOfView(IDesignView* view, double degrees) {
  view->GetViewDefinition()->SetFOV(degrees);
  view->CommitCamera();
  view->Invalidate(false);
}

void CCameraFOVTool::ApplyFieldOfView(IDesignView* view, double degrees) {
  int cx = 0, cy = 0;
  view->GetViewDefinitionConst()->GetViewportCenter(cx, cy);
  view->LeaveImagePanZoom(cx, cy);
  // The reference must be picked before the angle changes, since the framing is kept at its
  // distance.
  PickPanReference(WindowPoint{cx, cy}, view);
  if (SetFieldOfViewKeepingFraming(view, degrees)) view->Invalidate(false);
}

// --- zoom window ---------------------------------------------------------------------

CCameraZoomWindowTool::~CCameraZoomWindowTool() { delete band_; }

void CCameraZoomWindowTool::OnLButtonDown(int32_t /*flags*/, WindowPoint point, IDesignView* view) {
  view->SwapAutopanEnabled(false);
  SetPressPoint(point);
  // Both corners start at the press point, and a band that already exists is kept.
  if (band_ == nullptr) {
    const vellomar::graphics::XorRectangle::Corner corner{point.x, point.y};
    band_ = new vellomar::graphics::XorRectangle(*view, corner, corner, mirova::gl::LineStipplePattern(kSolidBand));
  }
}

void CCameraZoomWindowTool::OnMouseMove(int32_t flags, WindowPoint point, IDesignView* /*view*/) {
  SetCursor(CursorForMode(kZoomWindow));
  if ((flags & kLeft) != 0 && band_ != nullptr) band_->SetSecondCorner({point.x, point.y});
}

void CCameraZoomWindowTool::OnLButtonUp(int32_t /*flags*/, WindowPoint point, IDesignView* view) {
  delete band_;
  band_ = nullptr;
  view->SwapAutopanEnabled(true);
  view->BeginCameraChange();
  view->ZoomWindow(GetPressPoint(), point);
  view->EndCameraChange(0);
  view->Invalidate(false);
  // Last: the stack may bury the tool.
  if (CToolManager* manager = GetManager()) manager->PopTool();
}
