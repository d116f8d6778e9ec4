/*
 * Turns mouse drags into camera motions: orbit, pan, turn, walk, zoom and field of view. A press
 * records the pixel, picks the motion with its pivot or pan reference and captures the mouse; each
 * move then applies one small step from lastPoint_ to the new pixel, and the release closes the
 * change and commits the camera. The motion is worked out again on each move, so a key or second
 * button can switch it in mid-drag, and StartMode must then run before the next step, which relies
 * on the reference it picks. The tool listens for camera animation notices while it is active and
 * not suspended.
 */
#include "viewer/tools/camera_tool.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/standard_view_axes.h"
#include "model/scenes/view_definition.h"
#include "model/styles/style_manager.h"
#include "ui/framework/wnd.h"
#include "viewer/view/design_view.h"
#include "viewer/view/pick_helper.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_center_finder.h"
#include "viewer/view/view_settings.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

namespace {

constexpr double kCameraPi = 3.14159265358979323846;
constexpr int kPanApertureStart = 6;
constexpr int kPanApertureStep = 25;
constexpr double kLevelWalkBelow = 0.707;
constexpr int32_t kShiftKey = 16;
constexpr int32_t kCtrlKey = 17;

double ToolDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3d ToolVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

// The camera's right, up and back axes (back from the target to the eye).
struct CameraFrame {
  CVector3d right;
  CVector3d up;
  CVector3d back;
};

// The camera's Up need not be square to the view direction, but must not be parallel to it, or the
// first cross product vanishes. The up axis is rebuilt from the other two, so all three end up
// perpendicular. Looking along +y with Up +z gives back -y, right +x and up +z.
CameraFrame FrameOf(const CCamera& camera) {
  CameraFrame frame;
  frame.back = ToolVector(camera.GetDirection()) * -1.0;
  frame.right = ToolVector(camera.Up).Cross(frame.back);
  frame.right.Normalize();
  frame.up = frame.back.Cross(frame.right);
  frame.up.Normalize();
  return frame;
}

// Solves for the t at which origin + t * direction lies in the plane through point. A ray almost
// parallel to the plane returns false and leaves out untouched. t may be negative, so the hit can
// lie behind the ray's origin.
bool MeetViewPlane(const CLine3d& ray, const CPoint3d& point, const CVector3d& normal, CPoint3d& out) {
  const double along = ToolDot(ToolVector(ray.direction), normal);
  if (std::fabs(along) < 1e-12) return false;
  const double t = ToolDot(point - ray.origin, normal) / along;
  out = ray.origin + ToolVector(ray.direction) * t;
  return true;
}

// The up vector after a motion: upright to the reference axes with a model,
// else unchanged.
CUnitVector3d UprightUp(IDesignView* view, const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up) {
  CVellomarModel* model = view->GetModel();
  if (model == nullptr) return up;
  return ComputeCameraUpVector(model, eye, target, ToolVector(up));
}

}  // namespace

int32_t CCameraTool::CursorForMode(int32_t mode) {
  switch (mode) {
    case kOrbit:
      return 419;
    case kPan:
      return 1003;
    case kTurn:
      return 418;
    case kWalk:
      return 420;
    case kZoom:
    case kFieldOfView:
      return 421;
    case kZoomWindow:
      return 422;
    default:
      return 0;
  }
}

// kind_ is the motion the tool was made for, mode_ the one the current drag performs. They can
// differ for an orbit tool alone, since GetMode returns kind_ unchanged for the others.
CCameraTool::CCameraTool(int32_t kind) : kind_(kind), mode_(kind) {}

// The notification centre was given this pointer, so it has to be withdrawn before the object
// goes.
CCameraTool::~CCameraTool() { Unregister(); }

// The registered_ flag lets Activate, Resume, Suspend, Deactivate and the destructor call this
// pair in any order: a suspended tool that is then deactivated removes its observer once.
void CCameraTool::Register() {
  if (registered_ != 0) return;
  CNotificationCenter::GetInstance().AddObserver(kAnimationNotification, this);
  registered_ = 1;
}

void CCameraTool::Unregister() {
  if (registered_ == 0) return;
  CNotificationCenter::GetInstance().RemoveObserver(kAnimationNotification, this);
  registered_ = 0;
}

