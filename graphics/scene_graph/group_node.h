// The scene graph's leaves: entities of one kind sharing one key value, with
// the drawing data prepared for them when the group was built.
#pragma once

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/component_instance_node.h"
#include "graphics/scene_graph/group_properties.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "graphics/scene_graph/steady_profiles.h"
#include "graphics/scene_graph/triangle_facing.h"

class CConstructionLine;
class CConstructionPoint;
class CEdge;
class CFace;
class CPolyline3d;
class CText;

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

template <class Property, class Items>
class GroupNode : public BaseNode {
 public:
  explicit GroupNode(NodeRegistry* owner = nullptr) : BaseNode(owner) {}
  VELLOMAR_NODE_KIND(BaseNode, NodeKind::kGroupNode, "kGroupNode")

  Property& GetProperty() { return property_; }
  const Property& GetProperty() const { return property_; }
  Items& GetItems() { return items_; }
  const Items& GetItems() const { return items_; }

 private:
  Property property_;
  Items items_;
};

// The key of a coloured-by-axis edge cache: the 3x3 part of the transform on
// top of the matrix state, compared bytewise (0.0 and -0.0 differ), and the
// alpha and fade factors, compared by value.
struct AxisColorKey {
  double rotation[9] = {};
  float alpha = 0;
  float fade = 0;

  bool operator==(const AxisColorKey& other) const {
    return std::memcmp(rotation, other.rotation, sizeof(rotation)) == 0 && alpha == other.alpha &&
           fade == other.fade;
  }
};

// FNV-1a over the nine doubles' bytes and the two floats' values, the floats
// with -0 folded into 0 so that keys that compare equal hash alike.
struct AxisColorKeyHash {
  size_t operator()(const AxisColorKey& key) const;
};

using AxisColorCache = std::unordered_map<AxisColorKey, std::unique_ptr<mirova::gl::VertexCache>, AxisColorKeyHash>;

class EdgeGroup : public GroupNode<EdgeProperty, std::vector<const CEdge*>> {
 public:
  explicit EdgeGroup(NodeRegistry* owner = nullptr);
  ~EdgeGroup() override;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kEdgeGroup, "kEdgeGroup")

  // Positions only, two per edge.
  mirova::gl::VertexCache& GetLines() { return *lines_; }
  // Filled by the edge drawers; the group never fills it.
  AxisColorCache& GetAxisColorCache() { return axisColorCache_; }
  // Destroys every cached colour line set; the map is left empty.
  void ClearAxisColorCache();
  // Kept by the edge drawers; the group never fills it.
  SteadyProfiles& GetSteadyProfiles() { return steadyProfiles_; }

 private:
  std::unique_ptr<mirova::gl::VertexCache> lines_;
  AxisColorCache axisColorCache_;
  SteadyProfiles steadyProfiles_;
};

class ImageEdgeGroup : public EdgeGroup {
 public:
  using EdgeGroup::EdgeGroup;
  VELLOMAR_NODE_KIND(EdgeGroup, NodeKind::kImageEdgeGroup, "kImageEdgeGroup")
};

class FaceGroup : public GroupNode<FaceProperty, std::vector<const CFace*>> {
 public:
  explicit FaceGroup(NodeRegistry* owner = nullptr);
  ~FaceGroup() override;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kFaceGroup, "kFaceGroup")

  // Normal, texture coordinate (u, v, w) where the builder was asked for
  // them, position; triangles.
  mirova::gl::VertexCache& GetFrontFaces() { return *frontFaces_; }
  // The same triangles, vertex for vertex, with negated normals and the back
  // side's texture coordinates. Without texture coordinates it is made from
  // the front at the first call after a fill that deferred it.
  mirova::gl::VertexCache& GetBackFaces();
  // The back cache as it stands, deferred records or not: for the fill, and
  // for a side that sends no triangle and needs only a cache to point at.
  mirova::gl::VertexCache& GetBackFacesAsFilled() { return *backFaces_; }
  // The next GetBackFaces mirrors the front's records into the back cache,
  // which must be configured without texture coordinates. Most backs are
  // never seen from their side: their records would only take memory.
  void DeferBackFaces(bool deferred) { backDeferred_ = deferred; }
  bool AreBackFacesDeferred() const { return backDeferred_; }
  // How the front faces' triangles turn, bounded as they were filled.
  const TriangleFacing& GetFacing() const { return facing_; }
  void SetFacing(const TriangleFacing& facing) { facing_ = facing; }

 private:
  std::unique_ptr<mirova::gl::VertexCache> frontFaces_;
  std::unique_ptr<mirova::gl::VertexCache> backFaces_;
  TriangleFacing facing_;
  bool backDeferred_ = false;
};

class ImageFaceGroup : public FaceGroup {
 public:
  using FaceGroup::FaceGroup;
  VELLOMAR_NODE_KIND(FaceGroup, NodeKind::kImageFaceGroup, "kImageFaceGroup")
};

class PolylineGroup : public GroupNode<PolylineProperty, std::vector<const CPolyline3d*>> {
 public:
  explicit PolylineGroup(NodeRegistry* owner = nullptr);
  ~PolylineGroup() override;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kPolylineGroup, "kPolylineGroup")

  // Positions only, two per segment.
  mirova::gl::VertexCache& GetLines() { return *lines_; }

 private:
  std::unique_ptr<mirova::gl::VertexCache> lines_;
};

class ConstructionLineGroup : public GroupNode<ConstructionLineProperty, std::vector<const CConstructionLine*>> {
 public:
  using GroupNode::GroupNode;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kConstructionLineGroup, "kConstructionLineGroup")
};

class ConstructionPointGroup : public GroupNode<ConstructionPointProperty, std::vector<const CConstructionPoint*>> {
 public:
  using GroupNode::GroupNode;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kConstructionPointGroup, "kConstructionPointGroup")
};

// Holds exactly one text.
class TextGroup : public GroupNode<BaseProperty, std::vector<const CText*>> {
 public:
  using GroupNode::GroupNode;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kTextGroup, "kTextGroup")
};

class ComponentInstanceGroup : public GroupNode<ComponentInstanceProperty, std::vector<ComponentInstanceNode>> {
 public:
  using GroupNode::GroupNode;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kComponentInstanceGroup, "kComponentInstanceGroup")

  // Visits the group, then offers each instance node, whatever
  // ShouldTraverseChildren says.
  void Accept(Visitor& visitor) override;
  // The instance nodes' removals first, then the group's.
  void OnRemoved() override;
};

class SectionPlaneGroup : public GroupNode<SectionPlaneProperty, std::vector<SectionPlaneNode>> {
 public:
  using GroupNode::GroupNode;
  VELLOMAR_NODE_KIND(GroupNode, NodeKind::kSectionPlaneGroup, "kSectionPlaneGroup")

  void TraverseChildren(Visitor& visitor) override;
};

}  // namespace vellomar::graphics
