#include "graphics/scene_graph/section_plane_node.h"

#include "common/gl/texture_utils.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/section_plane_display_data.h"

namespace vellomar::graphics {

SectionPlaneDisplayData::SectionPlaneDisplayData() : labelImage(std::make_unique<mirova::imageutils::ImageRep>()) {}

SectionPlaneDisplayData::~SectionPlaneDisplayData() {
  labelImage.reset();
  labelTextureInfo.reset();
  if (labelTexture != 0) {
    mirova::gl::DeleteTexture(labelTexture);
    labelTexture = 0;
  }
}

SectionPlaneNode::SectionPlaneNode(NodeRegistry* owner, const CSectionPlane* plane,
                                   const SectionPlaneProperty& property)
    : BaseNode(owner), plane_(plane), property_(property) {}

SectionPlaneNode::~SectionPlaneNode() = default;
SectionPlaneNode::SectionPlaneNode(SectionPlaneNode&& other) noexcept = default;
SectionPlaneNode& SectionPlaneNode::operator=(SectionPlaneNode&& other) noexcept = default;

void SectionPlaneNode::SetDisplayData(std::unique_ptr<SectionPlaneDisplayData> data) { displayData_ = std::move(data); }

}  // namespace vellomar::graphics
