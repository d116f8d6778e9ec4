/*
 * Turns edges one at a time into line segments grouped by drawing style, adding profile widths,
 * depth cue, extensions, line ends and jitter as the options ask. Init comes first; AddEdge or
 * AddProfileEdge then sends each edge either to AddPlainSoft or to AddFancyEdge, which fills a
 * Record and lets the Apply steps change its key and end points. The resulting segments go through
 * AddSegment into an EdgeSegmentMap with one list per EdgeStyleKey. That map stores only a
 * segment's number while it equals one in a given line array, and coordinates otherwise.
 */
#include "graphics/classic/edge_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "common/gl/vertex_cache.h"
#include "common/utils/random.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/steady_profiles.h"
#include "model/components/component.h"
#include "model/components/layer.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/custom_line_style.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

namespace edgeeffectsdetail {

using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

// Same values as DrawerStipple::kDashed and kFineDashed, so soft and hidden edges are dashed alike
// with and without the effects.
constexpr uint16_t kSoftPattern = 0x0F0F;
constexpr uint16_t kHiddenPattern = 0x3333;
// Sine and cosine of 45 degrees, compared with components and dot products of unit vectors, so no
// angle has to be worked out.
constexpr double kFortyFiveDegrees = 0.7071067811;

double Length(const CVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

CVector3d Scaled(const CVector3d& v, double s) { return CVector3d(v.x * s, v.y * s, v.z * s); }

// A zero vector comes back unchanged instead of being divided by zero, so an edge without length
// has direction 0.
CVector3d Unit(const CVector3d& v) {
  const double length = Length(v);
  return length > 0 ? Scaled(v, 1.0 / length) : v;
}

// One row serves all cue widths from its own up to the next wider row. Each pair is an upper bound
// of the depth fraction, not included, and the line width below it.
struct DepthCueRow {
  int32_t width;
  std::vector<std::pair<float, double>> bounds;
};

// Rows must run from wide to narrow and bounds from small to large, because GetDepthCueWidth takes
// the first match in both.
const std::vector<DepthCueRow>& DepthCueTable() {
  static const std::vector<DepthCueRow> table = {
      {10, {{0.05f, 10}, {0.1f, 9}, {0.15f, 8}, {0.2f, 7}, {0.25f, 6}, {0.3f, 5}, {0.4f, 4}, {0.5f, 3}, {0.6f, 2}}},
      {9, {{0.1f, 9}, {0.15f, 8}, {0.2f, 7}, {0.25f, 6}, {0.3f, 5}, {0.35f, 4}, {0.4f, 3}, {0.5f, 2}}},
      {8, {{0.1f, 8}, {0.2f, 7}, {0.25f, 6}, {0.3f, 5}, {0.35f, 4}, {0.4f, 3}, {0.5f, 2}}},
      {7, {{0.1f, 7}, {0.17f, 6}, {0.25f, 5}, {0.32f, 4}, {0.4f, 3}, {0.5f, 2}}},
      {6, {{0.1f, 6}, {0.2f, 5}, {0.3f, 4}, {0.4f, 3}, {0.5f, 2}}},
      {5, {{0.15f, 5}, {0.25f, 4}, {0.35f, 3}, {0.5f, 2}}},
      {4, {{0.15f, 4}, {0.35f, 3}, {0.5f, 2}}},
      {2, {{0.25f, 3}, {0.5f, 2}}},
  };
  return table;
}

}  // namespace edgeeffectsdetail

// Orders keys field by field. Two keys that differ only in a field left out here would count as
// equivalent and share one segment list, so a new style field has to be compared too.
bool EdgeStyleKey::operator<(const EdgeStyleKey& other) const {
  if (color != other.color) return color < other.color;
  if (stipple != other.stipple) return stipple < other.stipple;
  if (width != other.width) return width < other.width;
  if (stippleFactor != other.stippleFactor) return stippleFactor < other.stippleFactor;
  if (profileWidth != other.profileWidth) return profileWidth < other.profileWidth;
  if (depthCueWidth != other.depthCueWidth) return depthCueWidth < other.depthCueWidth;
  if (endFactor != other.endFactor) return endFactor < other.endFactor;
  return isProfile < other.isProfile;
}

double GetDepthCueWidth(int32_t w, float c) {
  if (w <= 1) return 1.0;
  for (const edgeeffectsdetail::DepthCueRow& row : edgeeffectsdetail::DepthCueTable()) {
    if (w < row.width) continue;
    for (const auto& [bound, width] : row.bounds)
      if (c < bound) return width;
    return 1.0;
  }
  return 1.0;
}

// Must return true before edges are added: the other methods use options, matrices and path
// without testing them. The remembered layer style is dropped because it may come from another
// model or path.
bool EdgeEffects::Init(CVellomarModel* model, MatrixState* matrices, InstancePathState* path) {
  model_ = model;
  options_ = model != nullptr ? model->GetRenderingOptions() : nullptr;
  matrices_ = matrices;
  path_ = path;
  lastTagStyle_ = TagStyle();
  recomputedProfiles_ = 0;
  pathHidden_ = false;
  defaultTag_ = nullptr;
  if (path_ != nullptr) {
    const CLayer* pathTag = path_->GetLayer();
    pathHidden_ = path_->IsHiddenInherited() || (!path_->IsAtRoot() && pathTag != nullptr && pathTag->IsHidden());
  }
  if (model_ != nullptr && model_->GetRootComponent() != nullptr && model_->GetRootComponent()->GetLayerManager())
    defaultTag_ = model_->GetRootComponent()->GetLayerManager()->GetDefaultLayer();
  return options_ != nullptr && matrices_ != nullptr && path_ != nullptr;
}

bool EdgeEffects::IsProfile(CEdge* edge) {
  if (steadyProfiles_ != nullptr) return steadyProfiles_->IsProfile(*matrices_, edge, item_, recomputedProfiles_);
  return matrices_->IsProfileEdge(edge);
}

// Draws a soft edge that is no profile, and only if it is selected or hidden geometry is shown.
// The key gets just colour and dashes, so widths, cue, extensions and jitter do not touch it.
void EdgeEffects::AddPlainSoft(CEdge* edge, EdgeSegmentMap& map) {
  if (!edge->IsSelected() && !options_->GetDrawHiddenGeometry()) return;
  EdgeStyleKey key;
  key.color = color_.GetPacked();
  key.stipple = mirova::gl::LineStipplePattern(edgeeffectsdetail::kSoftPattern);
  AddSegment(key, edge->GetStartVertex()->GetPosition(), edge->GetEndVertex()->GetPosition(), map);
}

void EdgeEffects::AddEdge(CEdge* edge, EdgeSegmentMap* map) {
  if (edge == nullptr || map == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr)
    return;
  if (edge->IsSoft()) {
    // Asks for the profile only when profiles are wanted, which spares the view test for other
    // soft edges.
    if ((!profilesOnly_ && !options_->GetDrawSilhouettes()) || !IsProfile(edge)) {
      AddPlainSoft(edge, *map);
      return;
    }
    // With edge type 1 soft profiles are left out here, unless this run collects profiles only.
    if (options_->GetEdgeType() == 1 && !profilesOnly_) return;
  }
  AddFancyEdge(edge, *map);
}

// Handles the edge as soft without asking it, with the same outcome as AddEdge has for a soft
// edge.
void EdgeEffects::AddProfileEdge(CEdge* edge, EdgeSegmentMap* map) {
  if (edge == nullptr || map == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr)
    return;
  if ((profilesOnly_ || options_->GetDrawSilhouettes()) && IsProfile(edge)) {
    if (!(options_->GetEdgeType() == 1 && !profilesOnly_)) AddFancyEdge(edge, *map);
    return;
  }
  AddPlainSoft(edge, *map);
}

// The hidden dashes take precedence: a hidden edge, or one on a hidden path, never gets its line
// style.
EdgeEffects::Record EdgeEffects::Prepare(CEdge* edge) {
  Record record;
  record.edge = edge;
  record.key.color = color_.GetPacked();
  if (edge->IsHiddenFlagSet() || pathHidden_) {
    record.key.stipple = mirova::gl::LineStipplePattern(edgeeffectsdetail::kHiddenPattern);
  } else if (options_->GetLineStyleEdges()) {
    // An edge of the default tag holds none: asking it for its tag would
    // look the model's default up again for each edge.
    const CLayer* tag = edge->HasNoLayer() ? nullptr : edge->GetLayer();
    ApplyLineStyle(tag != nullptr ? tag : defaultTag_, record.key);
  }
  record.start = edge->GetStartVertex()->GetPosition();
  record.end = edge->GetEndVertex()->GetPosition();
  // Only extensions, the depth cue and line ends measure the edge: a large
  // model's every frame at full detail takes its edges here, mostly with
  // none of them on.
  if (options_->GetExtendLines() || options_->GetDrawDepthQue() || options_->GetDrawLineEnds()) {
    // Outside this condition middle, length and direction keep their initial values. The steps
    // that read them test their own option first, so a new step that measures the edge must be
    // added to the condition.
    record.mid = edge->GetMidpoint();
    const mirova::geometry::CVector3d d = record.end - record.start;
    record.length = edgeeffectsdetail::Length(d);
    record.direction = edgeeffectsdetail::Unit(d);
  }
  return record;
}

// Remembers the result for the last layer, as neighbouring edges often share one. The path's style
// is part of that result but the layer alone is compared, so the path's style must not change
// between two calls of Init.
void EdgeEffects::ApplyLineStyle(const CLayer* tag, EdgeStyleKey& key) {
  TagStyle& known = lastTagStyle_;
  // The separate flag is needed because a null layer is a valid entry and cannot stand for
  // "nothing remembered".
  if (!known.known || known.tag != tag) {
    known = TagStyle();
    known.tag = tag;
    known.known = true;
    const CCustomLineStyle* style = tag != nullptr ? tag->GetLineStyle() : nullptr;
    if (style == nullptr) style = path_->GetLineStyle();
    if (style != nullptr) {
      const mirova::gl::LineStipplePattern pattern = style->GetStipple().GetPatternKey();
      // Solid and default patterns leave the key as it is, including width and stipple factor;
      // only a dashed style passes these on.
      if (pattern.GetCount() != 0 && pattern != mirova::gl::LineStipplePattern(0xFFFF) &&
          pattern != CLineStipple::DefaultPattern()) {
        known.dashed = true;
        known.stipple = pattern;
        if (style->GetWidth().GetWidth() != 0.0) known.width = style->GetWidth().GetWidth();
        if (style->GetStippleScale() != 0.0) known.stippleFactor = style->GetStippleScale();
      }
    }
  }
  if (!known.dashed) return;
  key.stipple = known.stipple;
  key.width = known.width;
  key.stippleFactor = known.stippleFactor;
}

// Returns whether the edge is a drawn profile, which AddFancyEdge also uses to keep it in display
// mode 0. A silhouette width of 0 is raised to 1.
bool EdgeEffects::ApplyProfileWidth(Record& record) {
  if (!options_->GetDrawSilhouettes() || !IsProfile(record.edge)) return false;
  record.key.profileWidth = std::max(1.0, static_cast<double>(options_->GetSilhouetteWidth()));
  record.key.isProfile = 1;
  return true;
}

// The distance is taken from the eye to the middle of the edge, so the whole edge gets one width
// however far it runs into the depth.
bool EdgeEffects::ApplyDepthCue(Record& record) {
  const int32_t w = options_->GetDepthQueWidth();
  if (!options_->GetDrawDepthQue() || w <= 1) return false;
  const mirova::geometry::CPoint3d eye = matrices_->ModelToEyePoint(record.mid);
  const float distance = static_cast<float>(std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z));
  record.key.depthCueWidth = GetDepthCueWidth(w, matrices_->DepthFraction(distance));
  return true;
}

