// The drawing helper the renderer hands to tools and to the scene. It keeps
// only the state its two programs ("edge_shader" for lines, "face_shader" for
// filled primitives) can express, turns every Begin/End primitive and every
// vertex-cache draw into a vertex buffer and a draw on the tool-drawing
// stage's command list, and answers the rest of the interface with fixed
// values. Objects it stops using wait in per-frame retire lists until their
// frame slot comes round; the renderer advances them with BeginFrame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/vertex_cache.h"
#include "common/render_device/render_device.h"
#include "common/render_device/shader_library_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/gl/line_stipple_pattern.h"

namespace vellomar::graphics {

class LineStippleTextureCache;
class SlugUniformSetPool;

class SlugDrawingHelper : public mirova::gl::IDrawingHelper {
 public:
  SlugDrawingHelper(mirova::render_device::IRenderDevice* device,
                    mirova::render_device::ShaderLibraryCache* shaderLibraries);
  ~SlugDrawingHelper() override;

  const char* GetTypeName() const override { return "kSlugDrawingHelper"; }
  void ReleaseResources() override {}
  uint32_t GetError() override { return 0; }
  void SetViewport(int x, int y, int width, int height) override;
  void GetViewport(int* x, int* y, int* width, int* height) const override;
  void GetMaxViewportDims(int* width, int* height) const override {
    *width = 4096;
    *height = 4096;
  }
  mirova::utils::CColor GetLightAmbient() const override { return lightAmbient_; }
  void SetLightAmbient(mirova::utils::CColor color) override;
  mirova::utils::CColor GetLightDiffuse() const override { return lightDiffuse_; }
  void SetLightDiffuse(mirova::utils::CColor color) override;
  mirova::geometry::CUnitVector3d GetLightDirection() const override;
  void SetLightDirection(const mirova::geometry::CVector3d& direction) override;
  mirova::utils::CColor GetSceneAmbient() const override { return sceneAmbient_; }
  void SetSceneAmbient(mirova::utils::CColor color) override;
  bool IsLightingEnabled() const override { return lighting_; }
  void SetLightingEnabled(bool enabled) override;
  bool IsLightEnabled() const override { return light0_; }
  void SetLightEnabled(bool enabled) override;
  mirova::utils::CColor GetMaterialAmbient() const override { return kOpaqueBlack; }
  void SetMaterialAmbient(mirova::utils::CColor /*color*/) override {}
  mirova::utils::CColor GetMaterialDiffuse() const override { return kOpaqueBlack; }
  void SetMaterialDiffuse(mirova::utils::CColor /*color*/) override {}
  uint32_t GetDrawBuffer() const override { return 1029; }
  void SetDrawBuffer(uint32_t /*buffer*/) override {}
  bool IsXORMode() const override { return true; }
  void SetXORMode(bool /*on*/) override {}
  double GetLineWidthScale() const override { return lineWidthScale_; }
  void SetLineWidthScale(double scale) override;
  double GetLineWidth() const override { return lineWidth_; }
  void SetLineWidth(double width) override;
  double GetLineStippleFactor() const override { return stippleFactor_; }
  void SetLineStippleFactor(double factor) override;
  double GetPolygonStippleScale() const override { return 1.0; }
  void SetPolygonStippleScale(double /*scale*/) override {}
  void Clear(uint32_t /*mask*/) override {}
  void Finish() override {}
  mirova::utils::CColor GetClearColor() const override { return kOpaqueBlack; }
  void SetClearColor(mirova::utils::CColor /*color*/) override {}
  int GetClearStencil() const override { return 0; }
  void SetClearStencil(int /*value*/) override {}
  bool IsDepthTestEnabled() const override { return state_.depthTestEnable; }
  void SetDepthTestEnabled(bool enabled) override { state_.depthTestEnable = enabled; }
  bool GetDepthMask() const override { return state_.depthWriteEnable; }
  void SetDepthMask(bool mask) override { state_.depthWriteEnable = mask; }
  uint32_t GetDepthFunc() const override { return 512u + state_.depthCompare; }
  void SetDepthFunc(uint32_t func) override;
  const unsigned char* GetPolygonStipple() const override { return nullptr; }
  void SetPolygonStipple(const unsigned char* /*mask*/) override {}
  mirova::gl::LineStipplePattern GetLineStipple() const override { return stipple_; }
  void SetLineStipple(mirova::gl::LineStipplePattern pattern) override;
  void GetAlphaFunc(uint32_t* /*func*/, float* /*reference*/) const override {}
  void SetAlphaFunc(uint32_t /*func*/, float /*reference*/) override {}
  bool IsBlendEnabled() const override { return state_.blendEnable; }
  void SetBlendEnabled(bool enabled) override { state_.blendEnable = enabled; }
  void GetBlendFunc(uint32_t* source, uint32_t* destination) const override;
  void SetBlendFunc(uint32_t source, uint32_t destination) override;
  void GetBlendFuncSeparate(uint32_t* sourceRGB, uint32_t* destinationRGB, uint32_t* sourceAlpha,
                            uint32_t* destinationAlpha) const override;
  // The alpha factors follow the colour ones: the last two are not used.
  void SetBlendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t /*sourceAlpha*/,
                            uint32_t /*destinationAlpha*/) override {
    SetBlendFunc(sourceRGB, destinationRGB);
  }
  void GetColorMask(bool* /*red*/, bool* /*green*/, bool* /*blue*/, bool* /*alpha*/) const override {}
  void SetColorMask(bool /*red*/, bool /*green*/, bool /*blue*/, bool /*alpha*/) override {}
  mirova::utils::CColor GetColor() const override { return color_; }
  void Color(mirova::utils::CColor color) override;
  void SetNormal(const mirova::geometry::CVector3d& normal) override;
  void SetNormal(double x, double y, double z) override;
  void SetPointSize(double /*size*/) override {}
  double GetPointSize() const override { return 1.0; }
  bool IsTexturingEnabled() const override { return texturing_; }
  void SetTexturingEnabled(bool enabled) override;
  int GetTexture() const override { return boundTexture_; }
  void BindTexture(int handle) override;
  int CreateTexture(const mirova::imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                    bool repeatWrap) override;
  void DeleteTexture(int handle) override;
  bool IsTextureReplaceMode() const override { return false; }
  void SetTextureReplaceMode(bool /*on*/) override {}
  void EnableTexGen(const double sPlane[4], const double tPlane[4]) override;
  void DisableTexGen() override { texGen_ = false; }
  int GetMaxTextureSize() const override { return 0; }
  int GetMaxRenderbufferSize() const override { return 0; }
  void Begin(uint32_t mode) override;
  void End() override;
  void Vertex(int x, int y) override { Vertex(static_cast<double>(x), static_cast<double>(y), 0.0); }
  void Vertex(double x, double y) override { Vertex(x, y, 0.0); }
  void Vertex(double x, double y, double z) override;
  void Vertex(const mirova::geometry::CPoint3d& point) override { Vertex(point.x, point.y, point.z); }
  void Normal(const mirova::geometry::CVector3d& normal) override { SetNormal(normal); }
  void Normal(double x, double y, double z) override { SetNormal(x, y, z); }
  void TexCoord(const double st[2]) override { TexCoord(st[0], st[1]); }
  void TexCoord(double s, double t, double q) override;
  void TexCoord(double s, double t) override;
  void TexCoord(double s) override { texCoord_[0] = static_cast<float>(s); }
  void GetMatrix(uint32_t mode, double out[16]) const override;
  void LoadMatrix(uint32_t mode, const double matrix[16]) override;
  void LoadIdentity(uint32_t mode) override;
  void PushMatrix(uint32_t mode) override;
  void PopMatrix(uint32_t mode) override;
  size_t GetMatrixStackDepth(uint32_t mode) const override { return Stack(mode).size(); }
  void MultMatrix(uint32_t mode, const mirova::geometry::CMatrix4x4& matrix) override;
  void Scale(uint32_t mode, double x, double y, double z) override;
  void Translate(uint32_t mode, double x, double y, double z) override;
  void SetOrtho(uint32_t mode, double left, double right, double bottom, double top, double nearDistance,
                double farDistance) override;
  void SetFrustum(uint32_t mode, double left, double right, double bottom, double top, double nearDistance,
                  double farDistance) override;
  bool IsPolygonOffsetFillEnabled() const override { return false; }
  void SetPolygonOffsetFillEnabled(bool /*enabled*/) override {}
  void GetPolygonOffset(float* /*factor*/, float* /*units*/) const override {}
  void SetPolygonOffset(float /*factor*/, float /*units*/) override {}
  uint32_t GetPolygonMode() const override { return 6914; }
  void SetPolygonMode(uint32_t /*mode*/) override {}
  uint32_t GetCullFace() const override { return 1029; }
  void SetCullFace(uint32_t /*face*/) override {}
  bool IsStencilTestEnabled() const override { return false; }
  void SetStencilTestEnabled(bool /*enabled*/) override {}
  void GetStencilOp(uint32_t* /*stencilFail*/, uint32_t* /*depthPass*/, uint32_t* /*depthFail*/) const override {}
  void SetStencilOp(uint32_t /*stencilFail*/, uint32_t /*depthPass*/, uint32_t /*depthFail*/) override {}
  void GetStencilOpSeparate(uint32_t /*face*/, uint32_t* /*stencilFail*/, uint32_t* /*depthPass*/,
                            uint32_t* /*depthFail*/) const override {}
  void SetStencilOpSeparate(uint32_t /*face*/, uint32_t /*stencilFail*/, uint32_t /*depthPass*/,
                            uint32_t /*depthFail*/) override {}
  void GetStencilFunc(uint32_t* /*func*/, int* /*reference*/, uint32_t* /*mask*/) const override {}
  void SetStencilFunc(uint32_t /*func*/, int /*reference*/, uint32_t /*mask*/) override {}
  uint32_t GetStencilMask() const override { return 0; }
  void SetStencilMask(uint32_t /*mask*/) override {}
  uint32_t GetFrontFace() const override { return 2305; }
  void SetFrontFace(uint32_t /*face*/) override {}
  bool IsFogEnabled() const override { return false; }
  void SetFogEnabled(bool /*enabled*/) override {}
  mirova::utils::CColor GetFogColor() const override { return kOpaqueBlack; }
  void SetFogColor(mirova::utils::CColor /*color*/) override {}
  void GetFogRange(double* /*nearDistance*/, double* /*farDistance*/) const override {}
  void SetFogRange(double /*nearDistance*/, double /*farDistance*/) override {}
  void ReadPixels(uint32_t /*buffer*/, int /*x*/, int /*y*/, int /*width*/, int /*height*/, uint32_t /*format*/,
                  uint32_t /*type*/, void* /*pixels*/) override {}
  void SetAuxiliaryColor(mirova::utils::CColor /*color*/) override {}
  int GetPackAlignment() const override { return 0; }
  void SetPackAlignment(int /*alignment*/) override {}
  int GetPackRowLength() const override { return 0; }
  void SetPackRowLength(int /*length*/) override {}
  bool GetPackSkipRows() const override { return false; }
  void SetPackSkipRows(bool /*skip*/) override {}
  bool GetPackSkipPixels() const override { return false; }
  void SetPackSkipPixels(bool /*skip*/) override {}
  int GetLineDrawMode() const override { return 1; }
  void SetLineDrawMode(int /*mode*/) override {}
  void DrawVertexCache(mirova::gl::VertexCache* cache, int first, int count) override;
  void DrawVertexCache(mirova::gl::VertexCache* cache) override;
  bool IsClipPlaneEnabled(int /*index*/) const override { return false; }
  void SetClipPlaneEnabled(int /*index*/, bool /*enabled*/) override {}
  void GetClipPlane(int /*index*/, double /*out*/[4]) const override {}
  void SetClipPlane(int /*index*/, const double /*plane*/[4]) override {}
  bool IsMultisampleEnabled() const override { return false; }
  void SetMultisampleEnabled(bool /*enabled*/) override {}
  mirova::gl::IGLContext* GetGLContext() const override { return nullptr; }

