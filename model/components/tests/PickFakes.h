// A pick helper that records what drawing elements hand it, with a pick
// mode, a pick ray and a section cut the test chooses.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "model/core/design_view.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"

namespace componenttest {

// The public fields are set before Pick is called to choose the answers, and points and segments
// are read afterwards in the order they were asked. Both lists grow across calls, so a test that
// counts the questions of one call clears them first.
class FakePickHelper : public IPickHelper {
 public:
  const mirova::geometry::CTransform& GetTransform() const override { return transform_; }
  IDesignView* GetView() override { return nullptr; }
  int PickQuad(CEntity*, const mirova::geometry::CPoint3d[4]) override { return 0; }
  int GetPickKind() override { return mode; }
  // The question is stored before the answer is worked out, so it is recorded even where no
  // segmentAnswer is set and 0 comes back.
  int TestSegment(const mirova::geometry::CPoint3d& a, const mirova::geometry::CPoint3d& b) override {
    segments.emplace_back(a, b);
    return segmentAnswer ? segmentAnswer(a, b) : 0;
  }
  int TestPoint(const mirova::geometry::CPoint3d& p) override {
    points.push_back(p);
    return pointAnswer ? pointAnswer(p) : 0;
  }
  bool GetPickRay(mirova::geometry::CLine3d& out) override {
    if (!ray) return false;
    out = *ray;
    return true;
  }
  // Without a cut function the base class decides, so a test can use its own rule or the inherited
  // one.
  bool IsCutAwayBySection(const mirova::geometry::CPoint3d& p) override {
    return cut ? cut(p) : IPickHelper::IsCutAwayBySection(p);
  }
  CSectionClipper* GetSectionClipper() override { return clipper; }

  int mode = 1;
  std::optional<mirova::geometry::CLine3d> ray;
  std::function<bool(const mirova::geometry::CPoint3d&)> cut;
  CSectionClipper* clipper = nullptr;
  std::function<int(const mirova::geometry::CPoint3d&)> pointAnswer;
  std::function<int(const mirova::geometry::CPoint3d&, const mirova::geometry::CPoint3d&)> segmentAnswer;
  std::vector<mirova::geometry::CPoint3d> points;
  std::vector<std::pair<mirova::geometry::CPoint3d, mirova::geometry::CPoint3d>> segments;

 private:
  mirova::geometry::CTransform transform_;
};

// A section clipper over planes of its own, for picks cut by sections.
class FakeSections {
 public:
  FakeSections(std::initializer_list<mirova::geometry::CPlane3d> equations) {
    for (const mirova::geometry::CPlane3d& equation : equations) {
      // The clipper is handed the address of each plane, so planes_ is a deque: adding at its end
      // leaves the earlier elements where they are, while a growing vector would move them.
      planes_.emplace_back();
      planes_.back().SetPlane(equation);
      clipper.PushSectionPlane(&planes_.back());
    }
  }

  CSectionClipper clipper;

 private:
  std::deque<CSectionPlane> planes_;
};

}  // namespace componenttest
