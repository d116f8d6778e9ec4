// How the camera travels from one view to another: the eye on a straight line,
// a helix or a cubic curve, the view direction and the up vector turning about
// fixed axes, so that the model stays in sight during an animated move.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "model/scenes/camera.h"

// The straight path: the eye moves on the line between the two eyes. A path
// gives a camera for every x from 0 (the start) to 1 (the end).
class CCameraPath {
 public:
  CCameraPath(const CCamera& start, const CCamera& end);
  // Copies the cameras and the turns only, so a copy of any path is straight.
  CCameraPath(const CCameraPath& other);
  CCameraPath& operator=(const CCameraPath&) = delete;
  virtual ~CCameraPath() = default;

  // Fills `out` through its SetEyeDirection, so its target lies along the
  // direction at its previous distance.
  virtual void GetCamera(double x, CCamera& out) const;
  virtual mirova::geometry::CPoint3d GetEye(double x) const;
  virtual mirova::geometry::CUnitVector3d GetDirection(double x) const;
  virtual mirova::geometry::CUnitVector3d GetUp(double x) const;

  CCamera StartCamera;
  CCamera EndCamera;
  bool TurnsDirection = false;
  mirova::geometry::CUnitVector3d DirectionAxis{0, 0, 1};
  double DirectionAngle = 0.0;  // radians
  bool TurnsUp = false;
  mirova::geometry::CUnitVector3d UpAxis{0, 0, 1};
  double UpAngle = 0.0;  // radians
};

// Swings the eye around an axis when the two views look at the model from
// different sides. The model box of the active model's root component, when
// there is an active model, keeps the model centre in view.
class CCameraPathHelical : public CCameraPath {
 public:
  CCameraPathHelical(const CCamera& start, const CCamera& end);

  mirova::geometry::CPoint3d GetEye(double x) const override;
  mirova::geometry::CUnitVector3d GetDirection(double x) const override;

  // Radius (negative: the camera looks away from the axis), angle in
  // radians and height in the helix frame.
  struct Coords {
    double r = 0.0;
    double theta = 0.0;
    double h = 0.0;
  };

  bool HasHelix = false;  // false: the eye moves straight
  mirova::geometry::CPoint3d Center;
  mirova::geometry::CUnitVector3d AxisX{0, 0, 1};
  mirova::geometry::CUnitVector3d AxisY{0, 0, 1};
  mirova::geometry::CUnitVector3d AxisZ{0, 0, 1};  // the helix axis
  Coords StartCoords;
  Coords EndCoords;
  double TwistAngle = 0.0;
  double TiltAngle = 0.0;
  mirova::geometry::CUnitVector3d TiltAxis{0, 0, 1};
  bool DirectionFollowsHelix = false;

 private:
  Coords CoordsOf(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CUnitVector3d& direction) const;
};

// A cubic Bézier eye curve whose ends are tangent to the two view directions;
// the direction follows the curve. Nothing chooses it on its own.
class CCameraPathCubic : public CCameraPath {
 public:
  CCameraPathCubic(const CCamera& start, const CCamera& end);

  mirova::geometry::CPoint3d GetEye(double x) const override;
  mirova::geometry::CUnitVector3d GetDirection(double x) const override;

  mirova::geometry::CPoint3d Points[4];
  // The end eye lies behind the start camera: the curve runs backward and
  // the view looks against the tangent.
  bool Reversed = false;
};