  // --- the Slug side -----------------------------------------------------------
  // Marks the transform block dirty; the renderer calls it every frame.
  void SetNearFar(double nearPlane, double farPlane);
  double GetNear() const { return near_; }
  double GetFar() const { return far_; }
  // The list and colour targets the tool drawing records into during a
  // frame; the pipelines take their formats and sample count.
  void AttachCommandList(mirova::render_device::IPrimaryCommandList* list,
                         std::vector<mirova::render_device::ITexture*> colorTargets) {
    list_ = list;
    colorTargets_ = std::move(colorTargets);
  }
  void DetachCommandList() {
    list_ = nullptr;
    colorTargets_.clear();
  }
  // Once per frame, after the device's BeginFrame: what was retired while
  // this frame slot was last recorded is destroyed (or, for uniform sets,
  // made free again), so tool drawing holds a bounded number of objects.
  void BeginFrame();

  mirova::render_device::IPrimaryCommandList* GetCommandList() const { return list_; }
  const std::vector<mirova::render_device::ITexture*>& GetColorTargets() const { return colorTargets_; }
  mirova::render_device::IRenderDevice* GetDevice() const { return device_; }
  mirova::render_device::ShaderLibraryCache* GetShaderLibraries() const { return shaderLibraries_; }
  // Objects alive in the caches and pools and waiting in retire lists.
  struct Usage {
    size_t pipelines = 0;
    size_t retiredPipelines = 0;
    size_t retiredVertexBuffers = 0;
    size_t textures = 0;
    size_t retiredTextures = 0;
    size_t uniformSetAllocations = 0;
  };
  Usage GetUsage() const;

