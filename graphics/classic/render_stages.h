// Every stage of the classic renderer's frame. Each tests its own condition
// and times its body into its entry of the frame statistics; the bodies that
// draw arrive with the drawing they belong to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "graphics/classic/build_display_lists_traversal.h"
#include "graphics/classic/npr_item_buffer_traversal.h"
#include "graphics/classic/npr_strokes.h"
#include "graphics/classic/render_stage.h"

class CRenderingOptions;
class CShadowInfo;
class CVellomarModel;
struct ScreenEffect;
struct ScreenEffectSource;

namespace mirova::gl {
class FaceShaderProgram;
class GLStateCache;
class SaawShaderProgram;
class ScreenEffectChain;
class ThinLineShaderProgram;
}  // namespace mirova::gl

namespace vellomar::graphics {

class RenderPacket;
class RenderPacketQueue;
class ShadowMaster;
struct ItemBuffer;
struct ShadowRenderParams;

// A stage whose body only times itself for now.
class TimedRenderStage : public RenderStage {
 public:
  explicit TimedRenderStage(int entry) : entry_(entry) {}
  int GetEntry() const { return entry_; }
  void Render(const RenderContext& context) override;

 protected:
  // What the body draws, timed by Render.
  virtual void Draw(const RenderContext& /*context*/) {}

 private:
  int entry_;
};

class TimedDisplayListDispatchRenderStage : public DisplayListDispatchRenderStage {
 public:
  explicit TimedDisplayListDispatchRenderStage(int entry) : entry_(entry) {}
  int GetEntry() const { return entry_; }
  void Render(const RenderContext& context) override;

 protected:
  virtual void Draw(const RenderContext& /*context*/) {}

 private:
  int entry_;
};

class TimedMatchPhotoRenderStage : public MatchPhotoRenderStage {
 public:
  explicit TimedMatchPhotoRenderStage(int entry) : entry_(entry) {}
  int GetEntry() const { return entry_; }
  void Render(const RenderContext& context) override;

 protected:
  virtual void Draw(const RenderContext& /*context*/) {}

 private:
  int entry_;
};

// --- root stages ---------------------------------------------------------------

class FogStartRenderStage : public TimedRenderStage {
 public:
  FogStartRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // Fog on over the valid distance range; otherwise left as it is.
  void Draw(const RenderContext& context) override;
};

class DrawHorizonRenderStage : public TimedRenderStage {
 public:
  DrawHorizonRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The sky and the horizon at the far end of the view.
  void Draw(const RenderContext& context) override;
};

class WatermarkBackgroundRenderStage : public TimedRenderStage {
 public:
  WatermarkBackgroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  void Draw(const RenderContext& context) override;
};

class DrawGroundRenderStage : public TimedRenderStage {
 public:
  DrawGroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The ground as background at the far end of the view.
  void Draw(const RenderContext& context) override;
};

class MatchPhotoBackgroundRenderStage : public TimedMatchPhotoRenderStage {
 public:
  MatchPhotoBackgroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The photo behind the model, veiled by the background-photo opacity.
  void Draw(const RenderContext& context) override;
};

class DesignAxisRenderStage : public TimedRenderStage {
 public:
  DesignAxisRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The six half-axes as one infinite-line packet for the non-edge lines.
  void Draw(const RenderContext& context) override;
};

class MatchPhotoTextRenderStage : public TimedMatchPhotoRenderStage {
 public:
  MatchPhotoTextRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The placeholder text where the photo's file is missing.
  void Draw(const RenderContext& context) override;
};

class FogStopRenderStage : public TimedRenderStage {
 public:
  FogStopRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  void Draw(const RenderContext& context) override;
};

// Runs the model's screen effect over the finished frame.
class ScreenEffectRenderStage : public TimedRenderStage, public mirova::IObserver {
 public:
  // Registers for "Screen Effect Loaded" and "Screen Effect Edited".
  ScreenEffectRenderStage();
  ~ScreenEffectRenderStage() override;
  // Loaded: the passes are rebuilt at the next frame. Edited: the changed
  // value goes to every pass; an image also rebuilds the passes.
  void OnNotification(const char* name, void* payload) override;
  // Effect passes built, or a reload waits.
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  // Builds the passes of the model's effect when a reload waits or none are
  // built; false with the reason in `error` (compile and link logs).
  bool LoadEffect(CVellomarModel* model, mirova::utils::mirova_ustring& error);

