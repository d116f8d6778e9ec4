/*
 * Lets the user set the eye height by typing it, and walks the camera through the model while the
 * left button or an arrow key is held. Mouse and key events only record points, flags and held
 * keys; StartWalking then makes the tool the view's animation, and NextFrame turns that record
 * into one camera step at a time. Speeds come from the drag or the keys, distances from the frame
 * time and the model's size, and FollowGround corrects level steps for walls and floors. The
 * height the walk keeps is eyeHeight_, measured on activation and after sideways or vertical
 * slides, or typed. StopWalking must run before the tool is suspended, deactivated or destroyed.
 */
#include <algorithm>
#include <cmath>

#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/string_table.h"
#include "model/components/component.h"
#include "model/components/instance_path.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/standard_view_axes.h"
#include "model/scenes/units_formatters.h"
#include "model/scenes/view_definition.h"
#include "model/topology/bounded_line3d.h"
#include "ui/framework/timer_service.h"
#include "ui/framework/wnd.h"
#include "viewer/tools/camera_tools.h"

using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

constexpr double kWalkPi = 3.14159265358979323846;
constexpr double kEyeMoveSeconds = 0.5;
constexpr double kWalkFrameTime = 0.0625;
// Compared with the z of the unit view direction: about the sine of 45 degrees, so a view counts
// as level up to 45 degrees above or below the horizon.
constexpr double kSteepView = 0.707;
// Share of the eye height that one step may climb or drop, and also the height above the ground at
// which walls are looked for.
constexpr double kStepShare = 0.333;
constexpr double kNearMargin = 1.1;
// Windows virtual key codes, as are the arrow keys below. The kArrow values are bits, so that
// several held arrows fit in arrowKeys_.
constexpr int32_t kWalkShiftKey = 16;
constexpr int32_t kWalkCtrlKey = 17;
constexpr int32_t kWalkAltKey = 18;
constexpr int32_t kLeftKey = 37;
constexpr int32_t kUpKey = 38;
constexpr int32_t kRightKey = 39;
constexpr int32_t kDownKey = 40;
constexpr int32_t kArrowLeft = 1;
constexpr int32_t kArrowRight = 2;
constexpr int32_t kArrowUp = 4;
constexpr int32_t kArrowDown = 8;
constexpr double kCrossPixels = 8.0;

// Zero for any other key, so the result can be or-ed into arrowKeys_ or masked out of it without a
// test.
int32_t ArrowBit(int32_t key) {
  switch (key) {
    case kLeftKey:
      return kArrowLeft;
    case kUpKey:
      return kArrowUp;
    case kRightKey:
      return kArrowRight;
    case kDownKey:
      return kArrowDown;
    default:
      return 0;
  }
}

double WalkDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Nearly linear for short drags and steeper for long ones, with the sign kept: 0.1 gives 0.102,
// 0.5 gives 0.75 and -0.5 gives -0.75.
double DragSpeed(double x) { return 2.0 * x * x * x + x; }

CVector3d AsVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

CComponent* RootOf(IDesignView* view) {
  CVellomarModel* model = view != nullptr ? view->GetModel() : nullptr;
  return model != nullptr ? model->GetRootComponent() : nullptr;
}

// The first hit from the origin along the direction, within `length` when
// it is positive.
bool FirstHit(CComponent* root, const CPoint3d& origin, const CVector3d& direction, double length, CPoint3d& hit) {
  if (root == nullptr) return false;
  CVector3d unit = direction;
  // The direction may have any length, but a zero vector has no ray and counts as no hit.
  if (!unit.Normalize()) return false;
  CInstancePath path;
  if (length <= 0.0) return root->IntersectRay(origin, CUnitVector3d(unit), 1.0, hit, path, 0);
  return root->IntersectRay(CBoundedLine3d::FromPoints(origin, origin + unit * length), 1.0, hit, path, 0);
}

}  // namespace

// --- eye height ----------------------------------------------------------------------

void CCameraEyeHeightTool::Activate() {
  // The forced flag makes OnCameraChanged write the text even when the height equals the one last
  // shown. Without a view the flag stays set, and the next camera change with a view writes it.
  CCameraTool::Activate();
  UpdateValueEntry(1);
  SetValueLabel(mirova::utils::GetString("Eye Height"));
  displayForced_ = 1;
  OnCameraChanged(GetView());
}

