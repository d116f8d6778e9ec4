// The polygon mesh a component builds its faces from (CComponent::BuildFromMesh):
// points, and per face a polygon over point indices with the display state of
// its edges, the materials of both sides and a tag.
#pragma once

#include <cstdint>
#include <vector>

namespace mirova::geometry {
class CPoint2d;
}  // namespace mirova::geometry
class CLayer;
class CMaterial;

// The display state given to one edge a mesh polygon makes. A zeroed record
// sets nothing and names no tag.
struct EdgeDescriptor {
  uint8_t soft = 0;
  uint8_t smooth = 0;
  uint8_t hidden = 0;
  CLayer* layer = nullptr;
};

class EdgeDescriptors {
 public:
  virtual ~EdgeDescriptors() = default;
  virtual EdgeDescriptor GetAt(int index) const = 0;
  virtual int Count() const = 0;
};

class EdgeDescriptorVector : public EdgeDescriptors {
 public:
  // Every record zeroed.
  explicit EdgeDescriptorVector(int count = 0);
  EdgeDescriptorVector(const EdgeDescriptorVector& source);
  explicit EdgeDescriptorVector(const EdgeDescriptors& source);
  EdgeDescriptorVector& operator=(const EdgeDescriptors& source);
  EdgeDescriptorVector& operator=(const EdgeDescriptorVector& source);
  ~EdgeDescriptorVector() override = default;

  // A zeroed record outside the range.
  EdgeDescriptor GetAt(int index) const override;
  // Ignored outside the range.
  void SetAt(int index, const EdgeDescriptor& descriptor);
  int Count() const override { return static_cast<int>(records_.size()); }

 private:
  std::vector<EdgeDescriptor> records_;
};

struct MeshPolygon {
  int vertexCount = 0;
  // Into the mesh's points.
  const int* indices = nullptr;
  // Consumed by the edges the polygon actually makes; may be null.
  const EdgeDescriptors* edgeDescriptors = nullptr;
};

// How one side of a mesh face is painted: with 1 to 4 texture points on a
// textured material the texture is positioned by them; with more points the
// side stays unpainted.
struct MeshMaterialBinding {
  CMaterial* material = nullptr;
  int texturePointCount = 0;
  const mirova::geometry::CPoint2d* textureCoordinates = nullptr;
  // Into the mesh's points, one per texture point.
  const int* pointIndices = nullptr;
};

struct MeshFace {
  const MeshPolygon* polygon = nullptr;
  const MeshMaterialBinding* front = nullptr;
  const MeshMaterialBinding* back = nullptr;
  CLayer* layer = nullptr;
  uint8_t reverse = 0;
};
