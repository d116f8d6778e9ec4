// The root signature of a pipeline's uniform layouts: layout i is root
// parameter i (a descriptor table, or 32-bit root constants for a per-draw
// layout), samplers are static samplers, and the registers b, t, s and u are
// counted across the whole list, which the compiled shaders match.
#pragma once

#include <cstdint>

#include "common/render_device/dx12/com_ref.h"
#include "common/render_device/dx12/d3d12_headers.h"
#include "common/render_device/uniform_layout_desc.h"

namespace mirova::dx12 {

// Bytes of the per-draw records the renderer sets as root constants; a
// device whose root-constant budget is smaller cannot take them.
inline constexpr uint32_t kPerDrawRecordBytes = 144;

struct SerializedRootSignature {
  ComRef<ID3DBlob> blob;
  // The root parameter of the per-draw constants; -1 when there is none.
  int32_t perDrawIndex = -1;
};

// The serialised root signature (version 1) of the layouts; null layouts
// give the empty one. A per-draw layout whose constants would take the
// running total of root-constant bytes over rootConstantBudget becomes a
// descriptor table, as a Static layout does. Throws com_exception when
// serialisation fails.
SerializedRootSignature SerializeRootSignature(const render_device::UniformLayoutDescList* layouts,
                                               uint32_t rootConstantBudget);

}  // namespace mirova::dx12
