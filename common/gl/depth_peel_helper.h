// Order-independent transparency by depth peeling: the transparent geometry
// of a frame is drawn once per layer into a target of its own, each pass
// keeping per pixel the nearest fragment behind the one the previous layer
// kept; the layers are then blended onto the frame back to front, each
// depth-tested against the opaque scene already there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/gl/depth_peel_shaders.h"
#include "common/gl/render_to_texture.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/utils/ustring.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

class FaceShaderProgram;
class GLStateCache;
class IDrawingHelper;
class SaawShaderProgram;

// The operations a renderer's transparency stage calls; the base does
// nothing of its own.
class OITBaseDepthPeelHelper {
 public:
  OITBaseDepthPeelHelper() = default;
  virtual ~OITBaseDepthPeelHelper() = default;
  OITBaseDepthPeelHelper(const OITBaseDepthPeelHelper&) = delete;
  OITBaseDepthPeelHelper& operator=(const OITBaseDepthPeelHelper&) = delete;

  // Peels the transparent geometry into layers and composites them onto
  // the frame; the caller has set the blend function.
  virtual void RenderLayers(IDrawingHelper& helper, int32_t width, int32_t height, int32_t layerCount);
  virtual bool PrepareLayers(int32_t width, int32_t height, int32_t layerCount);
  virtual void ReleaseResources();
  // Draws the transparent geometry once with the two programs.
  virtual void DrawTransparentGeometry(GLStateCache& stateCache, FaceShaderProgram& faceProgram,
                                       SaawShaderProgram& lineProgram);
  // Saves the image as name + ".png" in the dump folder.
  virtual void WriteDebugImage(const utils::mirova_ustring& name, const imageutils::ImageRep& image);

  // 0 when released.
  int32_t width = 0;
  int32_t height = 0;
  bool shadersReady = false;
  // Debug switch: every layer is written as image files into dumpFolder.
  bool dumpLayers = false;
  utils::mirova_ustring dumpFolder;
};

class OITSimpleDepthPeelHelper : public OITBaseDepthPeelHelper {
 public:
  OITSimpleDepthPeelHelper();
  // Releases the GL objects; the context must be current when any exist.
  ~OITSimpleDepthPeelHelper() override;

  void RenderLayers(IDrawingHelper& helper, int32_t width, int32_t height, int32_t layerCount) override;
  // Compiles the three programs when they are not ready (again after a
  // failure) and makes the layers anew when the size or the count changed.
  bool PrepareLayers(int32_t width, int32_t height, int32_t layerCount) override;
  void ReleaseResources() override;

  // One layer of the peeling loop, into its target, with the helper's
  // state already in the layer programs.
  void PeelLayer(GLStateCache& stateCache, int32_t layerIndex);
  // One layer onto the bound framebuffer with the blend program current.
  void BlendLayer(int32_t layerIndex);

  // The dumps write nothing unless dumpLayers is set; each reads the bound
  // framebuffer.
  void DumpLayer(int32_t layerIndex);
  void DumpLayerColor(int32_t layerIndex);
  void DumpLayerComposite(int32_t layerIndex);
  void DumpLayerDepth(int32_t layerIndex);
  void DumpOpaqueDepth();
  // Copies the read framebuffer's depth into the texture, dumped when asked.
  void CaptureOpaqueDepth(uint32_t texture);

  std::vector<std::unique_ptr<RenderToTextureFBOColorAndDepth>> layers;
  OITSimpleDepthPeelLayerShader faceShader;
  OITSimpleDepthPeelLayerLineShader lineShader;
  OITSimpleDepthPeelLayerBlendShader blendShader;
  QuadVertexAttribHelper quad{-1, 1, -1, 1, 0};

 private:
  void DumpColor(const char* format, int32_t index);
  void DumpDepth(const utils::mirova_ustring& name);
};

}  // namespace mirova::gl
