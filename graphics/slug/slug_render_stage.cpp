/*
 * Sets up and records the drawing work shared by the render stages. A stage loads its shader
 * library at construction, gets its pipeline in Resize, then opens a command list, records draws
 * into it and closes it, with lists kept per frame in flight. Whether draws go to the primary or
 * the secondary list is decided once by SetCommandListMode, and CommandList hides that choice from
 * the recording code. The free functions at the end fill uniform memory, refresh section cuts and
 * turn line primitives into triangles.
 */
#include "graphics/slug/slug_render_stage.h"

#include <cstring>
#include <set>
#include <string>

#include "common/geometry/matrix4x4.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_cut_builder.h"
#include "model/core/vellomar_model.h"
#include "common/utils/debug_trace.h"
#include "graphics/slug/slug_render_targets.h"
#include "graphics/slug/slug_render_traversal.h"
#include "graphics/slug/slug_resource_context.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;
using mirova::utils::mirova_ustring;

// Secondary lists are used only when the device has them and they are not overridden. On that path
// uniform sets become necessary as soon as the device lacks plain uniform values, and per-draw
// rebinding follows from bindings that do not persist. On the primary path only forceUniformSets
// turns sets on, and nothing is bound again per draw.
SlugCommandListSettings MakeCommandListSettings(const rd::DeviceCapabilities& caps, bool forcePrimary,
                                                bool forceUniformSets) {
  SlugCommandListSettings settings;
  if (caps.secondaryCommandLists && !forcePrimary) {
    settings.primaryOnly = 0;
    settings.useUniformSets = !caps.uniformValues || forceUniformSets;
    settings.rebindUniformSetsPerDraw = !caps.persistentUniformBindings;
  } else {
    settings.primaryOnly = 1;
    settings.useUniformSets = forceUniformSets;
    settings.rebindUniformSetsPerDraw = false;
  }
  return settings;
}

rd::GraphicsPipelineDesc SlugPipelineState::DefaultGraphicsDesc() {
  rd::GraphicsPipelineDesc desc;
  desc.topology = rd::PrimitiveTopology::TriangleList;
  desc.sampleCount = 1;
  desc.multisampleReservedValue = 1.0f;
  // One and Zero make the source replace the destination, so a stage that wants blending has to
  // change these factors itself.
  desc.srcColorFactor = rd::BlendFactor::One;
  desc.dstColorFactor = rd::BlendFactor::Zero;
  desc.srcAlphaFactor = rd::BlendFactor::One;
  desc.dstAlphaFactor = rd::BlendFactor::Zero;
  desc.colorWriteMask = 0x0F;
  desc.colorAttachmentCount = 1;
  return desc;
}

// The descriptions hold raw pointers to the program and layouts owned by this object, so it must
// outlive every copy of them, including the stage's pipelineDesc. A library that fails to load
// leaves program null, which callers have to test before making a pipeline.
SlugPipelineState::SlugPipelineState(int kind, const mirova_ustring& libraryName, rd::IRenderDevice* device,
                                     rd::ShaderLibraryCache& shaderLibraries)
    : graphicsDesc(DefaultGraphicsDesc()) {
  shaderLibrary = shaderLibraries.CreateShaderLibrary(device, device->GetType(), libraryName);
  if (shaderLibrary != nullptr) program = shaderLibraries.CreateShaderProgram(shaderLibrary.get(), device->GetType(), libraryName);
  layouts = shaderLibraries.CreateUniformLayouts(libraryName);
  if (kind == kGraphics) {
    graphicsDesc.program = program.get();
    graphicsDesc.uniformLayouts = layouts.get();
    graphicsDesc.name = libraryName + mirova_ustring(u"_GraphicsPipeline");
    // Depth testing and culling are set here and not in DefaultGraphicsDesc, so a stage without a
    // shader library does not get them.
    graphicsDesc.cullMode = rd::CullMode::None;
    graphicsDesc.frontFace = rd::FrontFace::CounterClockwise;
    graphicsDesc.depthTestEnable = true;
    graphicsDesc.depthWriteEnable = true;
    graphicsDesc.depthCompare = 1;
  } else if (kind == kCompute) {
    computeDesc.program = program.get();
    computeDesc.uniformLayouts = layouts.get();
    computeDesc.name = libraryName + mirova_ustring(u"_ComputePipeline");
  }
}

