// The uniform layouts of a pipeline: sets of bindings, each binding a
// resource with its typed fields. Layouts compare by value so that a back end
// can key a cache (root signatures, binding tables) on a whole layout list.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace mirova::render_device {

// The values are those of the description files' readers and of the back
// ends' comparisons: never renumber them.
enum class UniformUpdateRate : uint8_t {
  Dynamic = 0,
  Static = 1,
  UniquePerDraw = 2,
};

enum class UniformBindingKind : uint8_t {
  UniformBuffer = 0,
  DynamicUniformBuffer = 1,
  Sampler = 2,
  ShaderStorageBuffer = 3,
  ReadOnlyTexture = 4,
  ReadWriteTexture = 5,
};

// The tens digit tells the family: 0 float vectors, 1 integer vectors,
// 2 to 4 square matrices of that size.
enum class UniformFieldType : uint8_t {
  Float = 1,
  Vec2 = 2,
  Vec3 = 3,
  Vec4 = 4,
  Int = 11,
  IVec2 = 12,
  IVec3 = 13,
  IVec4 = 14,
  Mat2 = 22,
  Mat3 = 33,
  Mat4 = 44,
};

// 32-bit words a value of the type occupies in packed uniform data; 0 for a
// value outside the enumeration.
constexpr uint32_t UniformFieldWordCount(UniformFieldType type) {
  switch (type) {
    case UniformFieldType::Float:
    case UniformFieldType::Int: return 1;
    case UniformFieldType::Vec2:
    case UniformFieldType::IVec2: return 2;
    case UniformFieldType::Vec3:
    case UniformFieldType::IVec3: return 3;
    case UniformFieldType::Vec4:
    case UniformFieldType::IVec4:
    case UniformFieldType::Mat2: return 4;
    case UniformFieldType::Mat3: return 9;
    case UniformFieldType::Mat4: return 16;
  }
  return 0;
}

// Stage bits of UniformLayoutDesc::visibility.
inline constexpr uint8_t kUniformVisibilityVertex = 1;
inline constexpr uint8_t kUniformVisibilityFragment = 2;
inline constexpr uint8_t kUniformVisibilityCompute = 4;
inline constexpr uint8_t kUniformVisibilityAll = 255;

// Bit of UniformBindingDesc::flags on a Sampler binding: clamp instead of wrap.
inline constexpr uint8_t kSamplerFlagClamp = 1;

// Orders member by member; names compare as byte strings (std::string's
// character traits compare unsigned bytes) and lists element by element,
// a prefix first.
struct UniformFieldDesc {
  std::string name;  // UTF-8, the shader uniform's name
  UniformFieldType type = UniformFieldType::Float;

  auto operator<=>(const UniformFieldDesc&) const = default;
  bool operator==(const UniformFieldDesc&) const = default;
};

struct UniformBindingDesc {
  int32_t size = 0;  // bytes of the resource
  UniformBindingKind kind = UniformBindingKind::UniformBuffer;
  uint8_t flags = 0;
  std::vector<UniformFieldDesc> fields;

  auto operator<=>(const UniformBindingDesc&) const = default;
  bool operator==(const UniformBindingDesc&) const = default;
};

struct UniformLayoutDesc {
  std::string name;  // UTF-8
  UniformUpdateRate updateRate = UniformUpdateRate::Dynamic;
  uint8_t visibility = 0;  // kUniformVisibility… bits
  std::vector<UniformBindingDesc> bindings;

  auto operator<=>(const UniformLayoutDesc&) const = default;
  bool operator==(const UniformLayoutDesc&) const = default;
};

// A pipeline's layouts; a layout's position is its set index.
using UniformLayoutDescList = std::vector<UniformLayoutDesc>;

}  // namespace mirova::render_device