void CCameraTool::OnNotification(const char* name, void* payload) {
  if (name != nullptr && std::string_view(name) == kAnimationNotification) {
    // An animation notice without a payload ends here and is not handed to the base class; other
    // names, and a null name, are.
    if (payload != nullptr) OnCameraChanged(static_cast<AnimationNotice*>(payload)->view);
    return;
  }
  CTool::OnNotification(name, payload);
}

void CCameraTool::Activate() {
  CTool::Activate();
  Register();
  UpdatePrompt();
  // Read once per activation, so a changed preference takes effect when the tool is next
  // activated; Resume does not read it again.
  swapOrbitAndPan_ = mirova::prefs::Get().GetBool(u"Preferences", u"SwapOrbitAndDolly", false) ? 1 : 0;
}

void CCameraTool::Deactivate() {
  CTool::Deactivate();
  Unregister();
}

// The value box goes with the tool: a tool stacked over a zoom or walk tool
// would otherwise leave it open for values that nobody takes.
void CCameraTool::Suspend() {
  CTool::Suspend();
  Unregister();
}

void CCameraTool::Resume() {
  CTool::Resume();
  Register();
  ShowPromptAndCursor();
}

void CCameraTool::ShowPromptAndCursor() {
  // The stack cleared the status bar when the tool above left.
  UpdatePrompt();
  // Called for its side effect, which is to set the cursor for no keys and no buttons.
  GetMode(0);
}

int32_t CCameraTool::GetRequiredLOD() { return ViewSettings::GetRequiredCameraLOD(); }

void CCameraTool::UpdatePrompt() {
  const mirova::utils::mirova_ustring text = GetPromptText();
  // An empty prompt leaves whatever text the status bar already shows.
  if (!text.empty()) SetPrompt(text);
}

// Besides returning the motion for these flags, each call sets its cursor, and several callers
// want just that. For an orbit tool, Shift or an allowed left and middle press is compared with
// the swap preference: Shift without the swap gives pan, no Shift with the swap also gives pan,
// and when both or neither hold the result is orbit, or turn if that replaces it.
int32_t CCameraTool::GetMode(int32_t flags) {
  int32_t mode = kind_;
  if (kind_ == kOrbit) {
    const bool combination = (flags & kShift) != 0 ||
                             (buttonCombinationAllowed_ != 0 && (flags & kLeft) != 0 && (flags & kMiddle) != 0);
    if (combination != (swapOrbitAndPan_ != 0)) mode = kPan;
    else mode = turnInsteadOfOrbit_ != 0 ? kTurn : kOrbit;
  }
  SetCursor(CursorForMode(mode));
  return mode;
}

void CCameraTool::PickPivot(WindowPoint point, IDesignView* view) {
  CViewCenterFinder finder(view);
  pivot_ = finder.FindPivot(point.x, point.y);
}

// Needs pivot_ to be set first, because in perspective the visible height is taken at the pivot's
// distance. The radius is half that height, widened by the aspect ratio when the viewport is wider
// than tall: a visible height of 10 in a 1600 by 800 viewport gives 2 * 10 / 2 = 10.
void CCameraTool::ComputeTrackballRadius(IDesignView* view) {
  const CViewDefinition* definition = view->GetViewDefinitionConst();
  const CCamera& camera = definition->GetCamera();
  const double c = camera.Perspective ? definition->GetViewHeightAtDistance(camera.Eye.Distance(pivot_))
                                      : definition->GetOrthoHeight();
  trackballRadius_ = c / 2.0;
  const double width = definition->GetViewportWidth();
  const double height = definition->GetViewportHeight();
  if (std::fabs(height) > mirova::geometry::kTolerance && width / height > 1.0)
    trackballRadius_ = width / height * c / 2.0;
}

void CCameraTool::PickPanReference(WindowPoint point, IDesignView* view) {
  const CViewDefinition* definition = view->GetViewDefinitionConst();
  const double width = definition->GetViewportWidth();
  const double height = definition->GetViewportHeight();
  const double limit = height > 0 && width / height > 1.0 ? width : height;
  bool found = false;
  // The search widens around the cursor until something is hit: 6, 31, 56 and so on up to the
  // longer viewport side, so 781 is the last try for 800 pixels. Starting small prefers geometry
  // close to the cursor.
  for (int aperture = kPanApertureStart; aperture <= limit; aperture += kPanApertureStep) {
    CPickHelper helper(view, point.x, point.y, aperture);
    if (helper.PickPoint(panReference_)) {
      found = true;
      break;
    }
  }
  // With nothing to hit, the reference is the point on the pick ray closest to the centre of the
  // model's bounds, which keeps it under the cursor at a plausible depth.
  if (!found) {
    CPoint3d centre;
    if (CVellomarModel* model = view->GetModel(); model != nullptr && model->GetRootComponent() != nullptr)
      centre = model->GetRootComponent()->GetFreshBounds().GetCenter();
    panReference_ = view->GetPickRay(point.x, point.y).ProjectPoint(centre);
  }
  const CCamera& camera = definition->GetCamera();
  // A reference behind the eye would make a perspective pan run backwards, so the camera's target
  // takes its place.
  if (ToolDot(panReference_ - camera.Eye, ToolVector(camera.GetDirection())) < 0.0) panReference_ = camera.Target;
}