// Lengthens the edge by some pixels past its corners. An end qualifies only where another edge
// meets it, and within a curve only at the curve's first or last edge.
bool EdgeEffects::ApplyExtensions(Record& record) {
  if (!options_->GetExtendLines()) return false;
  CEdge* edge = record.edge;
  const CCurve* curve = edge->GetCurve();
  const bool startOK = edge->GetStartVertex()->GetEdgeCount() >= 2 && (curve == nullptr || edge->GetCurveFirstEdge() == edge);
  const bool endOK = edge->GetEndVertex()->GetEdgeCount() >= 2 && (curve == nullptr || edge->GetCurveLastEdge() == edge);
  if (!startOK && !endOK) return false;
  const mirova::geometry::CVector3d eyeDirection = matrices_->ModelToEyeVector(record.direction);
  // Edges within 45 degrees of the viewing direction look strongly shortened and are not extended:
  // an eye z of 0.8 stops here, 0.5 goes on.
  if (std::fabs(eyeDirection.z) > edgeeffectsdetail::kFortyFiveDegrees) return false;
  const int32_t n = options_->GetLineExtension();
  if (n <= 0) return false;
  // Both extensions together may not exceed the edge. With n = 5 and a pixel of 0.1 the edge must
  // measure at least 1.0.
  if (2.0 * n * matrices_->PixelsToModelSize(1, record.mid) > record.length) return false;
  // Looks for the first edge at the vertex that crosses this one at more than 45 degrees, skipping
  // pieces of the same curve. Nearly straight continuations do not count as a corner.
  auto extension = [&](CVertex* vertex, mirova::geometry::CVector3d& out) {
    for (int i = 0; i < vertex->GetEdgeCount(); ++i) {
      CEdge* other = vertex->GetEdgeAt(i);
      if (other == edge || (curve != nullptr && other->GetCurve() == curve)) continue;
      const mirova::geometry::CVector3d od =
          edgeeffectsdetail::Unit(other->GetEndVertex()->GetPosition() - other->GetStartVertex()->GetPosition());
      const double cosine = od.x * record.direction.x + od.y * record.direction.y + od.z * record.direction.z;
      if (std::fabs(cosine) >= edgeeffectsdetail::kFortyFiveDegrees) continue;
      // Measured anew at the vertex, since with perspective a pixel covers a different length at
      // each end.
      const mirova::geometry::CVector3d v =
          edgeeffectsdetail::Scaled(record.direction, matrices_->PixelsToModelSize(n, vertex->GetPosition()));
      if (edgeeffectsdetail::Length(v) > record.length / 2) return false;
      out = v;
      return true;
    }
    return false;
  };
  bool moved = false;
  mirova::geometry::CVector3d v;
  if (startOK && extension(edge->GetStartVertex(), v)) {
    record.start = record.start - v;
    moved = true;
  }
  if (endOK && extension(edge->GetEndVertex(), v)) {
    record.end = record.end + v;
    moved = true;
  }
  // Updated only after both ends, so each end was checked against the original length. The
  // direction stays, because the ends moved along it.
  if (moved) {
    record.mid = mirova::geometry::CPoint3d((record.start.x + record.end.x) / 2, (record.start.y + record.end.y) / 2,
                                            (record.start.z + record.end.z) / 2);
    record.length = edgeeffectsdetail::Length(record.end - record.start);
  }
  return moved;
}