// Copies the library's graphics description into pipelineDesc, then adapts it to the output
// target. The pipeline itself waits for Resize, because its viewport needs a size.
SlugRenderStage::SlugRenderStage(const SlugRenderStageDesc& stageDesc, const SlugStageContext& stageContext)
    : desc(stageDesc), context(stageContext), pipelineDesc(SlugPipelineState::DefaultGraphicsDesc()) {
  if (!desc.shaderLibraryName.empty()) {
    pipelineState = std::make_unique<SlugPipelineState>(SlugPipelineState::kGraphics, desc.shaderLibraryName,
                                                        context.device, *context.shaderLibraries);
    pipelineDesc = pipelineState->graphicsDesc;
    // A stage without its program would only record draws the device cannot run.
    if (pipelineState->program == nullptr) {
      enabled = false;
      // Several stages can share one library, so the static set reports each missing name once per
      // process instead of once per stage.
      static std::set<std::string> logged;
      if (logged.insert(desc.shaderLibraryName.ToUtf8()).second)
        mirova::utils::DebugTraceText(mirova_ustring(u"Slug: no shader program for \"") + desc.shaderLibraryName +
                                      mirova_ustring(u"\"; the stages drawing with it are off\n"));
    }
    if (desc.outputTarget != nullptr) {
      const auto& textures = desc.outputTarget->colorAttachments;
      // The attachment count and formats follow the target's colour textures, capped at the device
      // limit. Without an output target the default of one attachment stays.
      pipelineDesc.colorAttachmentCount = static_cast<uint32_t>(std::min<size_t>(textures.size(), rd::kMaxColorAttachments));
      for (uint32_t i = 0; i < pipelineDesc.colorAttachmentCount; ++i) pipelineDesc.colorFormats[i] = textures[i]->desc.format;
    }
  }
  // Replaces the name taken from the library, so stages sharing a library still have pipelines
  // named after themselves.
  pipelineDesc.name = desc.name + mirova_ustring(u"GraphicsPipeline");
}

SlugRenderStage::~SlugRenderStage() = default;

// The viewport and scissor are part of the pipeline, so each new size makes a new one and destroys
// the old. Secondary lists were created with the old pipeline pointer and need
// RecreateSecondaryList afterwards.
void SlugRenderStage::Resize(uint32_t width, uint32_t height) {
  // A stage without its program stays off and makes no pipeline (devices refuse one).
  if (desc.shaderLibraryName.empty() || pipelineState == nullptr || pipelineState->program == nullptr) return;
  pipelineDesc.viewport = {0, 0, width, height};
  pipelineDesc.scissor = {0, 0, width, height};
  pipeline = context.device->CreateGraphicsPipeline(pipelineDesc);
}

// The base hooks do nothing, so a stage overrides just those it needs. Returning false means the
// statically recorded lists are still good.
bool SlugRenderStage::Update(const SlugFrameContext& /*frameContext*/) { return false; }
void SlugRenderStage::RecordFrame(const SlugFrameContext& /*frameContext*/) {}
void SlugRenderStage::BeginTraversal(SlugRenderTraversal& /*traversal*/) {}
void SlugRenderStage::PushClipPlane(const double* /*plane*/, uint32_t /*frameIndex*/) {}
void SlugRenderStage::PopClipPlane(uint32_t /*frameIndex*/) {}

// Secondary lists need both a stage that records statically and a renderer that allows them. Call
// this after Resize, since the lists are created with the current pipeline, which is null before
// then.
void SlugRenderStage::SetCommandListMode(bool primaryOnly) {
  if (!desc.recordsStatically || primaryOnly) {
    usesSecondaryLists = false;
    return;
  }
  usesSecondaryLists = true;
  const uint32_t frames = context.device->GetFramesInFlight();
  secondaryLists.resize(frames);
  for (uint32_t i = 0; i < frames; ++i) {
    secondaryLists[i] = context.device->CreateSecondaryCommandList(pipeline.get(), i);
    if (secondaryLists[i] != nullptr) secondaryLists[i]->SetName(desc.name + mirova_ustring(u" SecondaryCommandList"));
  }
}

