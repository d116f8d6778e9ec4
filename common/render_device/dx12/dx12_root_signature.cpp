/*
 * Turns a list of uniform layouts into a Direct3D 12 root signature and serialises it. The layouts
 * are walked once, in list order, and each appends one root parameter, while four register
 * counters and a running total of root-constant bytes carry over from one layout to the next. The
 * small helpers translate a single binding or visibility mask. Ranges and samplers gather in local
 * vectors that the description points into, so these must outlive the serialiser call; the caller
 * receives just the blob and the index of the per-draw parameter.
 */
#include "common/render_device/dx12/dx12_root_signature.h"

#include <vector>

#include "common/render_device/dx12/com_exception.h"

namespace mirova::dx12 {

using render_device::UniformBindingDesc;
using render_device::UniformBindingKind;
using render_device::UniformFieldType;
using render_device::UniformLayoutDesc;
using render_device::UniformUpdateRate;

namespace {

// A layout that names no stage is seen by all of them.
D3D12_SHADER_VISIBILITY RootVisibilityOf(uint8_t bits) {
  // D3D12_SHADER_VISIBILITY is a single value and not a mask, so a layout used by both stages has
  // to become ALL; there is no vertex-and-pixel value.
  const bool vertex = (bits & render_device::kUniformVisibilityVertex) != 0;
  const bool fragment = (bits & render_device::kUniformVisibilityFragment) != 0;
  if (vertex && fragment) {
    return D3D12_SHADER_VISIBILITY_ALL;
  }
  if (vertex) {
    return D3D12_SHADER_VISIBILITY_VERTEX;
  }
  if (fragment) {
    return D3D12_SHADER_VISIBILITY_PIXEL;
  }
  return D3D12_SHADER_VISIBILITY_ALL;
}

// Root constants are counted in whole four-word registers per field, a
// matrix as four of them.
uint32_t RootConstantCountOf(const UniformBindingDesc& binding) {
  // One Mat4 and one field of another type give 16 + 4 = 20 constants, or 80 bytes; two Mat4 and
  // one other give 36, or 144 bytes.
  uint32_t count = 0;
  for (const auto& field : binding.fields) {
    count += field.type == UniformFieldType::Mat4 ? 16 : 4;
  }
  return count;
}

// Filtering is trilinear without comparison, so MaxAnisotropy and ComparisonFunc have no effect,
// and neither clamp nor wrap reads the border colour. Only the register and the address mode
// differ between samplers.
D3D12_STATIC_SAMPLER_DESC StaticSamplerAt(uint32_t shaderRegister, bool clamp) {
  const D3D12_TEXTURE_ADDRESS_MODE mode = clamp ? D3D12_TEXTURE_ADDRESS_MODE_CLAMP : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
  D3D12_STATIC_SAMPLER_DESC sampler{};
  sampler.Filter = D3D12_FILTER_MIN_MAG_MIP_LINEAR;
  sampler.AddressU = mode;
  sampler.AddressV = mode;
  sampler.AddressW = mode;
  sampler.MipLODBias = 0.0f;
  sampler.MaxAnisotropy = 16;
  sampler.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS_EQUAL;
  sampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
  sampler.MinLOD = 0.0f;
  sampler.MaxLOD = D3D12_FLOAT32_MAX;
  sampler.ShaderRegister = shaderRegister;
  sampler.RegisterSpace = 0;
  sampler.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
  return sampler;
}

// The append offset places each descriptor straight after the one before it, so a table's
// descriptors lie in the order in which its ranges were pushed.
D3D12_DESCRIPTOR_RANGE OneDescriptorAt(D3D12_DESCRIPTOR_RANGE_TYPE type, uint32_t shaderRegister) {
  D3D12_DESCRIPTOR_RANGE range{};
  range.RangeType = type;
  range.NumDescriptors = 1;
  range.BaseShaderRegister = shaderRegister;
  range.RegisterSpace = 0;
  range.OffsetInDescriptorsFromTableStart = D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND;
  return range;
}

}  // namespace

// Registers follow from position alone, so reordering layouts or bindings changes what the shaders
// must declare. For example, a Static layout of a UniformBuffer and a Sampler gives a table with
// b0 and t0 plus static sampler s0; a UniquePerDraw layout of one 36-constant UniformBuffer after
// it, with a budget of 144, becomes constants at b1, and perDrawIndex is 1.
SerializedRootSignature SerializeRootSignature(const render_device::UniformLayoutDescList* layouts,
                                               uint32_t rootConstantBudget) {
  SerializedRootSignature result;
  std::vector<D3D12_ROOT_PARAMETER> parameters;
  // One range list per parameter; the parameters point into them once all exist.
  std::vector<std::vector<D3D12_DESCRIPTOR_RANGE>> tables;
  std::vector<D3D12_STATIC_SAMPLER_DESC> samplers;
  if (layouts != nullptr) {
    uint32_t b = 0;
    uint32_t t = 0;
    uint32_t s = 0;
    uint32_t u = 0;
    uint32_t rootConstantBytes = 0;
    parameters.reserve(layouts->size());
    // Sized up front, so that the reference taken to one layout's range list below stays valid and
    // tables[i] belongs to parameters[i].
    tables.resize(layouts->size());
    for (const UniformLayoutDesc& layout : *layouts) {
      const size_t index = parameters.size();
      const D3D12_SHADER_VISIBILITY visibility = RootVisibilityOf(layout.visibility);
      D3D12_ROOT_PARAMETER parameter{};
      parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
      bool asConstants = false;
      if (layout.updateRate == UniformUpdateRate::UniquePerDraw) {
        // The parameter keeps the last uniform buffer's constants.
        uint32_t constants = 0;
        for (const UniformBindingDesc& binding : layout.bindings) {
          if (binding.kind == UniformBindingKind::UniformBuffer) {
            constants = RootConstantCountOf(binding);
          }
        }
        // A layout that is refused adds nothing to the total, so a later, smaller one can still
        // fit. With a budget of 144, layouts of 80, 80 and 64 bytes become constants, a table and
        // constants.
        asConstants = rootConstantBytes + constants * 4 <= rootConstantBudget;
        if (asConstants) {
          rootConstantBytes += constants * 4;
        }
      }
      if (asConstants) {
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        for (const UniformBindingDesc& binding : layout.bindings) {
          if (binding.kind != UniformBindingKind::UniformBuffer) {
            continue;
          }
          parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
          parameter.ShaderVisibility = visibility;
          // The b counter is shared with the table branch, so a per-draw uniform buffer has the
          // same register whether or not the budget let it become constants.
          parameter.Constants.ShaderRegister = b++;
          parameter.Constants.RegisterSpace = 0;
          parameter.Constants.Num32BitValues = RootConstantCountOf(binding);
          // When several layouts become constants, the last one's index is kept.
          result.perDrawIndex = static_cast<int32_t>(index);
        }
      } else {
        parameter.ShaderVisibility = visibility;
        std::vector<D3D12_DESCRIPTOR_RANGE>& ranges = tables[index];
        for (const UniformBindingDesc& binding : layout.bindings) {
          switch (binding.kind) {
            case UniformBindingKind::UniformBuffer:
              ranges.push_back(OneDescriptorAt(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, b++));
              break;
            case UniformBindingKind::Sampler:
              // A Sampler binding takes a t register for its texture and an s register for its
              // static sampler, and the two counters drift apart: a ReadOnlyTexture followed by a
              // Sampler gives t0, then t1 with s0.
              ranges.push_back(OneDescriptorAt(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, t++));
              samplers.push_back(StaticSamplerAt(s++, (binding.flags & render_device::kSamplerFlagClamp) != 0));
              break;
            case UniformBindingKind::ReadOnlyTexture:
              ranges.push_back(OneDescriptorAt(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, t++));
              break;
            case UniformBindingKind::ReadWriteTexture:
              ranges.push_back(OneDescriptorAt(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, u++));
              break;
            // These kinds get no range and advance no counter, so they hold no place in the table.
            case UniformBindingKind::DynamicUniformBuffer:
            case UniformBindingKind::ShaderStorageBuffer:
              break;
          }
        }
      }
      parameters.push_back(parameter);
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
      // DescriptorTable and Constants share a union in D3D12_ROOT_PARAMETER; writing the table
      // fields of a constants parameter would overwrite its register and count.
      if (parameters[i].ParameterType == D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE) {
        parameters[i].DescriptorTable.NumDescriptorRanges = static_cast<UINT>(tables[i].size());
        parameters[i].DescriptorTable.pDescriptorRanges = tables[i].empty() ? nullptr : tables[i].data();
      }
    }
  }

  D3D12_ROOT_SIGNATURE_DESC description{};
  description.NumParameters = static_cast<UINT>(parameters.size());
  description.pParameters = parameters.empty() ? nullptr : parameters.data();
  description.NumStaticSamplers = static_cast<UINT>(samplers.size());
  description.pStaticSamplers = samplers.empty() ? nullptr : samplers.data();
  // Without this flag no graphics pipeline with a vertex input layout could use the signature.
  description.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
  ComRef<ID3DBlob> errors;  // dropped unread: the HRESULT is the report
  CheckHResult(D3D12SerializeRootSignature(&description, D3D_ROOT_SIGNATURE_VERSION_1, result.blob.Put(),
                                           errors.Put()));
  return result;
}

}  // namespace mirova::dx12
