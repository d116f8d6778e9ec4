// A drawing helper for packet tests: it keeps every state the packets save
// and restore, so that a test can compare the state before and after a draw,
// and notes what each DrawVertexCache saw. It can be told to throw from the
// draw to check that packets restore on every way out.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/utils/color.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics::classictest {

// Each setter writes one field of the public state and each getter reads it back, so a packet that
// saves, changes and restores works on real values and a test can compare the whole struct at
// once.
class StatefulDrawingHelper : public mirova::testing::NullDrawingHelper {
 public:
  // The defaulted comparison takes in each field, so one that is added here is checked without
  // further code. Floats compare exactly and the polygon stipple by its address, not by the mask
  // it points to. A packet must therefore put back the very value it read.
  struct State {
    bool lighting = true;
    uint32_t cullFace = 0;
    uint32_t frontFace = 2305;
    const unsigned char* polygonStipple = nullptr;
    uint32_t alphaFunc = 519;
    float alphaRef = 0.5f;
    bool depthMask = true;
    bool offsetFill = false;
    float offsetFactor = 0.25f;
    float offsetUnits = 0.75f;
    uint32_t color = 0x11223344;
    bool texturing = false;
    int texture = 7;
    double lineWidthScale = 1.5;
    uint16_t lineStipple = 0xF0F0;
    double stippleFactor = 3.0;
    int drawMode = 1;
    // Moves together with textureStack, which also starts with one entry.
    size_t textureDepth = 1;
    // Counts pushes of every mode other than 5890, so a projection push would land here too. No
    // matrix is kept for these modes.
    size_t modelViewDepth = 1;
    bool operator==(const State&) const = default;
  };
  // What a draw saw.
  struct Draw {
    // Kept only as an address for comparison; this helper neither reads nor frees the cache.
    mirova::gl::VertexCache* cache;
    // A copy taken during the draw, so the packet's later restoring does not change it.
    State state;
    mirova::geometry::CMatrix4x4 textureMatrix;
  };

  State state;
  std::vector<Draw> draws;
  bool throwOnDraw = false;
  // Starts with one matrix because MultMatrix and DrawVertexCache read back() without a check.
  std::vector<mirova::geometry::CMatrix4x4> textureStack{mirova::geometry::CMatrix4x4()};

  bool IsLightingEnabled() const override { return state.lighting; }
  void SetLightingEnabled(bool on) override { state.lighting = on; }
  uint32_t GetCullFace() const override { return state.cullFace; }
  void SetCullFace(uint32_t face) override { state.cullFace = face; }
  uint32_t GetFrontFace() const override { return state.frontFace; }
  void SetFrontFace(uint32_t face) override { state.frontFace = face; }
  const unsigned char* GetPolygonStipple() const override { return state.polygonStipple; }
  void SetPolygonStipple(const unsigned char* mask) override { state.polygonStipple = mask; }
  void GetAlphaFunc(uint32_t* func, float* reference) const override {
    *func = state.alphaFunc;
    *reference = state.alphaRef;
  }
  void SetAlphaFunc(uint32_t func, float reference) override {
    state.alphaFunc = func;
    state.alphaRef = reference;
  }
  bool GetDepthMask() const override { return state.depthMask; }
  void SetDepthMask(bool mask) override { state.depthMask = mask; }
  bool IsPolygonOffsetFillEnabled() const override { return state.offsetFill; }
  void SetPolygonOffsetFillEnabled(bool on) override { state.offsetFill = on; }
  void GetPolygonOffset(float* factor, float* units) const override {
    *factor = state.offsetFactor;
    *units = state.offsetUnits;
  }
  void SetPolygonOffset(float factor, float units) override {
    state.offsetFactor = factor;
    state.offsetUnits = units;
  }
  mirova::utils::CColor GetColor() const override { return mirova::utils::CColor(state.color); }
  void Color(mirova::utils::CColor color) override { state.color = color.GetPacked(); }
  bool IsTexturingEnabled() const override { return state.texturing; }
  void SetTexturingEnabled(bool on) override { state.texturing = on; }
  int GetTexture() const override { return state.texture; }
  void BindTexture(int handle) override { state.texture = handle; }
  double GetLineWidthScale() const override { return state.lineWidthScale; }
  void SetLineWidthScale(double scale) override { state.lineWidthScale = scale; }
  mirova::gl::LineStipplePattern GetLineStipple() const override {
    return mirova::gl::LineStipplePattern(state.lineStipple);
  }
  void SetLineStipple(mirova::gl::LineStipplePattern pattern) override {
    // A pattern with no entries is stored as 0xFFFF, the same as a solid one, so the two compare
    // equal in State.
    state.lineStipple = pattern.GetCount() == 0 ? 0xFFFF : static_cast<uint16_t>(pattern.GetBits16());
  }
  double GetLineStippleFactor() const override { return state.stippleFactor; }
  void SetLineStippleFactor(double factor) override { state.stippleFactor = factor; }
  int GetLineDrawMode() const override { return state.drawMode; }
  void SetLineDrawMode(int mode) override { state.drawMode = mode; }
  void PushMatrix(uint32_t mode) override {
    if (mode == 5890) {
      // The new top starts as a copy of the old one, as on a GL matrix stack, so a following
      // MultMatrix adds to what was there.
      textureStack.push_back(textureStack.back());
      ++state.textureDepth;
    } else {
      ++state.modelViewDepth;
    }
  }
  void PopMatrix(uint32_t mode) override {
    if (mode == 5890) {
      // Needs an earlier push: the first matrix has to stay on the stack.
      textureStack.pop_back();
      --state.textureDepth;
    } else {
      --state.modelViewDepth;
    }
  }
  void MultMatrix(uint32_t mode, const mirova::geometry::CMatrix4x4& matrix) override {
    // Matrices of other modes are ignored; only the texture matrix is reported to the test.
    if (mode != 5890) return;
    // The result goes to a separate matrix first, since the top of the stack is itself an operand.
    mirova::geometry::CMatrix4x4 product;
    textureStack.back().Multiply(product, matrix);
    textureStack.back() = product;
  }
  void DrawVertexCache(mirova::gl::VertexCache* cache) override {
    // Recorded before the throw, so a test of a failing draw still finds the state that draw saw.
    draws.push_back({cache, state, textureStack.back()});
    if (throwOnDraw) throw std::runtime_error("draw failed");
  }
};

}  // namespace vellomar::graphics::classictest