  mirova::gl::ScreenEffectChain& GetPasses() { return *passes_; }
  bool IsReloadPending() const { return reloadPending_ != 0; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  std::unique_ptr<mirova::gl::ScreenEffectChain> passes_;
  uint8_t reloadPending_ = 1;
};

// The fragment text of one source: the source itself under version 1; under
// version 2 the access blocks of the buffers it reads, the parameter
// uniforms, the source and a main that calls its ShadeFragment.
std::string BuildScreenEffectText(const ScreenEffect& effect, const ScreenEffectSource& source);
// Appends the source's pass to the stage; false for a major version other
// than 0 or nothing to compile.
bool BuildScreenEffectPass(ScreenEffectRenderStage& stage, const ScreenEffect& effect,
                           const ScreenEffectSource& source);

class WatermarkForegroundRenderStage : public TimedRenderStage {
 public:
  WatermarkForegroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  void Draw(const RenderContext& context) override;
};

// --- model stages --------------------------------------------------------------

class NorthDirectionRenderStage : public TimedRenderStage {
 public:
  NorthDirectionRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The north half-line from the drawing axes' origin, for the non-edge lines.
  void Draw(const RenderContext& context) override;
};

class GroundShadowsRenderStage : public TimedRenderStage {
 public:
  GroundShadowsRenderStage();
  bool ShouldRender(const RenderContext& context) override;
  void SetShadowMaster(ShadowMaster* master) { shadowMaster_ = master; }
  ShadowMaster* GetShadowMaster() const { return shadowMaster_; }

 protected:
  // The model's shadows on z = 0 while the sun shines down and the camera
  // is above the ground, in the ground's shadow colour.
  void Draw(const RenderContext& context) override;

 private:
  ShadowMaster* shadowMaster_ = nullptr;
};

// Walks the scene graph and fills the sink's queues for the stages after it.
// Decides which queues the frame wants, walks the scene graph once with its
// traversal, whose drawers record the packets of every later model stage,
// and drops the queues that hold nothing drawable.
class BuildDisplayListsRenderStage : public SceneRenderStage {
 public:
  BaseTraversal* GetTraversal() override { return &traversal_; }
  BuildDisplayListsTraversal& GetDisplayListsTraversal() { return traversal_; }
  void Render(const RenderContext& context) override;

 private:
  BuildDisplayListsTraversal traversal_;
};

// Plays one face queue with the face program chosen for the frame.
class RenderOpaqueNoShadow : public TimedDisplayListDispatchRenderStage {
 public:
  RenderOpaqueNoShadow();
  // Nothing without a sink, an empty queue or a program; the queue is
  // cleared after playing.
  void DrawQueue(const RenderContext& context, int queue);
  void SetProgram(mirova::gl::FaceShaderProgram* program) { program_ = program; }
  mirova::gl::FaceShaderProgram* GetProgram() const { return program_; }

 private:
  mirova::gl::FaceShaderProgram* program_ = nullptr;
};

class RenderOpaqueFullShadows : public RenderOpaqueNoShadow {
 public:
  RenderOpaqueFullShadows();
  void SetShadowMaster(ShadowMaster* master) { shadowMaster_ = master; }
  ShadowMaster* GetShadowMaster() const { return shadowMaster_; }
  // The lit pass, the shadow volumes into the stencil, and the shadowed
  // pass where the stencil marks shadow.
  void DrawWithShadows(const RenderContext& context);
  // The stencil pass with the Z-pass+ correction when the eye may be in
  // shadow.
  void DrawShadowVolumes(const RenderContext& context, const ShadowRenderParams& params);
  // Queue 1 again, ambient light only, where the stencil is off its middle.
  void DrawShadowedPass(const RenderContext& context, const CShadowInfo& shadows);

