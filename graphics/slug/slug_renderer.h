// The renderer on the render device: seven fixed stages drawing the scene
// graph into multisampled targets, recorded into command lists (the opaque,
// line and transparent stages replayed from secondary lists while nothing
// changes), submitted and copied to the view's surface or an off-screen
// texture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/gl/pixel_format_config.h"
#include "common/render_device/render_device.h"
#include "common/render_device/render_device_factory.h"
#include "common/render_device/shader_library_cache.h"
#include "graphics/classic/renderer.h"
#include "graphics/scene_graph/scene_graph_change_handler.h"
#include "graphics/slug/slug_change_handler.h"
#include "graphics/slug/slug_render_stage.h"
#include "model/scenes/view_definition.h"

namespace vellomar::graphics {

class LineStippleTextureCache;
class SlugDrawingHelper;
class SlugRenderTarget;
class SlugRenderTexture;
class SlugResourceContext;
class ToolDrawingRenderStage;

// The 312-byte block of frame uniforms.
inline constexpr size_t kSlugFrameUniformsSize = 312;
struct SlugFrameLighting {
  bool cameraLight = true;
  double direction[3] = {0, 0, 1};
  float lightAmbient = 0.2f;
  float lightDiffuse = 0.8f;
  float sceneAmbient = 0.2f;
};
// Fills the block for a view and the model's settings (null gives zeros
// for the settings' colours and flags).
void FillFrameUniforms(uint8_t out[kSlugFrameUniformsSize], const CViewDefinition& view, const CRenderingOptions* options,
                       const SlugFrameLighting& lighting, mirova::render_device::RenderDeviceType deviceType);
// Identity on OpenGL; elsewhere clip depth -1..1 is moved to 0..1.
mirova::geometry::CMatrix4x4 SlugDepthRemap(mirova::render_device::RenderDeviceType deviceType);

class SlugRenderer : public IRenderer {
 public:
  using DeviceMaker =
      std::function<std::unique_ptr<mirova::render_device::IRenderDevice>(const mirova::render_device::RenderDeviceDesc&)>;

  explicit SlugRenderer(const SlugDeviceRequest& request);
  // Tests hand in their own device maker (the factory is the default).
  SlugRenderer(const SlugDeviceRequest& request, DeviceMaker makeDevice);
  ~SlugRenderer() override;

  void CreateDeviceResources() override;
  void AttachSurface(mirova::render_device::IPresentableSurface* surface) override;
  void SetViewStages(RenderStage* annotations, RenderStage* activeTool, RenderStage* modelServices) override;
  CVellomarModel* GetModel() const override { return model_; }
  void SetModel(CVellomarModel* model) override;
  CViewDefinition& GetViewDefinition() override { return viewDefinition_; }
  const CViewDefinition& GetViewDefinition() const override { return viewDefinition_; }
  void SetViewDefinition(const CViewDefinition& /*view*/) override {}
  void SetDrawModel(bool /*draw*/) override {}
  bool GetDrawModel() const override { return true; }
  void Render(const FrameParams& params, const void* unused, const mirova::utils::CColor* clearColor,
              int mode) override;
  void SetGLContext(mirova::gl::IGLContext* context) override;
  mirova::gl::IGLContext* GetGLContext() const override { return glContext_; }
  bool HasGLContext() const override { return glContext_ != nullptr; }
  bool MakeCurrent() override;
  void ReleaseGraphicsResources() override;
  mirova::gl::IDrawingHelper* GetDrawingHelper() const override;
  bool SupportsFastFeedback() const override { return false; }
  void ApplyDefaultDrawingState() override {}
  std::unique_ptr<mirova::imageutils::ImageRep> GetRenderedImage() override;
  void SwapBuffers() override;
  Scene* GetScene() const override { return scene_.get(); }
  void ReleaseScene() override;
  void EnsureScene() override;
  ShadowMaster* GetShadowMaster() const override { return shadowMaster_.get(); }
  void UpdateNearFar(int /*detailMask*/) override {}
  bool LoadScreenEffect(const mirova::utils::mirova_ustring& /*path*/, mirova::utils::mirova_ustring& /*error*/,
                        std::vector<mirova::utils::mirova_ustring>* /*files*/) override {
    return false;
  }
  void CheckDefaultGLState() override {}
  const ItemBuffer* GetItemBuffer() const override { return nullptr; }
  bool NeedsItemBuffer(int /*detailMask*/) const override { return false; }
  void BuildItemBuffer() override {}
  bool HasEightBitStencil() const override { return false; }
  const PixelFormatConfig& GetPixelFormatInfo() const override { return pixelFormat_; }
  void GetFrameStatistics(FrameStatistics& out) const override { out = FrameStatistics{}; }
  void GetSceneStatistics(SceneStatistics& /*out*/) const override {}
  bool PrepareOffScreen(int width, int height, int bytesPerPixel, int rowBytes) override;
  bool IsReadyToRender() override { return MakeCurrent(); }
  // Slug draws each tile from the frame block: nothing is fixed for the whole image.
  bool BeginWholeImage(int /*detailMask*/) override { return false; }
  void EndWholeImage() override {}

