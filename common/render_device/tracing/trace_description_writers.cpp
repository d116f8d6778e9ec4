/*
 * Writes the descriptions given to device calls as nested tagged blocks. The larger writers open a
 * block, write their own values and call the smaller writers for nested parts, so a layout list
 * runs down through layouts and bindings to single fields. The functions keep no state of their
 * own: what they share is the writer, on which each begin must be closed by an end with the same
 * tag, innermost first. Two helpers at the end compute how many bytes of caller data go with a
 * layout or a texture.
 */
#include "common/render_device/tracing/trace_description_writers.h"

#include <algorithm>

namespace mirova::render_device {

using tagged_archive::TaggedArchiveWriter;

namespace {

// Keeps the low 8 bits of an enumeration or integer, so values above 255 would not survive the
// trip through a trace.
uint8_t Byte(auto value) { return static_cast<uint8_t>(value); }

// Unsigned values take the same four bytes as signed ones.
int32_t Int(uint32_t value) { return static_cast<int32_t>(value); }

}  // namespace

void WriteUniformLayoutList(TaggedArchiveWriter& writer, const UniformLayoutDescList* layouts) {
  writer.WriteTagBegin(1600);
  // A null list and an empty one produce the same bytes, so a trace does not tell them apart.
  if (layouts) {
    for (const UniformLayoutDesc& layout : *layouts) WriteUniformLayout(writer, layout);
  }
  writer.WriteTagEnd(1600);
}

void WriteUniformLayout(TaggedArchiveWriter& writer, const UniformLayoutDesc& layout) {
  writer.WriteTagBegin(1601);
  writer.WriteTaggedString(1602, layout.name);
  writer.WriteTaggedByte(1603, Byte(layout.updateRate));
  writer.WriteTaggedByte(1604, layout.visibility);
  // The bindings get a block of their own, so the number of children of 1605 is the number of
  // bindings and no count is written.
  writer.WriteTagBegin(1605);
  for (const UniformBindingDesc& binding : layout.bindings) WriteUniformBinding(writer, binding);
  writer.WriteTagEnd(1605);
  writer.WriteTagEnd(1601);
}

void WriteUniformBinding(TaggedArchiveWriter& writer, const UniformBindingDesc& binding) {
  writer.WriteTagBegin(1606);
  writer.WriteTaggedInt32(1607, binding.size);
  writer.WriteTaggedByte(1608, Byte(binding.kind));
  // The flags come before the fields although their tag is the higher one.
  writer.WriteTaggedByte(1610, binding.flags);
  writer.WriteTagBegin(1609);
  for (const UniformFieldDesc& field : binding.fields) WriteUniformField(writer, field);
  writer.WriteTagEnd(1609);
  writer.WriteTagEnd(1606);
}

void WriteUniformField(TaggedArchiveWriter& writer, const UniformFieldDesc& field) {
  writer.WriteTagBegin(1611);
  writer.WriteTaggedString(1612, field.name);
  writer.WriteTaggedByte(1613, Byte(field.type));
  writer.WriteTagEnd(1611);
}

// Writes the state as a run of sub-blocks inside 1700. Values are written whether or not the
// feature they belong to is enabled, and the members named reserved are written too, so the trace
// shows exactly what the caller filled in. A new member needs a tag of its own here and a row with
// the matching kind in the decoder's table, or traces holding it no longer decode.
void WriteGraphicsPipelineState(TaggedArchiveWriter& writer, const GraphicsPipelineDesc& desc) {
  writer.WriteTagBegin(1700);
  WriteVertexInput(writer, desc);
  WriteViewportRect(writer, desc.viewport);
  WriteScissorRect(writer, desc.scissor);

  writer.WriteTagBegin(2100);
  writer.WriteTaggedBool(2101, desc.depthBiasEnable);
  writer.WriteTaggedFloat(2102, desc.depthBiasConstant);
  writer.WriteTaggedFloat(2103, desc.depthBiasClamp);
  writer.WriteTaggedFloat(2104, desc.depthBiasSlope);
  writer.WriteTagEnd(2100);

  writer.WriteTagBegin(2200);
  writer.WriteTaggedBool(2201, desc.depthClampEnable);
  writer.WriteTaggedBool(2202, desc.rasterizerReservedFlag);
  writer.WriteTaggedByte(2203, Byte(desc.cullMode));
  writer.WriteTaggedByte(2204, Byte(desc.frontFace));
  writer.WriteTaggedByte(2205, desc.rasterizerReservedMode);
  writer.WriteTaggedFloat(2206, desc.rasterizerReservedValue);
  writer.WriteTagEnd(2200);

  writer.WriteTagBegin(2300);
  writer.WriteTaggedInt32(2301, Int(desc.sampleCount));
  writer.WriteTaggedBool(2302, desc.multisampleReservedFlag);
  writer.WriteTaggedFloat(2303, desc.multisampleReservedValue);
  writer.WriteTaggedInt32(2304, Int(desc.multisampleReservedMask));
  writer.WriteTaggedBool(2305, desc.multisampleReservedFlag2);
  writer.WriteTaggedBool(2306, desc.multisampleReservedFlag3);
  writer.WriteTagEnd(2300);

  writer.WriteTagBegin(2400);
  writer.WriteTaggedBool(2401, desc.depthTestEnable);
  writer.WriteTaggedBool(2402, desc.depthWriteEnable);
  writer.WriteTaggedByte(2403, desc.depthCompare);
  writer.WriteTaggedBool(2404, desc.depthReservedFlag);
  writer.WriteTaggedBool(2405, desc.stencilTestEnable);
  // Both faces are written with the same tag 2500, so the enclosing block tells them apart: 2406
  // holds the front face and 2407 the back.
  writer.WriteTagBegin(2406);
  WriteStencilFace(writer, desc.stencilFront);
  writer.WriteTagEnd(2406);
  writer.WriteTagBegin(2407);
  WriteStencilFace(writer, desc.stencilBack);
  writer.WriteTagEnd(2407);
  writer.WriteTaggedFloat(2408, desc.depthReservedMin);
  writer.WriteTaggedFloat(2409, desc.depthReservedMax);
  writer.WriteTagEnd(2400);

  writer.WriteTagBegin(2600);
  writer.WriteTaggedBool(2601, desc.blendReservedFlag);
  writer.WriteTaggedByte(2602, desc.blendReservedCode);
  // The four constants take the consecutive tags 2603 to 2606, so those tags have to stay
  // adjacent.
  for (uint16_t i = 0; i < 4; ++i) writer.WriteTaggedFloat(2603 + i, desc.blendConstants[i]);
  writer.WriteTaggedBool(2607, desc.blendEnable);
  writer.WriteTaggedByte(2608, Byte(desc.srcColorFactor));
  writer.WriteTaggedByte(2609, Byte(desc.dstColorFactor));
  writer.WriteTaggedByte(2610, desc.colorOp);
  writer.WriteTaggedByte(2611, Byte(desc.srcAlphaFactor));
  writer.WriteTaggedByte(2612, Byte(desc.dstAlphaFactor));
  writer.WriteTaggedByte(2613, desc.alphaOp);
  writer.WriteTaggedByte(2614, desc.colorWriteMask);
  writer.WriteTagEnd(2600);

  writer.WriteTagBegin(2700);
  writer.WriteTaggedInt32(2701, Int(desc.colorAttachmentCount));
  // The count above is written as given, but the formats stop at kMaxColorAttachments so that the
  // index stays within that limit. A reader should therefore count the 2702 children rather than
  // rely on 2701. A count of 0 writes no formats.
  const uint32_t formats = std::min<uint32_t>(desc.colorAttachmentCount, kMaxColorAttachments);
  for (uint32_t i = 0; i < formats; ++i) writer.WriteTaggedByte(2702, Byte(desc.colorFormats[i]));
  writer.WriteTagEnd(2700);

  writer.WriteTagEnd(1700);
}

void WriteVertexInput(TaggedArchiveWriter& writer, const GraphicsPipelineDesc& desc) {
  writer.WriteTagBegin(1800);
  writer.WriteTaggedByte(1801, Byte(desc.topology));
  writer.WriteTagBegin(1802);
  for (const VertexAttributeDesc& attribute : desc.vertexAttributes) WriteVertexAttribute(writer, attribute);
  writer.WriteTagEnd(1802);
  writer.WriteTagEnd(1800);
}

void WriteVertexAttribute(TaggedArchiveWriter& writer, const VertexAttributeDesc& attribute) {
  writer.WriteTagBegin(1803);
  writer.WriteTaggedInt32(1804, Int(attribute.offset));
  writer.WriteTaggedInt32(1805, Int(attribute.size));
  writer.WriteTaggedByte(1806, Byte(attribute.semantic));
  writer.WriteTagEnd(1803);
}

void WriteViewportRect(TaggedArchiveWriter& writer, const UnsignedRect& rect) {
  writer.WriteTagBegin(1900);
  writer.WriteTaggedInt32(1901, Int(rect.x));
  writer.WriteTaggedInt32(1902, Int(rect.y));
  writer.WriteTaggedInt32(1903, Int(rect.width));
  writer.WriteTaggedInt32(1904, Int(rect.height));
  writer.WriteTagEnd(1900);
}

void WriteScissorRect(TaggedArchiveWriter& writer, const UnsignedRect& rect) {
  // Converts the members and hands them to the signed overload, so both forms share one layout. An
  // x of 0xFFFFFFFF arrives there as -1 with its bits unchanged.
  WriteScissorRect(writer, SignedRect{Int(rect.x), Int(rect.y), Int(rect.width), Int(rect.height)});
}

void WriteScissorRect(TaggedArchiveWriter& writer, const SignedRect& rect) {
  writer.WriteTagBegin(2000);
  writer.WriteTaggedInt32(2001, rect.x);
  writer.WriteTaggedInt32(2002, rect.y);
  writer.WriteTaggedInt32(2003, rect.width);
  writer.WriteTaggedInt32(2004, rect.height);
  writer.WriteTagEnd(2000);
}

void WriteStencilFace(TaggedArchiveWriter& writer, const StencilFaceState& face) {
  writer.WriteTagBegin(2500);
  writer.WriteTaggedByte(2501, face.failOp);
  writer.WriteTaggedByte(2502, face.depthFailOp);
  writer.WriteTaggedByte(2503, face.passOp);
  writer.WriteTaggedByte(2504, face.compareOp);
  writer.WriteTaggedInt32(2505, Int(face.compareMask));
  writer.WriteTaggedInt32(2506, Int(face.writeMask));
  writer.WriteTaggedInt32(2507, Int(face.reference));
  writer.WriteTagEnd(2500);
}

void WriteColorAttachment(TaggedArchiveWriter& writer, const RenderPassColorAttachment& attachment,
                          uint64_t resolveTargetId) {
  writer.WriteTagBegin(3005);
  // The clear flag and colour are written even when nothing is cleared. The colour uses tags 708
  // to 711, one per component.
  writer.WriteTaggedBool(3007, attachment.clear);
  for (uint16_t i = 0; i < 4; ++i) writer.WriteTaggedFloat(708 + i, attachment.clearColor[i]);
  // Leaving the reference out is how a missing target is recorded; an id of 0 would make the
  // decoder throw.
  if (resolveTargetId != 0) writer.WriteTaggedReferenceID(3009, resolveTargetId);
  writer.WriteTagEnd(3005);
}

uint64_t PackedUniformValuesSize(const UniformLayoutDesc& layout) {
  if (layout.bindings.empty()) return 0;
  uint64_t words = 0;
  // Field sizes are added up without padding: fields of 4 words and 1 word give 5 words, or 20
  // bytes. Bindings after the first do not count, and a layout without bindings gives 0.
  for (const UniformFieldDesc& field : layout.bindings.front().fields) words += UniformFieldWordCount(field.type);
  return words * 4;
}

uint64_t TightTextureDataSize(const TextureDesc& desc) {
  // For a non-zero dimension the layers member serves as the depth; otherwise it is ignored,
  // because the result is for one layer. At 4 by 4 texels of 4 bytes with 6 layers, that is 384
  // bytes in the first case and 64 in the second.
  const uint64_t depth = desc.dimension != 0 ? desc.layers : 1;
  // Widening the width first makes the whole product 64-bit; 65536 by 65536 would wrap to 0 in 32
  // bits.
  return uint64_t{desc.width} * desc.height * depth * BytesPerTexel(desc.format);
}

}  // namespace mirova::render_device
