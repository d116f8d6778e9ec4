// A design view without a display for tool tests: it draws through a
// recording helper that also keeps the state switches of tool passes, and
// keeps its redraw requests, view tags, typed texts and tips.
#pragma once

#include <string>
#include <vector>

#include "model/core/tests/TestView.h"
#include "model/scenes/camera.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace mirova::testing {

// Depth writes are state (the passes read and restore them); the other
// switches are only recorded.
class PassRecordingHelper : public RecordingDrawingHelper {
 public:
  void SetLightingEnabled(bool on) override { Note("SetLightingEnabled", {double(on)}); }
  void SetDepthTestEnabled(bool on) override { Note("SetDepthTestEnabled", {double(on)}); }
  bool GetDepthMask() const override { return depthMask; }
  void SetDepthMask(bool on) override {
    depthMask = on;
    Note("SetDepthMask", {double(on)});
  }
  void SetLineStipple(gl::LineStipplePattern pattern) override {
    Note("SetLineStipple", {double(pattern.GetBits16())});
  }
  void SetBlendEnabled(bool on) override { Note("SetBlendEnabled", {double(on)}); }
  void SetBlendFunc(uint32_t source, uint32_t destination) override {
    Note("SetBlendFunc", {double(source), double(destination)});
  }
  void Note(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }

  bool depthMask = true;
};

class FakeDesignView : public testentities::TestView {
 public:
  FakeDesignView() { viewDefinition = &definition; }

  mirova::gl::IDrawingHelper* GetDrawingHelper() override { return &helper; }
  CVellomarModel* GetModel() override { return model; }
  CRenderingOptions* GetRenderingOptions() override {
    return renderingOptions != nullptr ? renderingOptions : &options;
  }
  void Invalidate(bool /*erase*/) override { ++invalidations; }
  void ResetGraphics() override { ++graphicsResets; }
  bool IsLevelOfDetailEnabled() override { return lodEnabled; }
  // At once, whatever the duration.
  void SetCamera(const CCamera& camera, double seconds) override {
    definition.SetCamera(camera);
    cameraDurations.push_back(seconds);
  }
  void SetViewTag(int tag) override {
    viewTag = tag;
    helper.Note("SetViewTag", {double(tag)});
  }
  int GetViewTag() override { return viewTag; }
  void SetLineWidth(double width) override {
    lineWidth = width;
    helper.Note("ViewSetLineWidth", {width});
  }
  void SetTypedText(const mirova::utils::mirova_ustring& text) override { typedTexts.push_back(text); }
  void ShowTip(WindowPoint point, const mirova::utils::mirova_ustring& text, int kind) override {
    tips.push_back({point, text, kind});
  }
  // Tiles of off-screen views are shifted by their origin.
  void ViewportToWindow(double x, double y, double& windowX, double& windowY) override {
    windowX = x + tileOrigin[0];
    windowY = y + tileOrigin[1];
  }

  struct Tip {
    WindowPoint point;
    mirova::utils::mirova_ustring text;
    int kind = 0;
  };

  PassRecordingHelper helper;
  CViewDefinition definition;
  CVellomarModel* model = nullptr;
  CRenderingOptions* renderingOptions = nullptr;
  int invalidations = 0;
  int graphicsResets = 0;
  bool lodEnabled = true;
  std::vector<double> cameraDurations;
  int viewTag = 0;
  std::vector<mirova::utils::mirova_ustring> typedTexts;
  std::vector<Tip> tips;
  double tileOrigin[2] = {0.0, 0.0};
};

}  // namespace mirova::testing
