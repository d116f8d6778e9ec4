#include "graphics/scene_graph/near_far_switch.h"

#include <optional>

#include "common/utils/feature_switches.h"

namespace vellomar::graphics::NearFarPlaneEstimator {
namespace {

// The user-interface thread alone draws, so a plain value serves.
std::optional<bool> g_useAccurate;

}  // namespace

bool UseAccurateNearFarPlanes() {
  if (!g_useAccurate) g_useAccurate = FeatureSwitches::IsEnabled("UseAccurateNearFarPlanes");
  return *g_useAccurate;
}

bool SetUseAccurateNearFarPlanes(bool on) {
  const bool previous = UseAccurateNearFarPlanes();
  g_useAccurate = on;
  return previous;
}

}  // namespace vellomar::graphics::NearFarPlaneEstimator