// Lays a short stroke over the edge from its end inward, hence the reversed direction at the end
// point.
void EdgeEffects::AddLineEnd(const Record& record, bool atEnd, EdgeSegmentMap& map) {
  const mirova::geometry::CPoint3d p = atEnd ? record.end : record.start;
  const mirova::geometry::CVector3d d = atEnd ? edgeeffectsdetail::Scaled(record.direction, -1.0) : record.direction;
  mirova::geometry::CVector3d v = edgeeffectsdetail::Scaled(d, matrices_->PixelsToModelSize(options_->GetLineEndWidth(), p));
  const double squared = v.x * v.x + v.y * v.y + v.z * v.z;
  const double length = squared <= 1e-20 ? 0.0 : std::sqrt(squared);
  // Limits the stroke to a third of the edge so that the two never meet: an edge of 9 with a
  // stroke of 4 scales it by 3/4 to 3.
  if (length > record.length / 3) v = length > 0 ? edgeeffectsdetail::Scaled(v, record.length / 3 / length) : v;
  EdgeStyleKey key = record.key;
  // Sets the key apart from the edge's own, so the strokes are collected in a list of their own.
  key.endFactor = 2.0;
  if (options_->GetJitterEdges())
    AddJittered(key, p, p + v, map);
  else
    AddSegment(key, p, p + v, map);
}

