// An annotation drawing helper for tests: it keeps every call in order, each
// vertex also in model space through the view's current transform, and
// prepares text caches as the renderer's helper does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "model/core/design_view.h"
#include "model/core/text_drawing_helper.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/qd_font.h"

namespace annotationtest {

class RecordingTextHelper : public ITextDrawingHelper {
 public:
  struct Call {
    std::string name;
    std::vector<double> args;
    mirova::geometry::CPoint3d world;  // vertices only
  };
  struct Text {
    mirova::utils::mirova_ustring text;
    bool hasColor = false;
    mirova::utils::CColor color;
    bool drawFrame = false;
    bool drawText = false;
    // The text's point in its frame and in model space, its anchor code and alignment.
    mirova::geometry::CPoint3d point;
    mirova::geometry::CPoint3d world;
    int32_t anchor = 0;
    int32_t alignment = 0;
  };

  // Vertices are also taken through this drawing base's top, when given.
  explicit RecordingTextHelper(IDrawingBase* base = nullptr) : base_(base) {}

  void Begin(int32_t mode) override { Record("Begin", {double(mode)}); }
  void End() override { Record("End", {}); }
  void Vertex(double x, double y, double z) override { Vertex(mirova::geometry::CPoint3d(x, y, z)); }
  void Vertex(const mirova::geometry::CPoint3d& p) override {
    Record("Vertex", {p.x, p.y, p.z});
    calls.back().world = base_ != nullptr ? base_->GetTransform().TransformPoint(p) : p;
  }
  void SetDepthFunc(int32_t function) override { Record("SetDepthFunc", {double(function)}); }
  void SetLineStipple(uint16_t pattern) override { Record("SetLineStipple", {double(pattern)}); }
  bool IsFogOn() override { return false; }
  void SetFog(bool on) override { Record("SetFog", {double(on)}); }
  void SetLineWidth(float pixels) override { Record("SetLineWidth", {pixels}); }
  void SetColor(mirova::utils::CColor color) override { Record("SetColor", {double(color.GetPacked())}); }
  void PrepareTextCache(IGLTextCache*& cache, CQdFont* font, bool smooth) override {
    Record("PrepareTextCache", {double(smooth)});
    preparedFont = font;
    if (injected != nullptr) {
      delete cache;
      cache = injected;
      injected = nullptr;
    } else if (font != nullptr) {
      cache = font->EnsureTextCache(cache);
    }
  }
  void DrawText(IModelView* /*view*/, CQdFont* font, const mirova::geometry::CPoint3d& point,
                const mirova::utils::mirova_ustring& text, int32_t anchorCode, int32_t alignment,
                const mirova::utils::CColor* color, bool drawFrame, bool drawText, bool /*faceViewer*/,
                const mirova::geometry::CPlane3d* /*plane*/, bool /*readable*/, IGLTextCache* /*cache*/) override {
    Record("DrawText", {});
    texts.push_back({text, color != nullptr, color != nullptr ? *color : mirova::utils::CColor(), drawFrame, drawText,
                     point, base_ != nullptr ? base_->GetTransform().TransformPoint(point) : point, anchorCode,
                     alignment});
    textFont = font;
  }

  // The calls of one name, in order.
  std::vector<Call> Named(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& call : calls)
      if (call.name == name) out.push_back(call);
    return out;
  }
  // The vertices of each Begin..End, in order.
  std::vector<std::vector<Call>> Primitives() const {
    std::vector<std::vector<Call>> out;
    bool open = false;
    for (const Call& call : calls) {
      if (call.name == "Begin") {
        out.push_back({call});
        open = true;
      } else if (call.name == "End") {
        open = false;
      } else if (open && call.name == "Vertex") {
        out.back().push_back(call);
      }
    }
    return out;
  }
  void Clear() {
    calls.clear();
    texts.clear();
  }

  std::vector<Call> calls;
  std::vector<Text> texts;
  CQdFont* preparedFont = nullptr;
  CQdFont* textFont = nullptr;
  // Handed out by the next PrepareTextCache in place of the font's cache.
  IGLTextCache* injected = nullptr;

 private:
  void Record(const std::string& name, std::vector<double> args) { calls.push_back({name, std::move(args), {}}); }

  IDrawingBase* base_;
};

}  // namespace annotationtest
