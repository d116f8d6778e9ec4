/*
 * Peels transparent geometry into a list of colour and depth targets and composites them onto the
 * caller's framebuffer. RenderLayers drives a frame: PrepareLayers builds programs and targets on
 * demand, PeelLayer fills the targets in ascending order because each pass reads the depth of the
 * one before, and BlendLayer lays them down in descending order. The size and the ready flag kept
 * in the base decide what has to be rebuilt. The GL calls need the context to be current, and the
 * optional image dumps read whichever framebuffer is bound.
 */
#include "common/gl/depth_peel_helper.h"

#include <GL/glew.h>

#include <cstdio>
#include <memory>

#include "common/gl/gl_context.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/load_program_state.h"
#include "common/gl/pixel_format_config.h"
#include "common/gl/texture_utils.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"

namespace mirova::gl {

namespace {

// Texture units: the previous layer's depth while peeling; a layer's colour
// and depth while blending.
constexpr int32_t kPeelDepthUnit = 4;
constexpr int32_t kBlendColorUnit = 3;
constexpr int32_t kBlendDepthUnit = 5;

// The format takes one integer, so "Layer%d_color" with index 2 gives "Layer2_color"; snprintf
// cuts longer results to 63 characters.
utils::mirova_ustring LayerName(const char* format, int32_t index) {
  char name[64];
  std::snprintf(name, sizeof(name), format, index);
  return utils::mirova_ustring(name);
}

}  // namespace

void OITBaseDepthPeelHelper::RenderLayers(IDrawingHelper& /*helper*/, int32_t /*width*/, int32_t /*height*/,
                                          int32_t /*layerCount*/) {}

// False tells a caller that there are no layers to draw into.
bool OITBaseDepthPeelHelper::PrepareLayers(int32_t /*width*/, int32_t /*height*/, int32_t /*layerCount*/) {
  return false;
}

// The zero size matters beyond bookkeeping: it makes the next PrepareLayers see a changed size and
// set texSize again in the newly compiled programs.
void OITBaseDepthPeelHelper::ReleaseResources() {
  shadersReady = false;
  width = 0;
  height = 0;
}

void OITBaseDepthPeelHelper::DrawTransparentGeometry(GLStateCache& /*stateCache*/, FaceShaderProgram& /*faceProgram*/,
                                                     SaawShaderProgram& /*lineProgram*/) {}

void OITBaseDepthPeelHelper::WriteDebugImage(const utils::mirova_ustring& name, const imageutils::ImageRep& image) {
  image.SaveToFile(utils::AppendExtension(utils::JoinPath(dumpFolder, name), ".png"));
}

OITSimpleDepthPeelHelper::OITSimpleDepthPeelHelper() = default;

// The qualified name spells out that a virtual call in a destructor does not reach further derived
// classes.
OITSimpleDepthPeelHelper::~OITSimpleDepthPeelHelper() { OITSimpleDepthPeelHelper::ReleaseResources(); }

bool OITSimpleDepthPeelHelper::PrepareLayers(int32_t width, int32_t height, int32_t layerCount) {
  if (!shadersReady) {
    // A failed build keeps its program object, which a new build refuses.
    faceShader.Release();
    lineShader.Release();
    blendShader.Release();
    if (!faceShader.Compile() || !lineShader.Compile() || !blendShader.Compile()) return false;
    // Set only after all three programs compiled, so a failure leads to another attempt on the
    // next call.
    shadersReady = true;
  }
  if (width != this->width || height != this->height || static_cast<size_t>(layerCount) != layers.size()) {
    this->width = width;
    this->height = height;
    layers.clear();
    for (int32_t i = 0; i < layerCount; ++i) {
      layers.push_back(std::make_unique<RenderToTextureFBOColorAndDepth>());
      // An incomplete target is logged and still used.
      layers.back()->Create(width, height);
    }
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    // The fragment shaders divide the window position by this size to find their texel, so it must
    // change together with the targets.
    faceShader.texSize.Set(w, h);
    lineShader.texSize.Set(w, h);
    blendShader.texSize.Set(w, h);
  }
  quad.Build();
  return true;
}

void OITSimpleDepthPeelHelper::RenderLayers(IDrawingHelper& helper, int32_t width, int32_t height,
                                            int32_t layerCount) {
  IGLContext* context = helper.GetGLContext();
  GLStateCache* stateCache = context != nullptr ? context->GetStateCache() : nullptr;
  if (stateCache == nullptr) return;
  ShaderProgram* previousProgram = stateCache->GetShaderProgram();
  // Read before PrepareLayers, so that whatever creating the targets binds, the framebuffer
  // restored later is the caller's.
  const uint32_t previousFramebuffer = GLStateCache::GetFramebufferBinding();
  if (!PrepareLayers(width, height, layerCount)) return;

  lineShader.antiAliased.Set(1);
  const PixelFormatConfig* format = context->GetPixelFormatInfo();
  // Multisampling counts only when the pixel format has samples and the state cache has it
  // switched on.
  lineShader.msaa.Set(format != nullptr && format->samples > 0 && stateCache->IsMultisampleEnabled() ? 1 : 0);
  int32_t x = 0, y = 0, viewportWidth = 0, viewportHeight = 0;
  stateCache->GetViewport(x, y, viewportWidth, viewportHeight);
  lineShader.SetViewportSize(static_cast<float>(viewportWidth), static_cast<float>(viewportHeight));

  stateCache->SetDepthTestEnabled(true);
  stateCache->SetBlendEnabled(false);
  // Each layer keeps its nearest fragment only through depth writes, which
  // the blending of the previous frame left off.
  stateCache->SetDepthMask(true);
  // PeelLayer replaces the clear colour for its own target, so the caller's value is saved here
  // and put back after the loop.
  const utils::CColor clearColor = stateCache->GetClearColor();
  for (int32_t i = 0; i < static_cast<int32_t>(layers.size()); ++i) {
    LoadFaceProgramState(helper, faceShader);
    LoadSaawProgramState(helper, lineShader);
    PeelLayer(*stateCache, i);
  }
  // Texture 0 takes the last sampled layer depth off the unit, so it is not still bound there when
  // the next frame draws into that layer.
  faceShader.BindTexture(kPeelDepthUnit, 0);
  lineShader.BindTexture(kPeelDepthUnit, 0);
  GLStateCache::BindFramebuffer(previousFramebuffer);
  stateCache->SetClearColor(clearColor);

  // The depth test hides layer fragments behind the opaque scene, while the mask set below keeps
  // the scene's depth unchanged for the remaining layers. These settings stay in force on return;
  // only the framebuffer, the clear colour and the program are put back.
  stateCache->SetDepthTestEnabled(true);
  stateCache->SetCullFace(0);
  stateCache->SetPolygonOffsetFillEnabled(false);
  stateCache->SetBlendEnabled(true);
  stateCache->SetDepthMask(false);
  stateCache->SetShaderProgram(&blendShader);
  stateCache->Apply();
  // A higher index lies farther from the viewer, so with three layers the order is 2, 1, 0.
  for (auto i = static_cast<int32_t>(layers.size()) - 1; i >= 0; --i) BlendLayer(i);
  stateCache->SetShaderProgram(previousProgram);
}

// With fragments at depths 0.2, 0.5 and 0.8 on one pixel, layer 0 keeps 0.2, layer 1 discards that
// one and keeps 0.5, and layer 2 keeps 0.8. An index outside the list is ignored.
void OITSimpleDepthPeelHelper::PeelLayer(GLStateCache& stateCache, int32_t layerIndex) {
  if (layerIndex < 0 || static_cast<size_t>(layerIndex) >= layers.size()) return;
  // The first layer has no predecessor, so its test is off and the sampler's content does not
  // matter.
  if (layerIndex == 0) {
    faceShader.performTransparentDepthTest.Set(0);
    lineShader.performTransparentDepthTest.Set(0);
  } else {
    const uint32_t previousDepth = layers[static_cast<size_t>(layerIndex) - 1]->depth.texture;
    faceShader.performTransparentDepthTest.Set(1);
    lineShader.performTransparentDepthTest.Set(1);
    faceShader.BindTexture(kPeelDepthUnit, previousDepth);
    lineShader.BindTexture(kPeelDepthUnit, previousDepth);
  }
  layers[static_cast<size_t>(layerIndex)]->Bind();
  // Alpha 0 marks pixels that receive no fragment; the blend program discards them.
  stateCache.SetClearColor(utils::CColor(255, 255, 255, 0));
  GLStateCache::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  DrawTransparentGeometry(stateCache, faceShader, lineShader);
  // Must run while this layer's target is still bound, because the dumps read the bound
  // framebuffer.
  DumpLayer(layerIndex);
}

void OITSimpleDepthPeelHelper::BlendLayer(int32_t layerIndex) {
  if (layerIndex < 0 || static_cast<size_t>(layerIndex) >= layers.size()) return;
  const RenderToTextureFBOColorAndDepth& layer = *layers[static_cast<size_t>(layerIndex)];
  blendShader.BindColorTexture(kBlendColorUnit, layer.color.texture);
  blendShader.BindTransparentDepthTexture(kBlendDepthUnit, layer.depth.texture);
  // Comes after the two binds, which choose the sampler units that are sent here.
  blendShader.UploadUniforms();
  quad.DrawAll();
}

void OITSimpleDepthPeelHelper::ReleaseResources() {
  OITBaseDepthPeelHelper::ReleaseResources();
  quad.Release();
  faceShader.Release();
  lineShader.Release();
  blendShader.Release();
  layers.clear();
}

void OITSimpleDepthPeelHelper::DumpLayer(int32_t layerIndex) {
  DumpLayerColor(layerIndex);
  DumpLayerDepth(layerIndex);
}

void OITSimpleDepthPeelHelper::DumpLayerColor(int32_t layerIndex) { DumpColor("Layer%d_color", layerIndex); }

void OITSimpleDepthPeelHelper::DumpLayerComposite(int32_t layerIndex) {
  DumpColor("Layer%d_composite", layerIndex);
}

void OITSimpleDepthPeelHelper::DumpLayerDepth(int32_t layerIndex) {
  if (dumpLayers) DumpDepth(LayerName("Layer%d_depth", layerIndex));
}

void OITSimpleDepthPeelHelper::DumpOpaqueDepth() {
  if (dumpLayers) DumpDepth(utils::mirova_ustring("opaque_depth"));
}

void OITSimpleDepthPeelHelper::CaptureOpaqueDepth(uint32_t texture) {
  {
    ScopedTextureBinding binding;
    glBindTexture(GL_TEXTURE_2D, texture);
    // Defines level 0 of the texture anew at the size of the last PrepareLayers. The block ends
    // the scoped binding before the dump runs.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 0, 0, width, height, 0);
  }
  DumpOpaqueDepth();
}

void OITSimpleDepthPeelHelper::DumpColor(const char* format, int32_t index) {
  if (!dumpLayers) return;
  // The pointer owns the image read back; a null result skips the file.
  const std::unique_ptr<imageutils::ImageRep> image(ReadPixelsToImage(width, height, 32, GL_COLOR_ATTACHMENT0));
  if (image) WriteDebugImage(LayerName(format, index), *image);
}

void OITSimpleDepthPeelHelper::DumpDepth(const utils::mirova_ustring& name) {
  imageutils::ImageRep image;
  image.Create(width, height, imageutils::ImageRep::kGrey);
  if (!image.IsValid()) return;
  std::vector<float> depth(static_cast<size_t>(width) * static_cast<size_t>(height));
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  for (int32_t row = 0; row < height; ++row) {
    // GL's rows start at the bottom, the image's at the top.
    const float* source = depth.data() + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(width);
    uint8_t* target = image.GetRow(row);
    // Depth runs from 0 to 1 and the cast truncates, so 0.5 becomes 127 and the far plane 255.
    for (int32_t column = 0; column < width; ++column) target[column] = static_cast<uint8_t>(source[column] * 255.0f);
  }
  WriteDebugImage(name, image);
}

}  // namespace mirova::gl