bool EdgeEffects::AddLineEnds(const Record& record, EdgeSegmentMap& map) {
  if (!options_->GetDrawLineEnds() || options_->GetLineEndWidth() <= 1) return false;
  CEdge* edge = record.edge;
  bool atStart = true;
  bool atEnd = true;
  if (const CCurve* curve = edge->GetCurve()) {
    CEdge* first = edge->GetCurveFirstEdge();
    CEdge* last = edge->GetCurveLastEdge();
    // A closed curve has no ends to mark.
    if (curve->IsClosed(false)) return false;
    atStart = first == edge || last == edge;
    atEnd = atStart;
    // Only the curve's own two ends.
    if (atStart && first != last) {
      // An edge that runs against its curve has the curve's start at its own end vertex, so the
      // two vertices change places.
      const CVertex* curveStart = first->RunsAgainstCurve() ? first->GetEndVertex() : first->GetStartVertex();
      const CVertex* curveEnd = last->RunsAgainstCurve() ? last->GetStartVertex() : last->GetEndVertex();
      atStart = edge->GetStartVertex() == curveStart || edge->GetStartVertex() == curveEnd;
      atEnd = edge->GetEndVertex() == curveStart || edge->GetEndVertex() == curveEnd;
    }
  }
  if (atStart) AddLineEnd(record, false, map);
  if (atEnd) AddLineEnd(record, true, map);
  return atStart || atEnd;
}

