// The fills of the entity groups.
#include "common/gl/vertex_cache.h"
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
  const uint32_t record =
      mirova::gl::kVertexCacheNormals | (textured ? mirova::gl::kVertexCacheTextureCoordinates : 0u);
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
  mirova::gl::VertexCache& back = group.GetBackFacesAsFilled();
  mirova::gl::VertexCache& front = group.GetFrontFaces();
  // Kept from face to face: emptied, not made anew.
  TessellationOutput triangles;
  TessellationOutput polygon;
  for (const CFace* face : group.GetItems()) {
    triangles.vertices.clear();
    TessellateFaceToTriangles(*face, triangles, polygon);
    if (triangles.vertices.empty()) continue;
    FaceTextureProjection frontProjection, backProjection;
    if (textured) {
      face->GetTextureProjection(true, frontProjection);
      face->GetTextureProjection(false, backProjection);
    }
    for (const TessellationVertex& v : triangles.vertices) {
      front.AddNormal(v.normal[0], v.normal[1], v.normal[2]);
      if (!textured) {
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
  // The back cache holds the same triangles in the same order.
  return TriangleFacing::Of(front);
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