void CCameraEyeHeightTool::Deactivate() {
  CCameraTool::Deactivate();
  UpdateValueEntry(0);
}

// Runs after each camera motion, so the text is formatted again only when the eye's z has really
// changed or the display is forced.
void CCameraEyeHeightTool::OnCameraChanged(IDesignView* view) {
  if (view == nullptr) return;
  const double z = view->GetViewDefinitionConst()->GetCamera().Eye.z;
  if (displayForced_ == 0 && std::fabs(z - shownEyeHeight_) <= mirova::geometry::kTolerance) return;
  displayForced_ = 0;
  shownEyeHeight_ = z;
  SetValueText(LengthFormatterFromModel(view->GetModel()).FormatLength(z));
}

void CCameraEyeHeightTool::AnimateEyeToHeight(IDesignView* view, double z) {
  CCamera camera = view->GetViewDefinitionConst()->GetCamera();
  // Eye and target rise by the same amount, which keeps the view direction: with the eye at 60 and
  // the target at 50, a height of 70 moves them to 70 and 60.
  const CVector3d rise(0.0, 0.0, z - camera.Eye.z);
  camera.Eye = camera.Eye + rise;
  camera.Target = camera.Target + rise;
  view->SetCamera(camera, kEyeMoveSeconds);
}

void CCameraEyeHeightTool::OnTypedValue(const mirova::utils::mirova_ustring& text) {
  IDesignView* view = GetView();
  if (view == nullptr) return;
  double typed = 0.0;
  const bool read = LengthFormatterFromModel(view->GetModel()).ParseLength(text, typed) && std::isfinite(typed);
  const double z = view->GetViewDefinitionConst()->GetCamera().Eye.z;
  if (read && typed != z) {
    view->LeaveImagePanZoom(-1, -1);
    // Saved before the animation starts to change the camera.
    previousEyeHeight_ = z;
    AnimateEyeToHeight(view, typed);
  }
  // The box shows the height again in place of the typed text, which a
  // refused text would otherwise leave behind.
  displayForced_ = 1;
  OnCameraChanged(view);
}

// --- walk ----------------------------------------------------------------------------

CCameraWalkTool::~CCameraWalkTool() {
  // A tool destroyed mid-walk must not stay the view's animation.
  if (walking_ != 0) StopWalking();
}

// With the eye at z 100 above a floor at z 40 this gives 60. With nothing below, or no model, it
// gives 100, as if the ground lay at z 0.
double CCameraWalkTool::MeasureEyeHeight(IDesignView* view) const {
  const CPoint3d eye = view->GetViewDefinitionConst()->GetCamera().Eye;
  CPoint3d hit;
  if (FirstHit(RootOf(view), eye, CVector3d(0, 0, -1), 0.0, hit)) return eye.Distance(hit);
  return eye.z;
}

void CCameraWalkTool::RestartFrameTimer() {
  mirova::mfc::LARGE_INTEGER value;
  hasCounter_ = mirova::mfc::QueryPerformanceFrequency(&value) && value.QuadPart > 0 ? 1 : 0;
  counterFrequency_ = value.QuadPart;
  if (hasCounter_ != 0 && mirova::mfc::QueryPerformanceCounter(&value)) frameCounter_ = value.QuadPart;
  // Taken even when the performance counter works, so that ReadFrameTimer has a start to fall back
  // on if a later counter read fails.
  frameTicks_ = mirova::mfc::GetTickCount();
}

double CCameraWalkTool::ReadFrameTimer() const {
  if (hasCounter_ != 0) {
    mirova::mfc::LARGE_INTEGER now;
    if (mirova::mfc::QueryPerformanceCounter(&now))
      return static_cast<double>(now.QuadPart - frameCounter_) / static_cast<double>(counterFrequency_);
  }
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
  // ms, or 0.032 seconds.
  return static_cast<uint32_t>(mirova::mfc::GetTickCount() - frameTicks_) / 1000.0;
}

// Calls the base tool's Activate rather than the eye-height tool's, because the box shows the
// height above the ground here and not the eye's z. The inherited Resume also comes through here,
// so the height is measured again after another tool may have moved the camera.
void CCameraWalkTool::Activate() {
  run_ = 0;
  crossDrawn_ = 0;
  CCameraTool::Activate();
  UpdateValueEntry(1);
  SetValueLabel(mirova::utils::GetString("Eye Height"));
  if (IDesignView* view = GetView()) {
    eyeHeight_ = MeasureEyeHeight(view);
    // Set one unit off, so that OnCameraChanged sees a difference and writes the text.
    shownWalkEyeHeight_ = eyeHeight_ + 1.0;
    OnCameraChanged(view);
  }
  UpdatePrompt();
}

