/*
 * Moves a camera from one view to another, with x running from 0 at the start to 1 at the end.
 * CCamera::CreatePathTo picks a straight or a helical path from how the two view directions lie
 * along the line between the eyes; the cubic path is built on its own. Each constructor works out
 * the angles, axes or control points once, and the const getters only evaluate them at x.
 * GetCamera blends the projection and image values itself and takes the eye, direction and up from
 * GetEye, GetDirection and GetUp.
 */
#include "model/scenes/camera_path.h"

#include <cmath>
#include <numbers>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;

namespace {

constexpr double kCameraPathPi = std::numbers::pi;
constexpr double kCameraPathTwoPi = 2.0 * std::numbers::pi;

CVector3d Vec(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }
double CameraPathDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Compares exactly, without a tolerance. Callers use it mainly to notice a cross product that
// vanished because two directions are parallel or opposite, which leaves no axis to turn about.
bool CameraPathIsZero(const CUnitVector3d& u) { return u.x == 0.0 && u.y == 0.0 && u.z == 0.0; }
CPoint3d Midpoint(const CPoint3d& p, const CPoint3d& q) {
  return {(p.x + q.x) * 0.5, (p.y + q.y) * 0.5, (p.z + q.z) * 0.5};
}
CPoint3d Lerp(const CPoint3d& p, const CPoint3d& q, double x) {
  return {p.x + (q.x - p.x) * x, p.y + (q.y - p.y) * x, p.z + (q.z - p.z) * x};
}
CUnitVector3d Turned(const CUnitVector3d& v, const CUnitVector3d& axis, double angle) {
  return CUnitVector3d(CTransform::Rotation(CPoint3d(), Vec(axis), angle).TransformVector(Vec(v)));
}
// The foot of p on the view line of the camera at eye looking along d.
CPoint3d ProjectOnView(const CPoint3d& p, const CPoint3d& eye, const CUnitVector3d& d) {
  // Since d has length one, the dot product is the distance along the view. It is negative for a
  // point behind the eye, so callers that need a foot ahead of the eye check InFront first.
  return eye + Vec(d) * CameraPathDot(p - eye, Vec(d));
}
bool InFront(const CPoint3d& p, const CPoint3d& eye, const CUnitVector3d& d) { return CameraPathDot(p - eye, Vec(d)) > 0.0; }

// The model box of the active model's root component; false without one.
bool GetModelBox(CBoundingBox3d& box) {
  // The result must be checked before the box is used: when the bounds are not valid, the box has
  // already been overwritten although false is returned.
  if (g_activeModel == nullptr || g_activeModel->GetRootComponent() == nullptr) return false;
  box = g_activeModel->GetRootComponent()->GetBounds();
  return box.IsValid();
}

}  // namespace

// --- the straight path ------------------------------------------------------

CCameraPath::CCameraPath(const CCamera& start, const CCamera& end) : StartCamera(start), EndCamera(end) {
  // The directions come from the stored copies, not from the arguments, because copying a camera
  // repairs its look-at and the path must agree with the cameras it keeps.
  const CUnitVector3d dA = StartCamera.GetDirection();
  const CUnitVector3d dB = EndCamera.GetDirection();
  const CUnitVector3d n(dA.Cross(dB));
  if (!CameraPathIsZero(n)) {
    TurnsDirection = true;
    DirectionAxis = n;
    // The axis is the cross product of the two directions, so turning dA about it by this angle
    // gives dB. For +x to +y the axis is +z and the angle a quarter turn.
    DirectionAngle = Vec(n).AngleAround(Vec(dA), Vec(dB));
  } else if (CameraPathDot(Vec(dA), Vec(dB)) < 0.0) {
    TurnsDirection = true;
    DirectionAxis = StartCamera.Up;
    DirectionAngle = kCameraPathPi;
  }
  // The up vector gets its own turn, separate from the direction's. Equal ups leave TurnsUp alone,
  // and GetUp then returns the start's up for every x.
  const CUnitVector3d m(StartCamera.Up.Cross(EndCamera.Up));
  if (!CameraPathIsZero(m)) {
    TurnsUp = true;
    UpAxis = m;
    UpAngle = Vec(m).AngleAround(Vec(StartCamera.Up), Vec(EndCamera.Up));
  } else if (CameraPathDot(Vec(StartCamera.Up), Vec(EndCamera.Up)) < 0.0) {
    // Opposite ups roll about the view, as opposite directions turn about
    // the up; otherwise the last frame would flip the picture over.
    TurnsUp = true;
    UpAxis = dA;
    UpAngle = kCameraPathPi;
  }
}

