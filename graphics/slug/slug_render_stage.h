// The records every render stage is built from, the pipeline state made from
// a shader library, the stage base with its command-list handling, and the
// expansion of line primitives into quads that the edge shader widens.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "common/render_device/render_device.h"
#include "common/render_device/shader_library_cache.h"
#include "common/utils/ustring.h"

class CDesignCS;
class CRenderingOptions;
class CViewDefinition;
namespace mirova::geometry {
class CMatrix4x4;
}
namespace mirova::utils {
class CColor;
}
namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class LineStippleTextureCache;
class SectionCut;
class SlugRenderTarget;
class SlugRenderTraversal;
class SlugResourceContext;

// How the stages record, fixed once the device is made.
struct SlugCommandListSettings {
  uint32_t primaryOnly = 1;
  bool useUniformSets = false;
  bool rebindUniformSetsPerDraw = false;
};

// From the device's capabilities and the switches "SlugForcePrimaryCommandLists"
// and "SlugForceUniformSets" (given here as flags).
SlugCommandListSettings MakeCommandListSettings(const mirova::render_device::DeviceCapabilities& caps,
                                                bool forcePrimary, bool forceUniformSets);

struct LineStyleUniforms {
  float color[4] = {};
  float width = 1.0f;
  float stippleLength = 0.0f;
  int32_t dashed = 0;
};
static_assert(sizeof(LineStyleUniforms) == 28);

struct FaceStyleUniforms {
  float color[4] = {};
  float textureScale[2] = {};
  int32_t textured = 0;
  float alphaThreshold = 0.0f;
  int32_t textFlag = 0;
  int32_t materialFlag = 0;
};
static_assert(sizeof(FaceStyleUniforms) == 40);

struct SlugRenderStageDesc {
  mirova::utils::mirova_ustring name;
  mirova::utils::mirova_ustring shaderLibraryName;
  SlugRenderTarget* inputTarget = nullptr;
  SlugRenderTarget* outputTarget = nullptr;
  std::vector<bool> clearColorAttachments = std::vector<bool>(4, false);
  bool beginsRenderPass = false;
  bool clearsDepth = false;
  bool usesResolvedTextures = false;
  bool recordsStatically = false;
};

struct SlugStageContext {
  const SlugCommandListSettings* settings = nullptr;
  mirova::render_device::IRenderDevice* device = nullptr;
  mirova::render_device::ShaderLibraryCache* shaderLibraries = nullptr;
  SlugResourceContext* resources = nullptr;
  LineStippleTextureCache* stippleTextures = nullptr;
};

struct SlugFrameContext {
  const SlugCommandListSettings* settings = nullptr;
  const CRenderingOptions* options = nullptr;
  const CViewDefinition* view = nullptr;
  const CDesignCS* axes = nullptr;
  uint32_t frameIndex = 0;
};

class SlugPipelineState {
 public:
  enum Kind : int { kGraphics = 0, kCompute = 1 };
  SlugPipelineState(int kind, const mirova::utils::mirova_ustring& libraryName,
                    mirova::render_device::IRenderDevice* device,
                    mirova::render_device::ShaderLibraryCache& shaderLibraries);
  // The defaults every stage pipeline starts from.
  static mirova::render_device::GraphicsPipelineDesc DefaultGraphicsDesc();

  mirova::render_device::GraphicsPipelineDesc graphicsDesc;
  mirova::render_device::ComputePipelineDesc computeDesc;
  std::unique_ptr<mirova::render_device::IShaderLibrary> shaderLibrary;
  std::unique_ptr<mirova::render_device::IShaderProgram> program;
  std::unique_ptr<mirova::render_device::UniformLayoutDescList> layouts;
};

// A set bound before a draw, at its index in the stage's layouts.
struct SlugSetBinding {
  mirova::render_device::IUniformSet* set = nullptr;  // null binds nothing
  uint32_t index = 0;
};

// How many vertices or indices a draw takes; indices when indexCount is set.
struct SlugDrawCount {
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
};

