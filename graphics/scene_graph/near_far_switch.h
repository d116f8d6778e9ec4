// The one reader of the "UseAccurateNearFarPlanes" switch: the near/far
// estimation and the matrix state's frustum both ask here, so the two always
// agree.
#pragma once

namespace vellomar::graphics::NearFarPlaneEstimator {

// Read through the feature switches on first use and kept for the process.
bool UseAccurateNearFarPlanes();
// Replaces the kept value; answers the previous one.
bool SetUseAccurateNearFarPlanes(bool on);

}  // namespace vellomar::graphics::NearFarPlaneEstimator
