// The blocks in which a trace records the descriptions a call was given:
// each member once, in declaration order, lists as one child per element
// (an empty list is an empty block).
#pragma once

#include <cstdint>

#include "common/render_device/render_device_types.h"
#include "common/render_device/uniform_layout_desc.h"
#include "common/serialization/tagged_archive_writer.h"

namespace mirova::render_device {

// 1600; a null list is an empty block.
void WriteUniformLayoutList(tagged_archive::TaggedArchiveWriter& writer, const UniformLayoutDescList* layouts);
// 1601
void WriteUniformLayout(tagged_archive::TaggedArchiveWriter& writer, const UniformLayoutDesc& layout);
// 1606
void WriteUniformBinding(tagged_archive::TaggedArchiveWriter& writer, const UniformBindingDesc& binding);
// 1611
void WriteUniformField(tagged_archive::TaggedArchiveWriter& writer, const UniformFieldDesc& field);
// 1700: the fixed-function state, vertexAttributes to colorFormats.
void WriteGraphicsPipelineState(tagged_archive::TaggedArchiveWriter& writer, const GraphicsPipelineDesc& desc);
// 1800
void WriteVertexInput(tagged_archive::TaggedArchiveWriter& writer, const GraphicsPipelineDesc& desc);
// 1803
void WriteVertexAttribute(tagged_archive::TaggedArchiveWriter& writer, const VertexAttributeDesc& attribute);
// 1900
void WriteViewportRect(tagged_archive::TaggedArchiveWriter& writer, const UnsignedRect& rect);
// 2000; pipelines carry an unsigned scissor, render passes a signed one,
// and both are written as the same four 32-bit values.
void WriteScissorRect(tagged_archive::TaggedArchiveWriter& writer, const UnsignedRect& rect);
void WriteScissorRect(tagged_archive::TaggedArchiveWriter& writer, const SignedRect& rect);
// 2500
void WriteStencilFace(tagged_archive::TaggedArchiveWriter& writer, const StencilFaceState& face);
// 3005; the resolve target's id, 0 when there is none (the reference is then left out).
void WriteColorAttachment(tagged_archive::TaggedArchiveWriter& writer, const RenderPassColorAttachment& attachment,
                          uint64_t resolveTargetId);

// Bytes of the packed values ICommandList::SetUniformValues reads for a
// layout: the fields of its first binding, 4 bytes a word.
uint64_t PackedUniformValuesSize(const UniformLayoutDesc& layout);
// Bytes of one layer as a caller hands them to ITexture::Upload: tight rows,
// the depth of a 3D texture included; 0 for a format outside the enumeration.
uint64_t TightTextureDataSize(const TextureDesc& desc);

}  // namespace mirova::render_device