// Opens the frame slot's primary list, reusing it through Reset once it exists. If creation fails
// the slot stays null, PrimaryList returns null for it, and the next call tries again.
void SlugRenderStage::BeginRecording(uint32_t frameIndex) {
  primaryLists.resize(context.device->GetFramesInFlight());
  if (frameIndex >= primaryLists.size()) return;
  auto& list = primaryLists[frameIndex];
  if (list != nullptr) {
    list->Reset();
  } else {
    list = context.device->CreatePrimaryCommandList(frameIndex);
    if (list == nullptr) return;
    list->SetName(desc.name + mirova_ustring(u" PrimaryCommandList"));
  }
  // The render pass has to be open before the pipeline is bound and draws follow; EndRecording
  // closes it under the same flag.
  if (desc.beginsRenderPass) list->BeginRenderPass(GetRenderPassDesc(frameIndex));
  if (pipeline != nullptr) list->BindGraphicsPipeline(pipeline.get());
}

// Starts from the target's description, which clears everything, and then narrows the clears to
// what this stage asked for.
rd::RenderPassDesc SlugRenderStage::GetRenderPassDesc(uint32_t frameIndex) const {
  rd::RenderPassDesc pass;
  if (desc.outputTarget == nullptr) return pass;
  // The resolved attachments are a separate target's textures; a stage that
  // draws on them passes without resolving.
  if (desc.usesResolvedTextures && desc.outputTarget->resolvedTarget != nullptr)
    desc.outputTarget->resolvedTarget->MakeRenderPassDesc(pass, false, frameIndex);
  else
    desc.outputTarget->MakeRenderPassDesc(pass, !desc.usesResolvedTextures, frameIndex);
  const uint32_t count = pass.framebuffer != nullptr ? pass.framebuffer->GetColorAttachmentCount() : 0;
  // An index past the end of clearColorAttachments counts as not cleared: with four entries,
  // attachment 4 keeps its contents.
  for (uint32_t i = 0; i < count && i < rd::kMaxRenderPassColorAttachments; ++i)
    pass.colorAttachments[i].clear = i < desc.clearColorAttachments.size() && desc.clearColorAttachments[i];
  pass.clearDepth = desc.clearsDepth;
  // The OpenGL device clears depth whenever the clear value is not 0, flag or
  // not: the stages after the background would each wipe the depth the ones
  // before them drew, and edges and guides would lose to nothing.
  if (!desc.clearsDepth) pass.depthClearValue = 0.0f;
  return pass;
}

// Mirrors BeginRecording for primary lists: the pass ends before the list does. In secondary mode
// only the secondary list is ended here.
void SlugRenderStage::EndRecording(uint32_t frameIndex) {
  if (usesSecondaryLists) {
    if (auto* list = SecondaryList(frameIndex)) list->End();
    return;
  }
  auto* list = PrimaryList(frameIndex);
  if (list == nullptr) return;
  if (desc.beginsRenderPass) list->EndRenderPass();
  list->End();
}

void SlugRenderStage::RecreateSecondaryList(uint32_t frameIndex) {
  if (!usesSecondaryLists || frameIndex >= secondaryLists.size()) return;
  secondaryLists[frameIndex] = context.device->CreateSecondaryCommandList(pipeline.get(), frameIndex);
}

// Gives null for a slot that is out of range or has no list, so callers test the result instead of
// the index.
rd::IPrimaryCommandList* SlugRenderStage::PrimaryList(uint32_t frameIndex) const {
  return frameIndex < primaryLists.size() ? primaryLists[frameIndex].get() : nullptr;
}

rd::ISecondaryCommandList* SlugRenderStage::SecondaryList(uint32_t frameIndex) const {
  return frameIndex < secondaryLists.size() ? secondaryLists[frameIndex].get() : nullptr;
}

