/*
 * Draws what stands behind and around the model: a sky cube without depth, then the six half-axes
 * of the design coordinate system, and, during the scene walk, the construction lines. RecordFrame
 * comes first in a frame, as it stores the view and resets the per-frame state; BeginTraversal
 * then registers the callback through which guides arrive. Lines can run to infinity, so each is
 * clipped to the view in homogeneous coordinates and turned into a fresh vertex buffer. Those
 * buffers are held in pools indexed by frame in flight. Axes and guides share one edge pipeline
 * and one placement stack, while section planes pushed by the walk affect only the guides.
 */
#include "graphics/slug/slug_background_stage.h"

#include <cmath>

#include "common/gl/homogeneous_segment_clipper.h"
#include "common/gl/vertex_cache.h"
#include "common/render_device/vertex_buffer_from_cache.h"
#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/slug/slug_render_traversal.h"
#include "graphics/slug/slug_resource_context.h"
#include "model/components/construction_line.h"
#include "model/components/design_cs.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/topology/bounded_line3d.h"

namespace vellomar::graphics {

namespace rd = mirova::render_device;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

namespace {

// One step drawn, three skipped; four drawn, four skipped (least significant bit first).
constexpr uint16_t kAxisDashes = 0x8888;
constexpr uint16_t kGuideDashes = 0x0F0F;
// Where a piece that reaches infinity is cut: this many units along it.
constexpr double kFarAlong = 1e6;

// The matrix is column-major: element (r, c) is a[4 * c + r]. A translation sits in a[12] to a[14]
// and is scaled by in[3], so it moves points with w 1 and leaves directions with w 0 alone.
void Transform(const CMatrix4x4& m, const double in[4], double out[4]) {
  for (int r = 0; r < 4; ++r)
    out[r] = m.a[r] * in[0] + m.a[4 + r] * in[1] + m.a[8 + r] * in[2] + m.a[12 + r] * in[3];
}

// The model point of the homogeneous segment a..b at t; t short of 1 when b lies at infinity.
CPoint3d PointAt(const double a[4], const double b[4], double t) {
  // With b a direction d of w 0, the point at t is a + d * t / (1 - t), which has no finite value
  // at t = 1. Capping t at 1e6 / (1 + 1e6) makes t / (1 - t) equal 1e6, so the piece ends at a +
  // 1e6 * d.
  if (b[3] == 0.0 && a[3] != 0.0) t = std::min(t, kFarAlong / (1.0 + kFarAlong));
  double p[4];
  for (int k = 0; k < 4; ++k) p[k] = a[k] + t * (b[k] - a[k]);
  // Keeps the divisions below from dividing by zero, as when both ends lie at infinity and w is 0
  // along the whole segment.
  if (std::abs(p[3]) < 1e-300) p[3] = 1e-300;
  return CPoint3d(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
}

// Binds the dash texture to sampler slot 1 of a line style set. A missing set, cache or sampler
// leaves the style without a pattern instead of stopping the setup.
void SetStippleTexture(rd::IUniformSet* set, LineStippleTextureCache* cache, uint16_t pattern) {
  if (set == nullptr || cache == nullptr) return;
  const LineStippleTextureCache::Entry entry = cache->GetTexture(mirova::gl::LineStipplePattern(pattern), 16.0, 1.0);
  if (rd::ITextureSampler* sampler = set->GetSampler(1)) sampler->SetBinding({entry.texture, 0});
}

}  // namespace

// Works on the parameter t of the segment instead of on its points. The transform is linear and
// nothing is divided by w before clipping, so a t found between the transformed ends pa and pb is
// equally valid between the model ends a and b. That lets b be a point at infinity and gives the
// result in model space without inverting the matrix.
bool ClipToFrustum(const CMatrix4x4& viewProjection, const double a[4], const double b[4], CPoint3d& start,
                   CPoint3d& end) {
  double pa[4], pb[4];
  Transform(viewProjection, a, pa);
  Transform(viewProjection, b, pb);
  double t0 = 0.0, t1 = 1.0;
  for (const bool sidePlanes : {true, false}) {
    // The remaining piece is clipped again against the other planes.
    double qa[4], qb[4];
    // Both ends are taken from the original pa and pb with the current interval, so the second
    // pass sees just what the first one left.
    for (int k = 0; k < 4; ++k) {
      qa[k] = pa[k] + t0 * (pb[k] - pa[k]);
      qb[k] = pa[k] + t1 * (pb[k] - pa[k]);
    }
    mirova::gl::HomogeneousSegmentClipper clipper;
    const int result = clipper.ClipSegment(sidePlanes, qa, qb);
    if (result == 0) return false;
    // The clipper answers in fractions of the piece it was given, which have to be mapped back to
    // the whole segment. With t0 = 0.2, t1 = 1.0, tEnter = 0.25 and tExit = 0.5, the span is 0.8
    // and the new interval is 0.4 to 0.6. t1 is set first because it needs the old t0; in the
    // other order it would come out as 0.8. Results other than 0 and 2 leave the interval as it
    // is.
    if (result == 2) {
      const double span = t1 - t0;
      t1 = t0 + clipper.tExit * span;
      t0 = t0 + clipper.tEnter * span;
    }
  }
  // A piece that has shrunk to a single point is rejected too, so callers never get a segment of
  // zero parameter length.
  if (!(t1 > t0)) return false;
  start = PointAt(a, b, t0);
  end = PointAt(a, b, t1);
  return true;
}

// Sets up the sky first and the edge drawing second, so that a missing edge shader costs only the
// axes and guides. Neither pipeline object is made in this body; the edge pipeline waits for
// Resize because its description includes the viewport.
BackgroundRenderStage::BackgroundRenderStage(const SlugRenderStageDesc& desc, const SlugStageContext& context)
    : SlugRenderStage(desc, context), deviceType_(context.device->GetType()) {
  // The eye is inside the cube, so no side may be culled by its winding. With depth neither tested
  // nor written, the sky leaves the depth buffer untouched and whatever is drawn later covers it
  // regardless of distance.
  pipelineDesc.cullMode = rd::CullMode::None;
  pipelineDesc.depthClampEnable = true;
  pipelineDesc.depthTestEnable = false;
  pipelineDesc.depthWriteEnable = false;
  pipelineDesc.sampleCount = 4;
  pipelineDesc.vertexAttributes = {{0, 12, rd::VertexSemantic::Position}};
  pipelineDesc.topology = rd::PrimitiveTopology::TriangleList;

  // The cube around the eye: two triangles on each of its six sides.
  mirova::gl::VertexCache cube;
  cube.Init(0, mirova::gl::kTriangles, false);
  cube.Reserve(kSkyVertexCount);
  // Bits 0, 1 and 2 of a corner number choose the sign of x, y and z, so corner 5 is (1, -1, 1).
  // Each row goes around one side; the first, 0 1 3 2, is the side z = -1.
  static const int kSides[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  const auto corner = [&](int i) {
    cube.AddPosition((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
  };
  // The order 0, 1, 2, 2, 3, 0 splits a side along its diagonal. Six sides of six vertices give
  // the 36 reserved above.
  for (const auto& side : kSides)
    for (int k : {0, 1, 2, 2, 3, 0}) corner(side[k]);
  skyCube_ = rd::CreateVertexBufferFromCache(context.device, &cube);
  if (skyCube_ != nullptr) skyCube_->SetName(u"SkyCube");

  // One pool for each frame in flight, so that recording a frame does not free line buffers that
  // another frame may still be reading.
  const uint32_t frames = context.device->GetFramesInFlight();
  axisPool_.resize(frames);
  guidePool_.resize(frames);

  edgeState_ = std::make_unique<SlugPipelineState>(SlugPipelineState::kGraphics, u"edge_shader", context.device,
                                                   *context.shaderLibraries);
  const rd::UniformLayoutDescList* layouts = edgeState_->layouts.get();
  // kClipSet is the highest set index used, so at least five layouts are needed. Leaving here
  // keeps the styles and both uniform stacks null, and Resize then makes no edge pipeline, which
  // is what the drawing methods test.
  if (edgeState_->program == nullptr || layouts == nullptr || layouts->size() <= kClipSet) return;
  edgeDesc_ = edgeState_->graphicsDesc;
  edgeDesc_.cullMode = rd::CullMode::None;
  edgeDesc_.depthClampEnable = true;
  // Unlike the sky, axes and guides take part in the depth test and write depth, so they and the
  // model can hide one another. The attachment count and formats are copied from the sky's
  // description because both pipelines draw in the same command list.
  edgeDesc_.depthTestEnable = true;
  edgeDesc_.depthWriteEnable = true;
  edgeDesc_.sampleCount = 4;
  edgeDesc_.vertexAttributes = SlugVertexLayout();
  edgeDesc_.topology = rd::PrimitiveTopology::TriangleList;
  edgeDesc_.colorAttachmentCount = pipelineDesc.colorAttachmentCount;
  edgeDesc_.colorFormats = pipelineDesc.colorFormats;

  const double brightness = mirova::utils::CColor::GetAccentBrightness();
  const mirova::utils::CColor accents[3] = {mirova::utils::CColor::GetAccentRed(brightness),
                                            mirova::utils::CColor::GetAccentGreen(brightness),
                                            mirova::utils::CColor::GetAccentBlue(brightness)};
  // Two sets for each axis: 2 * i is the solid style of the positive half and 2 * i + 1 the dashed
  // style of the negative half. The green axis, i = 1, therefore uses sets 2 and 3. DrawDesignAxes
  // relies on this numbering.
  axisStyles_ = context.device->CreateUniformSetAllocation((*layouts)[kLineStyleSet], 6);
  if (axisStyles_ != nullptr) {
    axisStyles_->SetName(u"AxisLineStyles");
    for (uint32_t i = 0; i < 3; ++i) {
      const float color[4] = {accents[i].GetRedF(), accents[i].GetGreenF(), accents[i].GetBlueF(),
                              accents[i].GetAlphaF()};
      WriteUniformRecord(axisStyles_->GetSet(2 * i), MakeLineStyle(color, 1.0f, 0.0f, 0));
      WriteUniformRecord(axisStyles_->GetSet(2 * i + 1), MakeLineStyle(color, 1.0f, 16.0f, 1));
      SetStippleTexture(axisStyles_->GetSet(2 * i + 1), context.stippleTextures, kAxisDashes);
    }
  }
  guideStyle_ = context.device->CreateUniformSetAllocation((*layouts)[kLineStyleSet], 1);
  if (guideStyle_ != nullptr) {
    guideStyle_->SetName(u"GuideLineStyle");
    const float black[4] = {0, 0, 0, 1};
    WriteUniformRecord(guideStyle_->GetSet(0), MakeLineStyle(black, 1.0f, 16.0f, 1));
    SetStippleTexture(guideStyle_->GetSet(0), context.stippleTextures, kGuideDashes);
  }
  const bool perDraw = context.resources->instanceUniforms.UsesPerDrawValues();
  instances_ = std::make_unique<InstanceUniformsStack>(context.device, (*layouts)[kInstanceSet], perDraw ? 0 : 256);
  clipPlanes_ = std::make_unique<ClipPlaneUniformsStack>(context.device, (*layouts)[kClipSet], perDraw ? 0 : 100);
}

BackgroundRenderStage::~BackgroundRenderStage() = default;

// The viewport and scissor are part of the edge pipeline, so it is built anew for each size. Until
// the first call edgePipeline_ is null and neither axes nor guides are drawn. The test of
// instances_ also means that an existing edge pipeline implies existing uniform stacks, which
// BeginEdgeDrawing uses without checking.
void BackgroundRenderStage::Resize(uint32_t width, uint32_t height) {
  SlugRenderStage::Resize(width, height);
  if (edgeState_ == nullptr || edgeState_->program == nullptr || instances_ == nullptr) return;
  edgeDesc_.viewport = {0, 0, width, height};
  edgeDesc_.scissor = {0, 0, width, height};
  edgePipeline_ = context.device->CreateGraphicsPipeline(edgeDesc_);
}

size_t BackgroundRenderStage::AxisBufferCount(uint32_t frameIndex) const {
  return frameIndex < axisPool_.size() ? axisPool_[frameIndex].size() : 0;
}

size_t BackgroundRenderStage::GuideBufferCount(uint32_t frameIndex) const {
  return frameIndex < guidePool_.size() ? guidePool_[frameIndex].size() : 0;
}

// The view matrix applies first and the projection second. Without a view the matrix is returned
// just as it was constructed.
CMatrix4x4 BackgroundRenderStage::ViewProjection() const {
  CMatrix4x4 viewMatrix, viewProjection;
  if (view_ == nullptr) return viewProjection;
  view_->GetViewMatrix(viewMatrix);
  view_->GetProjection().Multiply(viewProjection, viewMatrix);
  return viewProjection;
}

void BackgroundRenderStage::RecordFrame(const SlugFrameContext& frameContext) {
  // The pointer is borrowed and is read again when guides are drawn, so the view has to outlive
  // the scene walk that follows.
  view_ = frameContext.view;
  const uint32_t frameIndex = frameContext.frameIndex;
  if (frameIndex < axisPool_.size()) axisPool_[frameIndex].clear();
  // The axes are never clipped. Every axis and guide draw of the frame
  // keeps its own placement record: pooled sets are written as they are
  // recorded and read when the frame runs.
  if (clipPlanes_ != nullptr) clipPlanes_->ResetToNone(nullptr, kClipSet);
  if (instances_ != nullptr) instances_->Clear();
  rd::IPrimaryCommandList* list = PrimaryList(frameIndex);
  if (list == nullptr || pipeline == nullptr) return;
  if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameIndex)) list->BindUniformSet(frame, kFrameSet, 0);
  if (skyCube_ != nullptr) {
    list->BindVertexBuffer(skyCube_.get());
    // A sky vertex is three floats, 12 bytes: 432 bytes of data make 36 vertices.
    list->Draw(static_cast<uint32_t>(skyCube_->GetVertexDataSize() / 12), 0, 1);
  }
  if (frameContext.options != nullptr && frameContext.options->GetDisplayDesignAxes() && frameContext.axes != nullptr)
    DrawDesignAxes(frameContext);
}

// Callers must have checked edgePipeline_. Only the line style is left for them to bind before
// drawing.
void BackgroundRenderStage::BeginEdgeDrawing(uint32_t frameIndex, bool selected, const double placement[16]) {
  rd::IPrimaryCommandList* list = PrimaryList(frameIndex);
  if (list == nullptr) return;
  list->BindGraphicsPipeline(edgePipeline_.get());
  if (rd::IUniformSet* frame = context.resources->GetGlobalSet(frameIndex)) list->BindUniformSet(frame, kFrameSet, 0);
  if (rd::IUniformSet* selection = context.resources->SelectionSet(selected))
    list->BindUniformSet(selection, kSelectionSet, 0);
  // Placements replace one another instead of nesting, so the stack stays one deep: the first
  // guide group pops the identity of the axes and pushes its own transform. The pop gets no
  // command list because the push right after it supplies the new binding.
  if (instances_->Depth() > 0) instances_->Pop(nullptr, kInstanceSet);
  instances_->PushTransform(placement, 0, list, kInstanceSet);
  // The traversal's own instance uniforms must be bound again before its next draw.
  instanceUniformsDirty = true;
  // The section planes in force: none for the axes, the walk's for guides.
  clipPlanes_->Bind(list, kClipSet);
}

// One setup serves all six half-axes, since they share the identity placement and differ only in
// style. Each axis is drawn as two rays from the origin because its halves look different.
void BackgroundRenderStage::DrawDesignAxes(const SlugFrameContext& frameContext) {
  const uint32_t frameIndex = frameContext.frameIndex;
  if (edgePipeline_ == nullptr || axisStyles_ == nullptr || frameContext.axes == nullptr) return;
  view_ = frameContext.view;
  static const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  BeginEdgeDrawing(frameIndex, false, kIdentity);
  const CMatrix4x4 viewProjection = ViewProjection();
  if (frameIndex < axisPool_.size()) axisPool_[frameIndex].clear();
  const CDesignCS& axes = *frameContext.axes;
  for (uint32_t i = 0; i < 3; ++i) {
    const auto& axis = axes.GetAxis(static_cast<int>(i));
    const CVector3d direction(axis.x, axis.y, axis.z);
    DrawAxisLine(viewProjection, axes.GetOrigin(), direction, 2 * i, frameIndex);
    DrawAxisLine(viewProjection, axes.GetOrigin(), CVector3d(-axis.x, -axis.y, -axis.z), 2 * i + 1, frameIndex);
  }
}

// Clipping runs in double precision and only the clipped ends are narrowed to float. A false
// result can also mean that the buffer or the command list was missing.
bool BackgroundRenderStage::DrawPiece(const CMatrix4x4& viewProjection, const double a[4], const double b[4],
                                      uint32_t frameIndex, std::vector<std::unique_ptr<rd::IVertexBuffer>>& pool) {
  CPoint3d start, end;
  if (!ClipToFrustum(viewProjection, a, b, start, end)) return false;
  mirova::gl::VertexCache line;
  line.Init(0, mirova::gl::kLineStrip, false);
  line.AddPosition(static_cast<float>(start.x), static_cast<float>(start.y), static_cast<float>(start.z));
  line.AddPosition(static_cast<float>(end.x), static_cast<float>(end.y), static_cast<float>(end.z));
  std::unique_ptr<rd::IVertexBuffer> buffer = MakeLineVertexBuffer(context.device, &line);
  rd::IPrimaryCommandList* list = PrimaryList(frameIndex);
  if (buffer == nullptr || list == nullptr) return false;
  list->BindVertexBuffer(buffer.get());
  // The line buffer holds 36 bytes for each vertex, so 216 bytes would be drawn as 6 vertices.
  list->Draw(static_cast<uint32_t>(buffer->GetVertexDataSize() / 36), 0, 1);
  // The command list only refers to the buffer, so the pool has to own it until this frame index
  // is recorded again.
  pool.push_back(std::move(buffer));
  return true;
}

void BackgroundRenderStage::DrawAxisLine(const CMatrix4x4& viewProjection, const CPoint3d& origin,
                                         const CVector3d& direction, uint32_t style, uint32_t frameIndex) {
  rd::IPrimaryCommandList* list = PrimaryList(frameIndex);
  if (list == nullptr || axisStyles_ == nullptr || frameIndex >= axisPool_.size()) return;
  const double a[4] = {origin.x, origin.y, origin.z, 1.0};
  // With w 0 the direction stands for the point at infinity, which makes a..b the whole half-axis
  // whatever the length of the direction.
  const double b[4] = {direction.x, direction.y, direction.z, 0.0};
  CPoint3d start, end;
  // The style is bound only for a piece that is drawn.
  if (!ClipToFrustum(viewProjection, a, b, start, end)) return;
  list->BindUniformSet(axisStyles_->GetSet(style), kLineStyleSet, 0);
  DrawPiece(viewProjection, a, b, frameIndex, axisPool_[frameIndex]);
}

// Guides are drawn when the walk reaches their group, not here. The callback captures this stage,
// which must stay alive for as long as the traversal can call it. Without an edge pipeline nothing
// is registered and the guides are left out.
void BackgroundRenderStage::BeginTraversal(SlugRenderTraversal& traversal) {
  const uint32_t frameIndex = traversal.GetFrameIndex();
  if (frameIndex < guidePool_.size()) guidePool_[frameIndex].clear();
  if (edgePipeline_ == nullptr) return;
  clipPlanes_->ResetToNone(nullptr, kClipSet);
  traversal.AddConstructionLineCallback(
      [this](SlugRenderTraversal& t, ConstructionLineGroup& group) { DrawConstructionLines(t, group); });
}

void BackgroundRenderStage::DrawConstructionLines(SlugRenderTraversal& traversal, ConstructionLineGroup& group) {
  const uint32_t frameIndex = traversal.GetFrameIndex();
  rd::IPrimaryCommandList* list = PrimaryList(frameIndex);
  if (list == nullptr || edgePipeline_ == nullptr || guideStyle_ == nullptr || frameIndex >= guidePool_.size()) return;
  // Guides of a component stand in its instance's frame: they are placed
  // and clipped to the view there.
  double placement[16];
  traversal.CurrentTransform().GetColumnMajor(placement);
  BeginEdgeDrawing(frameIndex, group.GetProperty().selected, placement);
  list->BindUniformSet(guideStyle_->GetSet(0), kLineStyleSet, 0);
  CMatrix4x4 modelMatrix, viewProjection;
  for (int k = 0; k < 16; ++k) modelMatrix.a[k] = placement[k];
  // Folding the placement into the matrix lets the guides be clipped in their own component's
  // coordinates. The clipped ends stay in that frame, and the placement bound above moves them
  // into the model.
  ViewProjection().Multiply(viewProjection, modelMatrix);
  auto& pool = guidePool_[frameIndex];
  const auto ray = [&](const CPoint3d& origin, double dx, double dy, double dz) {
    const double a[4] = {origin.x, origin.y, origin.z, 1.0};
    const double b[4] = {dx, dy, dz, 0.0};
    DrawPiece(viewProjection, a, b, frameIndex, pool);
  };
  for (const CConstructionLine* guide : group.GetItems()) {
    if (guide == nullptr) continue;
    const mirova::geometry::CBoundedLine3d& line = guide->GetBoundedLine();
    const auto& d = line.direction;
    mirova::geometry::CLine3d half;
    CPoint3d endPoint;
    // An unbounded line becomes two rays that meet at its origin. A single segment from -d to d
    // would have w 0 at both ends and at every point between, so it would contain no finite point.
    if (!line.IsStartBounded() && !line.IsEndBounded()) {
      ray(line.origin, d.x, d.y, d.z);
      ray(line.origin, -d.x, -d.y, -d.z);
    } else if (line.GetRay(half)) {
      ray(half.origin, half.direction.x, half.direction.y, half.direction.z);
    } else {
      // From the start point, which is the origin unless the segment was moved along its line.
      CPoint3d startPoint;
      line.GetStartPoint(startPoint);
      line.GetEndPoint(endPoint);
      const double a[4] = {startPoint.x, startPoint.y, startPoint.z, 1.0};
      const double b[4] = {endPoint.x, endPoint.y, endPoint.z, 1.0};
      DrawPiece(viewProjection, a, b, frameIndex, pool);
    }
  }
}

// Pushes and pops have to pair up, because each guide group is cut by whatever planes are on the
// stack when it is drawn. The stack is null when the edge shader could not be set up, and the
// calls are then ignored.
void BackgroundRenderStage::PushClipPlane(const double plane[4], uint32_t /*frameIndex*/) {
  // Bound with the next guide, the only thing here that section planes cut.
  if (clipPlanes_ != nullptr) clipPlanes_->PushPlane(nullptr, kClipSet, plane);
}

void BackgroundRenderStage::PopClipPlane(uint32_t /*frameIndex*/) {
  if (clipPlanes_ != nullptr) clipPlanes_->Pop(nullptr, kClipSet);
}

}  // namespace vellomar::graphics