// Pan needs the reference for its plane, walk and field of view for its distance from the eye.
// Turn rotates about the eye and zoom works about the cursor's pixel, so neither picks anything
// here.
void CCameraTool::StartMode(int32_t flags, WindowPoint point, IDesignView* view) {
  mode_ = GetMode(flags);
  if (mode_ == kOrbit) {
    PickPivot(point, view);
    ComputeTrackballRadius(view);
  } else if (mode_ == kPan || mode_ == kWalk || mode_ == kFieldOfView) {
    PickPanReference(point, view);
  }
}

// lastPoint_ starts at the press so that the first move measures from there. Autopan, mouse
// capture and the camera change opened here are each undone in EndDrag, so a new early return must
// not come between them.
void CCameraTool::BeginDrag(int32_t flags, WindowPoint point, IDesignView* view) {
  view->SwapAutopanEnabled(false);
  pressPoint_ = point;
  lastPoint_ = point;
  dragging_ = 1;
  StartMode(flags, point, view);
  view->CaptureMouse();
  view->BeginCameraChange();
}

void CCameraTool::EndDrag(int32_t /*flags*/, WindowPoint point, IDesignView* view) {
  view->SwapAutopanEnabled(true);
  mirova::mfc::ReleaseCapture();
  releasePoint_ = point;
  dragging_ = 0;
  // The change is closed before the camera is committed.
  view->EndCameraChange(GetNavigationKind());
  view->CommitCamera();
}

void CCameraTool::OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view) {
  // With the middle button down a drag is already running, so the left press just refreshes the
  // cursor. The motion itself switches at the next mouse move, when GetMode differs from mode_.
  if ((flags & kMiddle) != 0) {
    GetMode(flags | kLeft);
    return;
  }
  BeginDrag(flags, point, view);
}

void CCameraTool::OnLButtonUp(int32_t flags, WindowPoint point, IDesignView* view) {
  // The middle button still holds the drag, so releasing the left one must not end it.
  if ((flags & kMiddle) != 0) {
    GetMode(flags);
    return;
  }
  EndDrag(flags, point, view);
}

void CCameraTool::OnMButtonDown(int32_t flags, WindowPoint point, IDesignView* view) {
  CToolManager* manager = GetOwnManager();
  const bool onlyTool = manager != nullptr && manager->GetToolCount() == 1;
  // Set before GetMode, which reads it. Middle first and then left counts as the pan combination;
  // with left or right already down it counts just when this is the manager's single tool.
  buttonCombinationAllowed_ = ((flags & (kLeft | kRight)) == 0 || onlyTool) ? 1 : 0;
  if ((flags & kLeft) != 0) {
    flags |= kMiddle;
    GetMode(flags);
  }
  BeginDrag(flags, point, view);
}

// Ends the drag even when the left button is still down; later moves then update the cursor and
// nothing else until a new press.
void CCameraTool::OnMButtonUp(int32_t flags, WindowPoint point, IDesignView* view) {
  if ((flags & kLeft) != 0) GetMode(flags);
  EndDrag(flags, point, view);
}

void CCameraTool::OnLButtonDblClk(int32_t /*flags*/, WindowPoint point, IDesignView* view) {
  pressPoint_ = point;
  PickPanReference(point, view);
  int cx = 0, cy = 0;
  view->GetViewDefinitionConst()->GetViewportCenter(cx, cy);
  // Pans as if the clicked point had been dragged to the viewport's centre. A click at (700, 300)
  // with the centre at (400, 300) shifts the picture 300 pixels to the left.
  PanStep(point, WindowPoint{cx, cy}, view);
  view->Invalidate(false);
  view->CommitCamera();
}

