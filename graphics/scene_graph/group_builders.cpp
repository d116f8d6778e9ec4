// The fills of the entity groups.
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/gl/vertex_cache.h"
#include "common/utils/parallel_parts.h"
#include "graphics/scene_graph/edge_builder.h"
#include "graphics/scene_graph/face_builder.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/polyline_builder.h"
#include "graphics/scene_graph/tesselator.h"
#include "model/components/component_definition.h"
#include "model/components/material.h"
#include "model/components/polyline3d.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_projection.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

namespace {

using mirova::geometry::CPoint3d;

void AddPoint(mirova::gl::VertexCache& cache, const CPoint3d& p) {
  cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// The triangles of a face cut into triangles between its own corners: two
// fewer than its corners, and two more for each opening.
size_t TriangleCount(const CFace& face) {
  size_t corners = 0;
  const int loops = face.GetLoopCount();
  for (int i = 0; i < loops; ++i)
    if (const CLoop* loop = face.GetLoopAt(i)) corners += loop->GetEdgeUseCount();
  const size_t openings = loops > 1 ? static_cast<size_t>(loops - 1) : 0;
  return corners + 2 * openings > 2 ? corners + 2 * openings - 2 : 0;
}

bool Textured(const CMaterial* material) { return material != nullptr && material->HasTextureImage(); }

void AddProjected(mirova::gl::VertexCache& cache, const FaceTextureProjection& projection, const CPoint3d& position) {
  CPoint3d uvw;
  projection.MapPoint(position, uvw);
  const float stq[3] = {static_cast<float>(uvw.x), static_cast<float>(uvw.y), static_cast<float>(uvw.z)};
  cache.AddTextureCoordinate(stq, 3);
}

mirova::utils::mirova_ustring MaterialName(const CMaterial* material) {
  return material != nullptr ? material->GetDisplayName() : mirova::utils::mirova_ustring(u"Default");
}

uint32_t RecordFormat(bool textured) {
  return mirova::gl::kVertexCacheNormals | (textured ? mirova::gl::kVertexCacheTextureCoordinates : 0u);
}

// Faces cut into triangles and written into a front cache (and a back
// cache, with texture coordinates) through the caches' producers.
class FaceCutter {
 public:
  explicit FaceCutter(bool textured) : textured_(textured) {}

  void Cut(const std::vector<const CFace*>& faces, size_t begin, size_t end, mirova::gl::VertexCache& front,
           mirova::gl::VertexCache& back) {
    triangles_.clear();
    for (size_t at = begin; at < end; ++at) {
      const CFace* face = faces[at];
      if (!textured_) {
        // The corners of many faces go into the cache at once, six floats
        // each (the position, then the normal).
        cutter_.Cut(*face, triangles_);
        if (triangles_.size() >= kCornersPerWrite) WriteCorners(front);
        continue;
      }
      triangles_.clear();
      cutter_.Cut(*face, triangles_);
      if (triangles_.empty()) continue;
      FaceTextureProjection frontProjection, backProjection;
      face->GetTextureProjection(true, frontProjection);
      face->GetTextureProjection(false, backProjection);
      for (const TessellationVertex& v : triangles_) {
        front.AddNormal(v.normal[0], v.normal[1], v.normal[2]);
        const CPoint3d position(v.position[0], v.position[1], v.position[2]);
        AddProjected(front, frontProjection, position);
        front.AddPosition(v.position[0], v.position[1], v.position[2]);
        back.AddNormal(-v.normal[0], -v.normal[1], -v.normal[2]);
        AddProjected(back, backProjection, position);
        back.AddPosition(v.position[0], v.position[1], v.position[2]);
      }
    }
    if (!textured_) WriteCorners(front);
  }

 private:
  // Small enough to stay in the core's cache between cutting and writing.
  static constexpr size_t kCornersPerWrite = 1024;

  void WriteCorners(mirova::gl::VertexCache& front) {
    front.AddPointsWithNormals(reinterpret_cast<const float*>(triangles_.data()), triangles_.size());
    triangles_.clear();
  }

  bool textured_;
  FaceTriangleCutter cutter_;
  // Kept from face to face: emptied, not made anew.
  std::vector<TessellationVertex> triangles_;
};

// A run of one group's faces, [begin, end) in its items, and its place in
// the order of all runs.
struct FaceRun {
  size_t index = 0;
  size_t group = 0;
  size_t begin = 0;
  size_t end = 0;
};

// The faces of a list of groups, numbered through the groups in order, given
// out from the front in runs that stay within a group, and the turn to write
// into the groups' caches, which passes from run to run in their order.
class FaceRuns {
 public:
  explicit FaceRuns(const std::vector<FaceGroup*>& groups) {
    starts_.push_back(0);
    for (const FaceGroup* group : groups) starts_.push_back(starts_.back() + group->GetItems().size());
  }

  std::optional<FaceRun> Take() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (next_ >= starts_.back()) return std::nullopt;
    // The group that holds the next face: the last one starting at or before
    // it (groups without faces start where the next one does).
    const size_t group =
        static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), next_) - starts_.begin()) - 1;
    const size_t end = std::min(next_ + kRunFaces, starts_[group + 1]);
    const FaceRun run{taken_++, group, next_ - starts_[group], end - starts_[group]};
    next_ = end;
    return run;
  }

  bool HasTurn(const FaceRun& run) {
    const std::lock_guard<std::mutex> hold(lock_);
    return written_ == run.index;
  }

  // False when the runs were given up: a core failed and its turn never
  // passes.
  bool WaitForTurn(const FaceRun& run) {
    std::unique_lock<std::mutex> hold(lock_);
    turn_.wait(hold, [&] { return written_ == run.index || givenUp_; });
    return written_ == run.index;
  }

  void GiveUp() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      givenUp_ = true;
    }
    turn_.notify_all();
  }

  void PassTurn() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      ++written_;
    }
    turn_.notify_all();
  }

 private:
  // Small enough that a core waits little for the other's turn, large enough
  // that taking one costs nothing beside cutting it.
  static constexpr size_t kRunFaces = 1024;

  std::mutex lock_;
  std::condition_variable turn_;
  std::vector<size_t> starts_;
  size_t next_ = 0;
  size_t taken_ = 0;
  size_t written_ = 0;
  bool givenUp_ = false;
};

