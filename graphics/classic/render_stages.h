// Every stage of the classic renderer's frame. Each tests its own condition
// and times its body into its entry of the frame statistics; the bodies that
// draw arrive with the drawing they belong to.
#pragma once

#include <cstdint>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "graphics/classic/recursive_traversal_display_lists.h"
#include "graphics/classic/render_stage.h"

class CVellomarModel;

namespace vellomar::graphics {

class ShadowMaster;
struct ItemBufferRecord;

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
};

class DrawHorizonRenderStage : public TimedRenderStage {
 public:
  DrawHorizonRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class WatermarkBackgroundRenderStage : public TimedRenderStage {
 public:
  WatermarkBackgroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class DrawGroundRenderStage : public TimedRenderStage {
 public:
  DrawGroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class MatchPhotoBackgroundRenderStage : public TimedMatchPhotoRenderStage {
 public:
  MatchPhotoBackgroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class DesignAxisRenderStage : public TimedRenderStage {
 public:
  DesignAxisRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class MatchPhotoTextRenderStage : public TimedMatchPhotoRenderStage {
 public:
  MatchPhotoTextRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class FogStopRenderStage : public TimedRenderStage {
 public:
  FogStopRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

// Runs the model's screen effect over the finished frame.
class ScreenEffectRenderStage : public TimedRenderStage, public mirova::IObserver {
 public:
  // Registers for "Screen Effect Loaded" and "Screen Effect Edited".
  ScreenEffectRenderStage();
  ~ScreenEffectRenderStage() override;
  void OnNotification(const char* name, void* payload) override;
  // Effect passes built, or a reload waits.
  bool ShouldRender(const RenderContext& context) override;
  // Builds the passes of the model's effect; false with the reason in `error`.
  bool LoadEffect(CVellomarModel* model, mirova::utils::mirova_ustring& error);
};

class WatermarkForegroundRenderStage : public TimedRenderStage {
 public:
  WatermarkForegroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

// --- model stages --------------------------------------------------------------

class NorthDirectionRenderStage : public TimedRenderStage {
 public:
  NorthDirectionRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class GroundShadowsRenderStage : public TimedRenderStage {
 public:
  GroundShadowsRenderStage();
  bool ShouldRender(const RenderContext& context) override;
  void SetShadowMaster(ShadowMaster* master) { shadowMaster_ = master; }
  ShadowMaster* GetShadowMaster() const { return shadowMaster_; }

 private:
  ShadowMaster* shadowMaster_ = nullptr;
};

// Walks the scene graph and fills the sink's queues for the stages after it.
class BuildDisplayListsRenderStage : public SceneRenderStage {
 public:
  BaseTraversal* GetTraversal() override { return &traversal_; }
  void Render(const RenderContext& context) override;

 private:
  RecursiveTraversalDisplayLists traversal_;
};

class RenderOpaqueNoShadow : public TimedDisplayListDispatchRenderStage {
 public:
  RenderOpaqueNoShadow();
};

class RenderOpaqueFullShadows : public TimedDisplayListDispatchRenderStage {
 public:
  RenderOpaqueFullShadows();
  void SetShadowMaster(ShadowMaster* master) { shadowMaster_ = master; }
  ShadowMaster* GetShadowMaster() const { return shadowMaster_; }

 private:
  ShadowMaster* shadowMaster_ = nullptr;
};

// Opaque faces, with or without face shadows.
class RenderOpaqueStage : public TimedRenderStage {
 public:
  RenderOpaqueStage();
  void SetContext(RenderPacketSink* sink) override;
  void ReleaseResources() override;
  void SetShadowMaster(ShadowMaster* master) { fullShadows_.SetShadowMaster(master); }
  RenderOpaqueNoShadow& GetNoShadow() { return noShadow_; }
  RenderOpaqueFullShadows& GetFullShadows() { return fullShadows_; }

 private:
  RenderOpaqueNoShadow noShadow_;
  RenderOpaqueFullShadows fullShadows_;
};

class MatchPhotoForegroundStencilRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  MatchPhotoForegroundStencilRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class MatchPhotoForegroundRenderStage : public TimedMatchPhotoRenderStage {
 public:
  MatchPhotoForegroundRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class EdgesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  EdgesRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class OtherStuffRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  OtherStuffRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class SectionPlaneSymbolFillAndTextRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  SectionPlaneSymbolFillAndTextRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class SectionPlaneSymbolLinesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  SectionPlaneSymbolLinesRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class ActiveComponentPathRenderStage : public TimedRenderStage {
 public:
  ActiveComponentPathRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class NonEdgeLinesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  NonEdgeLinesRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

// Draws the parts of the ground plane that its mask selects.
class DrawGroundPlaneRenderStage : public TimedRenderStage {
 public:
  static constexpr int32_t kAllParts = 7;

  DrawGroundPlaneRenderStage();
  bool ShouldRender(const RenderContext& context) override;
  int32_t GetGroundPlaneMask() const { return mask_; }
  void SetGroundPlaneMask(int32_t mask) { mask_ = mask; }

 private:
  int32_t mask_ = kAllParts;
};

class TransparencyRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  TransparencyRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class BackEdgesRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  BackEdgesRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

// Sketchy edges, stroked where the edge item buffer shows them.
class NPREdgesRenderStage : public SceneRenderStage {
 public:
  bool ShouldRender(const RenderContext& context) override;
  void Render(const RenderContext& context) override;
  BaseTraversal* GetTraversal() override { return nullptr; }
  void SetItemBuffer(const ItemBufferRecord* record) { itemBuffer_ = record; }
  const ItemBufferRecord* GetItemBuffer() const { return itemBuffer_; }

 private:
  const ItemBufferRecord* itemBuffer_ = nullptr;
};

class SelectionHighlightRenderStage : public TimedDisplayListDispatchRenderStage {
 public:
  SelectionHighlightRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

class CameraBoundsRenderStage : public TimedRenderStage {
 public:
  CameraBoundsRenderStage();
};

class ActiveComponentAxisRenderStage : public TimedRenderStage {
 public:
  ActiveComponentAxisRenderStage();
  bool ShouldRender(const RenderContext& context) override;
};

// Draws the edge identifiers for the item-buffer view; no timer entry.
class NPRItemBufferRenderStage : public SceneRenderStage {
 public:
  void Render(const RenderContext& context) override;
  BaseTraversal* GetTraversal() override { return nullptr; }
};

}  // namespace vellomar::graphics
