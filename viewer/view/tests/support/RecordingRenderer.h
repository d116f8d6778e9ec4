// A renderer for view tests without a display: it keeps the calls it gets,
// the frame parameters of every frame and the active-tool stage's answer, and
// draws through a recording helper that keeps the state the view saves and
// restores. A test can script what happens inside a frame.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/utils/color.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stage.h"
#include "graphics/classic/renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/shadows/shadow_master.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"
#include "viewer/view/design_view.h"

namespace mirova::testing {

// Keeps the state a view saves and restores, and notes every change of it.
class ViewStateHelper : public RecordingDrawingHelper {
 public:
  // The getters answer from the fields below, so code that reads a state, changes it and puts it
  // back finds its own value again, and a test can compare the fields before and after a frame.
  uint32_t GetDrawBuffer() const override { return drawBuffer; }
  void SetDrawBuffer(uint32_t buffer) override {
    drawBuffer = buffer;
    Note("SetDrawBuffer", {double(buffer)});
  }
  bool GetDepthMask() const override { return depthMask; }
  void SetDepthMask(bool on) override {
    depthMask = on;
    Note("SetDepthMask", {double(on)});
  }
  uint32_t GetDepthFunc() const override { return depthFunc; }
  void SetDepthFunc(uint32_t func) override {
    depthFunc = func;
    Note("SetDepthFunc", {double(func)});
  }
  bool IsDepthTestEnabled() const override { return depthTest; }
  void SetDepthTestEnabled(bool on) override {
    depthTest = on;
    Note("SetDepthTestEnabled", {double(on)});
  }
  void Finish() override { Note("Finish", {}); }
  bool IsXORMode() const override { return xorMode; }
  void SetXORMode(bool on) override {
    xorMode = on;
    Note("SetXORMode", {double(on)});
  }
  utils::CColor GetColor() const override { return color; }
  void Color(utils::CColor value) override {
    color = value;
    // The colour is noted as its packed value, so an expected entry has to be built with GetPacked
    // as well.
    Note("Color", {double(value.GetPacked())});
  }
  double GetLineWidth() const override { return lineWidth; }
  void SetLineWidth(double width) override {
    lineWidth = width;
    Note("SetLineWidth", {width});
  }
  double GetLineStippleFactor() const override { return stippleFactor; }
  void SetLineStippleFactor(double factor) override {
    stippleFactor = factor;
    Note("SetLineStippleFactor", {factor});
  }
  gl::LineStipplePattern GetLineStipple() const override { return stipple; }
  void SetLineStipple(gl::LineStipplePattern pattern) override {
    stipple = pattern;
    Note("SetLineStipple", {double(pattern.GetBits16())});
  }
  bool IsPolygonOffsetFillEnabled() const override { return offsetFill; }
  void SetPolygonOffsetFillEnabled(bool on) override {
    offsetFill = on;
    Note("SetPolygonOffsetFillEnabled", {double(on)});
  }
  // Both pointers are written without a check, so a caller has to pass two valid ones even if it
  // wants a single value.
  void GetPolygonOffset(float* factor, float* units) const override {
    *factor = offsetFactor;
    *units = offsetUnits;
  }
  void SetPolygonOffset(float factor, float units) override {
    offsetFactor = factor;
    offsetUnits = units;
    // The floats are widened to double here; a value such as 0.1f is noted as the float nearest to
    // 0.1 and does not equal the double 0.1.
    Note("SetPolygonOffset", {factor, units});
  }
  bool IsBlendEnabled() const override { return blend; }
  void SetBlendEnabled(bool on) override {
    blend = on;
    Note("SetBlendEnabled", {double(on)});
  }
  int GetPackAlignment() const override { return packAlignment; }
  void SetPackAlignment(int value) override {
    packAlignment = value;
    Note("SetPackAlignment", {double(value)});
  }
  int GetPackRowLength() const override { return packRowLength; }
  void SetPackRowLength(int value) override {
    packRowLength = value;
    Note("SetPackRowLength", {double(value)});
  }
  bool GetPackSkipRows() const override { return packSkipRows; }
  void SetPackSkipRows(bool value) override {
    packSkipRows = value;
    Note("SetPackSkipRows", {double(value)});
  }
  bool GetPackSkipPixels() const override { return packSkipPixels; }
  void SetPackSkipPixels(bool value) override {
    packSkipPixels = value;
    Note("SetPackSkipPixels", {double(value)});
  }
  void ReadPixels(uint32_t buffer, int x, int y, int width, int height, uint32_t format, uint32_t type,
                  void* pixels) override {
    // Noted before the format is looked at, so colour reads are counted too, although they leave
    // the caller's buffer untouched.
    Note("ReadPixels", {double(buffer), double(x), double(y), double(width), double(height), double(format),
                        double(type)});
    // Depth reads (GL_DEPTH_COMPONENT as GL_FLOAT) come from the scripted
    // depth of each bottom-up pixel.
    if (format == 0x1902 && type == 0x1406 && depthAt) {
      // Rows are packed tightly, width floats each, whatever the pack alignment and row length
      // say, so the buffer needs room for width * height floats. With x = 10, y = 20 and width =
      // 3, row 1 and column 2 fill out[5] from depthAt(12, 21).
      auto* out = static_cast<float*>(pixels);
      for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) out[row * width + column] = depthAt(x + column, y + row);
    }
  }
  // Unlike most setters here it leaves no note; a change of the viewport shows only in the field.
  void SetViewport(int x, int y, int width, int height) override { viewport = {x, y, width, height}; }
  void GetViewport(int* x, int* y, int* width, int* height) const override {
    *x = viewport[0];
    *y = viewport[1];
    *width = viewport[2];
    *height = viewport[3];
  }
  void SetPointSize(double size) override { Note("SetPointSize", {size}); }
  // Only the model-view stack is kept.
  void GetMatrix(uint32_t mode, double out[16]) const override {
    // Other modes read as a default-constructed matrix, whatever was loaded for them. Calling
    // back() needs at least one entry, which the initial value and the guard in PopMatrix provide.
    const geometry::CMatrix4x4 top = mode == kModelViewMode ? modelView.back() : geometry::CMatrix4x4();
    std::copy(std::begin(top.a), std::end(top.a), out);
  }
  void LoadMatrix(uint32_t mode, const double matrix[16]) override {
    // Overwrites the top entry in place, so the depth stays the same; loads for other modes are
    // dropped without a note.
    if (mode == kModelViewMode) std::copy(matrix, matrix + 16, modelView.back().a);
  }
  void PushMatrix(uint32_t mode) override {
    // The new top starts as a copy of the old one, as in GL. Passing back() to push_back is
    // allowed even when the vector has to grow.
    if (mode == kModelViewMode) modelView.push_back(modelView.back());
  }
  void PopMatrix(uint32_t mode) override {
    // The bottom matrix is never popped. After one push the depth goes 2, then 1, and a further
    // pop leaves it at 1, so an unbalanced pop is ignored rather than reported.
    if (mode == kModelViewMode && modelView.size() > 1) modelView.pop_back();
  }
  size_t GetMatrixStackDepth(uint32_t mode) const override { return mode == kModelViewMode ? modelView.size() : 1; }