void CCameraWalkTool::Deactivate() {
  if (walking_ != 0) StopWalking();
  if (crossDrawn_ != 0) {
    // The cross was drawn into the view's picture, so a redraw is needed to remove it.
    if (IDesignView* view = GetView()) view->Invalidate(false);
    crossDrawn_ = 0;
  }
  CCameraTool::Deactivate();
  UpdateValueEntry(0);
}

void CCameraWalkTool::Suspend() {
  // Otherwise the view would go on stepping a tool that is no longer the active one.
  if (walking_ != 0) StopWalking();
  CCameraTool::Suspend();
}

bool CCameraWalkTool::ShowContextMenu(int32_t flags, WindowPoint point, IDesignView* view) {
  // Ends the walk first, so that the camera stands still while the menu is open.
  if (walking_ != 0) StopWalking();
  return CCameraTool::ShowContextMenu(flags, point, view);
}

// Compares the kept height and not the camera's z: walking up a ramp changes z but leaves the text
// alone.
void CCameraWalkTool::OnCameraChanged(IDesignView* view) {
  if (view == nullptr || std::fabs(eyeHeight_ - shownWalkEyeHeight_) <= mirova::geometry::kTolerance) return;
  shownWalkEyeHeight_ = eyeHeight_;
  SetValueText(LengthFormatterFromModel(view->GetModel()).FormatLength(eyeHeight_));
}

// Replaces the base tool's drag, so it keeps the press point, last point and dragging state
// itself. In a parallel view it only shows a tip and starts nothing. Running does not come from
// the flags: run_ follows the Ctrl key events.
void CCameraWalkTool::OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view) {
  if (!view->GetViewDefinitionConst()->GetCamera().Perspective) {
    ShowTipAt(GetLastPoint(), mirova::utils::GetString("The walk tool is only active\nin a perspective view."));
    return;
  }
  // Capture keeps moves and the release coming when the pointer leaves the window. It and the
  // switched-off autopan are both undone in OnLButtonUp.
  view->CaptureMouse();
  view->SwapAutopanEnabled(false);
  SetPressPoint(point);
  // Equal to the press point, so the walk begins at speed zero until the mouse moves.
  SetLastPoint(point);
  SetDragging(true);
  mouseFlags_ = flags;
  StartWalking();
}

void CCameraWalkTool::OnLButtonUp(int32_t flags, WindowPoint /*point*/, IDesignView* view) {
  mirova::mfc::ReleaseCapture();
  view->SwapAutopanEnabled(true);
  SetDragging(false);
  mouseFlags_ = flags;
  StopWalking();
  // Committed after the walk has ended, when no further step can change the camera.
  view->CommitCamera();
}

// Moves nothing itself; the next NextFrame reads the point and flags recorded here.
void CCameraWalkTool::OnMouseMove(int32_t flags, WindowPoint point, IDesignView* /*view*/) {
  SetLastPoint(point);
  mouseFlags_ = flags;
  SetCursor(CursorForMode(kWalk));
}

// Modifier keys go into the same flags that mouse events fill, since a walk by keys alone may see
// no mouse event. Repeated key-downs are harmless: StartWalking returns at once while the walk
// holds the view's animation.
bool CCameraWalkTool::OnKeyDown(int32_t key, int32_t /*repeat*/, int32_t /*keyFlags*/, IDesignView* /*view*/) {
  if (key == kWalkShiftKey) mouseFlags_ |= kShift;
  else if (key == kWalkCtrlKey) run_ = 1;
  // Alt held over the keys walks through walls as it does over a drag.
  else if (key == kWalkAltKey) mouseFlags_ |= kAlt;
  arrowKeys_ |= ArrowBit(key);
  if (arrowKeys_ != 0) StartWalking();
  return false;
}

