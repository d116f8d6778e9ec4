/*
 * Holds one process-wide number that the setter replaces and the getter returns, with no change
 * notification.
 */
#include "common/utils/culling_size.h"

namespace mirova::utils {

namespace {
std::int32_t g_minFeatureCullingSize = 0;
}  // namespace

std::int32_t GetMinFeatureCullingSize() { return g_minFeatureCullingSize; }

void SetMinFeatureCullingSize(std::int32_t pixels) { g_minFeatureCullingSize = pixels; }

}  // namespace mirova::utils
