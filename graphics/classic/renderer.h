// The one renderer interface the view draws through, the records that cross
// it, and the factory that picks the classic or the newer renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/gl/pixel_format_config.h"
#include "common/utils/ustring.h"

namespace mirova::gl {
class IDrawingHelper;
class IGLContext;
}  // namespace mirova::gl
namespace mirova::imageutils {
class ImageRep;
}
namespace mirova::render_device {
class IPresentableSurface;
}
namespace mirova::utils {
class CColor;
}
class CVellomarModel;
class CViewDefinition;

namespace vellomar::graphics {

struct FrameParams;
struct ItemBuffer;
class RenderStage;
class Scene;
class ShadowMaster;

// The nine fields of a pixel format; the classic renderer answers the
// default record (8, 8, 8, 8, 24, 8, 0, 1, 0) while it has no context.
using PixelFormatConfig = mirova::gl::PixelFormatConfig;

// Where each stage keeps its running time in FrameStatistics::stageSeconds.
// The order is not the order in which the stages run.
namespace StageEntry {
inline constexpr int kFogStart = 0;
inline constexpr int kDrawHorizon = 1;
inline constexpr int kWatermarkBackground = 2;
inline constexpr int kDrawGround = 3;
inline constexpr int kMatchPhotoBackground = 4;
inline constexpr int kDesignAxis = 5;
inline constexpr int kRenderModel = 6;
inline constexpr int kNorthDirection = 7;
inline constexpr int kGroundShadows = 8;
inline constexpr int kBuildDisplayLists = 9;
inline constexpr int kRenderOpaque = 10;
inline constexpr int kMatchPhotoForegroundStencil = 11;
inline constexpr int kMatchPhotoForeground = 12;
inline constexpr int kEdges = 13;
inline constexpr int kOtherStuff = 14;
inline constexpr int kActiveComponentPath = 15;
inline constexpr int kNonEdgeLines = 16;
inline constexpr int kLegacyDrawAnnotations = 17;
inline constexpr int kDrawGroundPlane = 18;
inline constexpr int kTransparency = 19;
inline constexpr int kBackEdges = 20;
inline constexpr int kNPREdges = 21;
inline constexpr int kSelectionHighlight = 22;
inline constexpr int kCameraBounds = 23;
inline constexpr int kActiveComponentAxis = 24;
inline constexpr int kSectionPlaneSymbolFillAndText = 25;
inline constexpr int kSectionPlaneSymbolLines = 26;
inline constexpr int kMatchPhotoText = 27;
inline constexpr int kFogStop = 28;
inline constexpr int kScreenEffect = 29;
inline constexpr int kLegacyDrawActiveTool = 30;
inline constexpr int kLegacyDrawModelServices = 31;
inline constexpr int kWatermarkForeground = 32;
inline constexpr int kCount = 33;
}  // namespace StageEntry

inline constexpr int kRenderQueueCount = 9;

// Filled by the classic renderer's stages during a frame; a stage that does
// not run keeps its previous time.
struct FrameStatistics {
  double stageSeconds[StageEntry::kCount] = {};
  // Packets in render queues 0 to 8 as the display-list stage leaves them.
  int32_t queuePacketCounts[kRenderQueueCount] = {};
};

// The numeric form of the scene graph's statistics walk.
struct SceneStatistics {
  int32_t nodes = 0;
  int32_t components = 0;
  int32_t faces = 0;
  int32_t triangles = 0;
  int32_t faceArrays = 0;
  int32_t faceMin = 0;
  int32_t faceMax = 0;
  int32_t edges = 0;
  int32_t edgeArrays = 0;
  int32_t edgeMin = 0;
  int32_t edgeMax = 0;
};

class IRenderer {
 public:
  IRenderer() = default;
  IRenderer(const IRenderer&) = delete;
  IRenderer& operator=(const IRenderer&) = delete;
  virtual ~IRenderer();