// The runs one core takes, each cut straight into the caches when the turn
// is this core's as it starts, else into a piece of the core's own (kept
// from run to run) written on when the turn comes; the facing of each group
// whose last run it wrote.
void CutRunsInTurn(FaceRuns& runs, const std::vector<FaceGroup*>& groups, const std::vector<bool>& textured,
                   std::vector<TriangleFacing>& facings, std::vector<char>& bounded) {
  std::vector<FaceCutter> cutters;
  for (size_t i = 0; i < groups.size(); ++i) cutters.emplace_back(textured[i]);
  mirova::gl::VertexCache front, back;
  for (std::optional<FaceRun> run = runs.Take(); run; run = runs.Take()) {
    FaceGroup& group = *groups[run->group];
    if (runs.HasTurn(*run)) {
      cutters[run->group].Cut(group.GetItems(), run->begin, run->end, group.GetFrontFaces(),
                              group.GetBackFacesAsFilled());
    } else {
      const uint32_t record = RecordFormat(textured[run->group]);
      front.Clear();
      front.Init(record, mirova::gl::kTriangles, false);
      back.Clear();
      back.Init(record, mirova::gl::kTriangles, false);
      cutters[run->group].Cut(group.GetItems(), run->begin, run->end, front, back);
      if (!runs.WaitForTurn(*run)) return;
      group.GetFrontFaces().AppendRecords(front);
      if (textured[run->group]) group.GetBackFacesAsFilled().AppendRecords(back);
    }
    runs.PassTurn();
    // The group is whole: its facing is bounded here, while the other core
    // may still be at work (the records are read while they are fresh).
    if (run->end == group.GetItems().size()) {
      facings[run->group] = TriangleFacing::Of(group.GetFrontFaces());
      bounded[run->group] = 1;
    }
  }
}

}  // namespace

void EdgeBuilder::FillGroup(EdgeGroup& group) {
  mirova::gl::VertexCache& lines = group.GetLines();
  lines.Clear();
  lines.Init(0, mirova::gl::kLines, false);
  // Written in place and taken whole: a million edges' points added one at
  // a time, each checked for room and bounded, cost their frame tens of
  // milliseconds; the bounds are worked out on the cores when first asked
  // for.
  const std::vector<const CEdge*>& edges = group.GetItems();
  std::vector<float> xyz(6 * edges.size());
  float* out = xyz.data();
  for (const CEdge* edge : edges) {
    for (const CVertex* end : {edge->GetStartVertex(), edge->GetEndVertex()}) {
      const CPoint3d& p = end->GetPosition();
      *out++ = static_cast<float>(p.x);
      *out++ = static_cast<float>(p.y);
      *out++ = static_cast<float>(p.z);
    }
  }
  lines.TakePositions(std::move(xyz));
}