class SlugRenderStage {
 public:
  SlugRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context);
  virtual ~SlugRenderStage();
  SlugRenderStage(const SlugRenderStage&) = delete;
  SlugRenderStage& operator=(const SlugRenderStage&) = delete;

  virtual void Resize(uint32_t width, uint32_t height);
  // True when the statically recorded lists must be recorded again.
  virtual bool Update(const SlugFrameContext& frameContext);
  virtual void RecordFrame(const SlugFrameContext& frameContext);
  virtual void BeginTraversal(SlugRenderTraversal& traversal);
  virtual void PushClipPlane(const double plane[4], uint32_t frameIndex);
  virtual void PopClipPlane(uint32_t frameIndex);
  virtual uint32_t InstanceUniformSetIndex() const { return 0; }

  void SetCommandListMode(bool primaryOnly);
  void BeginRecording(uint32_t frameIndex);
  mirova::render_device::RenderPassDesc GetRenderPassDesc(uint32_t frameIndex) const;
  void EndRecording(uint32_t frameIndex);
  void RecreateSecondaryList(uint32_t frameIndex);
  mirova::render_device::ICommandList* CommandList(uint32_t frameIndex) const;
  mirova::render_device::IPrimaryCommandList* PrimaryList(uint32_t frameIndex) const;
  mirova::render_device::ISecondaryCommandList* SecondaryList(uint32_t frameIndex) const;
  void BindInstanceUniforms(SlugRenderTraversal& traversal);
  // The binding order of every draw: the style sets, the selection-state
  // set at selectionIndex, the frame sets again when the device loses its
  // bindings between draws (the second one only with bindsSamplerSet), the
  // instance uniforms, the vertex buffer, the draw.
  void RecordDraw(SlugRenderTraversal& traversal, std::initializer_list<SlugSetBinding> styles, bool selected,
                  uint32_t selectionIndex, bool bindsSamplerSet, mirova::render_device::IVertexBuffer* buffer,
                  SlugDrawCount count);

  const SlugRenderStageDesc& GetDesc() const { return desc; }
  const mirova::utils::mirova_ustring& GetName() const { return desc.name; }
  bool IsEnabled() const { return enabled; }
  void SetEnabled(bool on) { enabled = on; }
  bool UsesSecondaryLists() const { return usesSecondaryLists; }
  bool IsInstanceUniformsDirty() const { return instanceUniformsDirty; }
  void SetInstanceUniformsDirty(bool dirty) { instanceUniformsDirty = dirty; }
  mirova::render_device::IGraphicsPipeline* GetPipeline() const { return pipeline.get(); }
  const mirova::render_device::GraphicsPipelineDesc& GetPipelineDesc() const { return pipelineDesc; }
  // The first texture of the output target that later stages see.
  mirova::render_device::ITexture* OutputTexture(uint32_t frameIndex) const;

 protected:
  SlugRenderStageDesc desc;
  SlugStageContext context;
  std::unique_ptr<SlugPipelineState> pipelineState;
  mirova::render_device::GraphicsPipelineDesc pipelineDesc;
  std::unique_ptr<mirova::render_device::IGraphicsPipeline> pipeline;
  bool enabled = true;
  bool instanceUniformsDirty = true;
  bool usesSecondaryLists = false;
  std::vector<std::unique_ptr<mirova::render_device::IPrimaryCommandList>> primaryLists;
  std::vector<std::unique_ptr<mirova::render_device::ISecondaryCommandList>> secondaryLists;
};

// Writes a style or value record into the first uniform buffer of a set;
// a buffer smaller than the record is left alone.
void WriteUniformRecord(mirova::render_device::IUniformSet* set, const void* record, size_t size);
// Members of a uniform block written in place at a byte offset: floats one
// after the other, a matrix as 16 floats in its element order, an int, and a
// colour as four 0-1 floats.
void PutUniformFloats(uint8_t* out, size_t offset, std::initializer_list<float> values);
void PutUniformMatrix(uint8_t* out, size_t offset, const mirova::geometry::CMatrix4x4& m);
void PutUniformInt(uint8_t* out, size_t offset, int32_t value);
void PutUniformColor(uint8_t* out, size_t offset, const mirova::utils::CColor& c);
template <class Record>
void WriteUniformRecord(mirova::render_device::IUniformSet* set, const Record& record) {
  WriteUniformRecord(set, &record, sizeof(Record));
}

// The 36-byte vertex of every stage pipeline but the sky: normal,
// texture coordinate, position.
std::vector<mirova::render_device::VertexAttributeDesc> SlugVertexLayout();

LineStyleUniforms MakeLineStyle(const float color[4], float width, float stippleLength, int32_t dashed);

// Brings a section cut's caches up to date: a stale cut gives its two
// buffers back, is rebuilt from the model's rendering options, and its
// buffers are made again on the next draw.
void RefreshSectionCut(SectionCut& cut, SlugRenderTraversal& traversal);

// Six vertices (two triangles) per line segment: position the segment's
// start, normal its end, texture coordinate (u, v, 1) the corner. Lists,
// loops and strips; anything else gives an empty cache.
std::unique_ptr<mirova::gl::VertexCache> ExpandLinesToQuads(const mirova::gl::VertexCache& lines);

}  // namespace vellomar::graphics
