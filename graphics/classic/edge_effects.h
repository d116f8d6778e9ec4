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
class CRenderingOptions;
class CVellomarModel;

namespace vellomar::graphics {

class InstancePathState;
class MatrixState;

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
};

// Two points a segment.
using EdgeSegmentMap = std::map<EdgeStyleKey, std::vector<mirova::geometry::CPoint3d>>;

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

  // False without a model or rendering options.
  bool Init(CVellomarModel* model, MatrixState* matrices, InstancePathState* path);
  void SetColor(mirova::utils::CColor color) { color_ = color; }
  void SetProfilesOnly(bool on) { profilesOnly_ = on; }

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

  CVellomarModel* model_ = nullptr;
  const CRenderingOptions* options_ = nullptr;
  MatrixState* matrices_ = nullptr;
  InstancePathState* path_ = nullptr;
  mirova::utils::CColor color_;
  bool profilesOnly_ = false;
};

}  // namespace vellomar::graphics
