// An edge group's profile answers kept from one draw to the next: an orbit
// moves the eye a little each frame, and most edges' answers hold for far
// larger moves, so that those edges' faces are not read again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/vector3d.h"

class CEdge;

namespace vellomar::graphics {

class MatrixState;

class SteadyProfiles {
 public:
  // Ready for a draw of the group's `count` edges, within `bounds`, as the
  // matrices see them. Nothing is kept from a group's first draw: a model
  // drawn once, or up to its first picture, takes no memory for this.
  void BeginDraw(MatrixState& matrices, size_t count, const mirova::geometry::CBoundingBox3d& bounds);
  // MatrixState::IsProfileEdge of the group's edge `item`, from what was
  // kept where it still holds. Several threads may ask at once for
  // different items; `recomputed` counts the kept answers that no longer
  // held.
  bool IsProfile(MatrixState& matrices, CEdge* edge, size_t item, size_t& recomputed);
  // The draw's recomputed answers, summed over its threads.
  void EndDraw(size_t recomputed);

  // Bytes held, for tests and memory figures.
  size_t GetHeldBytes() const { return codes_.capacity(); }

 private:
  static constexpr int kLevels = 128;
  // An answer's code: its room's level shifted up one, and the answer. A
  // code of level 0 holds nothing.
  uint8_t Encode(bool answer, double room) const;

  enum class Mode : uint8_t { kAsk, kRenew, kReuse };
  Mode mode_ = Mode::kAsk;
  size_t draws_ = 0;
  std::vector<uint8_t> codes_;
  // The viewpoint the kept answers were found or measured from, and what
  // kind of viewpoint it is.
  mirova::geometry::CVector3d viewpoint_;
  bool perspective_ = false;
  // Level k keeps an answer that holds for any viewpoint nearer than
  // Bound(k) to viewpoint_: quarter octaves down from top_, twice the
  // farthest the group lies from it.
  double Bound(int level) const { return bounds_[static_cast<size_t>(level)]; }
  // Worked out once for each top_: a renewing draw asks for a few bounds at
  // each of a group's edges.
  void SetTop(double top);
  double top_ = 0.0;
  double inverseTop_ = 0.0;
  std::array<double, kLevels + 1> bounds_{};
  // This draw's distance from viewpoint_, rounded up, and the least level
  // that still holds across it.
  double moved_ = 0.0;
  int leastLevel_ = 1;
  size_t lastRecomputed_ = 0;
};

}  // namespace vellomar::graphics