  // Appends to the list inherited from the base class. Being public, it also lets a test put its
  // own marks between the helper's entries.
  void Note(const char* name, std::vector<double> args) { calls.push_back({name, std::move(args)}); }

  uint32_t drawBuffer = 0x0405;  // back
  bool depthMask = true;
  uint32_t depthFunc = 0x0201;  // less
  bool depthTest = true;
  bool xorMode = false;
  utils::CColor color;
  double lineWidth = 1.0;
  double stippleFactor = 1.0;
  gl::LineStipplePattern stipple{0xFFFF};
  bool offsetFill = false;
  float offsetFactor = 0.0f;
  float offsetUnits = 0.0f;
  bool blend = false;
  int packAlignment = 4;
  // Neither this nor the two skip flags below start at the GL default of zero, so a view that
  // merely resets the pack state can be told from one that restores what it found.
  int packRowLength = 7;
  bool packSkipRows = true;
  bool packSkipPixels = true;
  std::array<int, 4> viewport = {0, 0, 400, 300};
  // Takes the window x and y of a pixel, with y counted from the bottom. While it is empty, depth
  // reads are noted but write nothing.
  std::function<float(int, int)> depthAt;
  static constexpr uint32_t kModelViewMode = 0x1700;
  // Starts with one matrix, since back() on an empty vector would be undefined behaviour in
  // GetMatrix, LoadMatrix and PushMatrix.
  std::vector<geometry::CMatrix4x4> modelView = std::vector<geometry::CMatrix4x4>(1);
};

