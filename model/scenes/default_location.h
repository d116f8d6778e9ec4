// Where a new model stands until the user places it: the built-in place,
// replaced at start-up by the language's localisation data.
#pragma once

#include "common/utils/ustring.h"

struct DefaultLocation {
  mirova::utils::mirova_ustring city;
  mirova::utils::mirova_ustring country;
  double longitude = 0.0;
  double latitude = 0.0;
  double tzOffset = 0.0;
};

// kShadowDefaultLocation until set; read by every model made afterwards.
const DefaultLocation& GetDefaultLocation();
void SetDefaultLocation(const DefaultLocation& location);
// Back to kShadowDefaultLocation.
void ResetDefaultLocation();
