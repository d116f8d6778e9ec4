// A section plane in a section-plane group, with the drawing data its
// rectangle, outline, symbol and label need. Move-only: the node owns its
// display data alone.
#pragma once

#include <memory>

#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/group_properties.h"

class CSectionPlane;

namespace vellomar::graphics {

struct SectionPlaneDisplayData;

class SectionPlaneNode : public BaseNode {
 public:
  SectionPlaneNode(NodeRegistry* owner, const CSectionPlane* plane, const SectionPlaneProperty& property);
  ~SectionPlaneNode() override;
  SectionPlaneNode(SectionPlaneNode&& other) noexcept;
  SectionPlaneNode& operator=(SectionPlaneNode&& other) noexcept;
  SectionPlaneNode(const SectionPlaneNode&) = delete;
  SectionPlaneNode& operator=(const SectionPlaneNode&) = delete;
  VELLOMAR_NODE_KIND(BaseNode, NodeKind::kSectionPlaneNode, "kSectionPlaneNode")

  const CSectionPlane* GetPlane() const { return plane_; }
  const SectionPlaneProperty& GetProperty() const { return property_; }
  // Null until built.
  SectionPlaneDisplayData* GetDisplayData() const { return displayData_.get(); }
  void SetDisplayData(std::unique_ptr<SectionPlaneDisplayData> data);

 private:
  const CSectionPlane* plane_;
  SectionPlaneProperty property_;
  std::unique_ptr<SectionPlaneDisplayData> displayData_;
};

}  // namespace vellomar::graphics