// The turns are copied rather than worked out again, because a helical path may have changed the
// sign of DirectionAngle after the base constructor ran.
CCameraPath::CCameraPath(const CCameraPath& other)
    : StartCamera(other.StartCamera),
      EndCamera(other.EndCamera),
      TurnsDirection(other.TurnsDirection),
      DirectionAxis(other.DirectionAxis),
      DirectionAngle(other.DirectionAngle),
      TurnsUp(other.TurnsUp),
      UpAxis(other.UpAxis),
      UpAngle(other.UpAngle) {}

CPoint3d CCameraPath::GetEye(double x) const { return Lerp(StartCamera.Eye, EndCamera.Eye, x); }

CUnitVector3d CCameraPath::GetDirection(double x) const {
  const CUnitVector3d dA = StartCamera.GetDirection();
  return TurnsDirection ? Turned(dA, DirectionAxis, x * DirectionAngle) : dA;
}

CUnitVector3d CCameraPath::GetUp(double x) const {
  return TurnsUp ? Turned(StartCamera.Up, UpAxis, x * UpAngle) : StartCamera.Up;
}

void CCameraPath::GetCamera(double x, CCamera& out) const {
  const CCamera& a = StartCamera;
  const CCamera& b = EndCamera;
  const double s = 1.0 - x;
  double fov = b.FOV;
  // The end camera decides the projection for the whole path, already at x = 0. With a parallel
  // end the field of view is not blended but taken from the end.
  if (b.Perspective) {
    // The tangent of the half angle moves evenly, so the picture zooms evenly.
    fov = 2.0 * std::atan(s * std::tan(a.FOV * 0.5 * CCamera::kDegreesToRadians) +
                          x * std::tan(b.FOV * 0.5 * CCamera::kDegreesToRadians)) *
          CCamera::kRadiansToDegrees;
  }
  // This form of SetEyeDirection keeps the eye-target distance that out already has, so the
  // caller's camera supplies it and the path does not blend it. It also clears FixedFOV.
  out.SetEyeDirection(GetEye(x), GetDirection(x), GetUp(x), s * a.Near + x * b.Near, s * a.Far + x * b.Far,
                      b.Perspective, fov, s * a.Height + x * b.Height);
  out.SetImagePanZoom(b.Is2D, s * a.Scale2D + x * b.Scale2D, s * a.XCenter2D + x * b.XCenter2D,
                      s * a.YCenter2D + x * b.YCenter2D);
  // The ratio is blended only when both ends have a fixed one, as 0 or less means none. From 0 to
  // 1.5 the path uses 1.5 throughout; blending would give a false 0.75 halfway.
  if (!(b.AspectRatio > 0.0)) {
    out.AspectRatio = 0.0;
  } else if (!(a.AspectRatio > 0.0)) {
    out.AspectRatio = b.AspectRatio;
  } else {
    out.AspectRatio = s * a.AspectRatio + x * b.AspectRatio;
  }
  out.FOVIsHeight = a.FOVIsHeight;
}

// --- choosing a path --------------------------------------------------------