// Calls are kept by name in calls, while state changes made during drawing go to the helper's
// separate list, so the order between entries of the two lists is not known. Plain setters such as
// SetViewStages and SetDrawModel leave no entry and show only in the fields.
class RecordingRenderer : public vellomar::graphics::IRenderer {
 public:
  struct Frame {
    vellomar::graphics::FrameParams params;
    utils::CColor background;
    int mode = 0;
    // What the active-tool stage answered the should-render query.
    bool activeToolRuns = false;
  };

  void CreateDeviceResources() override { Note("CreateDeviceResources"); }
  void AttachSurface(render_device::IPresentableSurface* /*surface*/) override { Note("AttachSurface"); }
  void SetViewStages(vellomar::graphics::RenderStage* annotations, vellomar::graphics::RenderStage* activeTool,
                     vellomar::graphics::RenderStage* modelServices) override {
    // The slots are in the order in which Render runs the stages, and Render relies on slot 1
    // being the active tool. The stages are not owned here, so they have to stay alive for every
    // later Render.
    stages[0] = annotations;
    stages[1] = activeTool;
    stages[2] = modelServices;
  }
  CVellomarModel* GetModel() const override { return model; }
  void SetModel(CVellomarModel* value) override {
    model = value;
    Note("SetModel");
  }
  CViewDefinition& GetViewDefinition() override { return definition; }
  const CViewDefinition& GetViewDefinition() const override { return definition; }
  void SetViewDefinition(const CViewDefinition& view) override { definition = view; }
  void SetDrawModel(bool draw) override { drawModel = draw; }
  bool GetDrawModel() const override { return drawModel; }
  void Render(const vellomar::graphics::FrameParams& params, const void* /*unused*/, const utils::CColor* clearColor,
              int mode) override {
    Note("Render");
    Frame frame;
    frame.params = params;
    // A missing clear colour is stored as a default-constructed one, so a frame cannot tell the
    // two apart.
    frame.background = clearColor != nullptr ? *clearColor : utils::CColor();
    frame.mode = mode;
    // The context lives only for this call, but it points at the renderer's own helper, definition
    // and statistics, so what a stage changes through it is still there after the frame.
    vellomar::graphics::RenderContext context;
    context.model = model;
    // Set whatever withHelper says; that switch affects GetDrawingHelper alone.
    context.drawingHelper = &helper;
    context.viewDefinition = &definition;
    context.params = params;
    context.statistics = &statistics;
    // Asked in every frame, even with runStages off, so a test learns whether the tool would draw
    // without letting it draw. An unset stage counts as no.
    frame.activeToolRuns = stages[1] != nullptr && stages[1]->ShouldRender(context);
    // Stored before the stages and onRender run, so a script can already find the current frame in
    // frames.back().
    frames.push_back(frame);
    // Off by default: a frame then only records its parameters and the tool's answer. When on,
    // annotations go first, then the active tool, then the model services.
    if (runStages)
      for (vellomar::graphics::RenderStage* stage : stages)
        if (stage != nullptr) vellomar::graphics::RunRenderStage(*stage, context);
    // Runs last, when the stages are through. A script that triggers another frame comes back into
    // Render and needs its own end condition.
    if (onRender) onRender();
  }
  void SetGLContext(gl::IGLContext* context) override { glContext = context; }
  gl::IGLContext* GetGLContext() const override { return glContext; }
  // Follows the scripted flag and not glContext, so at first it answers true although GetGLContext
  // still returns null.
  bool HasGLContext() const override { return hasContext; }
  bool MakeCurrent() override {
    // The attempt is noted even when it fails, so Count("MakeCurrent") gives the tries, not the
    // successes.
    Note("MakeCurrent");
    return hasContext;
  }
  void ReleaseGraphicsResources() override { Note("ReleaseGraphicsResources"); }
  // Clearing withHelper lets a test see how the view copes without a helper, while the recorded
  // calls stay readable in the field.
  gl::IDrawingHelper* GetDrawingHelper() const override { return withHelper ? &helper : nullptr; }
  bool SupportsFastFeedback() const override { return fastFeedback; }
  void ApplyDefaultDrawingState() override {}
  bool PrepareOffScreen(int /*width*/, int /*height*/, int /*bytesPerPixel*/, int /*rowBytes*/) override {
    return false;
  }
  bool IsReadyToRender() override { return false; }
  bool BeginWholeImage(int /*detailMask*/) override { return false; }
  void EndWholeImage() override {}
  std::unique_ptr<imageutils::ImageRep> GetRenderedImage() override { return nullptr; }
  void SwapBuffers() override { Note("SwapBuffers"); }
  vellomar::graphics::Scene* GetScene() const override { return nullptr; }
  void ReleaseScene() override { Note("ReleaseScene"); }
  void EnsureScene() override { Note("EnsureScene"); }
  // The renderer keeps ownership; the pointer holds until the renderer goes or a test replaces
  // shadowMaster.
  vellomar::graphics::ShadowMaster* GetShadowMaster() const override { return shadowMaster.get(); }
  void UpdateNearFar(int /*detailMask*/) override {}
  bool LoadScreenEffect(const utils::mirova_ustring& /*path*/, utils::mirova_ustring& /*error*/,
                        std::vector<utils::mirova_ustring>* /*files*/) override {
    return false;
  }
  void CheckDefaultGLState() override {}
  const vellomar::graphics::ItemBuffer* GetItemBuffer() const override { return nullptr; }
  bool NeedsItemBuffer(int /*detailMask*/) const override { return false; }
  void BuildItemBuffer() override {}
  bool HasEightBitStencil() const override { return true; }
  const vellomar::graphics::PixelFormatConfig& GetPixelFormatInfo() const override { return pixelFormat; }
  void GetFrameStatistics(vellomar::graphics::FrameStatistics& out) const override { out = statistics; }
  void GetSceneStatistics(vellomar::graphics::SceneStatistics& out) const override { out = {}; }

