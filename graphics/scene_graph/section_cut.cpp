/*
 * Ties a cut to its plane and calls it stale when it was never built or its plane is null or holds
 * no slice.
 */
#include "graphics/scene_graph/section_cut.h"

#include "model/styles/section_plane.h"

namespace vellomar::graphics {

SectionCut::SectionCut(NodeRegistry* owner, const CSectionPlane* plane) : BaseNode(owner), plane_(plane) {}

SectionCut::~SectionCut() = default;

bool SectionCut::NeedsRebuild() const { return !built_ || plane_ == nullptr || !plane_->HasSlice(); }

}  // namespace vellomar::graphics