CCameraPath* CCamera::CreatePathTo(const CCamera& end) const {
  const CUnitVector3d dA = GetDirection();
  const CUnitVector3d dB = end.GetDirection();
  if (end.Eye.IsWithin(Eye, kTolerance) || dA == dB) return new CCameraPath(*this, end);
  const CUnitVector3d u(Eye, end.Eye);
  // a and b tell how far each camera looks along the travel from this eye to the end eye: 1 is
  // straight ahead, -1 straight back. The early return above keeps coincident eyes from reaching
  // this, where u would have no direction.
  const double a = CameraPathDot(Vec(dA), Vec(u));
  const double b = CameraPathDot(Vec(dB), Vec(u));
  // Above 0.9 a view lies within about 26 degrees of the line of travel. If both look the same way
  // along it, the move is a plain dolly and stays straight. With a = 1 and b = -1 the cameras face
  // each other, and the helix swings the eye round.
  if (std::abs(a) > 0.9 && std::abs(b) > 0.9) {
    if ((a >= 0.0 && b >= 0.0) || (a < 0.0 && b < 0.0)) return new CCameraPath(*this, end);
    if (a >= 0.0 && b < 0.0) return new CCameraPathHelical(*this, end);
  }
  if (a < 0.0 && b > 0.0) return new CCameraPath(*this, end);
  return new CCameraPathHelical(*this, end);
}

// --- the helical path -------------------------------------------------------