void CCameraTool::OnMouseMove(int32_t flags, WindowPoint point, IDesignView* view) {
  // Comes before the early return so that the cursor follows the keys even when no drag is
  // running.
  const int32_t mode = GetMode(flags);
  if (dragging_ == 0 || (point.x == lastPoint_.x && point.y == lastPoint_.y) ||
      (flags & (kLeft | kMiddle)) == 0)
    return;
  if (mode != mode_) {
    // The drag switches motion at this point: pivot or pan reference anew.
    StartMode(flags, point, view);
  }
  const bool shift = (flags & kShift) != 0;
  bool changed = false;
  switch (mode_) {
    case kOrbit:
      if (shift) {
        changed = PanStep(lastPoint_, point, view);
      } else {
        view->LeaveImagePanZoom(point.x, point.y);
        changed = (flags & kCtrl) != 0 ? TrackballStep(point, view) : OrbitStep(point, view);
      }
      break;
    case kPan:
      changed = PanStep(lastPoint_, point, view);
      break;
    case kTurn:
      view->LeaveImagePanZoom(point.x, point.y);
      // The result can be ignored: a move of no pixels was filtered out above, and that is the one
      // case TurnStep refuses.
      TurnStep(point, view);
      changed = true;
      break;
    case kWalk:
      view->LeaveImagePanZoom(point.x, point.y);
      changed = WalkDragStep(flags, point, view);
      break;
    case kZoom:
      // Shift exchanges zoom and field of view, here and in the kFieldOfView case below.
      if (!shift) {
        ZoomStep(point, view);
      } else {
        view->LeaveImagePanZoom(point.x, point.y);
        view->ZoomFieldOfView((point.y - lastPoint_.y) / view->GetViewDefinitionConst()->GetViewportHeight() * 2.0);
      }
      changed = true;
      break;
    case kFieldOfView:
      if (!shift) {
        view->LeaveImagePanZoom(point.x, point.y);
        const double current = view->GetViewDefinitionConst()->GetCamera().FOV;
        // Dragging down widens the angle: 40 pixels in an 800 pixel viewport give 1 + 2 * 40 / 800
        // = 1.1, so 30 degrees become 33.
        const double factor = 1.0 + 2.0 * (point.y - lastPoint_.y) / view->GetViewDefinitionConst()->GetViewportHeight();
        changed = SetFieldOfViewKeepingFraming(view, factor * current);
      } else {
        changed = ZoomStep(point, view);
      }
      break;
    default:
      break;
  }
  if (changed) {
    view->Invalidate(false);
    OnCameraChanged(view);
  }
  // Moves on even when the step was refused, so a refused movement is dropped and not added to the
  // next one.
  lastPoint_ = point;
  UpdatePrompt();
}

// The key handlers change the cursor alone. A running drag picks up the key from the flags of its
// next mouse move.
bool CCameraTool::OnKeyDown(int32_t key, int32_t repeat, int32_t /*keyFlags*/, IDesignView* /*view*/) {
  if (repeat == 1 && key == kShiftKey) GetMode(kShift);
  else if (repeat == 1 && key == kCtrlKey) GetMode(kCtrl);
  return false;
}

bool CCameraTool::OnKeyUp(int32_t key, int32_t /*repeat*/, int32_t /*keyFlags*/, IDesignView* /*view*/) {
  if (key == kShiftKey) GetMode(0);
  return false;
}

// --- the motions ---------------------------------------------------------------------

bool CCameraTool::OrbitStep(WindowPoint point, IDesignView* view) {
  CViewDefinition* definition = view->GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  const CameraFrame frame = FrameOf(camera);
  const CameraAxes axes = GetStandardViewAxes(view->GetModel());
  const CVector3d across = frame.back.Cross(ToolVector(axes.z));
  // The sine of the angle between the view and the reference z axis. It slows sideways orbiting as
  // the view nears that axis: at 30 degrees h is 0.5 and 10 pixels count as 5, and looking
  // straight along the axis they count as none.
  const double h = std::sqrt(ToolDot(across, across));
  const double dy = lastPoint_.y - point.y;
  const double dx = (point.x - lastPoint_.x) * h;
  // The axis lies in the view plane, square to the scaled drag. It vanishes for a purely sideways
  // drag while looking along z, and the test below must catch that before Normalize.
  CVector3d axis = frame.right * dy - frame.up * dx;
  if (ToolDot(axis, axis) <= 1e-20) return false;
  axis.Normalize();
  // A drag over the full viewport height turns by 90 degrees, so 200 of 800 pixels turn by 22.5.
  const double angle = std::sqrt(dy * dy + dx * dx) / definition->GetViewportHeight() * kCameraPi * 0.5;
  const CTransform rotation = CTransform::Rotation(pivot_, axis, angle);
  const CPoint3d eye = rotation.TransformPoint(camera.Eye);
  const CPoint3d target = rotation.TransformPoint(camera.Target);
  // Eye and target turn together, which keeps their distance, while the up vector is worked out
  // afresh to keep the view from rolling.
  definition->SetCameraLookAt(eye, target, UprightUp(view, eye, target, camera.Up));
  return true;
}