bool CCameraWalkTool::OnKeyUp(int32_t key, int32_t /*repeat*/, int32_t /*keyFlags*/, IDesignView* /*view*/) {
  if (key == kWalkShiftKey) mouseFlags_ &= ~kShift;
  else if (key == kWalkCtrlKey) run_ = 0;
  else if (key == kWalkAltKey) mouseFlags_ &= ~kAlt;
  const int32_t released = ArrowBit(key);
  // True when no other arrow is held and no drag is going on, which are the two things that keep a
  // walk alive.
  if ((arrowKeys_ & ~released) == 0 && !IsDragging()) {
    // A key tapped between two ticks of the view's timer has had no step
    // yet: it still takes one, with the key still counted as held.
    IDesignView* view = GetView();
    if (released != 0 && walking_ != 0 && frameCount_ == 0 && view != nullptr && view->GetAnimation() == this) {
      NextFrame(view);
      view->Invalidate(false);
    }
    // Cleared only after the step above, which takes its speed from this bit.
    arrowKeys_ &= ~released;
    StopWalking();
    return false;
  }
  arrowKeys_ &= ~released;
  return false;
}

void CCameraWalkTool::StartWalking() {
  IDesignView* view = GetView();
  // Another animation (a typed eye height) may have taken the view's slot.
  if (view == nullptr || (walking_ != 0 && view->GetAnimation() == this)) return;
  view->SetAnimation(this);
  // Zero marks a walk that has not stepped yet; OnKeyUp tests it to give a tapped key its step.
  frameCount_ = 0;
  lastFrameTime_ = 0.0;
  RestartFrameTimer();
  walking_ = 1;
  view->Invalidate(false);
}

void CCameraWalkTool::StopWalking() {
  IDesignView* view = GetView();
  if (walking_ == 0 || view == nullptr) return;
  // Cleared first: the view releases the animation it drops.
  walking_ = 0;
  // A typed height may have put its own animation in the slot, and that one must not be dropped.
  if (view->GetAnimation() == this) view->SetAnimation(nullptr);
  lastFrameTime_ = ReadFrameTimer();
  OnCameraChanged(view);
}

// Window y grows downwards, so dragging up is forward. In a viewport 800 pixels high, 200 pixels
// up is 0.25, which gives 0.28125, or 1.125 when running. Up and Down held together cancel out.
double CCameraWalkTool::GetForwardSpeed() {
  double speed = 0.0;
  if (IsDragging()) {
    IDesignView* view = GetView();
    const double height = view != nullptr ? view->GetViewDefinitionConst()->GetViewportHeight() : 0.0;
    if (height > 0.0) speed = DragSpeed((GetPressPoint().y - GetLastPoint().y) / height);
  } else {
    if ((arrowKeys_ & kArrowUp) != 0) speed += 0.4;
    if ((arrowKeys_ & kArrowDown) != 0) speed -= 0.4;
  }
  return run_ != 0 ? speed * 4.0 : speed;
}

// Positive to the right. Without Shift it sets the rate of turning, with Shift the rate of
// sliding.
double CCameraWalkTool::GetSidewaysSpeed() {
  double speed = 0.0;
  if (IsDragging()) {
    IDesignView* view = GetView();
    const double width = view != nullptr ? view->GetViewDefinitionConst()->GetViewportWidth() : 0.0;
    if (width > 0.0) speed = DragSpeed((GetLastPoint().x - GetPressPoint().x) / width);
  } else {
    if ((arrowKeys_ & kArrowRight) != 0) speed += 0.5;
    if ((arrowKeys_ & kArrowLeft) != 0) speed -= 0.5;
  }
  return run_ != 0 ? speed * 4.0 : speed;
}

// NextFrame counts the step before asking, so the first step sees 1 and takes the average; from
// the second on the measured time is used.
double CCameraWalkTool::GetStepTime(IDesignView* view) {
  // The first step's time includes the wait before it: not a frame's.
  if (frameCount_ > 1) return lastFrameTime_;
  const double average = view->GetAverageFrameTime();
  return std::fabs(average) <= mirova::geometry::kTolerance ? kWalkFrameTime : average;
}

