// The name a view shows for the direction its camera looks along: a matched
// photo, a two-point perspective, or one of the six standard views of the
// model's drawing axes; anything else has no name.
#pragma once

#include "common/geometry/vector3d.h"
#include "common/utils/ustring.h"

class CVellomarModel;

// The direction is a unit vector; it names a standard view when every
// component equals an axis direction within the geometry tolerance. Without
// a model the world axes count.
mirova::utils::mirova_ustring GetViewNameFor(CVellomarModel* model, const mirova::geometry::CVector3d& direction,
                                             bool twoPointPerspective);