bool CCameraTool::TrackballStep(WindowPoint point, IDesignView* view) {
  CViewDefinition* definition = view->GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  const CameraFrame frame = FrameOf(camera);
  const double r2 = trackballRadius_ * trackballRadius_;
  // Lifts a pixel onto a ball around the pivot, bulging towards the eye. With radius 10 an offset
  // of (6, 0) gets depth sqrt(100 - 36) = 8; an offset of (12, 0) lies outside the ball and stays
  // flat at depth 0.
  auto map = [&](WindowPoint pixel) {
    const CVector3d plane = definition->PixelToViewPlaneOffset(pixel.x, pixel.y);
    const double rest = r2 - plane.x * plane.x - plane.y * plane.y;
    const double z = plane.x * plane.x + plane.y * plane.y < r2 && rest > 1e-20 ? std::sqrt(rest) : 0.0;
    return pivot_ + frame.right * plane.x + frame.up * plane.y + frame.back * z;
  };
  CVector3d u = map(lastPoint_) - pivot_;
  CVector3d v = map(point) - pivot_;
  // A pixel that maps exactly onto the pivot has no direction to turn from.
  if (!u.Normalize() || !v.Normalize()) return false;
  const CVector3d a = u.Cross(v);
  const double length2 = ToolDot(a, a);
  if (length2 <= 1e-20 || std::sqrt(length2) < 1e-6) return false;
  // For two unit vectors the length of the cross product is the sine of the angle between them, so
  // 0.5 means 30 degrees. The cap at 1.0 keeps rounding from pushing asin out of its range, and
  // the minus sign turns the camera against the drag so that the scene follows the cursor.
  const double length = std::sqrt(length2);
  // Eye, target and up turn together: the camera may roll.
  const CTransform rotation = CTransform::Rotation(pivot_, a * (1.0 / length), -std::asin(std::min(1.0, length)));
  const CPoint3d eye = rotation.TransformPoint(camera.Eye);
  const CPoint3d target = rotation.TransformPoint(camera.Target);
  const CUnitVector3d up(rotation.TransformVector(ToolVector(camera.Up)));
  definition->SetCameraLookAt(eye, target, up);
  return true;
}

bool CCameraTool::PanStep(WindowPoint from, WindowPoint to, IDesignView* view) {
  CViewDefinition* definition = view->GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  // Pixel y grows downwards, hence the reversed order in the second argument: from (100, 100) to
  // (110, 120) passes -10 and 20.
  if (camera.Is2D) {
    definition->PanImageByPixels(from.x - to.x, to.y - from.y);
    return true;
  }
  const CVector3d back = FrameOf(camera).back;
  CPoint3d previous, current;
  // Both rays are taken from the camera before it moves and meet the plane through panReference_
  // that faces the viewer. Moving the camera back by the difference keeps the reference under the
  // cursor.
  if (!MeetViewPlane(view->GetPickRay(from.x, from.y), panReference_, back, previous) ||
      !MeetViewPlane(view->GetPickRay(to.x, to.y), panReference_, back, current))
    return false;
  const CVector3d delta = current - previous;
  definition->SetCameraLookAt(camera.Eye - delta, camera.Target - delta, camera.Up);
  return true;
}

