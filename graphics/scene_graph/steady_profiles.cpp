#include "graphics/scene_graph/steady_profiles.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "graphics/scene_graph/matrix_state.h"
#include "model/topology/edge.h"

namespace vellomar::graphics {

using mirova::geometry::CVector3d;

namespace {

double Length(const CVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Above the rounding of a distance between two viewpoints many times over.
constexpr double kMovedRoundedUp = 1.0 + 1e-6;

// The fraction bits of 2^(1/4), 2^(1/2) and 2^(3/4), rounded down.
constexpr uint64_t kQuarterFractions[] = {0x306FE0A31B715, 0x6A09E667F3BCC, 0xAE89F995AD3AD};

}  // namespace

void SteadyProfiles::BeginDraw(MatrixState& matrices, size_t count, const mirova::geometry::CBoundingBox3d& bounds) {
  ++draws_;
  mode_ = Mode::kAsk;
  if (draws_ < 2 || count == 0 || !bounds.IsValid()) {
    std::vector<uint8_t>().swap(codes_);
    return;
  }
  const CVector3d viewpoint = matrices.GetProfileViewpoint();
  const bool perspective = matrices.IsPerspective();
  moved_ = Length(viewpoint - viewpoint_) * kMovedRoundedUp;
  leastLevel_ = 1;
  while (leastLevel_ < kLevels && !(Bound(leastLevel_) > moved_)) ++leastLevel_;
  // Measured afresh from here when the kept answers are of another group or
  // view, or held for few of the last draw's edges, or for none at this
  // draw's distance.
  const bool renew = codes_.size() != count || perspective != perspective_ || lastRecomputed_ > count / 8 ||
                     leastLevel_ == kLevels;
  if (!renew) {
    mode_ = Mode::kReuse;
    return;
  }
  // No viewpoint's answer moves further than its ray reaches, twice over for
  // a normal a little off unit length.
  const double top = 2.0 * (perspective ? std::sqrt(bounds.GetFarthestDistanceSquared(
                                              mirova::geometry::CPoint3d(viewpoint.x, viewpoint.y, viewpoint.z)))
                                        : Length(viewpoint));
  if (!(top > 0.0) || !std::isfinite(top)) {
    std::vector<uint8_t>().swap(codes_);
    return;
  }
  codes_.assign(count, 0);
  viewpoint_ = viewpoint;
  perspective_ = perspective;
  SetTop(top);
  moved_ = 0.0;
  leastLevel_ = 1;
  mode_ = Mode::kRenew;
}

void SteadyProfiles::SetTop(double top) {
  top_ = top;
  inverseTop_ = 1.0 / top;
  for (int level = 0; level <= kLevels; ++level)
    bounds_[static_cast<size_t>(level)] = top_ * std::exp2((level - (kLevels - 1)) / 4.0);
}

uint8_t SteadyProfiles::Encode(bool answer, double room) const {
  if (!(room >= Bound(1))) return 0;
  // The quarter octaves below top_ read from the ratio's bits, where a
  // logarithm cost a renewing draw more than the rest of an edge's answer:
  // the ratio lies well inside the normal doubles, its exponent the whole
  // octaves and its leading fraction bits the quarters.
  const uint64_t bits = std::bit_cast<uint64_t>(room * inverseTop_);
  const int octaves = static_cast<int>(bits >> 52) - 1023;
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  int level = kLevels - 1 + 4 * octaves + (fraction >= kQuarterFractions[0]) + (fraction >= kQuarterFractions[1]) +
              (fraction >= kQuarterFractions[2]);
  level = std::max(1, std::min(kLevels - 1, level));
  // The ratio's rounding (and the inverse's) corrected: the level's bound never exceeds the room.
  while (level > 1 && Bound(level) > room) --level;
  while (level < kLevels - 1 && Bound(level + 1) <= room) ++level;
  return static_cast<uint8_t>(level << 1 | (answer ? 1 : 0));
}

bool SteadyProfiles::IsProfile(MatrixState& matrices, CEdge* edge, size_t item, size_t& recomputed) {
  if (mode_ == Mode::kAsk || item >= codes_.size()) return matrices.IsProfileEdge(edge);
  // An edge whose answer no view changes keeps nothing here.
  if (const std::optional<bool> answer = edge->IsProfileWhateverTheView()) return *answer;
  uint8_t& code = codes_[item];
  if (mode_ == Mode::kReuse) {
    if ((code >> 1) >= leastLevel_) return (code & 1) != 0;
    ++recomputed;
  }
  double room = 0.0;
  const bool answer = matrices.IsProfileEdge(edge, &room);
  // What holds within `room` of this viewpoint holds within `room` less the
  // distance moved of the kept one.
  code = Encode(answer, room - moved_);
  return answer;
}

void SteadyProfiles::EndDraw(size_t recomputed) {
  lastRecomputed_ = mode_ == Mode::kReuse ? recomputed : 0;
}

}  // namespace vellomar::graphics