 private:
  using Matrix = mirova::geometry::CMatrix4x4;
  struct Program {
    std::unique_ptr<mirova::render_device::IShaderLibrary> library;
    std::unique_ptr<mirova::render_device::IShaderProgram> program;
    std::unique_ptr<mirova::render_device::UniformLayoutDescList> layouts;
  };
  // One uniform block: the version names the pooled set holding its
  // contents, which the block keeps one use of until the contents change.
  struct Block {
    bool dirty = true;
    int32_t version = 0;
  };
  template <class T>
  struct RetireLists {
    explicit RetireLists(uint32_t frames) : lists(frames == 0 ? 1 : frames) {}
    void Retire(std::unique_ptr<T> object) {
      if (object != nullptr) lists[current].push_back(std::move(object));
    }
    void Advance() {
      current = (current + 1) % static_cast<uint32_t>(lists.size());
      lists[current].clear();
    }
    size_t Count() const {
      size_t n = 0;
      for (const auto& list : lists) n += list.size();
      return n;
    }
    std::vector<std::vector<std::unique_ptr<T>>> lists;
    uint32_t current = 0;
  };
  struct DescHash {
    size_t operator()(const mirova::render_device::GraphicsPipelineDesc& desc) const;
  };
  struct DescEqual {
    bool operator()(const mirova::render_device::GraphicsPipelineDesc& a,
                    const mirova::render_device::GraphicsPipelineDesc& b) const;
  };

