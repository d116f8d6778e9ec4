// The fills of the entity groups.
#include <algorithm>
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
    for (size_t at = begin; at < end; ++at) {
      const CFace* face = faces[at];
      triangles_.vertices.clear();
      TessellateFaceToTriangles(*face, triangles_, polygon_);
      if (triangles_.vertices.empty()) continue;
      FaceTextureProjection frontProjection, backProjection;
      if (textured_) {
        face->GetTextureProjection(true, frontProjection);
        face->GetTextureProjection(false, backProjection);
      }
      for (const TessellationVertex& v : triangles_.vertices) {
        front.AddNormal(v.normal[0], v.normal[1], v.normal[2]);
        if (!textured_) {
          front.AddPosition(v.position[0], v.position[1], v.position[2]);
          continue;
        }
        const CPoint3d position(v.position[0], v.position[1], v.position[2]);
        AddProjected(front, frontProjection, position);
        front.AddPosition(v.position[0], v.position[1], v.position[2]);
        back.AddNormal(-v.normal[0], -v.normal[1], -v.normal[2]);
        AddProjected(back, backProjection, position);
        back.AddPosition(v.position[0], v.position[1], v.position[2]);
      }
    }
  }

 private:
  bool textured_;
  // Kept from face to face: emptied, not made anew.
  TessellationOutput triangles_;
  TessellationOutput polygon_;
};

// A run of one group's faces, [begin, end) in its items.
struct FaceRun {
  size_t group = 0;
  size_t begin = 0;
  size_t end = 0;
};

// The faces of a list of groups, numbered through the groups in order, given
// out in runs that stay within a group: from the front in order to one
// thread, from the back to another, until the two meet.
class FaceRuns {
 public:
  explicit FaceRuns(const std::vector<FaceGroup*>& groups) {
    starts_.push_back(0);
    for (const FaceGroup* group : groups) starts_.push_back(starts_.back() + group->GetItems().size());
    back_ = starts_.back();
  }

  std::optional<FaceRun> TakeFront() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (front_ >= back_) return std::nullopt;
    const size_t group = GroupOf(front_);
    const size_t end = std::min({front_ + kRunFaces, starts_[group + 1], back_});
    const FaceRun run{group, front_ - starts_[group], end - starts_[group]};
    front_ = end;
    return run;
  }

  std::optional<FaceRun> TakeBack() {
    const std::lock_guard<std::mutex> hold(lock_);
    if (back_ <= front_) return std::nullopt;
    const size_t group = GroupOf(back_ - 1);
    const size_t begin = std::max({back_ > kRunFaces ? back_ - kRunFaces : 0, starts_[group], front_});
    const FaceRun run{group, begin - starts_[group], back_ - starts_[group]};
    back_ = begin;
    return run;
  }

 private:
  // Small enough that the two threads end close together, large enough that
  // taking one costs nothing beside cutting it.
  static constexpr size_t kRunFaces = 1024;

  // The group that holds face `at`: the last one starting at or before it
  // (groups without faces start where the next one does).
  size_t GroupOf(size_t at) const {
    return static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
  }

  std::mutex lock_;
  std::vector<size_t> starts_;
  size_t front_ = 0;
  size_t back_ = 0;
};

}  // namespace

void EdgeBuilder::FillGroup(EdgeGroup& group) {
  mirova::gl::VertexCache& lines = group.GetLines();
  lines.Clear();
  lines.Init(0, mirova::gl::kLines, false);
  lines.Reserve(2 * group.GetItems().size());
  for (const CEdge* edge : group.GetItems()) {
    AddPoint(lines, edge->GetStartVertex()->GetPosition());
    AddPoint(lines, edge->GetEndVertex()->GetPosition());
  }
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
  size_t corners = 0;
  for (const CFace* face : group.GetItems()) corners += 3 * TriangleCount(*face);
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
                                                            const std::function<void()>& alongside) {
  FaceRuns runs(groups);
  std::vector<TriangleFacing> facings(groups.size());
  // Set by the task for the groups whose facing it has bounded.
  std::vector<char> bounded(groups.size(), 0);
  mirova::utils::ParallelTask task([&] {
    // Kept from run to run: emptied, not made anew.
    std::vector<FaceCutter> cutters;
    for (size_t i = 0; i < groups.size(); ++i) cutters.emplace_back(textured[i]);
    std::vector<size_t> cut(groups.size(), 0);
    for (std::optional<FaceRun> run = runs.TakeFront(); run; run = runs.TakeFront()) {
      FaceGroup& group = *groups[run->group];
      cutters[run->group].Cut(group.GetItems(), run->begin, run->end, group.GetFrontFaces(),
                              group.GetBackFacesAsFilled());
      cut[run->group] += run->end - run->begin;
    }
    // A group this core cut whole is bounded here, while the other core may
    // still be at its own work (its records are read while they are fresh).
    for (size_t i = 0; i < groups.size(); ++i) {
      if (cut[i] == 0 || cut[i] != groups[i]->GetItems().size()) continue;
      facings[i] = TriangleFacing::Of(groups[i]->GetFrontFaces());
      bounded[i] = 1;
    }
  });
  if (alongside) alongside();
  // Runs from the back, the last first; each in caches of the group's record
  // format with room for its corners.
  struct Piece {
    size_t group;
    mirova::gl::VertexCache front, back;
  };
  std::vector<std::unique_ptr<Piece>> pieces;
  std::vector<FaceCutter> cutters;
  for (size_t i = 0; i < groups.size(); ++i) cutters.emplace_back(textured[i]);
  for (std::optional<FaceRun> run = runs.TakeBack(); run; run = runs.TakeBack()) {
    const auto& faces = groups[run->group]->GetItems();
    auto piece = std::make_unique<Piece>();
    piece->group = run->group;
    const uint32_t record = RecordFormat(textured[run->group]);
    piece->front.Init(record, mirova::gl::kTriangles, false);
    piece->back.Init(record, mirova::gl::kTriangles, false);
    size_t corners = 0;
    for (size_t i = run->begin; i < run->end; ++i) corners += 3 * TriangleCount(*faces[i]);
    piece->front.Reserve(corners);
    if (textured[run->group]) piece->back.Reserve(corners);
    cutters[run->group].Cut(faces, run->begin, run->end, piece->front, piece->back);
    pieces.push_back(std::move(piece));
  }
  task.Wait();
  // Joined in face order, each piece let go once it is on.
  while (!pieces.empty()) {
    const Piece& piece = *pieces.back();
    FaceGroup& group = *groups[piece.group];
    group.GetFrontFaces().AppendRecords(piece.front);
    if (textured[piece.group]) group.GetBackFacesAsFilled().AppendRecords(piece.back);
    pieces.pop_back();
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