  void InitializeOffscreen(uint32_t width, uint32_t height);
  // The trace recorded so far, when the device traces.
  bool SaveTrace(const mirova::utils::mirova_ustring& path) const;

  // For tests and the later stages.
  mirova::render_device::IRenderDevice* GetDevice() const { return device_.get(); }
  const SlugCommandListSettings& GetListSettings() const { return listSettings_; }
  uint64_t GetFramesToRerecord() const { return framesToRerecord_; }
  const std::vector<SlugRenderStage*>& GetStages() const { return stageList_; }
  SlugResourceContext* GetResources() const { return resources_.get(); }
  SlugSceneGraphChangeHandler* GetChangeHandler() const { return changeHandler_.get(); }
  bool IsReady() const { return targetsReady_; }
  SlugRenderTarget* GetMainTarget() const { return mainTarget_.get(); }
  mirova::render_device::ShaderLibraryCache& GetShaderLibraries() { return shaderLibraries_; }

 private:
  bool BuildTargetsAndStages(uint32_t width, uint32_t height, mirova::render_device::TextureFormat colorFormat);
  void DestroyTargetsAndStages();
  void RecordStaticStages(uint32_t frameIndex, const SlugFrameContext& frameContext);
  void RecordAndSubmit(uint32_t frameIndex, const SlugFrameContext& frameContext);
  void RunTraversal(const std::vector<SlugRenderStage*>& stages, uint32_t frameIndex);
  void UpdateFrameUniforms();
  void DropDevice(const char* why);

  mirova::gl::IGLContext* glContext_ = nullptr;
  CVellomarModel* model_ = nullptr;
  std::unique_ptr<Scene> scene_;
  CViewDefinition viewDefinition_;
  PixelFormatConfig pixelFormat_;
  std::unique_ptr<ShadowMaster> shadowMaster_;
  bool targetsReady_ = false;
  mirova::render_device::RenderDeviceDesc deviceDesc_;
  DeviceMaker makeDevice_;
  std::unique_ptr<mirova::render_device::IRenderDevice> device_;
  std::vector<std::unique_ptr<SlugRenderStage>> stages_;
  std::vector<SlugRenderStage*> stageList_;
  std::unique_ptr<SlugRenderTarget> mainTarget_, resolveTarget_, overlayTarget_;
  std::unique_ptr<SlugRenderTexture> multisampledColorTexture_, resolvedColorTexture_;
  std::vector<std::unique_ptr<SlugRenderTexture>> otherTextures_;
  std::unique_ptr<SlugResourceContext> resources_;
  std::unique_ptr<SlugSceneGraphChangeHandler> changeHandler_;
  SlugCommandListSettings listSettings_;
  uint64_t framesToRerecord_ = 0;
  std::unique_ptr<mirova::render_device::ITexture> offscreenColorTexture_;
  mirova::render_device::ShaderLibraryCache shaderLibraries_;
  std::unique_ptr<LineStippleTextureCache> stippleTextures_;
  RenderStage* toolDrawing_ = nullptr;
  ToolDrawingRenderStage* toolStage_ = nullptr;
  std::unique_ptr<SlugDrawingHelper> drawingHelper_;
  bool deviceTried_ = false;
  bool layoutsMissing_ = false;
};

// The renderer factory's constructor of this renderer.
std::unique_ptr<IRenderer> CreateSlugRenderer(const SlugDeviceRequest& request);
// Makes CreateRenderer build this renderer while "UseSlugRenderer" is on.
void InstallSlugRenderer();

}  // namespace vellomar::graphics
