// A grid mesh built through the kernel's own constructors and adds, for the
// model-at-scale test and benchmark: quads split into two triangles each, one
// material on every face, and a few definitions placed a few times.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace gridmodel {

// The quads across and along whose two triangles make about `faces` faces.
struct GridSize {
  int across = 0;
  int along = 0;
  int64_t Faces() const { return 2 * int64_t{across} * along; }
  static GridSize ForFaces(int64_t faces) {
    const int64_t quads = std::max<int64_t>(1, faces / 2);
    GridSize size;
    // About twice as long as wide, exactly the faces asked for where a
    // divisor allows.
    int across = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(quads) / 2)));
    for (int divisor = across; divisor * 4 > across; --divisor)
      if (quads % divisor == 0) {
        across = divisor;
        break;
      }
    size.across = across;
    size.along = static_cast<int>((quads + across - 1) / across);
    return size;
  }
};

// A height field, so that the faces lie in many planes as scanned terrain does.
inline double GridHeight(int i, int j) { return 0.25 * std::sin(0.37 * i) + 0.2 * std::cos(0.23 * j); }

inline CFace* GridTriangle(CComponent* holder, CEdge* a, CEdge* b, CEdge* c, const CVertex* p, const CVertex* q,
                           const CVertex* r) {
  CEdge* ring[3] = {a, b, c};
  auto* face = new CFace(3, ring, mirova::geometry::CPlane3d(p->GetPosition(), q->GetPosition(), r->GetPosition()));
  holder->AddEntity(face);
  return face;
}

// The grid's vertices, edges and faces into the holder, every face taking
// the material. Corners run counter-clockwise about +z.
inline void BuildGrid(CComponent* holder, const GridSize& size, CMaterial* material, double x0 = 0, double y0 = 0) {
  using mirova::geometry::CPoint3d;
  const int n = size.across;
  const int m = size.along;
  std::vector<CVertex*> vertex(static_cast<size_t>(n + 1) * (m + 1));
  auto at = [&](int i, int j) -> CVertex*& { return vertex[static_cast<size_t>(j) * (n + 1) + i]; };
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i) at(i, j) = new CVertex(CPoint3d(x0 + i, y0 + j, GridHeight(i, j)));
  auto edge = [&](CVertex* from, CVertex* to) {
    auto* made = new CEdge(from, to);
    holder->AddEntity(made);
    return made;
  };
  // Row j's edges along x; each quad's left side and diagonal come with it.
  std::vector<CEdge*> below(n), above(n);
  for (int i = 0; i < n; ++i) below[i] = edge(at(i, 0), at(i + 1, 0));
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < n; ++i) above[i] = edge(at(i, j + 1), at(i + 1, j + 1));
    CEdge* left = edge(at(0, j), at(0, j + 1));
    for (int i = 0; i < n; ++i) {
      CEdge* right = edge(at(i + 1, j), at(i + 1, j + 1));
      CEdge* diagonal = edge(at(i, j), at(i + 1, j + 1));
      CFace* lower = GridTriangle(holder, below[i], right, diagonal, at(i, j), at(i + 1, j), at(i + 1, j + 1));
      CFace* upper = GridTriangle(holder, diagonal, above[i], left, at(i, j), at(i + 1, j + 1), at(i, j + 1));
      if (material != nullptr) {
        lower->SetMaterial(material);
        upper->SetMaterial(material);
      }
      left = right;
    }
    std::swap(below, above);
  }
}

// The whole model: the grid in the root, one material, and two small
// definitions placed three and two times around it.
struct GridParts {
  CMaterial* material = nullptr;
  std::vector<CComponentDefinition*> definitions;
  std::vector<CComponentInstance*> instances;
};

