// What the classic renderer's tests share: a drawing helper that records
// the frame's calls and keeps the state it is given, a GL context that needs
// no driver, stages that record their runs, and a model held by reference.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/gl/gl_context.h"
#include "common/gl/gl_driver_info.h"
#include "common/gl/platform_caps_and_wars.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stage.h"
#include "model/core/tests/TestModel.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace vellomar::graphics::testing {

// Records the calls a frame makes and answers the line and stipple state it
// was last given.
class FrameRecordingHelper : public mirova::testing::RecordingDrawingHelper {
 public:
  explicit FrameRecordingHelper(mirova::gl::IGLContext* context) : context_(context) {}

  // Clear() forgets the calls; Clear(mask) is the frame's clear.
  using mirova::testing::RecordingDrawingHelper::Clear;

  mirova::gl::IGLContext* GetGLContext() const override { return context_; }

  void SetBlendEnabled(bool on) override { Add("SetBlendEnabled", {double(on)}); }
  void SetBlendFunc(uint32_t s, uint32_t d) override { Add("SetBlendFunc", {double(s), double(d)}); }
  void SetAlphaFunc(uint32_t f, float r) override { Add("SetAlphaFunc", {double(f), r}); }
  void SetDepthTestEnabled(bool on) override { Add("SetDepthTestEnabled", {double(on)}); }
  void SetDepthMask(bool on) override { Add("SetDepthMask", {double(on)}); }
  void SetDepthFunc(uint32_t f) override { Add("SetDepthFunc", {double(f)}); }
  void SetStencilTestEnabled(bool on) override { Add("SetStencilTestEnabled", {double(on)}); }
  void SetStencilFunc(uint32_t f, int r, uint32_t m) override {
    Add("SetStencilFunc", {double(f), double(r), double(m)});
  }
  void SetStencilMask(uint32_t m) override { Add("SetStencilMask", {double(m)}); }
  void SetTexturingEnabled(bool on) override { Add("SetTexturingEnabled", {double(on)}); }
  void SetLineStipple(mirova::gl::LineStipplePattern p) override {
    Add("SetLineStipple", {double(p.GetBits16())});
  }
  void SetPolygonStipple(const unsigned char* mask) override { Add("SetPolygonStipple", {double(mask != nullptr)}); }
  void LoadIdentity(uint32_t mode) override { Add("LoadIdentity", {double(mode)}); }
  void LoadMatrix(uint32_t mode, const double m[16]) override {
    std::vector<double> args{double(mode)};
    args.insert(args.end(), m, m + 16);
    Add("LoadMatrix", args);
  }
  void PushMatrix(uint32_t mode) override { Add("PushMatrix", {double(mode)}); }
  void PopMatrix(uint32_t mode) override { Add("PopMatrix", {double(mode)}); }
  void SetLightDirection(const mirova::geometry::CVector3d& d) override { Add("SetLightDirection", {d.x, d.y, d.z}); }
  void SetLightAmbient(mirova::utils::CColor c) override { Add("SetLightAmbient", Rgba(c)); }
  void SetLightDiffuse(mirova::utils::CColor c) override { Add("SetLightDiffuse", Rgba(c)); }
  void SetSceneAmbient(mirova::utils::CColor c) override { Add("SetSceneAmbient", Rgba(c)); }
  void SetLightEnabled(bool on) override { Add("SetLightEnabled", {double(on)}); }
  void SetTextureReplaceMode(bool on) override { Add("SetTextureReplaceMode", {double(on)}); }
  void SetViewport(int x, int y, int w, int h) override { Add("SetViewport", {double(x), double(y), double(w), double(h)}); }
  void SetClearColor(mirova::utils::CColor c) override { Add("SetClearColor", Rgba(c)); }
  void SetClearStencil(int v) override { Add("SetClearStencil", {double(v)}); }
  void Clear(uint32_t mask) override { Add("Clear", {double(mask)}); }

