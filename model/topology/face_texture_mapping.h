// How texture space lies on one side of a face: a homogeneous 2D map, an optional projection direction and pins.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/vector3d.h"
#include "model/topology/texture_pin.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// The inverse always follows the matrix: nothing sets it on its own.
class FaceTextureMapping {
 public:
  enum Flags : uint32_t { kMatrixSet = 1, kProjectionSet = 2 };

  FaceTextureMapping() = default;

  uint32_t GetFlags() const { return flags_; }
  const mirova::geometry::CMatrix3x3& GetMatrix() const { return matrix_; }
  const mirova::geometry::CMatrix3x3& GetInverse() const { return inverse_; }
  const mirova::geometry::CVector3d& GetProjection() const { return projection_; }
  const std::vector<mirova::TexturePin>& GetPins() const { return pins_; }

  // No flags and an exactly zero projection.
  bool IsEmpty() const;
  // Flags 0, identity matrix and inverse, zero projection, no pins.
  void Reset();
  void ClearPins() { pins_.clear(); }
  void ClearProjection();
  void ResetMatrix();
  void SetMatrix(const mirova::geometry::CMatrix3x3& matrix, bool set);
  void SetProjection(const mirova::geometry::CVector3d& direction, bool set);
  void SetPins(const std::vector<mirova::TexturePin>& pins) { pins_ = pins; }
  // For readers of stored mappings, whose flags come as they were kept.
  void SetFlags(uint32_t flags) { flags_ = flags; }

  // Same flags, equal projections and matrices within the model tolerance;
  // pins are not compared.
  bool operator==(const FaceTextureMapping& other) const;
  bool operator!=(const FaceTextureMapping& other) const { return !(*this == other); }

  // A set matrix and its inverse finite, a set projection a unit direction,
  // every pin finite.
  bool IsValid() const;
  // The side record of the model file; the inverse follows the matrix read.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer) const;

 private:
  uint32_t flags_ = 0;
  mirova::geometry::CMatrix3x3 matrix_;
  mirova::geometry::CMatrix3x3 inverse_;
  mirova::geometry::CVector3d projection_;
  std::vector<mirova::TexturePin> pins_;
};