rd::ICommandList* SlugRenderStage::CommandList(uint32_t frameIndex) const {
  if (usesSecondaryLists) return SecondaryList(frameIndex);
  return PrimaryList(frameIndex);
}

// The flag starts true, so the first draw binds. Later draws skip the work until
// SetInstanceUniformsDirty raises it again, unless the device loses its bindings between draws.
void SlugRenderStage::BindInstanceUniforms(SlugRenderTraversal& traversal) {
  if (!instanceUniformsDirty && !context.settings->rebindUniformSetsPerDraw) return;
  if (auto* list = CommandList(traversal.GetFrameIndex()))
    context.resources->instanceUniforms.Bind(list, InstanceUniformSetIndex());
  instanceUniformsDirty = false;
}

void SlugRenderStage::RecordDraw(SlugRenderTraversal& traversal, std::initializer_list<SlugSetBinding> styles,
                                 bool selected, uint32_t selectionIndex, bool bindsSamplerSet, rd::IVertexBuffer* buffer,
                                 SlugDrawCount count) {
  const uint32_t frameIndex = traversal.GetFrameIndex();
  rd::ICommandList* list = CommandList(frameIndex);
  // Leaving before anything is bound keeps instanceUniformsDirty as it was, so the next draw that
  // does go through still binds the instance values.
  if (list == nullptr || buffer == nullptr) return;
  for (const SlugSetBinding& style : styles)
    if (style.set != nullptr) list->BindUniformSet(style.set, style.index, 0);
  if (rd::IUniformSet* selection = context.resources->SelectionSet(selected))
    list->BindUniformSet(selection, selectionIndex, 0);
  // Sets 0 and 1 hold the frame's values and samplers. They are bound again here only for devices
  // that drop bindings between draws.
  if (context.settings->rebindUniformSetsPerDraw) {
    if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameIndex)) list->BindUniformSet(frame, 0, 0);
    if (bindsSamplerSet)
      if (rd::IUniformSet* samplers = context.resources->GetGlobalSamplerSet(frameIndex))
        list->BindUniformSet(samplers, 1, 0);
  }
  BindInstanceUniforms(traversal);
  list->BindVertexBuffer(buffer);
  // A non-zero indexCount wins over vertexCount: {24, 36} draws 36 indices, while {6, 0} draws 6
  // plain vertices.
  if (count.indexCount > 0)
    list->DrawIndexed(count.indexCount, 0, 0, 1);
  else
    list->Draw(count.vertexCount, 0, 1);
}

rd::ITexture* SlugRenderStage::OutputTexture(uint32_t frameIndex) const {
  if (desc.outputTarget == nullptr) return nullptr;
  const auto& textures = desc.usesResolvedTextures ? desc.outputTarget->resolveAttachments
                                                   : desc.outputTarget->colorAttachments;
  return textures.empty() ? nullptr : textures[0]->GetTexture(frameIndex);
}

// A record that does not fit is dropped whole, never cut short: the 40 bytes of FaceStyleUniforms
// leave a 28-byte buffer untouched.
void WriteUniformRecord(rd::IUniformSet* set, const void* record, size_t size) {
  rd::IUniformBuffer* buffer = set != nullptr ? set->GetUniformBuffer(0) : nullptr;
  if (buffer == nullptr || buffer->GetSize() < size) return;
  if (void* data = buffer->Map()) std::memcpy(data, record, size);
  buffer->Unmap();
}

// Offsets are in bytes, and memcpy avoids any alignment demand on out. Four values at offset 16
// land at 16, 20, 24 and 28, so the caller's block must reach at least 32 bytes.
void PutUniformFloats(uint8_t* out, size_t offset, std::initializer_list<float> values) {
  for (float v : values) {
    std::memcpy(out + offset, &v, 4);
    offset += 4;
  }
}

void PutUniformMatrix(uint8_t* out, size_t offset, const mirova::geometry::CMatrix4x4& m) {
  float values[16];
  m.ToFloats(values);
  std::memcpy(out + offset, values, sizeof(values));
}

void PutUniformInt(uint8_t* out, size_t offset, int32_t value) { std::memcpy(out + offset, &value, 4); }

