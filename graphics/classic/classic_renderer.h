// The OpenGL renderer: draws the scene graph of one model through the fixed
// tree of render stages into the GL context it is given.
#pragma once

#include <memory>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/utils/color.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/renderer.h"
#include "model/scenes/view_definition.h"

class CRenderingOptions;

namespace vellomar::graphics {

class NPRItemBufferView;
class RootRenderStages;

class ClassicRenderer : public IRenderer {
 public:
  // No model, no context, no scene, no stages; a shadow master without a model.
  ClassicRenderer();
  ~ClassicRenderer() override;

  void CreateDeviceResources() override {}
  void AttachSurface(mirova::render_device::IPresentableSurface* /*surface*/) override {}
  void SetViewStages(RenderStage* annotations, RenderStage* activeTool, RenderStage* modelServices) override;
  CVellomarModel* GetModel() const override { return model_; }
  void SetModel(CVellomarModel* model) override;
  CViewDefinition& GetViewDefinition() override { return viewDefinition_; }
  const CViewDefinition& GetViewDefinition() const override { return viewDefinition_; }
  void SetViewDefinition(const CViewDefinition& view) override { viewDefinition_ = view; }
  void SetDrawModel(bool draw) override { drawModel_ = draw; }
  bool GetDrawModel() const override { return drawModel_; }
  void Render(const FrameParams& params, const void* unused, const mirova::utils::CColor* clearColor,
              int mode) override;
  void SetGLContext(mirova::gl::IGLContext* context) override;
  mirova::gl::IGLContext* GetGLContext() const override { return glContext_; }
  bool HasGLContext() const override { return glContext_ != nullptr; }
  bool MakeCurrent() override;
  void ReleaseGraphicsResources() override;
  mirova::gl::IDrawingHelper* GetDrawingHelper() const override;
  bool SupportsFastFeedback() const override { return true; }
  void ApplyDefaultDrawingState() override;
  std::unique_ptr<mirova::imageutils::ImageRep> GetRenderedImage() override;
  void SwapBuffers() override;
  Scene* GetScene() const override { return scene_; }
  void ReleaseScene() override { SetScene(nullptr); }
  void EnsureScene() override;
  ShadowMaster* GetShadowMaster() const override { return shadowMaster_.get(); }
  void UpdateNearFar(int detailMask) override;
  bool LoadScreenEffect(const mirova::utils::mirova_ustring& path, mirova::utils::mirova_ustring& error,
                        std::vector<mirova::utils::mirova_ustring>* files) override;
  void CheckDefaultGLState() override;
  const ItemBuffer* GetItemBuffer() const override { return &itemBuffer_; }
  bool NeedsItemBuffer(int detailMask) const override;
  void BuildItemBuffer() override;
  bool HasEightBitStencil() const override;
  const PixelFormatConfig& GetPixelFormatInfo() const override;
  void GetFrameStatistics(FrameStatistics& out) const override { out = statistics_; }
  void GetSceneStatistics(SceneStatistics& out) const override;
  bool PrepareOffScreen(int width, int height, int bytesPerPixel, int rowBytes) override;
  bool IsReadyToRender() override { return MakeCurrent(); }
  // Accepted with a model and a context; the end fixes the near and far
  // planes for the whole image's frustum.
  bool BeginWholeImage(int detailMask) override;
  void EndWholeImage() override;

  RootRenderStages* GetRootStages() const { return rootStages_.get(); }

 private:
  void SetScene(Scene* scene);
  // Deletes the item-buffer view and the scene with the context current.
  void DropScene();
  // The context is detached first, so a failing deletion never leaves it
  // to be deleted a second time.
  void DeleteGLContext();

  CVellomarModel* model_ = nullptr;
  CViewDefinition viewDefinition_;
  bool drawModel_ = true;
  mirova::gl::IGLContext* glContext_ = nullptr;
  Scene* scene_ = nullptr;
  std::unique_ptr<RootRenderStages> rootStages_;
  std::unique_ptr<ShadowMaster> shadowMaster_;
  ItemBuffer itemBuffer_;
  std::unique_ptr<NPRItemBufferView> nprItemBufferView_;
  FrameStatistics statistics_;
  int wholeImageDetail_ = -1;
};

// How a frame of the model is lit: the camera light along (0, 0, 1) in eye
// space, or the sun. Nothing is written without a model or its settings.
void ComputeLighting(const CVellomarModel* model, bool& cameraLight, mirova::geometry::CPoint3d& direction,
                     float& lightAmbient, float& lightDiffuse, float& sceneAmbient);
// Grey light and scene ambient levels on the helper.
void SetLighting(mirova::gl::IDrawingHelper& helper, double sceneAmbient, double lightAmbient, double lightDiffuse);
// The box that near and far must hold: the model (grown around section
// planes), the extra box, and the ground reached by the model's shadow.
void ComputeFrameBounds(CVellomarModel* model, const mirova::geometry::CBoundingBox3d& extra, int detailMask,
                        mirova::geometry::CBoundingBox3d& combined, mirova::geometry::CBoundingBox3d& shadowBox);
// The colour that lies behind the model.
mirova::utils::CColor GetFogOrBackgroundColor(const CRenderingOptions& options);

}  // namespace vellomar::graphics
