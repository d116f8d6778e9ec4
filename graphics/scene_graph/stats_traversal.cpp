/*
 * Counts nodes, edges, faces, triangles and components during a walk and formats the totals as
 * text. Visit sorts each node by kind and adds to running counters, which keep growing over
 * several walks until Reset clears them.
 */
#include "graphics/scene_graph/stats_traversal.h"

#include <algorithm>
#include <cstdio>

#include "common/gl/vertex_cache.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"

namespace vellomar::graphics {

namespace {

// A low of 0 means no count yet, so the first count sets both ends: 8 and then 5 leave low 5 and
// high 8.
void StatsCount(int32_t n, int32_t& low, int32_t& high) {
  high = std::max(high, n);
  if (low == 0 || n < low) low = n;
}

}  // namespace

void StatsTraversal::Visit(BaseNode* node) {
  ++nodes;
  switch (node->GetType()) {
    case NodeKind::kEdgeGroup: {
      const auto n = static_cast<int32_t>(static_cast<EdgeGroup*>(node)->GetItems().size());
      ++edgeArrays;
      edges += n;
      StatsCount(n, edgeMin, edgeMax);
      break;
    }
    case NodeKind::kFaceGroup: {
      auto* group = static_cast<FaceGroup*>(node);
      faces += static_cast<int32_t>(group->GetItems().size());
      const auto t = static_cast<int32_t>(group->GetFrontFaces().GetVertexCount() / 3);
      StatsCount(t, faceMin, faceMax);
      // The back is taken to match the front. Twelve front vertices give t = 4, so 8 triangles in
      // 2 arrays, while minimum and maximum stay per array.
      triangles += 2 * t;
      // A front and a back array.
      faceArrays += 2;
      break;
    }
    case NodeKind::kComponentInstanceNode: {
      ++instances;
      ComponentNode* definition = static_cast<ComponentInstanceNode*>(node)->GetDefinitionNode();
      // The definition is entered again for each instance visited, so a shared one can add to the
      // totals repeatedly.
      if (followInstances_ && definition != nullptr) definition->Accept(*this);
      break;
    }
    case NodeKind::kComponentNode:
    case NodeKind::kComponentDefinitionNode: {
      ++components;
      // A component is a leaf when it places no instances, whether the container is absent or
      // empty.
      const GroupsNode* placed = static_cast<ComponentNode*>(node)->GetContainer(ContainerIndex::kInstances);
      if (placed == nullptr || placed->GetChildren().empty()) ++leafComponents;
      break;
    }
    default:
      break;
  }
}

void StatsTraversal::Reset() {
  faces = triangles = faceArrays = faceMin = faceMax = 0;
  edges = edgeArrays = edgeMin = edgeMax = 0;
  components = instances = leafComponents = nodes = 0;
}

std::string StatsTraversal::GetReport() const {
  char text[512];
  // Averages are whole-number divisions, 7 edges in 2 arrays giving 3, and show 0 when there are
  // no arrays.
  std::snprintf(text, sizeof(text),
                "   %d edges in %d vas min %d max %d avg %d\n   %d faces %d triangles in %d vas min %d max %d avg "
                "%d\n   %d components %d instances %d leaf nodes %d total nodes\n",
                edges, edgeArrays, edgeMin, edgeMax, edgeArrays != 0 ? edges / edgeArrays : 0, faces, triangles,
                faceArrays, faceMin, faceMax, faceArrays != 0 ? triangles / faceArrays : 0, components, instances,
                leafComponents, nodes);
  return text;
}

}  // namespace vellomar::graphics
