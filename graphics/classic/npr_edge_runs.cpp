/*
 * Cuts a curve's edges into runs that are all profile or all non-profile, and turns a run into a
 * chain of points. The edge drawer supplies the profile test from the matrix state of its
 * traversal's scene graph, and also decides whether an edge group is drawn at all. The splitting
 * itself works on plain flags and knows nothing of the drawer.
 */
#include "graphics/classic/npr_edge_runs.h"

#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/components/layer.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

// Returns edge indices grouped by equal neighbouring flags. Flags 1 1 0 0 1 give {0,1} {2,3} {4}
// when open, but {2,3} {4,0,1} when closed, since the walk starts at index 2 and wraps.
std::vector<std::vector<size_t>> SplitFlagsIntoRuns(const std::vector<bool>& flags, bool closed) {
  std::vector<std::vector<size_t>> runs;
  const size_t n = flags.size();
  if (n == 0) return runs;
  size_t first = 0;
  if (closed) {
    // Start at the first change so that the run holding edge 0 is not cut
    // in two; with no change there is one run.
    while (first < n && flags[first] == flags[0]) ++first;
    if (first == n) first = 0;
  }
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (first + k) % n;
    if (runs.empty() || flags[i] != flags[runs.back().front()]) runs.emplace_back();
    runs.back().push_back(i);
  }
  return runs;
}

void SplitCurveIntoRuns(const CCurve& curve, const std::function<bool(const CEdge*)>& isProfile,
                        std::vector<CurveRun>& runs) {
  runs.clear();
  std::vector<CEdge*> edges;
  curve.GetEdges(edges);
  std::vector<bool> flags;
  flags.reserve(edges.size());
  for (const CEdge* edge : edges) flags.push_back(isProfile(edge));
  for (const std::vector<size_t>& indices : SplitFlagsIntoRuns(flags, curve.IsClosed(true))) {
    CurveRun run;
    // All edges of a run share one flag, so the first stands for the run.
    run.profile = flags[indices.front()];
    for (size_t i : indices) run.edges.push_back(edges[i]);
    runs.push_back(std::move(run));
  }
}

std::vector<mirova::geometry::CPoint3d> GetRunPoints(const CurveRun& run) {
  std::vector<mirova::geometry::CPoint3d> points;
  if (run.edges.empty()) return points;
  const CEdge* first = run.edges.front();
  if (run.edges.size() >= 2 && first->GetCurve() != nullptr) {
    // The vertex shared by the first two edges fixes the direction, however each edge stores its
    // ends. Edges B-A and B-C give A, B, C.
    const CVertex* p = first->GetCommonVertex(run.edges[1]);
    if (p == nullptr) return points;
    points.reserve(run.edges.size() + 1);
    points.push_back(first->GetOtherVertex(p)->GetPosition());
    points.push_back(p->GetPosition());
    for (size_t i = 1; i < run.edges.size(); ++i) {
      // Each edge must contain the vertex where the previous one ended. A run around a whole
      // closed curve ends on its first point again.
      p = run.edges[i]->GetOtherVertex(p);
      points.push_back(p->GetPosition());
    }
    return points;
  }
  // A single edge has no neighbour to orient it, so its own start and end are used.
  points.push_back(first->GetStartVertex()->GetPosition());
  points.push_back(first->GetEndVertex()->GetPosition());
  return points;
}

bool EdgeDrawerNPRBase::ShouldDrawGroup(const EdgeGroup& group) const {
  const DrawerContext context(*this);
  // The context must be valid before its options are read, so the order of these tests matters.
  if (!context.IsValid() || context.Options().GetEdgeDisplayMode() == 0) return false;
  const EdgeProperty& property = group.GetProperty();
  const InstancePathState& path = context.Path();
  if (property.hidden || path.IsHiddenInherited() || path.IsHiddenByFade()) return false;
  // The group's own layer wins over the one from the instance path; with neither, no layer can
  // hide the group.
  const CLayer* layer = property.layer != nullptr ? property.layer : path.GetLayer();
  return layer == nullptr || !layer->IsHidden();
}

// Without a traversal, graph or edge the answer is false, so such edges count as non-profile.
bool EdgeDrawerNPRBase::IsProfile(const CEdge* edge) const {
  SceneGraph* graph = GetTraversal() != nullptr ? GetTraversal()->GetSceneGraph() : nullptr;
  return graph != nullptr && edge != nullptr && graph->GetMatrixState().IsProfileEdge(const_cast<CEdge*>(edge));
}

void EdgeDrawerNPRBase::SplitCurveIntoRuns(const CCurve& curve, std::vector<CurveRun>& runs) const {
  // The qualifier is needed because the member of the same name hides the free function.
  graphics::SplitCurveIntoRuns(curve, [this](const CEdge* edge) { return IsProfile(edge); }, runs);
}

}  // namespace vellomar::graphics
