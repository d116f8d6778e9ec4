/*
 * Creates and destroys the vertex caches that edge, face and polyline groups own, and walks the
 * nodes held by instance and section plane groups. Back faces can be left empty by the fill and
 * are mirrored from the front on first request. Coloured edge lines are cached per rotation, alpha
 * and fade through the hash defined here.
 */
#include "graphics/scene_graph/group_node.h"

#include "common/gl/vertex_cache.h"
#include "graphics/scene_graph/node_registry.h"
#include "graphics/scene_graph/visitor.h"

namespace vellomar::graphics {

namespace {

constexpr size_t kAxisColorBuckets = 8;

// Takes the running hash as its start, so several fields can be chained by passing each result to
// the next call.
uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

// The rotation goes in as raw bytes because equality compares it with memcmp: 0.0 and -0.0 there
// are different keys.
size_t AxisColorKeyHash::operator()(const AxisColorKey& key) const {
  uint64_t hash = Fnv1a(0xcbf29ce484222325ULL, key.rotation, sizeof(key.rotation));
  // Floats compare by value: -0 and 0 are one key and must hash as one.
  const float alpha = key.alpha == 0 ? 0.0f : key.alpha;
  const float fade = key.fade == 0 ? 0.0f : key.fade;
  hash = Fnv1a(hash, &alpha, sizeof(alpha));
  hash = Fnv1a(hash, &fade, sizeof(fade));
  return static_cast<size_t>(hash);
}

EdgeGroup::EdgeGroup(NodeRegistry* owner)
    : GroupNode(owner), lines_(std::make_unique<mirova::gl::VertexCache>()), axisColorCache_(kAxisColorBuckets) {
  // At most one entry per bucket on average, so eight keys fit before the map has to rehash.
  axisColorCache_.max_load_factor(1.0f);
}

EdgeGroup::~EdgeGroup() {
  ClearAxisColorCache();
  lines_.reset();
}

void EdgeGroup::ClearAxisColorCache() { axisColorCache_.clear(); }

FaceGroup::FaceGroup(NodeRegistry* owner)
    : GroupNode(owner),
      frontFaces_(std::make_unique<mirova::gl::VertexCache>()),
      backFaces_(std::make_unique<mirova::gl::VertexCache>()) {}

// Defined here because the header only forward-declares VertexCache, and unique_ptr needs the
// whole type to delete it.
FaceGroup::~FaceGroup() {
  backFaces_.reset();
  frontFaces_.reset();
}

// Clearing the flag first makes this a one-time step until a fill defers again. Records are
// appended, so the back cache must be configured and empty beforehand.
mirova::gl::VertexCache& FaceGroup::GetBackFaces() {
  if (!backDeferred_) return *backFaces_;
  backDeferred_ = false;
  const mirova::gl::VertexCache& front = *frontFaces_;
  mirova::gl::VertexCache& back = *backFaces_;
  const size_t count = front.GetVertexCount();
  const size_t stride = front.GetStride();
  const size_t normal = static_cast<size_t>(front.GetNormalOffset());
  const size_t position = static_cast<size_t>(front.GetPositionOffset());
  back.Reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Stride and offsets count floats: with a stride of 6, vertex 2 starts at float 12.
    const float* record = front.GetData().data() + i * stride;
    back.AddNormal(-record[normal], -record[normal + 1], -record[normal + 2]);
    back.AddPosition(record[position], record[position + 1], record[position + 2]);
  }
  return back;
}

PolylineGroup::PolylineGroup(NodeRegistry* owner)
    : GroupNode(owner), lines_(std::make_unique<mirova::gl::VertexCache>()) {}

PolylineGroup::~PolylineGroup() { lines_.reset(); }

void ComponentInstanceGroup::Accept(Visitor& visitor) {
  visitor.Visit(this);
  auto& nodes = GetItems();
  // The count is read once, so a visitor must not shrink the list during the walk.
  const size_t count = nodes.size();
  for (size_t i = 0; i < count; ++i) {
    if (visitor.ShouldVisit(&nodes[i])) nodes[i].Accept(visitor);
  }
}

// Without an owner no node is reported, but the base removal still runs.
void ComponentInstanceGroup::OnRemoved() {
  if (NodeRegistry* owner = GetOwner()) {
    for (ComponentInstanceNode& node : GetItems()) owner->NotifyNodeRemoved(&node);
  }
  GroupNode::OnRemoved();
}

// Offers only the nodes; unlike ComponentInstanceGroup::Accept, it does not visit the group
// itself.
void SectionPlaneGroup::TraverseChildren(Visitor& visitor) {
  auto& nodes = GetItems();
  const size_t count = nodes.size();
  for (size_t i = 0; i < count; ++i) {
    if (visitor.ShouldVisit(&nodes[i])) nodes[i].Accept(visitor);
  }
}

}  // namespace vellomar::graphics