 private:
  ShadowMaster* shadowMaster_ = nullptr;
};

// Grey (v, v, v, 1) scene ambient, light ambient and light diffuse.
void SetShadowLighting(mirova::gl::IDrawingHelper& helper, float ambient, float lightAmbient, float lightDiffuse);

// Opaque faces, with or without face shadows.
class RenderOpaqueStage : public TimedRenderStage {
 public:
  RenderOpaqueStage();
  ~RenderOpaqueStage() override;
  void SetContext(RenderPacketSink* sink) override;
  void ReleaseResources() override;
  void SetShadowMaster(ShadowMaster* master) { fullShadows_.SetShadowMaster(master); }
  RenderOpaqueNoShadow& GetNoShadow() { return noShadow_; }
  RenderOpaqueFullShadows& GetFullShadows() { return fullShadows_; }
  mirova::gl::FaceShaderProgram& GetClippingProgram() { return *clippingProgram_; }
  mirova::gl::FaceShaderProgram& GetPlainProgram() { return *plainProgram_; }
  mirova::gl::FaceShaderProgram& GetUntexturedProgram() { return *untexturedProgram_; }
  mirova::gl::FaceShaderProgram& GetFlatProgram() { return *flatProgram_; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  // Without fog, and no side textured: what the program without texture
  // and fog draws alike.
  static bool IsUntextured(const RenderContext& context, const RenderPacketQueue& queue);
  // Every side that sends triangles holds flat triangles (one normal to a
  // triangle's corners), which the flat-colour program draws alike through
  // their shared corners.
  static bool IsFlat(const RenderPacketQueue& queue);
  // Built, or built now; a driver that cannot build it is not asked again
  // until the resources go.
  bool FlatProgramReady();

  RenderOpaqueNoShadow noShadow_;
  RenderOpaqueFullShadows fullShadows_;
  std::unique_ptr<mirova::gl::FaceShaderProgram> clippingProgram_;
  std::unique_ptr<mirova::gl::FaceShaderProgram> plainProgram_;
  std::unique_ptr<mirova::gl::FaceShaderProgram> untexturedProgram_;
  // The untextured program with a flat colour, for frames drawn while the
  // camera moves.
  std::unique_ptr<mirova::gl::FaceShaderProgram> flatProgram_;
  bool buildFailureLogged_ = false;
  bool flatUnavailable_ = false;
};

class MatchPhotoForegroundStencilRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  MatchPhotoForegroundStencilRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The occluding faces of queue 7 as 1 into the stencil, nothing else written.
  void Draw(const RenderContext& context) override;
};

class MatchPhotoForegroundRenderStage : public TimedMatchPhotoRenderStage {
 public:
  MatchPhotoForegroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // The photo again where the stencil pass wrote 1, veiled by the overlay opacity.
  void Draw(const RenderContext& context) override;
};

// The edges queue as wide anti-aliased lines. A frame whose detail lacks
// bit 4, which goes last while the camera moves, draws the solid ones as
// one-pixel driver lines from the same buffers, and the dashed ones wide.
// A queue of solid lines only, without fog or clip planes, is drawn by the
// plain variant of the wide-line program, which makes the same pixels (with a
// flat colour where every packet's lines have one colour); one-pixel lines
// without fog or clip planes go to the thin program's plain variant.
class EdgesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  EdgesRenderStage();
  ~EdgesRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  mirova::gl::SaawShaderProgram& GetProgram() { return *program_; }
  mirova::gl::SaawShaderProgram& GetPlainProgram() { return *plainProgram_; }
  mirova::gl::SaawShaderProgram& GetPlainFlatProgram() { return *plainFlatProgram_; }
  mirova::gl::ThinLineShaderProgram& GetThinProgram() { return *thinProgram_; }
  mirova::gl::ThinLineShaderProgram& GetPlainThinProgram() { return *plainThinProgram_; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  void DrawReduced(const RenderContext& context, mirova::gl::GLStateCache& cache, RenderPacketQueue& queue,
                   mirova::gl::ThinLineShaderProgram& thinProgram);
  static bool IsThin(const RenderPacket& packet);
  static bool HasNoFogOrClipPlanes(const RenderContext& context, const RenderPacketQueue& queue);
  static bool CanDrawPlain(const RenderContext& context, const RenderPacketQueue& queue);
  static bool HasOneColourEach(const RenderPacketQueue& queue);

  std::unique_ptr<mirova::gl::SaawShaderProgram> program_;
  std::unique_ptr<mirova::gl::SaawShaderProgram> plainProgram_;
  std::unique_ptr<mirova::gl::SaawShaderProgram> plainFlatProgram_;
  std::unique_ptr<mirova::gl::ThinLineShaderProgram> thinProgram_;
  std::unique_ptr<mirova::gl::ThinLineShaderProgram> plainThinProgram_;
  bool buildFailureLogged_ = false;
};

class OtherStuffRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  OtherStuffRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  void Draw(const RenderContext& context) override;
};

class SectionPlaneSymbolFillAndTextRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  SectionPlaneSymbolFillAndTextRenderStage();
  ~SectionPlaneSymbolFillAndTextRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  mirova::gl::FaceShaderProgram& GetProgram() { return *program_; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  std::unique_ptr<mirova::gl::FaceShaderProgram> program_;
  bool buildFailureLogged_ = false;
};

class SectionPlaneSymbolLinesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  SectionPlaneSymbolLinesRenderStage();
  ~SectionPlaneSymbolLinesRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  mirova::gl::SaawShaderProgram& GetProgram() { return *program_; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  std::unique_ptr<mirova::gl::SaawShaderProgram> program_;
  bool buildFailureLogged_ = false;
};

class ActiveComponentPathRenderStage : public TimedRenderStage {
 public:
  ActiveComponentPathRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  // Axes and box of every open instance on the edit path, for the non-edge lines.
  void Draw(const RenderContext& context) override;
};

class NonEdgeLinesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  NonEdgeLinesRenderStage();
  ~NonEdgeLinesRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  mirova::gl::SaawShaderProgram& GetProgram() { return *program_; }

