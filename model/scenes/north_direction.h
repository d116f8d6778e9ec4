// True north in the model as a direction in the ground plane and as an angle
// in degrees clockwise from the model's y axis.
#pragma once

#include "common/geometry/unit_vector3d.h"

// (sin a, cos a, 0) for a in degrees.
mirova::geometry::CUnitVector3d NorthDirectionFromAngle(double degrees);
// The angle of a north direction in 0..360; angles within 0.001 degrees of
// 0 or 360 count as 0, so a north a hair west of y still reads 0.
double NorthAngleFromDirection(const mirova::geometry::CUnitVector3d& north);