void PutUniformColor(uint8_t* out, size_t offset, const mirova::utils::CColor& c) {
  PutUniformFloats(out, offset, {c.GetRedF(), c.GetGreenF(), c.GetBlueF(), c.GetAlphaF()});
}

std::vector<rd::VertexAttributeDesc> SlugVertexLayout() {
  return {{0, 12, rd::VertexSemantic::Normal}, {12, 12, rd::VertexSemantic::Texcoord},
          {24, 12, rd::VertexSemantic::Position}};
}

LineStyleUniforms MakeLineStyle(const float color[4], float width, float stippleLength, int32_t dashed) {
  LineStyleUniforms style;
  // The size comes from the member because the color parameter is only a pointer; it must point to
  // four floats.
  std::memcpy(style.color, color, sizeof(style.color));
  style.width = width;
  style.stippleLength = stippleLength;
  style.dashed = dashed;
  return style;
}

void RefreshSectionCut(SectionCut& cut, SlugRenderTraversal& traversal) {
  if (!cut.NeedsRebuild()) return;
  SlugResourceContext* resources = traversal.GetResources();
  SceneGraph* graph = traversal.GetSceneGraph();
  // Returning before the cut is touched leaves it as it was, so a later call can still rebuild it.
  if (resources == nullptr || graph == nullptr) return;
  // The buffers are retired by cache address before Build refills those caches, so the next draw
  // does not use buffers made from the old contents.
  resources->faceVertexBuffers.Retire(&cut.GetFill());
  resources->lineVertexBuffers.Retire(&cut.GetLines());
  CVellomarModel* model = graph->GetModel();
  SectionCutBuilder builder(&graph->GetRegistry(), model != nullptr ? model->GetRenderingOptions() : nullptr);
  builder.Build(cut);
}

std::unique_ptr<mirova::gl::VertexCache> ExpandLinesToQuads(const mirova::gl::VertexCache& lines) {
  auto quads = std::make_unique<mirova::gl::VertexCache>();
  quads->Init(mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates, mirova::gl::kTriangles,
              false);
  const size_t n = lines.GetVertexCount();
  const auto mode = static_cast<int32_t>(lines.GetMode());
  size_t segments = 0;
  // Without this guard n - 1 would wrap around for an empty strip, and a single-point loop would
  // give a segment from the point to itself.
  if (n >= 2) {
    if (mode == mirova::gl::kLines)
      segments = n % 2 == 0 ? n / 2 : 0;
    else if (mode == mirova::gl::kLineLoop)
      segments = n;
    else if (mode == mirova::gl::kLineStrip)
      segments = n - 1;
  }
  // The caller gets an empty cache, not null, for unusable input, such as a line list with an odd
  // count of 5.
  if (segments == 0 || lines.GetPositionOffset() < 0 || !lines.AreRecordsWhole()) return quads;
  quads->Reserve(segments * 6);
  // Through GetRecord: the lines may be a view of another cache's segments.
  const auto position = [&](size_t i) { return lines.GetRecord(i) + lines.GetPositionOffset(); };
  // The two triangles share the diagonal from (0, 0) to (1, 1), and the third component is 1
  // throughout.
  static const float kCorners[6][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}};
  for (size_t k = 0; k < segments; ++k) {
    const size_t a = mode == mirova::gl::kLines ? 2 * k : k;
    // Lists take separate pairs, the others share points. In a loop of 4 points segment 3 runs
    // from point 3 back to 0; a strip of 4 has 3 segments and never reaches the wrap.
    const size_t b = mode == mirova::gl::kLines ? 2 * k + 1 : (k + 1 == n ? 0 : k + 1);
    const float* start = position(a);
    const float* end = position(b);
    for (const auto& corner : kCorners) {
      // All six vertices carry both ends of the segment, so the shader can find the line's
      // direction from one vertex and use the corner to widen it.
      quads->AddNormal(end[0], end[1], end[2]);
      quads->AddTextureCoordinate(corner, 3);
      quads->AddPosition(start[0], start[1], start[2]);
    }
  }
  return quads;
}

}  // namespace vellomar::graphics