 protected:
  // Leaves the queue to the depth peel when the frame peels.
  void Draw(const RenderContext& context) override;

 private:
  std::unique_ptr<mirova::gl::SaawShaderProgram> program_;
  bool buildFailureLogged_ = false;
};

// Draws the parts of the ground plane that its mask selects.
class DrawGroundPlaneRenderStage : public TimedRenderStage {
 public:
  static constexpr int32_t kAllParts = 7;

  DrawGroundPlaneRenderStage();
  bool ShouldRender(const RenderContext& context) override;
  int32_t GetGroundPlaneMask() const { return mask_; }
  void SetGroundPlaneMask(int32_t mask) { mask_ = mask; }

 protected:
  // The parts of the ground plane its mask selects, as a real quad.
  void Draw(const RenderContext& context) override;

 private:
  int32_t mask_ = kAllParts;
};

class SceneGraphTransparencyHelper;

// Transparent faces after the opaque scene: blended in recording order, or
// peeled into depth layers ("TransparencySort" 2) together with the edges
// and lines still queued.
class TransparencyRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  static constexpr int32_t kPeelLayerCount = 5;
  using PeelHelperFactory = std::unique_ptr<SceneGraphTransparencyHelper> (*)();

  TransparencyRenderStage();
  ~TransparencyRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;

  // Null before the first peeled frame.
  SceneGraphTransparencyHelper* GetPeelHelper() const { return peelHelper_.get(); }
  // Where the next peel helper comes from; null: the plain one.
  void SetPeelHelperFactory(PeelHelperFactory factory) { peelHelperFactory_ = factory; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  void DrawBlended(const RenderContext& context, mirova::gl::GLStateCache& cache);
  void DrawDepthPeeled(const RenderContext& context, mirova::gl::GLStateCache& cache);
  // Queues 3 and 6 through the wide-line program, when peeling cannot run.
  void DrawLinesUnpeeled(const RenderContext& context, mirova::gl::GLStateCache& cache);

  std::unique_ptr<SceneGraphTransparencyHelper> peelHelper_;
  std::unique_ptr<mirova::gl::FaceShaderProgram> program_;
  std::unique_ptr<mirova::gl::SaawShaderProgram> lineProgram_;
  PeelHelperFactory peelHelperFactory_ = nullptr;
  bool blendFailureLogged_ = false;
  bool peelFailureLogged_ = false;
  bool lineFailureLogged_ = false;
};

