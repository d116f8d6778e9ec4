/*
 * Draws sketchy edges as textured triangle strips in window space. EdgeDrawerNPR turns an edge
 * group into polylines, one for a lone edge or a curve run, and DrawPolyline collects the frame's
 * settings into a StrokeContext. GenerateStrokes projects the points, samples the item buffer
 * along them and cuts the polyline into visible strokes, which EmitStroke shapes and draws.
 * polylineCounter_ ties this to the item buffer: it must be reset before the walk and advance just
 * as the ids do in EdgeDrawerNPRItemBuffer, or samples are compared with another edge's number.
 */
#include "graphics/classic/npr_strokes.h"

#include <algorithm>
#include <cmath>

#include "common/geometry/unit_vector3d.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/render_context.h"
#include "graphics/classic/render_stages.h"
#include "graphics/classic/renderer.h"
#include "graphics/classic/scene.h"
#include "graphics/classic/stage_timer.h"
#include "graphics/scene_graph/base_node.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

using mirova::geometry::CPoint3d;

namespace {

constexpr uint32_t kStrokeModelView = 5888;
constexpr uint32_t kStrokeProjection = 5889;
constexpr uint32_t kStrokeTriangleStrip = 5;
constexpr uint32_t kStrokeSourceAlpha = 770;
constexpr uint32_t kStrokeOneMinusSourceAlpha = 771;

CPoint3d StrokeLerp(const CPoint3d& a, const CPoint3d& b, double t) {
  return CPoint3d(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

// (a - from) . (b - to)
double StrokeDot(const CPoint3d& a, const CPoint3d& from, const CPoint3d& b, const CPoint3d& to) {
  return (a.x - from.x) * (b.x - to.x) + (a.y - from.y) * (b.y - to.y) + (a.z - from.z) * (b.z - to.z);
}

// Uses x and y alone; the window depth in z adds nothing to a stroke's length.
double StrokeLength(const CPoint3d& a, const CPoint3d& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Moves `point` along the window-plane direction from `from` to `toward` by
// `distance` (negative: away).
void StrokeMoveToward(CPoint3d& point, const CPoint3d& toward, double distance) {
  // The step is not limited by the gap between the points. From (0, 0) toward (3, 4) the gap is 5,
  // so a distance of 10 gives (6, 8) and -5 gives (-3, -4). Coincident points have no direction
  // and stay put.
  const double length = StrokeLength(point, toward);
  if (!(length > 0.0)) return;
  point.x += (toward.x - point.x) / length * distance;
  point.y += (toward.y - point.y) / length * distance;
}

}  // namespace

// The result is a divisor in GenerateStrokes, so it has to be positive: settings of 0 and -3 both
// give 1, a setting of 4 gives 4.
int32_t StrokeSampleSpacing(bool edgeStyleFlag) {
  const int32_t spacing = edgeStyleFlag ? mirova::NPREdge::GetItemBufferTestInterval()
                                        : mirova::NPREdge::GetItemBufferTestIntervalSlow();
  // A spacing edited to 0 or below would never advance.
  return std::max(spacing, 1);
}

// Divides each window-space segment into small cells and tests the middle of each cell against the
// item buffer. One stroke is gathered at a time; it runs on through joints and ends at a hidden
// sample, at a skipped segment or at the polyline's end.
void GenerateStrokes(StrokeContext& context, const std::vector<CPoint3d>& points, bool profile,
                     mirova::utils::CColor color) {
  const size_t n = points.size();
  if (n == 0 || context.edge == nullptr || context.view == nullptr || context.helper == nullptr ||
      context.matrices == nullptr)
    return;
  mirova::gl::IDrawingHelper& helper = *context.helper;
  int vx = 0, vy = 0, vw = 0, vh = 0;
  helper.GetViewport(&vx, &vy, &vw, &vh);
  double width = context.viewportWidth;
  double height = context.viewportHeight;
  if (context.viewportWidth == 0 && context.viewportHeight == 0) {
    width = vw - vx;
    height = vh - vy;
  }
  const double diagonal = std::sqrt(width * width + height * height);
  // Both lengths are fractions of the viewport diagonal, so they grow with the picture. A 1600 x
  // 1200 viewport has a diagonal of 2000: a dropout length of 0.01 gives 20, and a fade factor of
  // 3 then gives 60.
  const double dropout = context.edge->GetDropoutLength() * diagonal;
  const double fade = context.edge->GetDropoutLength() * context.edge->GetFadeFactor() * diagonal;
  const int32_t spacing = StrokeSampleSpacing(context.edgeStyleFlag);
  // A dropout of 20 at a spacing of 4 asks for 5 visible samples, unless kMinimumSamples is
  // larger.
  const int32_t minimumSamples = std::max(StrokeConstant::kMinimumSamples, static_cast<int32_t>(dropout / spacing));

  helper.PushMatrix(kStrokeProjection);
  helper.SetOrtho(kStrokeProjection, vx, vx + vw, vy, vy + vh, -1.0, 1.0);
  helper.PushMatrix(kStrokeModelView);
  helper.LoadIdentity(kStrokeModelView);
  // Covers the early return inside the segment loop too, so pushes and pops stay balanced.
  mirova::utils::ScopeExit matricesBack([&] {
    helper.PopMatrix(kStrokeModelView);
    helper.PopMatrix(kStrokeProjection);
  });

  const CViewDefinition& view = *context.view;
  const CPoint3d eye = view.GetCamera().Eye;
  const mirova::geometry::CUnitVector3d axis = view.GetCamera().GetDirection();
  // A point one view axis away from the eye. StrokeDot with the eye as both origins then yields a
  // point's distance along the view axis.
  const CPoint3d direction(eye.x + axis.x, eye.y + axis.y, eye.z + axis.z);
  const double nearPlane = view.GetNearPlane();
  const double farPlane = view.GetFarPlane();
  const bool depthCue = context.options != nullptr && context.options->GetDrawDepthQue();
  std::vector<CPoint3d> model(n);
  std::vector<double> depth(n, 1.0);
  std::vector<CPoint3d> window(n);
  for (size_t i = 0; i < n; ++i) {
    model[i] = context.matrices->LocalToModelPoint(points[i]);
    // The factor is 1 at the near distance and 0 at the far one: with planes at 10 and 110, a
    // point 35 from the eye gets 0.75. It is not clamped, so points outside that range go above 1
    // or below 0. Equal planes leave it at 1 instead of dividing by zero.
    if (depthCue && farPlane > nearPlane) {
      const double e = std::sqrt(StrokeDot(model[i], eye, model[i], eye));
      depth[i] = 1.0 - (e - nearPlane) / (farPlane - nearPlane);
    }
    view.WorldToScreen(model[i], window[i]);
  }

  // The stroke being gathered.
  bool open = false;
  int32_t samples = 0;
  bool startsInside = false;
  std::vector<CPoint3d> stroke;
  std::vector<double> strokeDepth;
  // Ends the open stroke, if there is one, and drops it when too few samples were visible.
  // endsInside tells EmitStroke that the polyline goes on past this end.
  auto close = [&](bool endsInside) {
    if (open && samples >= minimumSamples)
      EmitStroke(context, stroke, strokeDepth, dropout, fade, startsInside, endsInside, profile, color);
    open = false;
  };

  for (size_t k = 0; k + 1 < n; ++k) {
    const bool lastSegment = k + 2 == n;
    CPoint3d a = window[k], b = window[k + 1];
    double da = depth[k], db = depth[k + 1];
    const bool aBeyond = a.z > 1.0, bBeyond = b.z > 1.0;
    // With both ends out of range the segment is skipped, and an open stroke ends at the last
    // point it gathered.
    if (aBeyond && bBeyond) {
      close(true);
      continue;
    }
    if (aBeyond != bBeyond) {
      // The end behind the near plane is pulled onto a plane just before it.
      const double ta = StrokeDot(model[k], eye, direction, eye);
      const double tb = StrokeDot(model[k + 1], eye, direction, eye);
      const double target = nearPlane + StrokeConstant::kNearClipMargin;
      if (ta == tb) {
        close(true);
        continue;
      }
      // Distance along the axis is linear in t: with ta = -2, tb = 8 and a target of 1.5, t is
      // 0.35. The cut is made on the model points and then projected, because window positions
      // cannot be interpolated across the eye plane. The negated range test also turns away a NaN.
      const double t = (target - ta) / (tb - ta);
      if (!(t >= 0.0 && t <= 1.0)) {
        close(true);
        continue;
      }
      CPoint3d clipped;
      view.WorldToScreen(StrokeLerp(model[k], model[k + 1], t), clipped);
      const double dt = da + (db - da) * t;
      if (aBeyond) {
        a = clipped;
        da = dt;
      } else {
        b = clipped;
        db = dt;
      }
    }
    const double ox = context.regionOffset[0], oy = context.regionOffset[1];
    const double ax = a.x + ox, ay = a.y + oy, bx = b.x + ox, by = b.y + oy;
    // Skips a segment whose ends both lie beyond the same side. At width 800, ends at x = -20 and
    // -5 are skipped, while -20 and 30 are kept and left to the samples. The region offset enters
    // this test and the buffer lookup; the gathered points stay without it.
    if ((ax < 0 && bx < 0) || (ax > width && bx > width) || (ay < 0 && by < 0) || (ay > height && by > height)) {
      close(true);
      continue;
    }
    const double length = StrokeLength(a, b);
    // A lone segment this short yields no stroke, which saves the sampling. With more points, a
    // short segment may still be part of a long stroke.
    if (length < dropout && n == 2) return;
    // Gives at least one cell, even at length 0. Length 10 and spacing 4 give m = 3, with samples
    // at 1/6, 1/2 and 5/6. The extra pass i == m takes no sample and handles the segment's end.
    const int32_t m = static_cast<int32_t>(length / spacing + 1.0);
    for (int32_t i = 0; i <= m; ++i) {
      if (i < m) {
        const double t = (i + 0.5) / m;
        const CPoint3d sample = StrokeLerp(a, b, t);
        const bool visible = context.itemBuffer == nullptr ||
                             context.itemBuffer->IsVisible(sample.x + ox, sample.y + oy, context.counter);
        if (visible) {
          if (!open) {
            open = true;
            samples = 0;
            // When the polyline's first cell is visible the stroke begins at the very start;
            // otherwise it begins at the sample that opened it and counts as starting inside.
            const double t0 = (k == 0 && i == 0) ? 0.0 : t;
            startsInside = t0 != 0.0;
            stroke.assign(1, StrokeLerp(a, b, t0));
            strokeDepth.assign(1, da + (db - da) * t0);
          }
          ++samples;
          continue;
        }
      }
      if (!open) continue;
      // The segment ended with the stroke still open and another segment follows: the joint is
      // added and gathering goes on.
      if (i == m && !lastSegment) {
        stroke.push_back(b);
        strokeDepth.push_back(db);
        continue;
      }
      // The stroke ends on the border between the last visible cell and this one: with m = 3, a
      // hidden third cell (i = 2) gives t = 2/3. At i = 0 the joint is already the last point, and
      // adding it again would make a piece of no length.
      if (i > 0) {
        const double t = static_cast<double>(i) / m;
        stroke.push_back(StrokeLerp(a, b, t));
        strokeDepth.push_back(da + (db - da) * t);
      }
      // Reaching i == m on the last segment is a true end of the polyline; a hidden sample is a
      // cut inside it.
      close(!(i == m && lastSegment));
    }
  }
  close(false);
}

// The arrays are taken by value because the end points are moved here. That happens before
// measuring, so dropout, fade, texture choice and texture coordinates see the final shape.
void EmitStroke(StrokeContext& context, std::vector<CPoint3d> points, std::vector<double> depthFactors,
                double dropoutLength, double fadeLength, bool startsInside, bool endsInside, bool profile,
                mirova::utils::CColor color) {
  if (points.size() < 2 || context.edge == nullptr || context.helper == nullptr) return;
  mirova::gl::IDrawingHelper& helper = *context.helper;
  mirova::NPREdge& edge = *context.edge;
  // The textures are made by the first stroke that finds them missing.
  if (!edge.HasTextures()) edge.CreateTextures(helper);
  const double pixelScale = context.matrices != nullptr ? context.matrices->GetPixelScale() : 1.0;
  const double lineWidth = helper.GetLineWidth();
  const size_t last = points.size() - 1;

  // The halo pulls back ends that were cut inside the polyline; the extension below lengthens ends
  // that are the polyline's own. The two flags decide, so an end gets one or the other, not both.
  if (edge.GetUseHalo()) {
    const double halo = edge.GetHaloLength() * pixelScale;
    if (startsInside) StrokeMoveToward(points[0], points[1], halo);
    if (endsInside)
      StrokeMoveToward(points[last], points[last - 1],
                       std::min(halo, 0.5 * StrokeLength(points[last - 1], points[last])));
  }
  if (context.options != nullptr && context.options->GetExtendLines()) {
    const double extension = context.options->GetLineExtension() * pixelScale;
    if (!startsInside)
      StrokeMoveToward(points[0], points[1], -std::min(extension, 0.5 * StrokeLength(points[0], points[1])));
    if (!endsInside) StrokeMoveToward(points[last], points[last - 1], -extension);
  }

  std::vector<double> lengths(last);
  std::vector<CPoint3d> directions(last);
  double total = 0.0;
  for (size_t k = 0; k < last; ++k) {
    lengths[k] = StrokeLength(points[k], points[k + 1]);
    // Coincident points get a zero direction in place of a division by zero.
    const double inverse = lengths[k] > 0.0 ? 1.0 / lengths[k] : 0.0;
    directions[k] = CPoint3d((points[k + 1].x - points[k].x) * inverse, (points[k + 1].y - points[k].y) * inverse, 0);
    total += lengths[k];
  }
  if (total < dropoutLength) return;
  // With a dropout of 20 and a fade of 60, a total of 30 gives an alpha of 0.25, and from 60 on
  // the colour keeps its own alpha. The return above keeps the ratio from going below 0, and the
  // second condition keeps the divisor positive.
  if (total < fadeLength && fadeLength > dropoutLength)
    color.SetAlpha((total - dropoutLength) / (fadeLength - dropoutLength));

  helper.Color(color);
  const uint32_t texture = edge.GetTextureId(total, static_cast<uint32_t>(context.counter));
  // Without a prototype to show the stroke is drawn plain.
  const bool texturing = helper.IsTexturingEnabled();
  if (texture == 0) helper.SetTexturingEnabled(false);
  mirova::utils::ScopeExit texturingBack([&] {
    if (texture == 0) helper.SetTexturingEnabled(texturing);
  });
  helper.BindTexture(static_cast<int>(texture));

  const bool depthCue = context.options != nullptr && context.options->GetDrawDepthQue();
  const double halfWidth = edge.GetWidth() / 2.0;
  const double viewportHeight =
      context.view != nullptr ? static_cast<int32_t>(context.view->GetViewportHeight()) : 0.0;
  helper.Begin(kStrokeTriangleStrip);
  double along = 0.0;
  for (size_t k = 0; k < last; ++k) {
    double w0 = 1.0, w1 = 1.0;
    if (depthCue) {
      // depthFactors runs parallel to points, so two segments that meet agree on the width at
      // their joint.
      w0 = StrokeConstant::kDepthCueScale * depthFactors[k] + StrokeConstant::kDepthCueOffset;
      w1 = StrokeConstant::kDepthCueScale * depthFactors[k + 1] + StrokeConstant::kDepthCueOffset;
    }
    if (profile) {
      // Outline strokes are held to a least width however far away they are; others may get
      // thinner.
      w0 = std::max(w0, StrokeConstant::kProfileWidthFloor);
      w1 = std::max(w1, StrokeConstant::kProfileWidthFloor);
    }
    // An edge width of 4, a weight of 1 and a line width of 1.5 give a half width of 3, so a
    // stroke 6 across.
    const double h0 = halfWidth * w0 * lineWidth;
    const double h1 = halfWidth * w1 * lineWidth;
    const double length = lengths[k];
    const CPoint3d& d = directions[k];
    // The number of pieces, at least 1, so the division by q below is defined. With an edge width
    // of 4, a length of 20 gives 20 / 8 + 1.5 = 4 pieces of 5 each.
    const int32_t q = static_cast<int32_t>(length / (2.0 * edge.GetWidth()) + 1.5);
    // Later segments start at 1 because the previous one has already put the pair at the joint
    // into the strip.
    for (int32_t j = k > 0 ? 1 : 0; j <= q; ++j) {
      const double t = static_cast<double>(j) / q;
      const double r = h0 + t * (h1 - h0);
      const CPoint3d c(points[k].x + d.x * length * t, points[k].y + d.y * length * t, 0);
      double nx = -d.y, ny = d.x;
      if (j == q && k + 1 < last) {
        // At a joint the strip turns with the mean of the two directions.
        double sx = d.x + directions[k + 1].x, sy = d.y + directions[k + 1].y;
        const double norm = std::hypot(sx, sy);
        // Directions that cancel out, as when the line turns straight back, have no mean, and the
        // segment's own normal stays. For (1, 0) followed by (0, 1) the normal becomes about
        // (-0.71, 0.71).
        if (norm > 0.0) {
          sx /= norm;
          sy /= norm;
          nx = -sy;
          ny = sx;
        }
      }
      // Runs from 0 to 1 over the whole stroke, so the joint after a segment of 30 with 10 still
      // to come gets 0.75.
      const double s = total > 0.0 ? (along + length * t) / total : 0.0;
      helper.TexCoord(s, 0.0);
      // Window y runs down while the projection set by GenerateStrokes runs up, hence the flip: in
      // a viewport 600 high, y = 100 is drawn at 500.
      helper.Vertex(c.x + r * nx, viewportHeight - (c.y + r * ny), StrokeConstant::kVertexDepth);
      helper.TexCoord(s, 1.0);
      helper.Vertex(c.x - r * nx, viewportHeight - (c.y - r * ny), StrokeConstant::kVertexDepth);
    }
    along += length;
  }
  helper.End();
}

// Has to count like EdgeDrawerNPRItemBuffer::DrawEdgeGroup. The counter moves on after each
// polyline, even if DrawPolyline drew nothing, and a skipped soft edge or run leaves it alone. A
// change to the skipping or the order in one loop needs the same change in the other.
void EdgeDrawerNPR::DrawEdgeGroup(EdgeGroup& group) {
  if (!ShouldDrawGroup(group)) return;
  mirova::gl::IDrawingHelper* helper = GetTraversal()->GetDrawingHelper();
  if (helper == nullptr) return;
  const EdgeProperty& property = group.GetProperty();
  const mirova::utils::CColor groupColor = GetEdgeColor(property);
  const mirova::utils::CColor saved = helper->GetColor();
  mirova::utils::ScopeExit colorBack([&] { helper->Color(saved); });
  helper->Color(groupColor);
  const bool profilesOnly = property.soft;
  std::vector<CurveRun> runs;
  for (const CEdge* edge : group.GetItems()) {
    if (edge == nullptr) continue;
    // A packed group colour of zero stands for colouring by axis: edges are then drawn one by one,
    // each in its axis colour, and curves are not followed.
    const CCurve* curve = groupColor.GetPacked() != 0 ? edge->GetCurve() : nullptr;
    if (curve == nullptr) {
      const bool profile = IsProfile(edge);
      if (profilesOnly && !profile) continue;
      DrawPolyline({edge}, profile, groupColor.GetPacked() != 0 ? groupColor : GetAxisColor(edge));
      ++polylineCounter_;
      continue;
    }
    if (edge->GetCurveFirstEdge() != edge) continue;
    SplitCurveIntoRuns(*curve, runs);
    for (const CurveRun& run : runs) {
      if (profilesOnly && !run.profile) continue;
      DrawPolyline(run.edges, run.profile, groupColor);
      ++polylineCounter_;
    }
  }
}

void EdgeDrawerNPR::DrawPolyline(const std::vector<const CEdge*>& edges, bool profile, mirova::utils::CColor color) {
  SceneGraph* graph = GetTraversal()->GetSceneGraph();
  const DrawerContext drawer(*this);
  if (graph == nullptr || !drawer.IsValid()) return;
  StrokeContext context;
  context.view = graph->GetViewDefinition();
  context.matrices = &graph->GetMatrixState();
  context.helper = GetTraversal()->GetDrawingHelper();
  // Without a present buffer the pointer is null, and GenerateStrokes counts each sample as
  // visible.
  context.itemBuffer = itemBuffer_ != nullptr && itemBuffer_->IsPresent() ? itemBuffer_ : nullptr;
  context.counter = polylineCounter_;
  CVellomarModel* model = graph->GetModel();
  CQdxStyle* style = model != nullptr && model->GetStyleManager() != nullptr
                         ? model->GetStyleManager()->GetActiveStyle()
                         : nullptr;
  // With no active style this is null, and GenerateStrokes then draws nothing.
  context.edge = style != nullptr ? style->GetStyle().GetNPREdge() : nullptr;
  context.options = &drawer.Options();
  const FrameParams& params = graph->GetFrameParams();
  context.viewportWidth = params.viewportWidth;
  context.viewportHeight = params.viewportHeight;
  context.regionOffset[0] = params.regionOffset[0];
  context.regionOffset[1] = params.regionOffset[1];
  context.edgeStyleFlag = params.edgeStyleFlag;
  CurveRun run;
  run.edges = edges;
  // Edges that do not connect give no points and so no stroke. The least width for outlines
  // applies when the options ask for silhouettes as well.
  GenerateStrokes(context, GetRunPoints(run), profile && drawer.Options().GetDrawSilhouettes(), color);
}

void NPREdgesTraversal::Begin() {
  RecursiveTraversalImmediate::Begin();
  // The drawer calls through its traversal without a null test, so this has to come before the
  // first Visit.
  edgeDrawer_.SetTraversal(this);
}

bool NPREdgesTraversal::ShouldVisit(BaseNode* node) { return (node->GetType() & kVisitMask) != 0; }

void NPREdgesTraversal::Visit(BaseNode* node) {
  if (node == nullptr) return;
  if (node->GetType() == NodeKind::kEdgeGroup) {
    edgeDrawer_.DrawEdgeGroup(static_cast<EdgeGroup&>(*node));
    return;
  }
  RecursiveTraversalImmediate::Visit(node);
}

bool NPREdgesRenderStage::ShouldRender(const RenderContext& context) {
  const CRenderingOptions* options = context.GetRenderingOptions();
  if (options == nullptr || options->GetEdgeType() != 1) return false;
  // The scene's frame parameters win; the context's own mask serves while the stage has no scene.
  const int32_t detailMask =
      GetScene() != nullptr ? GetScene()->GetSceneGraph().GetFrameParams().detailMask : context.params.detailMask;
  return NeedsFancyEdges(detailMask, *options);
}

void NPREdgesRenderStage::Render(const RenderContext& context) {
  StageTimer timer(context, StageEntry::kNPREdges);
  mirova::gl::IDrawingHelper* helper = context.drawingHelper;
  Scene* scene = GetScene();
  if (helper == nullptr || scene == nullptr) return;
  // Counterpart of ResetIds in the item buffer stage; without it the count would run on from the
  // last frame and miss the ids in the buffer.
  traversal_.GetEdgeDrawer().ResetCounter();
  traversal_.GetEdgeDrawer().SetItemBuffer(itemBuffer_);
  // Strokes are drawn whole: no section plane clips them.
  SectionClipState& clip = scene->GetSceneGraph().GetSectionClip();
  const bool clipping = clip.IsEnabled();
  clip.SetEnabled(false);

  const bool depthTest = helper->IsDepthTestEnabled();
  const uint32_t cull = helper->GetCullFace();
  const bool lighting = helper->IsLightingEnabled();
  const bool texturing = helper->IsTexturingEnabled();
  const bool blend = helper->IsBlendEnabled();
  uint32_t blendSource = 0, blendDestination = 0;
  helper->GetBlendFunc(&blendSource, &blendDestination);
  mirova::utils::ScopeExit restore([&] {
    clip.SetEnabled(clipping);
    helper->SetBlendFunc(blendSource, blendDestination);
    helper->SetBlendEnabled(blend);
    helper->SetTexturingEnabled(texturing);
    // EmitStroke leaves its last texture bound, so the binding is cleared here.
    helper->BindTexture(0);
    helper->SetLightingEnabled(lighting);
    helper->SetCullFace(cull);
    helper->SetDepthTestEnabled(depthTest);
  });
  // The item buffer samples have already decided what is hidden, and the strokes share one
  // constant vertex depth, so a depth test could not tell them apart.
  helper->SetDepthTestEnabled(false);
  // Strips run in any direction across the window, so their winding carries no meaning and neither
  // side may be culled.
  helper->SetCullFace(0);
  helper->SetLightingEnabled(false);
  helper->SetTexturingEnabled(true);
  helper->SetBlendEnabled(true);
  // The strokes fade in through their colour's alpha and the images' alpha.
  helper->SetBlendFunc(kStrokeSourceAlpha, kStrokeOneMinusSourceAlpha);
  scene->Traverse(traversal_);
}

}  // namespace vellomar::graphics
