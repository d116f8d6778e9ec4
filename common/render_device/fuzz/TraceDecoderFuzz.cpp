// Damaged traces of the tracing device: whatever the bytes, decoding ends
// with the records or an archive exception, never outside the input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/render_device/null/null_render_device.h"
#include "common/render_device/tracing/trace_decoder.h"
#include "common/render_device/tracing/tracing_render_device.h"
#include "common/serialization/tagged_archive_exception.h"
#include "testsupport/FuzzDriver.h"

using namespace mirova::render_device;

namespace {

// A short run that reaches most kinds of record: creations with nested
// descriptions, resource calls and a recorded frame.
std::string SeedTrace() {
  // The tracing device takes ownership of the null device it wraps. The objects created below are
  // declared after it and so are destroyed before it.
  TracingRenderDevice device(std::make_unique<NullRenderDevice>(1));
  auto library = device.CreateShaderLibrary({"v", "f", "", u"a.cso", u"", u"", {1, 2}});
  auto program = library->CreateProgram({"vs", "fs", ""});
  UniformLayoutDesc layout{"frame", UniformUpdateRate::Static, 3, {}};
  layout.bindings.push_back({16, UniformBindingKind::UniformBuffer, 0, {{"c", UniformFieldType::Vec4}}});
  layout.bindings.push_back({0, UniformBindingKind::Sampler, 1, {}});
  // The pipeline description stores the address of this list, so it needs a name and must live
  // through the creation call.
  const UniformLayoutDescList layouts = {layout};
  GraphicsPipelineDesc graphics;
  graphics.program = program.get();
  graphics.uniformLayouts = &layouts;
  graphics.vertexAttributes = {{0, 12, VertexSemantic::Position}};
  graphics.colorAttachmentCount = 1;
  auto pipeline = device.CreateGraphicsPipeline(graphics);
  auto allocation = device.CreateUniformSetAllocation(layout, 1);
  const float vertices[3] = {1, 2, 3};
  // The size of 12 bytes is the three floats of one position, matching the 12 in the attribute
  // above.
  auto buffer = device.CreateVertexBuffer({vertices, 12, 1, nullptr, 0, 0});
  TextureDesc textureDesc;
  textureDesc.width = textureDesc.height = 1;
  auto texture = device.CreateTexture(textureDesc);
  auto framebuffer = device.CreateFramebuffer(1);
  framebuffer->SetColorAttachment(0, texture.get());
  // Index 1 is the sampler and index 0 the uniform buffer, as the layout's bindings were numbered
  // above.
  allocation->GetSet(0)->GetSampler(1)->SetBinding({texture.get(), 0});
  allocation->GetSet(0)->GetUniformBuffer(0)->Map();
  allocation->GetSet(0)->GetUniformBuffer(0)->Unmap();
  auto list = device.CreatePrimaryCommandList(0);
  // From here the calls follow a frame's order: the pass is opened before the draw and closed
  // before the copy, and the list is ended before it is executed.
  device.BeginFrame();
  RenderPassDesc pass;
  pass.framebuffer = framebuffer.get();
  pass.colorAttachments[0].resolveTarget = texture.get();
  list->BeginRenderPass(pass);
  list->BindGraphicsPipeline(pipeline.get());
  list->BindUniformSet(allocation->GetSet(0), 0, 0);
  list->BindVertexBuffer(buffer.get());
  list->Draw(3, 0, 1);
  list->EndRenderPass();
  list->CopyTextureToSurface(texture.get());
  list->End();
  device.ExecuteCommandLists(list.get());
  device.Present();
  const auto& writer = device.GetWriter();
  // The explicit length keeps zero bytes, which a plain C string would stop at. The copy is made
  // before the locals are destroyed, so whatever their destruction might record is not in the
  // seed.
  return std::string(reinterpret_cast<const char*>(writer.GetData()), writer.GetBytesWritten());
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() { return {SeedTrace()}; }

// Accepts two outcomes, a list of records or the archive exception; another exception type escapes
// and ends the run. The check on the count assumes at least 6 input bytes a record, so 13 bytes
// allow two records (12), while three (18) would abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    // The input is copied into a vector of exactly its size, so a read past the end leaves the
    // vector's elements instead of landing in spare fuzzer data.
    const std::vector<TraceRecord> records = DecodeTrace(std::vector<uint8_t>(data, data + size));
    // Every record took at least its header from the input.
    if (records.size() * 6 > size) std::abort();
  } catch (const mirova::tagged_archive::TaggedArchiveException&) {
  }
  return 0;
}