// v is the whole move of this step, already scaled by s, so it points backwards when s is
// negative. The wall test comes first because it may shorten v, and the ground is then looked for
// under the shortened end.
bool CCameraWalkTool::FollowGround(IDesignView* view, CVector3d& v, double s) {
  const CCamera& camera = view->GetViewDefinitionConst()->GetCamera();
  CComponent* root = RootOf(view);
  const double d = eyeHeight_ * kStepShare;
  // About a third of the eye height above the ground: the ray passes over lower obstacles, which
  // the step then climbs.
  const CPoint3d knee = camera.Eye - CVector3d(0, 0, eyeHeight_ - d);
  const double e = kNearMargin * view->GetViewDefinitionConst()->GetNearPlane();
  // e is the least distance to keep, just over the near plane so that a wall is not cut open; a
  // also covers the step itself. With nothing hit, f stays at 2a and the way counts as free.
  const double a = std::max(e, kNearMargin * std::fabs(s));
  double f = 2.0 * a;
  CPoint3d hit;
  if (FirstHit(root, knee, v, 2.0 * f, hit)) f = knee.Distance(hit);
  if (a > f) {
    SetCursor(kBlockedCursor);
    if (e > f) return false;
    v.Normalize();
    // Stops at distance e from the wall. With the near plane at 1 and a step of 10, e is 1.1 and a
    // is 11; a wall 5 away leaves a move of 3.9.
    v = v * (f - e);
  } else {
    SetCursor(CursorForMode(kWalk));
  }
  const CPoint3d moved = camera.Eye + v;
  const double ground = FirstHit(root, moved, CVector3d(0, 0, -1), 0.0, hit) ? moved.Distance(hit) : moved.z;
  // Brings the eye back to its height, by at most d a step. At height 60, ground that rises by 7
  // leaves 53 and lifts the eye by 7; past an edge 100 deep it sinks by about 20 a step until it
  // reaches the height again.
  v.z += std::clamp(eyeHeight_ - ground, -d, d);
  return true;
}

bool CCameraWalkTool::NextFrame(IDesignView* view) {
  // Must be read before RestartFrameTimer below, which begins the next measurement.
  lastFrameTime_ = ReadFrameTimer();
  ++frameCount_;
  // What is left of a sixteenth of a second, passed on at the end as the animation interval: a
  // frame of 0.02 seconds leaves 0.0425.
  const double remaining = lastFrameTime_ < kWalkFrameTime ? kWalkFrameTime - lastFrameTime_ : 0.0;
  RestartFrameTimer();
  view->LeaveImagePanZoom(-1, -1);

  CViewDefinition* definition = view->GetViewDefinition();
  const WindowPoint press = GetPressPoint();
  const WindowPoint last = GetLastPoint();
  const double t = GetStepTime(view);
  CComponent* root = RootOf(view);
  const mirova::geometry::CBoundingBox3d bounds = root != nullptr ? root->GetFreshBounds() : mirova::geometry::CBoundingBox3d();
  const double diagonal = bounds.IsValid() ? bounds.GetDiagonal() : 0.0;

  // A drag walks from where the button went down; held keys walk wherever
  // the mouse is, as after a click in the view that left it on the press point.
  const bool keys = !IsDragging() && arrowKeys_ != 0;
  // Without Shift, x turns the camera and y walks; with Shift both slide it.
  if ((mouseFlags_ & kShift) == 0) {
    if (keys || last.x != press.x) {
      // A held arrow has speed 0.5, so a step of 1/16 second turns about 0.049 radians, or 45
      // degrees a second.
      const double angle = GetSidewaysSpeed() * t * kWalkPi / 2.0;
      if (std::fabs(angle) > mirova::geometry::kTolerance) {
        // A copy, because SetCameraLookAt below changes the definition's own camera.
        const CCamera camera = definition->GetCamera();
        const CPoint3d target =
            CTransform::Rotation(camera.Eye, AsVector(camera.Up), -angle).TransformPoint(camera.Target);
        CVellomarModel* model = view->GetModel();
        const CUnitVector3d up =
            model != nullptr ? ComputeCameraUpVector(model, camera.Eye, target, AsVector(camera.Up)) : camera.Up;
        definition->SetCameraLookAt(camera.Eye, target, up);
      }
    }
    if (keys || last.y != press.y) {
      // Read again after the turn, so that the walk follows the new direction.
      const CCamera camera = definition->GetCamera();
      const CUnitVector3d direction = camera.GetDirection();
      const double along =
          bounds.IsValid() ? WalkDot(bounds.GetCenter() - camera.Eye, AsVector(direction)) : 0.0;
      // The pace grows with the model, or with the distance ahead to its centre when that is
      // larger. For a diagonal of 1000, an arrow's 0.4 and 1/16 second the step is 6.25, or 100 a
      // second.
      const double s = std::max(diagonal, along) * t / 4.0 * GetForwardSpeed();
      if (std::fabs(s) >= 1e-10) {
        CVector3d v = camera.Target - camera.Eye;
        const bool level = std::fabs(direction.z) < kSteepView;
        // A level view walks horizontally even when it looks slightly up or down; a steeper one
        // flies along its direction.
        if (level) v.z = 0.0;
        bool move = v.Normalize();
        v = v * s;
        // Steep moves and moves with Alt skip this and leave eyeHeight_ unchanged, so a later
        // level step draws the eye back towards that height.
        if (move && level && eyeHeight_ > 0.0 && (mouseFlags_ & kAlt) == 0) move = FollowGround(view, v, s);
        if (move) definition->SetCameraLookAt(camera.Eye + v, camera.Target + v, camera.Up);
      }
    }
  } else if (keys || last.x != press.x || last.y != press.y) {
    const CCamera camera = definition->GetCamera();
    const double u = diagonal * t / 4.0;
    CVector3d back = AsVector(camera.GetDirection()) * -1.0;
    CVector3d right = AsVector(camera.Up).Cross(back);
    right.Normalize();
    // Computed afresh, as the camera's own up need not be perpendicular to the view direction.
    CVector3d up = back.Cross(right);
    up.Normalize();
    const CVector3d move = right * (GetSidewaysSpeed() * u) + up * (GetForwardSpeed() * u);
    definition->SetCameraLookAt(camera.Eye + move, camera.Target + move, camera.Up);
    // A slide may change the height on purpose, so the new one becomes the height that later steps
    // keep.
    eyeHeight_ = MeasureEyeHeight(view);
  }
  OnCameraChanged(view);
  view->SetAnimationInterval(remaining);
  return true;
}