CCameraPathHelical::CCameraPathHelical(const CCamera& start, const CCamera& end) : CCameraPath(start, end) {
  const CCamera& A = StartCamera;
  const CCamera& B = EndCamera;
  const CPoint3d eA = A.Eye;
  const CPoint3d eB = B.Eye;
  const CUnitVector3d dA = A.GetDirection();
  const CUnitVector3d dB = B.GetDirection();
  CBoundingBox3d box;
  const bool hasBox = GetModelBox(box);
  const CPoint3d c = hasBox ? box.GetCenter() : CPoint3d();
  // Without a box c is just the origin, so every use of it has to be guarded by hasBox or by this
  // flag, which includes hasBox.
  const bool centreInFront = hasBox && InFront(c, eA, dA) && InFront(c, eB, dB);

  const CUnitVector3d n(dA.Cross(dB));
  if (!CameraPathIsZero(n)) {
    CPoint3d q;
    CPoint3d q2;
    mirova::geometry::ClosestPointsOfLines(CLine3d(eA, dA), CLine3d(eB, dB), q, q2);
    // Tests the ups by carrying the start's up through the turn that takes dA to dB. A negative
    // dot product with the end's up means that turn would arrive with the picture upside down.
    const CTransform turn = CTransform::Rotation(q, Vec(n), Vec(n).AngleAround(Vec(dA), Vec(dB)));
    const CVector3d upR = turn.TransformVector(Vec(A.Up));
    if (CameraPathDot(upR, Vec(B.Up)) < 0.0) {
      // Upside down to each other: swing about the mean up vector.
      AxisZ = A.Up + B.Up;
      if (CameraPathIsZero(AxisZ)) AxisZ = A.Up;
      CPoint3d m = Midpoint(q, q2);
      if (centreInFront) m = Midpoint(ProjectOnView(c, eA, dA), ProjectOnView(c, eB, dB));
      // The centre is the foot of the start eye on the axis, so the start has height 0 and the
      // height of the end is measured from there.
      Center = CLine3d(m, AxisZ).ProjectPoint(eA);
      if (eA.IsWithin(Center, kTolerance)) {
        AxisY = CUnitVector3d(AxisZ.Cross(dA));
        AxisX = CUnitVector3d(AxisY.Cross(AxisZ));
      } else {
        AxisX = CUnitVector3d(Center, eA);
        AxisY = CUnitVector3d(AxisZ.Cross(AxisX));
      }
    } else {
      Center = q;
      const double tol = kTolerance;
      const auto boxHolds = [&](const CPoint3d& p) {
        CBoundingBox3d grown = box;
        grown.xmin -= tol, grown.ymin -= tol, grown.zmin -= tol;
        grown.xmax += tol, grown.ymax += tol, grown.zmax += tol;
        return grown.Contains(p);
      };
      // The crossing point of the view lines can lie far from the model. When the points and the
      // model centre qualify, the helix goes round the model instead. The spans are the visible
      // sizes at the model centre: with FOV 30 and distance 10 it is 2 * tan(15°) * 10, about
      // 5.36, and the diagonal must be smaller than both.
      if (hasBox && !boxHolds(q) && !boxHolds(eA) && !boxHolds(eB) && A.Perspective && B.Perspective &&
          centreInFront) {
        const double diagonal = box.GetDiagonal();
        const double spanA = 2.0 * std::tan(A.FOV * 0.5 * CCamera::kDegreesToRadians) * c.Distance(eA);
        const double spanB = 2.0 * std::tan(B.FOV * 0.5 * CCamera::kDegreesToRadians) * c.Distance(eB);
        if (diagonal < spanA && diagonal < spanB) Center = ProjectOnView(c, eA, dA);  // the model fits both views
      }
      // Either choice of Center lies on the start's view line, so AxisX runs along that line and
      // is perpendicular to n. With the eye at Center there is no such vector, and dA takes its
      // place.
      AxisX = CUnitVector3d(Center, eA);
      if (CameraPathIsZero(AxisX)) AxisX = dA;
      AxisZ = n;
      AxisY = CUnitVector3d(n.Cross(AxisX));
    }
    DirectionFollowsHelix = true;
  } else {
    // Views that point the same way, or share one eye, have nothing to circle. GetEye then falls
    // back to the straight path.
    if (CameraPathDot(Vec(dA), Vec(dB)) >= 0.0 || eB.IsWithin(eA, kTolerance)) {
      HasHelix = false;
      return;
    }
    Center = Midpoint(eA, eB);
    if (centreInFront) Center = Midpoint(ProjectOnView(c, eA, dA), ProjectOnView(c, eB, dB));
    AxisX = CUnitVector3d(Center, eA);
    AxisY = CUnitVector3d(A.Up.Cross(AxisX));
    AxisZ = CUnitVector3d(AxisX.Cross(AxisY));
  }

  HasHelix = true;
  StartCoords = CoordsOf(eA, dA);
  EndCoords = CoordsOf(eB, dB);
  double& tS = StartCoords.theta;
  double& tE = EndCoords.theta;
  // Shifts one angle by a full turn so that the eye goes the short way round, at most half a turn.
  // For 0 and 5 radians the end becomes about -1.28.
  if (std::abs(tS - tE) > kCameraPathPi) {
    if (tS < 0.0) {
      tS += kCameraPathTwoPi;
    } else if (tE < 0.0) {
      tE += kCameraPathTwoPi;
    } else if (tS > tE) {
      tS -= kCameraPathTwoPi;
    } else {
      tE -= kCameraPathTwoPi;
    }
  }
  const double delta = tE - tS;
  // The base turn runs the way the eye goes round. A direction that follows
  // the helix does not use it, and it stays as it is there so that a straight
  // copy of this path still ends on the end direction.
  if (delta < 0.0 && !DirectionFollowsHelix) DirectionAngle = -DirectionAngle;

  if (DirectionFollowsHelix) {
    TwistAngle = Vec(AxisZ).AngleAround(Vec(dA), Vec(dB));
    if (TwistAngle > kCameraPathPi) TwistAngle -= kCameraPathTwoPi;
    // Gives the twist the sign of the eye's own turn, so that the view swings the same way as the
    // eye circles.
    if (!((TwistAngle >= 0.0 && delta >= 0.0) || (TwistAngle < 0.0 && delta < 0.0))) TwistAngle = -TwistAngle;
    // Takes the twist back out of the end direction; what still separates it from dA is the tilt.
    // GetDirection applies both parts again in proportion to x.
    const CUnitVector3d dB2 = Turned(dB, AxisZ, -TwistAngle);
    TiltAxis = CUnitVector3d(dA.Cross(dB2));
    TiltAngle = CameraPathIsZero(TiltAxis) ? 0.0 : Vec(TiltAxis).AngleAround(Vec(dA), Vec(dB2));
  }
}

