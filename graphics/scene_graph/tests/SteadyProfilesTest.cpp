// Kept profile answers against the profile test asked afresh, over views
// that move a little at a time, jump, and change projection.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/unit_vector3d.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/steady_profiles.h"
#include "model/core/entity_type.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// A roof of ridges and valleys at 45 degrees, 20 long and 4 deep: seen from
// low down, which ridges outline it changes as the eye goes round.
struct Ridges : operationstest::Wall {
  Ridges() {
    std::vector<CVertex*> front, back;
    for (int i = 0; i <= 20; ++i) {
      front.push_back(new CVertex(CPoint3d(20 + i, 0, i % 2)));
      back.push_back(new CVertex(CPoint3d(20 + i, 4, i % 2)));
      bounds = bounds + front.back()->GetPosition() + back.back()->GetPosition();
    }
    for (int i = 0; i < 20; ++i) operationstest::AddFace(root, {front[i], front[i + 1], back[i + 1], back[i]});
    root->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element->GetType() != EntityType::kEdge) return;
      edges.push_back(static_cast<CEdge*>(element));
      // As the scene graph's build leaves them.
      edges.back()->ResetProfileState();
    });
  }
  std::vector<CEdge*> edges;
  CBoundingBox3d bounds;
};

struct View {
  CPoint3d eye;
  bool perspective;
};

TEST(SteadyProfiles, KeptAnswersAreTheAnswersAskedAfresh) {
  Ridges model;
  std::vector<View> views;
  // Round the roof a degree at a time, low down, swinging back and forth on
  // the way; then jumps across it, and parallel views.
  const auto around = [&](int degree) {
    const double angle = degree * M_PI / 180;
    views.push_back({CPoint3d(30 + 25 * std::cos(angle), 2 + 25 * std::sin(angle), 1.5), true});
  };
  for (int degree = 0; degree < 360; degree += 30) {
    for (int swing = 0; swing < 20; ++swing) around(degree + swing);
    for (int swing = 20; swing > -20; --swing) around(degree + swing);
    for (int swing = -20; swing < 30; ++swing) around(degree + swing);
  }
  for (const View& view : {View{CPoint3d(30, -30, 2), true}, View{CPoint3d(30, 40, 20), true},
                           View{CPoint3d(30, -30, 2), false}, View{CPoint3d(29, -30, 2), false},
                           View{CPoint3d(60, 2, 0.5), false}, View{CPoint3d(60, 2, 0.5), true}})
    views.push_back(view);

  SteadyProfiles kept;
  std::set<int> profileCounts;
  bool keptAndRecomputed = false;
  for (size_t draw = 0; draw < views.size(); ++draw) {
    SCOPED_TRACE(draw);
    CViewDefinition definition;
    definition.SetViewportSize(800, 600);
    definition.SetPerspective(views[draw].perspective);
    definition.SetCameraLookAt(views[draw].eye, CPoint3d(30, 2, 0.5), CUnitVector3d(0, 0, 1));
    definition.SetNearFar(0.1, 1000, true);
    MatrixState matrices;
    matrices.InitFromViewDefinition(definition);
    ASSERT_EQ(matrices.IsPerspective(), views[draw].perspective);
    kept.BeginDraw(matrices, model.edges.size(), model.bounds);
    // Nothing is held for a group drawn once.
    EXPECT_EQ(kept.GetHeldBytes(), draw == 0 ? 0 : model.edges.size());
    size_t recomputed = 0;
    size_t decided = 0;
    int profiles = 0;
    for (size_t item = 0; item < model.edges.size(); ++item) {
      CEdge* edge = model.edges[item];
      const bool expected = matrices.IsProfileEdge(edge);
      ASSERT_EQ(kept.IsProfile(matrices, edge, item, recomputed), expected) << "edge " << item;
      profiles += expected ? 1 : 0;
      decided += edge->IsProfileWhateverTheView() ? 0 : 1;
    }
    kept.EndDraw(recomputed);
    profileCounts.insert(profiles);
    keptAndRecomputed = keptAndRecomputed || (recomputed > 0 && recomputed < decided);
  }
  EXPECT_GT(profileCounts.size(), 3u);
  EXPECT_TRUE(keptAndRecomputed);
}

}  // namespace
}  // namespace vellomar::graphics