  virtual void CreateDeviceResources() = 0;
  virtual void AttachSurface(mirova::render_device::IPresentableSurface* surface) = 0;
  // The view's own stages (each may be null); the view keeps owning them.
  virtual void SetViewStages(RenderStage* annotations, RenderStage* activeTool, RenderStage* modelServices) = 0;
  virtual CVellomarModel* GetModel() const = 0;
  virtual void SetModel(CVellomarModel* model) = 0;
  virtual CViewDefinition& GetViewDefinition() = 0;
  virtual const CViewDefinition& GetViewDefinition() const = 0;
  virtual void SetViewDefinition(const CViewDefinition& view) = 0;
  virtual void SetDrawModel(bool draw) = 0;
  virtual bool GetDrawModel() const = 0;
  // `unused` is the view's and read by no renderer. Mode 1 lets the classic
  // renderer build the edge item buffer.
  virtual void Render(const FrameParams& params, const void* unused, const mirova::utils::CColor* clearColor,
                      int mode) = 0;
  // The renderer owns the context from here on.
  virtual void SetGLContext(mirova::gl::IGLContext* context) = 0;
  virtual mirova::gl::IGLContext* GetGLContext() const = 0;
  virtual bool HasGLContext() const = 0;
  virtual bool MakeCurrent() = 0;
  virtual void ReleaseGraphicsResources() = 0;
  virtual mirova::gl::IDrawingHelper* GetDrawingHelper() const = 0;
  virtual bool SupportsFastFeedback() const = 0;
  virtual void ApplyDefaultDrawingState() = 0;
  // The last frame; null when the target keeps no image.
  virtual std::unique_ptr<mirova::imageutils::ImageRep> GetRenderedImage() = 0;
  virtual void SwapBuffers() = 0;
  virtual Scene* GetScene() const = 0;
  virtual void ReleaseScene() = 0;
  virtual void EnsureScene() = 0;
  virtual ShadowMaster* GetShadowMaster() const = 0;
  virtual void UpdateNearFar(int detailMask) = 0;
  virtual bool LoadScreenEffect(const mirova::utils::mirova_ustring& path, mirova::utils::mirova_ustring& error,
                                std::vector<mirova::utils::mirova_ustring>* files) = 0;
  virtual void CheckDefaultGLState() = 0;
  virtual const ItemBuffer* GetItemBuffer() const = 0;
  virtual bool NeedsItemBuffer(int detailMask) const = 0;
  virtual void BuildItemBuffer() = 0;
  virtual bool HasEightBitStencil() const = 0;
  virtual const PixelFormatConfig& GetPixelFormatInfo() const = 0;
  virtual void GetFrameStatistics(FrameStatistics& out) const = 0;
  virtual void GetSceneStatistics(SceneStatistics& out) const = 0;
  // Off-screen output of that size, bytes per pixel (3 or 4) and row bytes
  // (0 for tight rows); true leaves the context current.
  virtual bool PrepareOffScreen(int width, int height, int bytesPerPixel, int rowBytes) = 0;
  // A context that can be made current (it is, afterwards).
  virtual bool IsReadyToRender() = 0;
  // Around the whole-image set-up of a tiled render: a renderer that answers
  // true fixes at the end what must not change from tile to tile.
  virtual bool BeginWholeImage(int detailMask) = 0;
  virtual void EndWholeImage() = 0;
};

// Render-device types a renderer can be asked for.
namespace RenderDeviceType {
inline constexpr uint8_t kDX12 = 0;
inline constexpr uint8_t kOpenGL = 2;
}  // namespace RenderDeviceType

// What the newer renderer hands unchanged to the render-device factory.
struct SlugDeviceRequest {
  uint8_t deviceType = RenderDeviceType::kDX12;
  uint8_t tracing = 0;
};

// The newer renderer lives above this library and installs its constructor
// at start-up; null uninstalls it.
using SlugRendererFactory = std::unique_ptr<IRenderer> (*)(const SlugDeviceRequest& request);
void SetSlugRendererFactory(SlugRendererFactory factory);

// OpenGL when "SlugUseOpenGL" is on, else Direct3D 12; read each time.
int GetSlugDeviceKind();
// The newer renderer when "UseSlugRenderer" is on and one is installed,
// otherwise the classic renderer.
std::unique_ptr<IRenderer> CreateRenderer(int deviceKind);

}  // namespace vellomar::graphics