bool CCameraTool::TurnStep(WindowPoint point, IDesignView* view) {
  CViewDefinition* definition = view->GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  const CameraFrame frame = FrameOf(camera);
  const double dy = lastPoint_.y - point.y;
  const double dx = point.x - lastPoint_.x;
  CVector3d axis = frame.right * dy - frame.up * dx;
  if (ToolDot(axis, axis) <= 1e-20) return false;
  axis.Normalize();
  // Half the orbit's rate: the full viewport height turns by 45 degrees. The eye stays where it is
  // and the target swings around it.
  const double angle = std::sqrt(dy * dy + dx * dx) / definition->GetViewportHeight() * kCameraPi * 0.25;
  const CPoint3d target = CTransform::Rotation(camera.Eye, axis, angle).TransformPoint(camera.Target);
  definition->SetCameraLookAt(camera.Eye, target, UprightUp(view, camera.Eye, target, camera.Up));
  return true;
}

bool CCameraTool::WalkDragStep(int32_t flags, WindowPoint point, IDesignView* view) {
  CViewDefinition* definition = view->GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  if (!camera.Perspective) return false;
  const CameraFrame frame = FrameOf(camera);
  if ((flags & kShift) != 0) {
    const CVector3d a = definition->PixelToViewPlaneOffset(lastPoint_.x, lastPoint_.y);
    const CVector3d b = definition->PixelToViewPlaneOffset(point.x, point.y);
    // The camera itself slides with the drag, whereas PanStep moves it against the drag.
    const CVector3d move = frame.right * (b.x - a.x) + frame.up * (b.y - a.y);
    definition->SetCameraLookAt(camera.Eye + move, camera.Target + move, camera.Up);
    return true;
  }
  const double dx = point.x - lastPoint_.x;
  const double dy = point.y - lastPoint_.y;
  const double height = definition->GetViewportHeight();
  // The larger component decides between turning and walking, so one step does not do both. Equal
  // components walk.
  if (std::fabs(dy) < std::fabs(dx)) {
    // 80 pixels to the right in an 800 pixel viewport give -4.5 degrees about the up axis.
    const double angle = -(dx / height * kCameraPi * 0.25);
    const CPoint3d target = CTransform::Rotation(camera.Eye, frame.up, angle).TransformPoint(camera.Target);
    definition->SetCameraLookAt(camera.Eye, target, UprightUp(view, camera.Eye, target, camera.Up));
    return true;
  }
  CVector3d v = camera.Target - camera.Eye;
  // Within about 45 degrees of level the walk stays at the same height; a steeper view moves along
  // its own line and so climbs or sinks. Normalizing after the flattening keeps the speed
  // independent of the tilt.
  if (std::fabs(camera.GetDirection().z) < kLevelWalkBelow) v.z = 0.0;
  if (!v.Normalize()) return false;
  // Speed grows with the distance to the reference. With it 20 units away, dragging up 80 of 800
  // pixels has dy = -80 and moves 2 units forward.
  v = v * -(camera.Eye.Distance(panReference_) * dy / height);
  definition->SetCameraLookAt(camera.Eye + v, camera.Target + v, camera.Up);
  return true;
}

bool CCameraTool::ZoomStep(WindowPoint point, IDesignView* view) {
  // Twice the share of the viewport height that was covered, positive when dragging down.
  const double factor = (point.y - lastPoint_.y) / view->GetViewDefinitionConst()->GetViewportHeight() * 2.0;
  view->ZoomAbout(point.x, point.y, factor);
  return true;
}

bool CCameraTool::SetFieldOfViewKeepingFraming(IDesignView* view, double degrees) {
  CViewDefinition* definition = view->GetViewDefinition();
  const CCamera camera = definition->GetCamera();
  if (!camera.Perspective) return false;
  const double fov = std::clamp(degrees, 1.0, 120.0);
  const double old = camera.FOV;
  // Also ends the step when a drag pushes on beyond 1 or 120 degrees, so nothing is redrawn at the
  // limits.
  if (std::fabs(fov - old) <= mirova::geometry::kTolerance) return false;
  definition->SetFOV(fov);
  const double d = camera.Eye.Distance(panReference_);
  const double toRadians = kCameraPi / 180.0;
  // Moves the eye so that a plane at distance d keeps its size on screen. Widening from 60 to 90
  // degrees with d = 10 gives 10 - 0.577 * 10 / 1 = 4.23 forward, leaving 5.77. The camera copy
  // and old were taken before SetFOV and still hold the earlier values.
  const double move = d - std::tan(old * toRadians / 2.0) * d / std::tan(fov * toRadians / 2.0);
  const CVector3d step = ToolVector(camera.GetDirection()) * move;
  definition->SetCameraLookAt(camera.Eye + step, camera.Target + step, camera.Up);
  view->CommitCamera();
  return true;
}