void PolylineBuilder::FillGroup(PolylineGroup& group) {
  mirova::gl::VertexCache& lines = group.GetLines();
  lines.Clear();
  lines.Init(0, mirova::gl::kLines, false);
  for (const CPolyline3d* polyline : group.GetItems()) {
    const auto& points = polyline->GetPoints();
    for (size_t i = 1; i < points.size(); ++i) {
      AddPoint(lines, points[i - 1]);
      AddPoint(lines, points[i]);
    }
  }
}

bool FaceBuilder::BeginFill(FaceGroup& group, const CComponent* component, bool textureCoordinates) {
  const FaceProperty& property = group.GetProperty();
  const bool textured = textureCoordinates || Textured(property.frontMaterial) || Textured(property.backMaterial);
  const uint32_t record = RecordFormat(textured);
  group.DeferBackFaces(false);
  mirova::gl::VertexCache& back = group.GetBackFacesAsFilled();
  mirova::gl::VertexCache& front = group.GetFrontFaces();
  back.Clear();
  back.Init(record, mirova::gl::kTriangles, false);
  front.Clear();
  front.Init(record, mirova::gl::kTriangles, false);

  mirova::utils::mirova_ustring frontName = u"FrontFaces_";
  mirova::utils::mirova_ustring backName = u"BackFaces_";
  if (const auto* definition = dynamic_cast<const CComponentDefinition*>(component)) {
    frontName += definition->GetName() + u"_";
    backName += definition->GetName() + u"_";
  }
  frontName += MaterialName(property.frontMaterial);
  backName += MaterialName(property.backMaterial);
  front.SetName(frontName);
  back.SetName(backName);

  // Room for every corner at once: growing by doubling would copy the
  // records again and again and leave up to half of the room unused.
  // Counted in parts: every face's loops are walked, and a large model's
  // first frame waits for it.
  const std::vector<const CFace*>& faces = group.GetItems();
  const size_t parts = mirova::utils::ParallelPartsFor(faces.size());
  std::vector<size_t> partCorners(parts, 0);
  mirova::utils::RunParallelParts(parts, [&](size_t part) {
    const size_t end = faces.size() * (part + 1) / parts;
    size_t count = 0;
    for (size_t at = faces.size() * part / parts; at < end; ++at) count += 3 * TriangleCount(*faces[at]);
    partCorners[part] = count;
  });
  size_t corners = 0;
  for (size_t count : partCorners) corners += count;
  front.Reserve(corners);
  // Without texture coordinates the back follows from the front alone.
  if (textured) back.Reserve(corners);
  group.SetFacing(TriangleFacing());
  return textured;
}

TriangleFacing FaceBuilder::CutTriangles(FaceGroup& group, bool textured) {
  mirova::gl::VertexCache& front = group.GetFrontFaces();
  FaceCutter(textured).Cut(group.GetItems(), 0, group.GetItems().size(), front, group.GetBackFacesAsFilled());
  // The back cache holds the same triangles in the same order.
  return TriangleFacing::Of(front);
}

std::vector<TriangleFacing> FaceBuilder::CutTrianglesBeside(const std::vector<FaceGroup*>& groups,
                                                            const std::vector<bool>& textured,
                                                            const std::function<void()>& alongside,
                                                            const std::function<void()>& afterCutting) {
  FaceRuns runs(groups);
  std::vector<TriangleFacing> facings(groups.size());
  // Set by the core that wrote a group's last run, once it has bounded the
  // group's facing.
  std::vector<char> bounded(groups.size(), 0);
  // A core that fails gives the runs up, so that the other does not wait
  // for a turn that never comes.
  const auto cutRuns = [&] {
    try {
      CutRunsInTurn(runs, groups, textured, facings, bounded);
    } catch (...) {
      runs.GiveUp();
      throw;
    }
  };
  {
    mirova::utils::ParallelTask task([&] {
      cutRuns();
      if (afterCutting) afterCutting();
    });
    if (alongside) alongside();
    cutRuns();
    task.Wait();
  }
  for (size_t i = 0; i < groups.size(); ++i)
    if (bounded[i] == 0) facings[i] = TriangleFacing::Of(groups[i]->GetFrontFaces());
  return facings;
}

void FaceBuilder::EndFill(FaceGroup& group, bool textured, const TriangleFacing& facing) {
  group.DeferBackFaces(!textured);
  group.SetFacing(facing);
}

void FaceBuilder::FillGroup(FaceGroup& group, const CComponent* component, bool textureCoordinates) {
  const bool textured = BeginFill(group, component, textureCoordinates);
  EndFill(group, textured, CutTriangles(group, textured));
}

}  // namespace vellomar::graphics