// Marks the press point, from which the drag's speed is measured, with a cross that faces the
// camera.
void CCameraWalkTool::Draw(IDesignView* view) {
  if (!IsDragging() || view == nullptr) return;
  const CViewDefinition* definition = view->GetViewDefinitionConst();
  const CCamera& camera = definition->GetCamera();
  const CVector3d direction = AsVector(camera.GetDirection());
  const mirova::geometry::CLine3d ray = view->GetPickRay(GetPressPoint().x, GetPressPoint().y);
  const CVector3d rayDirection = AsVector(ray.direction);
  const double along = WalkDot(rayDirection, direction);
  // A pick ray parallel to the cross's plane never meets it, and the division below would fail.
  if (std::fabs(along) < 1e-12) return;
  // Just behind the near plane, so the cross is not clipped and lies in front of nearly
  // everything.
  const double depth = definition->GetNearPlane() + 0.001;
  const double k = (WalkDot(camera.Eye - ray.origin, direction) + depth) / along;
  const CPoint3d centre = ray.origin + rayDirection * k;
  CVector3d back = direction * -1.0;
  CVector3d right = AsVector(camera.Up).Cross(back);
  right.Normalize();
  CVector3d up = back.Cross(right);
  up.Normalize();
  // Converts pixels to model length at that depth, which keeps the cross the same size on screen
  // at any zoom.
  const double reach = view->ScaledPixelsToModel(kCrossPixels, centre);
  if (mirova::gl::IDrawingHelper* helper = view->GetDrawingHelper()) helper->SetLightingEnabled(false);
  view->SetColor(view->GetForegroundColor());
  view->DrawLine(centre - right * reach, centre + right * reach);
  view->DrawLine(centre - up * reach, centre + up * reach);
  crossDrawn_ = 1;
}

void CCameraWalkTool::OnTypedValue(const mirova::utils::mirova_ustring& text) {
  IDesignView* view = GetView();
  if (view == nullptr) return;
  const double current = MeasureEyeHeight(view);
  double typed = 0.0;
  const bool read = LengthFormatterFromModel(view->GetModel()).ParseLength(text, typed) && std::isfinite(typed);
  if (read && typed != current) {
    const double z = view->GetViewDefinitionConst()->GetCamera().Eye.z;
    previousEyeHeight_ = current;
    // The animation takes an absolute z, so only the difference in height is added: at z 100 and
    // 60 above the floor, typing 70 moves the eye to 110.
    AnimateEyeToHeight(view, z - current + typed);
    // Set at once, so the box shows the typed height and later steps keep it without another
    // measurement.
    eyeHeight_ = typed;
  }
  // Shown again in any case, as for the eye-height tool.
  shownWalkEyeHeight_ = eyeHeight_ + 1.0;
  OnCameraChanged(view);
}