  double GetLineWidth() const override { return lineWidth; }
  void SetLineWidth(double w) override { lineWidth = w, Add("SetLineWidth", {w}); }
  double GetLineWidthScale() const override { return lineWidthScale; }
  void SetLineWidthScale(double s) override { lineWidthScale = s, Add("SetLineWidthScale", {s}); }
  double GetLineStippleFactor() const override { return stippleFactor; }
  void SetLineStippleFactor(double f) override { stippleFactor = f, Add("SetLineStippleFactor", {f}); }
  double GetPolygonStippleScale() const override { return polygonStippleScale; }
  void SetPolygonStippleScale(double s) override { polygonStippleScale = s, Add("SetPolygonStippleScale", {s}); }

  double lineWidth = 3.0;
  double lineWidthScale = 2.0;
  double stippleFactor = 7.0;
  double polygonStippleScale = 5.0;

 private:
  static std::vector<double> Rgba(mirova::utils::CColor c) {
    return {double(c.GetRed()), double(c.GetGreen()), double(c.GetBlue()), double(c.GetAlpha())};
  }
  void Add(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }

  mirova::gl::IGLContext* context_;
};

// A context that draws nothing: a recording helper, the stencil bits asked
// for, and counts of what was done to it.
class RecordingContext : public mirova::gl::IGLContext {
 public:
  struct Counts {
    int activations = 0;
    int destructions = 0;
    int swaps = 0;
  };

  // `displayLists` gives capabilities that report display-list support;
  // `renderer` is the driver's renderer string.
  RecordingContext(Counts* counts, int stencilBits, bool displayLists = false, const char16_t* renderer = u"")
      : counts_(counts) {
    format_.stencilBits = stencilBits;
    auto capabilities = std::make_shared<mirova::gl::PlatformCapabilitiesAndWorkarounds>();
    mirova::gl::GLDriverInfo driver;
    driver.gathered = true;
    driver.vendor = displayLists ? u"NVIDIA Corporation" : u"Mesa";
    driver.renderer = renderer;
    capabilities->Initialize(driver);
    auto helper = std::make_unique<FrameRecordingHelper>(this);
    helper_ = helper.get();
    InstallContextState(std::move(capabilities), std::move(helper));
  }
  ~RecordingContext() override { ++counts_->destructions; }

  bool Activate() override {
    ++counts_->activations;
    if (onActivate) onActivate();
    return true;
  }
  bool IsCurrent() override { return true; }
  void SwapBuffers() override { ++counts_->swaps; }
  const mirova::gl::PixelFormatConfig* GetPixelFormatInfo() override { return &format_; }
  bool Create(int /*option*/) override { return true; }
  bool Destroy() override {
    if (throwOnDestroy) throw std::runtime_error("the driver refused");
    return true;
  }
  int GetDrawingHelperType(int /*option*/) override { return 0; }

  FrameRecordingHelper& Helper() { return *helper_; }

  bool throwOnDestroy = false;
  std::function<void()> onActivate;

 private:
  Counts* counts_;
  mirova::gl::PixelFormatConfig format_;
  FrameRecordingHelper* helper_;
};

// A stage that records its name into a shared log when it runs, and answers
// ShouldRender as told.
class LogStage : public RenderStage {
 public:
  LogStage(std::string name, std::vector<std::string>* log, bool run = true)
      : name_(std::move(name)), log_(log), run_(run) {}
  bool ShouldRender(const RenderContext& /*context*/) override { return run_; }
  void ReleaseResources() override { ++releases; }
  void Render(const RenderContext& context) override {
    log_->push_back(name_);
    if (onRender) onRender(context);
  }

  std::function<void(const RenderContext&)> onRender;
  int releases = 0;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  bool run_;
};

// The test model, held by one reference of its own so that the renderers'
// references never delete it.
struct HeldModel {
  HeldModel() { m.model.AddRef(); }
  CVellomarModel* operator->() { return &m.model; }
  CVellomarModel* get() { return &m.model; }

  testentities::TestModel m;
};

}  // namespace vellomar::graphics::testing
