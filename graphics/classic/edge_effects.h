// Edge effects: each edge of a group becomes one or more segments (profiles
// wider, extensions past the corners, depth-cued widths, line ends, jitter),
// filed by drawing style so that the fancy edge drawer makes one lines packet
// per style.
#pragma once

#include <map>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"

class CEdge;
class CLayer;
class CRenderingOptions;
class CVellomarModel;

namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class InstancePathState;
class MatrixState;
class SteadyProfiles;

struct EdgeStyleKey {
  uint32_t color = 0;
  mirova::gl::LineStipplePattern stipple{0xFFFF};
  double width = 1.0;
  double stippleFactor = 1.0;
  double profileWidth = 1.0;
  double depthCueWidth = 1.0;
  double endFactor = 0.0;
  int isProfile = 0;

  // Field by field in declaration order; the first difference decides.
  bool operator<(const EdgeStyleKey& other) const;
  bool operator==(const EdgeStyleKey& other) const = default;
};

// The segments of an edge group filed by drawing style. Nearly every edge
// of a group has the style of the edge before it, so that style's list is
// found without a search; and each list starts with room for the whole
// group, taken as address space only, so that a group of a million edges is
// never copied over as it grows.
//
// Most segments are an edge as the group's lines already hold it: given
// those lines, a style's list keeps such segments as their numbers there, 4
// bytes a segment instead of two points' 24, and the packet draws them
// through a view of the lines. From the first segment of a style that is not
// one of the lines (an extended edge, a line end, a jittered copy) that
// style's list holds every segment as its two ends in single precision,
// three floats a point, as the lines packet draws them.
class EdgeSegmentMap {
 public:
  struct Segments {
    // Numbers into the group's lines, while `points` is empty.
    std::vector<uint32_t> numbers;
    std::vector<float> points;
  };
  using Lists = std::map<EdgeStyleKey, Segments>;

  // Room, in segments, that each style's list starts with. `lines`, when
  // given, are the group's (two points an item, in item order); they must
  // outlive the map and the views made of its numbers.
  explicit EdgeSegmentMap(size_t segmentRoom = 0, const mirova::gl::VertexCache* lines = nullptr);
  EdgeSegmentMap(const EdgeSegmentMap&) = delete;
  EdgeSegmentMap& operator=(const EdgeSegmentMap&) = delete;

  // The group item whose segments come next: a segment whose two ends, in
  // single precision, are bit for bit that item's line is kept as its number.
  void SetItem(size_t item) { item_ = item; }
  void Add(const EdgeStyleKey& key, const mirova::geometry::CPoint3d& p, const mirova::geometry::CPoint3d& q);

  bool empty() const { return lists_.empty(); }
  size_t size() const { return lists_.size(); }
  // In style order, the order the packets are drawn in.
  Lists::iterator begin() { return lists_.begin(); }
  Lists::iterator end() { return lists_.end(); }

  // The list's segments as points, the numbered ones read from the lines.
  std::vector<float> PointsOf(const Segments& segments) const;

 private:
  // Turns a numbered list into points, with room for the whole group.
  void ToPoints(Segments& segments) const;

  Lists lists_;
  // The list of the last segment's style (map nodes stay where they are).
  Lists::value_type* last_ = nullptr;
  size_t segmentRoom_ = 0;
  const mirova::gl::VertexCache* lines_ = nullptr;
  size_t item_ = 0;
};

// The depth-cue width for a depth fraction c under "DepthQueWidth" w: the
// first width whose bound c is below, compared in single precision, else 1.
double GetDepthCueWidth(int32_t w, float c);

class EdgeEffects {
 public:
  struct Record {
    CEdge* edge = nullptr;
    EdgeStyleKey key;
    mirova::geometry::CPoint3d start;
    mirova::geometry::CPoint3d end;
    mirova::geometry::CPoint3d mid;
    mirova::geometry::CVector3d direction;
    double length = 0.0;
  };

  // False without a model or rendering options. What the edges of the
  // group share (the path's hidden look and line style, the model's default
  // tag) is taken from the path and the model as they stand: an object
  // serves one group's draw.
  bool Init(CVellomarModel* model, MatrixState* matrices, InstancePathState* path);
  void SetColor(mirova::utils::CColor color) { color_ = color; }
  void SetProfilesOnly(bool on) { profilesOnly_ = on; }
  // The group's kept profile answers, and the group item the next edge is:
  // without them each edge's faces are read afresh.
  void SetSteadyProfiles(SteadyProfiles* answers) { steadyProfiles_ = answers; }
  void SetItem(size_t item) { item_ = item; }
  // Kept answers found no longer to hold, since Init.
  size_t GetRecomputedProfiles() const { return recomputedProfiles_; }

  void AddEdge(CEdge* edge, EdgeSegmentMap* map);
  void AddProfileEdge(CEdge* edge, EdgeSegmentMap* map);
  void AddFancyEdge(CEdge* edge, EdgeSegmentMap& map);
  Record Prepare(CEdge* edge);
  bool IsProfile(CEdge* edge);
  bool ApplyProfileWidth(Record& record);
  bool ApplyDepthCue(Record& record);
  bool ApplyExtensions(Record& record);
  bool AddLineEnds(const Record& record, EdgeSegmentMap& map);
  void AddJittered(const EdgeStyleKey& key, const mirova::geometry::CPoint3d& p, const mirova::geometry::CPoint3d& q,
                   EdgeSegmentMap& map);
  static void AddSegment(const EdgeStyleKey& key, const mirova::geometry::CPoint3d& p,
                         const mirova::geometry::CPoint3d& q, EdgeSegmentMap& map);

 private:
  void AddPlainSoft(CEdge* edge, EdgeSegmentMap& map);
  void AddLineEnd(const Record& record, bool atEnd, EdgeSegmentMap& map);
  // The dash pattern, width and dash scale the line style of an edge of the
  // tag gives a solid, shown edge; unchanged where the style is solid.
  void ApplyLineStyle(const CLayer* tag, EdgeStyleKey& key);

  // The last tag's line-style fields: a mesh's edges mostly share one tag.
  struct TagStyle {
    const CLayer* tag = nullptr;
    bool known = false;
    bool dashed = false;
    mirova::gl::LineStipplePattern stipple{0xFFFF};
    double width = 1.0;
    double stippleFactor = 1.0;
  };

  CVellomarModel* model_ = nullptr;
  const CRenderingOptions* options_ = nullptr;
  MatrixState* matrices_ = nullptr;
  InstancePathState* path_ = nullptr;
  mirova::utils::CColor color_;
  bool profilesOnly_ = false;
  bool pathHidden_ = false;
  const CLayer* defaultTag_ = nullptr;
  TagStyle lastTagStyle_;
  SteadyProfiles* steadyProfiles_ = nullptr;
  size_t item_ = 0;
  size_t recomputedProfiles_ = 0;
};

}  // namespace vellomar::graphics
