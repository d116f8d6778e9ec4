#include "graphics/shadows/shadow_master.h"

namespace vellomar::graphics {

ShadowMaster::ShadowMaster(CVellomarModel* model) : model_(model) {}

ShadowMaster::~ShadowMaster() { Detach(); }

void ShadowMaster::Attach() {
  if (registered_) return;
  registered_ = true;
}

void ShadowMaster::Detach() {
  if (!registered_) return;
  registered_ = false;
}

// The builders, drawers and the face cache arrive with the shadow geometry;
// until then there is nothing to drop or free.
void ShadowMaster::InvalidateAll() {}

void ShadowMaster::ReleaseResources() {}

}  // namespace vellomar::graphics