inline GridParts BuildGridModel(CVellomarModel& model, const GridSize& size) {
  using mirova::geometry::CTransform;
  using mirova::geometry::CVector3d;
  CComponent* root = model.GetRootComponent();
  GridParts parts;
  parts.material = new CMaterial;
  parts.material->SetName(u"Terrain");
  root->GetMaterialManager()->AddMaterial(parts.material);
  BuildGrid(root, size, parts.material);
  const char16_t* names[] = {u"Post", u"Sign"};
  for (int d = 0; d < 2; ++d) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(names[d], DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    BuildGrid(definition, GridSize{1 + d, 2}, nullptr);
    parts.definitions.push_back(definition);
    for (int k = 0; k < 3 - d; ++k) {
      CComponentInstance* instance = definition->CreateInstance();
      root->AddEntity(instance);
      instance->SetTransform(CTransform::Translation(CVector3d(-3.0 - 2 * k, 4.0 * d, 1)));
      parts.instances.push_back(instance);
    }
  }
  return parts;
}

// What a reloaded model must give back as it was.
struct GridSummary {
  int64_t vertices = 0;
  int64_t edges = 0;
  int64_t faces = 0;
  int64_t instances = 0;
  int64_t definitions = 0;
  int64_t facesWithMaterial = 0;
  // The root's bounds, minimum then maximum of x, y and z.
  std::array<double, 6> bounds{};
  // Independent of the order of faces and of where each loop starts.
  uint64_t geometryHash = 0;
  bool operator==(const GridSummary&) const = default;
};

inline uint64_t MixGridHash(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  return h ^ (h >> 33);
}

inline uint64_t HashOfPoint(const mirova::geometry::CPoint3d& p) {
  uint64_t h = 0;
  for (const double value : {p.x, p.y, p.z}) {
    // Rounded to well inside the model tolerance, so that the hash sees
    // geometry, not the last bit of a double.
    h = MixGridHash(h + static_cast<uint64_t>(std::llround(value * 1e6)));
  }
  return h;
}

inline GridSummary SummarizeGrid(CVellomarModel& model) {
  GridSummary summary;
  CComponent* root = model.GetRootComponent();
  const mirova::geometry::CBoundingBox3d box = root->GetBounds();
  summary.bounds = {box.xmin, box.ymin, box.zmin, box.xmax, box.ymax, box.zmax};
  summary.definitions = root->GetDefinitionList()->Count();
  std::vector<const CVertex*> seen;
  root->GetEntityList().ForEach([&](CDrawingElement* element) {
    switch (element->GetType()) {
      case EntityType::kEdge: {
        ++summary.edges;
        auto* e = static_cast<CEdge*>(element);
        summary.geometryHash += MixGridHash(HashOfPoint(e->GetStartVertex()->GetPosition()) ^
                                            HashOfPoint(e->GetEndVertex()->GetPosition()));
        seen.push_back(e->GetStartVertex());
        seen.push_back(e->GetEndVertex());
        break;
      }
      case EntityType::kFace: {
        ++summary.faces;
        auto* face = static_cast<CFace*>(element);
        summary.facesWithMaterial += face->GetMaterial() != nullptr;
        // The corners in walking order, rotated to start at the smallest
        // hash: a face reads back the same wherever its loop starts.
        CLoop* loop = face->GetOuterLoop();
        std::vector<mirova::geometry::CPoint3d> positions(loop->GetEdgeUseCount());
        loop->CopyVertexPositions(positions.data());
        std::vector<uint64_t> corners;
        for (const auto& position : positions) corners.push_back(HashOfPoint(position));
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        uint64_t h = face->GetLoopCount();
        for (const uint64_t corner : corners) h = MixGridHash(h * 31 + corner);
        summary.geometryHash += MixGridHash(h);
        break;
      }
      case EntityType::kComponentInstance:
        ++summary.instances;
        break;
      default:
        break;
    }
  });
  std::sort(seen.begin(), seen.end());
  summary.vertices = std::unique(seen.begin(), seen.end()) - seen.begin();
  return summary;
}

}  // namespace gridmodel