// The ground-plane stages' parts around the transparent faces: sorted
// transparency draws the ground's underside after them.
void SetGroundPlaneStageModes(const CRenderingOptions& options, int32_t& first, bool& second);
// Whether transparent faces are peeled: sort 2 on a single-sampled on-screen target.
bool UsesDepthPeeling(const CRenderingOptions& options, bool multisampled, bool offScreen);
// The same for a frame: multisampling is in effect when the pixel format has
// samples and the state cache has it on.
bool FrameUsesDepthPeeling(const RenderContext& context);

// Edges hidden behind faces, over everything without depth test.
class BackEdgesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  BackEdgesRenderStage();
  ~BackEdgesRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  mirova::gl::SaawShaderProgram& GetProgram() { return *program_; }

 protected:
  void Draw(const RenderContext& context) override;

 private:
  std::unique_ptr<mirova::gl::SaawShaderProgram> program_;
  bool buildFailureLogged_ = false;
};

// Sketchy edges, stroked where the edge item buffer shows them.
class NPREdgesRenderStage : public SceneRenderStage {
 public:
  // "EdgeType" 1 at full detail (bit 0x80 of the frame's detail mask).
  bool ShouldRender(const RenderContext& context) override;
  // Depth test, culling, lighting and section clipping off, texturing and
  // blending on; every edge group through the stroke drawer.
  void Render(const RenderContext& context) override;
  BaseTraversal* GetTraversal() override { return &traversal_; }
  void SetItemBuffer(const ItemBuffer* record) {
    itemBuffer_ = record;
    traversal_.GetEdgeDrawer().SetItemBuffer(record);
  }
  const ItemBuffer* GetItemBuffer() const { return itemBuffer_; }
  NPREdgesTraversal& GetEdgesTraversal() { return traversal_; }

 private:
  const ItemBuffer* itemBuffer_ = nullptr;
  NPREdgesTraversal traversal_;
};

class SelectionHighlightRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  SelectionHighlightRenderStage();
  ~SelectionHighlightRenderStage() override;
  bool ShouldRender(const RenderContext& context) override;
  void ReleaseResources() override;
  mirova::gl::FaceShaderProgram& GetProgram() { return *program_; }

 protected:
  // The face highlights through the dot-screen stipple.
  void Draw(const RenderContext& context) override;

 private:
  std::unique_ptr<mirova::gl::FaceShaderProgram> program_;
  bool buildFailureLogged_ = false;
};

// Bands over the parts of the viewport outside the camera's aspect ratio.
class CameraBoundsRenderStage : public TimedRenderStage {
 public:
  CameraBoundsRenderStage();

 protected:
  void Draw(const RenderContext& context) override;
};

class ActiveComponentAxisRenderStage : public TimedRenderStage {
 public:
  ActiveComponentAxisRenderStage();
  bool ShouldRender(const RenderContext& context) override;

 protected:
  void Draw(const RenderContext& context) override;
};

// Draws the edge identifiers for the item-buffer view; no timer entry.
class NPRItemBufferRenderStage : public SceneRenderStage {
 public:
  bool ShouldRender(const RenderContext& /*context*/) override { return true; }
  // Clears to white, then draws faces black and edges in their identifiers
  // with depth test and writes on, back faces culled and faces pushed back.
  void Render(const RenderContext& context) override;
  BaseTraversal* GetTraversal() override { return &traversal_; }
  NPRItemBufferTraversal& GetItemBufferTraversal() { return traversal_; }

 private:
  NPRItemBufferTraversal traversal_;
};

}  // namespace vellomar::graphics
