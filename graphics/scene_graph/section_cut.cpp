#include "graphics/scene_graph/section_cut.h"

namespace vellomar::graphics {

SectionCut::SectionCut(NodeRegistry* owner, const CSectionPlane* plane) : BaseNode(owner), plane_(plane) {}

SectionCut::~SectionCut() = default;

}  // namespace vellomar::graphics
