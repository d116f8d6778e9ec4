/*
 * Holds a section plane's grouping property and owns its drawing data, which arrives later through
 * SetDisplayData.
 */
#include "graphics/scene_graph/section_plane_node.h"

#include "graphics/scene_graph/section_plane_display_data.h"

namespace vellomar::graphics {

SectionPlaneNode::SectionPlaneNode(NodeRegistry* owner, const CSectionPlane* plane,
                                   const SectionPlaneProperty& property)
    : BaseNode(owner), plane_(plane), property_(property) {}

// Defined here, where the display data is a complete type, as its unique_ptr needs for deletion.
SectionPlaneNode::~SectionPlaneNode() = default;
SectionPlaneNode::SectionPlaneNode(SectionPlaneNode&& other) noexcept = default;
SectionPlaneNode& SectionPlaneNode::operator=(SectionPlaneNode&& other) noexcept = default;

// Destroys any earlier data, which may delete a label texture and then needs its context current.
void SectionPlaneNode::SetDisplayData(std::unique_ptr<SectionPlaneDisplayData> data) { displayData_ = std::move(data); }

}  // namespace vellomar::graphics