CCameraPathHelical::Coords CCameraPathHelical::CoordsOf(const CPoint3d& eye, const CUnitVector3d& direction) const {
  const CVector3d v = eye - Center;
  const double x = CameraPathDot(v, Vec(AxisX));
  const double y = CameraPathDot(v, Vec(AxisY));
  const double squared = x * x + y * y;
  Coords coords;
  coords.r = squared <= 1e-20 ? 0.0 : std::sqrt(squared);
  coords.h = CameraPathDot(v, Vec(AxisZ));
  if (coords.r < kTolerance) {
    // On the axis the view direction tells the angle.
    coords.theta = Vec(AxisZ).AngleAround(Vec(AxisX), -Vec(direction));
  } else {
    coords.theta = std::atan2(y, x);
    // An eye looking away from the axis gets a negative radius and an angle half a turn on, which
    // is the same point: radius 5 at angle 0 becomes -5 at pi. Blending towards a positive radius
    // then leads through the axis.
    if (CameraPathDot(v, Vec(direction)) > 0.0) {
      coords.theta += kCameraPathPi;
      coords.r = -coords.r;
    }
  }
  while (coords.theta >= kCameraPathTwoPi) coords.theta -= kCameraPathTwoPi;
  return coords;
}

CPoint3d CCameraPathHelical::GetEye(double x) const {
  if (!HasHelix) return CCameraPath::GetEye(x);
  const double s = 1.0 - x;
  // Radius, angle and height each move evenly. From (10, 0, 0) to (6, pi, 2), halfway gives radius
  // 8, a quarter turn and height 1, so the eye is at Center + 8 AxisY + 1 AxisZ.
  const double r = s * StartCoords.r + x * EndCoords.r;
  const double theta = s * StartCoords.theta + x * EndCoords.theta;
  const double h = s * StartCoords.h + x * EndCoords.h;
  return Center + Vec(AxisX) * (r * std::cos(theta)) + Vec(AxisY) * (r * std::sin(theta)) + Vec(AxisZ) * h;
}

CUnitVector3d CCameraPathHelical::GetDirection(double x) const {
  if (!DirectionFollowsHelix) return CCameraPath::GetDirection(x);
  CUnitVector3d d = Turned(StartCamera.GetDirection(), AxisZ, x * TwistAngle);
  // The tilt axis was found before any twist, so it has to be carried along by the same twist
  // before the tilt is applied about it.
  const CUnitVector3d tiltAxis = Turned(TiltAxis, AxisZ, x * TwistAngle);
  if (TiltAngle >= 0.001) d = Turned(d, tiltAxis, x * TiltAngle);
  return d;
}

// --- the cubic path ---------------------------------------------------------

CCameraPathCubic::CCameraPathCubic(const CCamera& start, const CCamera& end) : CCameraPath(start, end) {
  const CPoint3d eA = StartCamera.Eye;
  const CPoint3d eB = EndCamera.Eye;
  CVector3d dA = Vec(StartCamera.GetDirection());
  CVector3d dB = Vec(EndCamera.GetDirection());
  // When the end eye lies behind the start view, the curve is built on reversed directions so that
  // it leaves backwards without a loop. GetDirection flips the tangent again, and the camera keeps
  // facing forward.
  if (CameraPathDot(eB - eA, dA) < 0.0) {
    dA.Reverse();
    dB.Reverse();
    Reversed = true;
  }
  // The inner control points of this Bezier curve sit a third of the eye distance along the
  // directions. Eyes (0,0,0) and (9,0,0) with views +x and +y give (3,0,0) and (9,-3,0).
  const double third = eA.Distance(eB) / 3.0;
  Points[0] = eA;
  Points[1] = eA + dA * third;
  Points[2] = eB - dB * third;
  Points[3] = eB;
}

CPoint3d CCameraPathCubic::GetEye(double x) const {
  const CPoint3d a = Lerp(Points[0], Points[1], x);
  const CPoint3d b = Lerp(Points[1], Points[2], x);
  const CPoint3d c = Lerp(Points[2], Points[3], x);
  return Lerp(Lerp(a, b, x), Lerp(b, c, x), x);
}

CUnitVector3d CCameraPathCubic::GetDirection(double x) const {
  const CPoint3d a = Lerp(Points[0], Points[1], x);
  const CPoint3d b = Lerp(Points[1], Points[2], x);
  const CPoint3d c = Lerp(Points[2], Points[3], x);
  // The last two points of the repeated interpolation span the tangent of the curve, so the camera
  // looks along its travel and the turn from the base constructor is not used.
  CUnitVector3d tangent(Lerp(a, b, x), Lerp(b, c, x));
  if (Reversed) tangent.Reverse();
  return tangent;
}