void EdgeEffects::AddFancyEdge(CEdge* edge, EdgeSegmentMap& map) {
  Record record = Prepare(edge);
  // Must run first, as it both writes the profile width into the key and decides whether the edge
  // survives display mode 0.
  if (!ApplyProfileWidth(record) && options_->GetEdgeDisplayMode() == 0 && !edge->IsSelected()) return;
  // Goes before the depth cue and line ends, which work from the middle, end points and length it
  // may move.
  ApplyExtensions(record);
  ApplyDepthCue(record);
  if (options_->GetJitterEdges())
    AddJittered(record.key, record.start, record.end, map);
  else
    AddSegment(record.key, record.start, record.end, map);
  AddLineEnds(record, map);
}

// Replaces a line by up to three slightly displaced copies, their number set by its length in
// window pixels.
void EdgeEffects::AddJittered(const EdgeStyleKey& key, const mirova::geometry::CPoint3d& p,
                              const mirova::geometry::CPoint3d& q, EdgeSegmentMap& map) {
  const mirova::geometry::CPoint3d wp = matrices_->ModelToWindow(p);
  const mirova::geometry::CPoint3d wq = matrices_->ModelToWindow(q);
  const double a = std::hypot(wq.x - wp.x, wq.y - wp.y);
  if (a < 1.0) return;
  int b = static_cast<int>(a * 0.1);
  // Lines under 10 pixels are drawn once or not at all by a random draw, which thins out short
  // pieces: the draw must exceed 2 of at most their length.
  if (b <= 0) {
    if (mirova::utils::RandomDouble(0, a) > 2) AddSegment(key, p, q, map);
    return;
  }
  const double r = mirova::utils::RandomDouble(0, a);
  b = std::min(b, 2);
  const double c = matrices_->PixelsToModelSize(b, p);
  const double d = matrices_->PixelsToModelSize(b, q);
  // At 15 pixels b is 1 and a draw above 10 adds a second copy. At 50 pixels b is cut from 5 to 2,
  // giving two or three copies.
  const int copies = b + (r > 10 ? 1 : 0);
  for (int i = 0; i < copies; ++i) {
    const mirova::geometry::CPoint3d pp(p.x + mirova::utils::RandomInt(-1, 1) * c, p.y + mirova::utils::RandomInt(-1, 1) * c,
                                        p.z + mirova::utils::RandomInt(-1, 1) * c);
    const mirova::geometry::CPoint3d qq(q.x + mirova::utils::RandomInt(-1, 1) * d, q.y + mirova::utils::RandomInt(-1, 1) * d,
                                        q.z + mirova::utils::RandomInt(-1, 1) * d);
    AddSegment(key, pp, qq, map);
  }
}

