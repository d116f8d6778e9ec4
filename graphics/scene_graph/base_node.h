// The element every scene-graph node derives from: one kind bit per class, a
// visitor entry and the announcements to the graph's change handler.
#pragma once

#include <cstdint>

namespace vellomar::graphics {

class NodeRegistry;
class Visitor;

// Kind bits; bit 0 belongs to no class. Every class answers exactly one, so
// a walk may test a set of kinds with one mask.
namespace NodeKind {
inline constexpr uint32_t kBaseNode = 0x2;
inline constexpr uint32_t kGroupNode = 0x4;
inline constexpr uint32_t kGroupsNode = 0x8;
inline constexpr uint32_t kEdgeGroup = 0x10;
inline constexpr uint32_t kEdgeGroups = 0x20;
inline constexpr uint32_t kFaceGroup = 0x40;
inline constexpr uint32_t kFaceGroups = 0x80;
inline constexpr uint32_t kPolylineGroup = 0x100;
inline constexpr uint32_t kPolylineGroups = 0x200;
inline constexpr uint32_t kConstructionPointGroup = 0x400;
inline constexpr uint32_t kConstructionPointGroups = 0x800;
inline constexpr uint32_t kConstructionLineGroup = 0x1000;
inline constexpr uint32_t kConstructionLineGroups = 0x2000;
inline constexpr uint32_t kComponentNode = 0x4000;
inline constexpr uint32_t kComponentDefinitionNode = 0x8000;
inline constexpr uint32_t kComponentInstanceNode = 0x10000;
inline constexpr uint32_t kComponentInstanceGroup = 0x20000;
inline constexpr uint32_t kComponentInstanceGroups = 0x40000;
inline constexpr uint32_t kImageEdgeGroup = 0x80000;
inline constexpr uint32_t kImageFaceGroup = 0x100000;
inline constexpr uint32_t kSectionPlaneNode = 0x200000;
inline constexpr uint32_t kSectionPlaneGroup = 0x400000;
inline constexpr uint32_t kSectionPlaneGroups = 0x800000;
inline constexpr uint32_t kSectionCutNode = 0x1000000;
inline constexpr uint32_t kTextGroup = 0x2000000;
inline constexpr uint32_t kTextGroups = 0x4000000;
}  // namespace NodeKind

// A class's kind answers. IsA compares with each kind up the class chain,
// value by value: a combination of kinds is never "a" anything.
#define VELLOMAR_NODE_KIND(Base, kind, name)                                   \
  uint32_t GetType() const override { return kind; }                           \
  const char* GetTypeName() const override { return name; }                    \
  bool IsA(uint32_t type) const override { return type == (kind) || Base::IsA(type); }

class BaseNode {
 public:
  explicit BaseNode(NodeRegistry* owner = nullptr) : owner_(owner) {}
  BaseNode(const BaseNode&) = default;
  BaseNode& operator=(const BaseNode&) = default;
  virtual ~BaseNode() = default;

  virtual uint32_t GetType() const { return NodeKind::kBaseNode; }
  // The same static text on every call.
  virtual const char* GetTypeName() const { return "kBaseNode"; }
  virtual bool IsA(uint32_t type) const { return type == NodeKind::kBaseNode; }
  // Visit, then the child walk when the visitor wants it.
  virtual void Accept(Visitor& visitor);
  virtual void TraverseChildren(Visitor& visitor);
  // Called once, when the node has joined the graph.
  virtual void OnAdded();
  // Called by whoever deletes the node, right before; destructors stay quiet.
  virtual void OnRemoved();

  NodeRegistry* GetOwner() const { return owner_; }
  bool WasAdded() const { return added_ != 0; }
  bool WasRemoved() const { return removed_ != 0; }

 private:
  NodeRegistry* owner_ = nullptr;
  uint8_t added_ = 0;
  uint8_t removed_ = 0;
};

}  // namespace vellomar::graphics