  // Matches whole names and looks at the renderer's own calls only, so a name noted by the helper,
  // such as "Finish", counts as 0 here.
  int Count(const std::string& name) const {
    int count = 0;
    for (const std::string& call : calls) count += call == name ? 1 : 0;
    return count;
  }
  void Note(const char* name) { calls.emplace_back(name); }

  // Mutable because the const GetDrawingHelper hands out a pointer through which callers draw and
  // change state.
  mutable ViewStateHelper helper;
  CViewDefinition definition;
  CVellomarModel* model = nullptr;
  vellomar::graphics::RenderStage* stages[3] = {nullptr, nullptr, nullptr};
  std::unique_ptr<vellomar::graphics::ShadowMaster> shadowMaster = std::make_unique<vellomar::graphics::ShadowMaster>();
  vellomar::graphics::FrameStatistics statistics;
  vellomar::graphics::PixelFormatConfig pixelFormat;
  gl::IGLContext* glContext = nullptr;
  std::vector<std::string> calls;
  std::vector<Frame> frames;
  std::function<void()> onRender;
  bool drawModel = true;
  bool hasContext = true;
  bool withHelper = true;
  bool fastFeedback = true;
  // Setting it needs stages that can really draw with this context, because Render then runs each
  // stage that is not null.
  bool runStages = false;
};

// A design view over a recording renderer that the test keeps a hand on.
class RecordingDesignView : public CDesignView {
 public:
  // The private constructor needs the raw pointer twice, once to give ownership to the base class
  // and once to bind the reference, so the renderer is created here and passed on.
  explicit RecordingDesignView(bool onscreenEdge = true)
      : RecordingDesignView(new RecordingRenderer(), onscreenEdge) {}
  // Only counts, without calling the base class, so a test that wants a frame has to ask for it
  // itself.
  void Invalidate(bool /*erase*/) override { ++invalidations; }
  void StartAnimationTimer() override { ++animationTimerStarts; }
  void StopAnimationTimer() override { ++animationTimerStops; }

  // Refers to the object handed to the base class, so it must not be used once the view is gone.
  RecordingRenderer& renderer;
  int invalidations = 0;
  int animationTimerStarts = 0;
  int animationTimerStops = 0;

 private:
  // The view owns the renderer from the start.
  RecordingDesignView(RecordingRenderer* raw, bool onscreenEdge)
      : CDesignView(std::unique_ptr<vellomar::graphics::IRenderer>(raw), onscreenEdge), renderer(*raw) {}
};

}  // namespace mirova::testing