  // Model-view for 5888, projection for 5889, texture for anything else.
  std::vector<Matrix>& Stack(uint32_t mode);
  const std::vector<Matrix>& Stack(uint32_t mode) const;
  // A change of the top: the transform block follows the projection, and the
  // model-view while it is the only matrix of its stack.
  void TopChanged(uint32_t mode);
  const Matrix& ModelView() const { return modelView_.back(); }

  void DrawLines(mirova::gl::VertexCache& cache, int first, int count);
  void DrawTriangles(mirova::gl::VertexCache& cache, int first, int count);
  void DrawCache(mirova::gl::VertexCache& cache, int first, int count);
  // Program, layouts, topology and the attached targets' formats.
  mirova::render_device::GraphicsPipelineDesc CompleteState(const Program& program,
                                                            mirova::render_device::PrimitiveTopology topology) const;
  mirova::render_device::IGraphicsPipeline* GetPipeline(const mirova::render_device::GraphicsPipelineDesc& desc);
  mirova::render_device::IUniformSet* TransformSet();
  mirova::render_device::IUniformSet* LineStyleSet();
  mirova::render_device::IUniformSet* FaceSet();
  // The set of a block's current version, writing the block into a fresh set
  // first when it changed.
  template <class Write>
  mirova::render_device::IUniformSet* BlockSet(Block& block, SlugUniformSetPool& pool, Write write);
  // Identity model, the model-view's normal matrix: as values where the
  // device takes them, else through a pooled set of the same layout.
  void PassPerDrawValues(const Program& program, size_t layoutIndex, SlugUniformSetPool& pool, uint32_t setIndex);
  void DrawBuffer(std::unique_ptr<mirova::render_device::IVertexBuffer> buffer, uint32_t vertexCount,
                  uint32_t firstVertex);

