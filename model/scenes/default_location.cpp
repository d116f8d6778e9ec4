/*
 * Keeps one process-wide default location in a function-local static, built from the shadow
 * defaults on first use; setting and resetting assign to that same object, so a reference handed
 * out earlier shows the new values.
 */
#include "model/scenes/default_location.h"

#include "model/scenes/shadow_info.h"

namespace {

DefaultLocation BuiltInLocation() {
  return {mirova::utils::mirova_ustring(kShadowDefaultLocation.city),
          mirova::utils::mirova_ustring(kShadowDefaultLocation.country), kShadowDefaultLocation.longitude,
          kShadowDefaultLocation.latitude, kShadowDefaultLocation.tzOffset};
}

DefaultLocation& CurrentDefaultLocation() {
  static DefaultLocation location = BuiltInLocation();
  return location;
}

}  // namespace

const DefaultLocation& GetDefaultLocation() { return CurrentDefaultLocation(); }

void SetDefaultLocation(const DefaultLocation& location) { CurrentDefaultLocation() = location; }

void ResetDefaultLocation() { CurrentDefaultLocation() = BuiltInLocation(); }