// Falls back to storing coordinates when the array does not hold plain segments or its segment
// numbers do not fit 32 bits. The array is only borrowed and has to outlive the map.
EdgeSegmentMap::EdgeSegmentMap(size_t segmentRoom, const mirova::gl::VertexCache* lines)
    : segmentRoom_(segmentRoom),
      lines_(lines != nullptr && lines->HoldsPlainSegments() &&
                     lines->GetVertexCount() / 2 <= std::numeric_limits<uint32_t>::max()
                 ? lines
                 : nullptr) {}

void EdgeSegmentMap::Add(const EdgeStyleKey& key, const mirova::geometry::CPoint3d& p,
                         const mirova::geometry::CPoint3d& q) {
  // Consecutive segments often share a style, so the last list is tried before searching. The
  // pointer relies on lists staying in place while others are added.
  if (last_ == nullptr || !(last_->first == key)) {
    auto [at, added] = lists_.try_emplace(key);
    if (added) {
      if (lines_ != nullptr)
        at->second.numbers.reserve(segmentRoom_);
      else
        at->second.points.reserve(6 * segmentRoom_);
    }
    last_ = &*at;
  }
  Segments& segments = last_->second;
  const float ends[6] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z),
                         static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
  if (lines_ != nullptr && segments.points.empty()) {
    // Six floats make a segment, so item 4 starts at float 24. The bytes must match exactly; an
    // extended or jittered segment differs and is stored by its coordinates.
    if (item_ < lines_->GetVertexCount() / 2 &&
        std::memcmp(lines_->GetData().data() + 6 * item_, ends, sizeof(ends)) == 0) {
      segments.numbers.push_back(static_cast<uint32_t>(item_));
      return;
    }
    // A list holds either numbers or points. The first segment that does not match converts those
    // before it, which keeps their order, and all later ones are added as points.
    ToPoints(segments);
  }
  segments.points.insert(segments.points.end(), std::begin(ends), std::end(ends));
}

std::vector<float> EdgeSegmentMap::PointsOf(const Segments& segments) const {
  if (segments.numbers.empty() || lines_ == nullptr) return segments.points;
  std::vector<float> points;
  points.reserve(6 * segments.numbers.size());
  const float* lines = lines_->GetData().data();
  // Widened to size_t before multiplying, as six times a large 32-bit number would overflow.
  for (const uint32_t number : segments.numbers)
    points.insert(points.end(), lines + 6 * size_t{number}, lines + 6 * size_t{number} + 6);
  return points;
}

void EdgeSegmentMap::ToPoints(Segments& segments) const {
  if (!segments.points.empty()) return;
  // The points are complete before the list is changed, so a failed allocation leaves the numbers
  // intact.
  std::vector<float> points = PointsOf(segments);
  points.reserve(std::max(points.size(), 6 * segmentRoom_));
  segments.points = std::move(points);
  // Swapping with an empty vector gives the memory back, which clear would keep.
  std::vector<uint32_t>().swap(segments.numbers);
}

void EdgeEffects::AddSegment(const EdgeStyleKey& key, const mirova::geometry::CPoint3d& p,
                             const mirova::geometry::CPoint3d& q, EdgeSegmentMap& map) {
  map.Add(key, p, q);
}

}  // namespace vellomar::graphics