  static constexpr mirova::utils::CColor kOpaqueBlack{0, 0, 0, 255};

  mirova::render_device::GraphicsPipelineDesc state_;
  std::unordered_map<mirova::render_device::GraphicsPipelineDesc,
                     std::unique_ptr<mirova::render_device::IGraphicsPipeline>, DescHash, DescEqual>
      pipelines_;
  RetireLists<mirova::render_device::IGraphicsPipeline> retiredPipelines_;
  double near_ = 0.0;
  double far_ = 0.0;
  std::vector<Matrix> modelView_;
  std::vector<Matrix> projection_;
  std::vector<Matrix> texture_;
  bool texGen_ = false;
  std::array<double, 4> sPlane_{0, 0, 0, 1};
  std::array<double, 4> tPlane_{0, 0, 0, 1};
  double lineWidthScale_ = 1.0;
  double lineWidth_ = 1.0;
  double stippleFactor_ = 1.0;
  mirova::gl::LineStipplePattern stipple_{0xFFFF};
  std::unique_ptr<LineStippleTextureCache> stippleTextures_;
  bool lighting_ = false;
  bool light0_ = false;
  mirova::utils::CColor lightAmbient_{0, 0, 0, 0};
  mirova::utils::CColor lightDiffuse_{0, 0, 0, 0};
  mirova::utils::CColor sceneAmbient_{0, 0, 0, 0};
  std::array<double, 4> lightDirection_{0, 0, 0, 1};
  bool texturing_ = false;
  int32_t boundTexture_ = 0;
  std::vector<int32_t> freeTextureIds_{1};
  std::unordered_map<int32_t, std::unique_ptr<mirova::render_device::ITexture>> textures_;
  RetireLists<mirova::render_device::ITexture> retiredTextures_;
  Block transformBlock_;
  Block lineStyleBlock_;
  Block faceBlock_;
  bool inBegin_ = false;
  mirova::utils::CColor color_{0, 0, 0, 0};
  std::array<double, 3> normal_{0, 0, 1};
  std::array<float, 3> texCoord_{};
  mirova::gl::VertexCache immediate_;
  mirova::render_device::IRenderDevice* device_;
  mirova::render_device::ShaderLibraryCache* shaderLibraries_;
  mirova::render_device::IPrimaryCommandList* list_ = nullptr;
  std::vector<mirova::render_device::ITexture*> colorTargets_;
  Program edge_;
  Program faceProgram_;
  RetireLists<mirova::render_device::IVertexBuffer> retiredVertexBuffers_;
  std::unique_ptr<SlugUniformSetPool> transformPool_;
  std::unique_ptr<SlugUniformSetPool> lineStylePool_;
  std::unique_ptr<SlugUniformSetPool> facePool_;
  std::unique_ptr<SlugUniformSetPool> edgePerDrawPool_;
  std::unique_ptr<SlugUniformSetPool> facePerDrawPool_;
  uintptr_t perDrawKey_ = 0;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> clipPlaneSet_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> faceLayout1Set_;
  std::unique_ptr<mirova::render_device::IUniformSetAllocation> edgeLayout4Set_;
};

}  // namespace vellomar::graphics
