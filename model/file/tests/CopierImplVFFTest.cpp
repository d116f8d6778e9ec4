/*
 * Exercises a copier that duplicates entities by a Copy of a request list followed by a Paste that
 * fills an output list. The first test reaches it through a factory and a feature switch, both
 * shared by the whole process; the other two build it directly. Together they pin down what comes
 * back when part of a curve is copied, and that a clash of ids stops the copy with an exception.
 * Pasted edges and loose materials are erased by the tests themselves.
 */
#include "model/file/copier_impl_vff.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/feature_switches.h"
#include "model/components/material.h"
#include "model/core/tests/TestModel.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/vertex.h"

namespace {

TEST(CopierImplVFFTest, RegisteredFactoryServesTheSwitch) {
  testentities::TestModel m;
  FeatureSwitches::Reset();
  FeatureSwitches::Enable({"CCopierUsesVFF"}, {"CCopierUsesVFF"});
  // The switch alone is not enough: until a factory is registered, the request falls back to the
  // MFC copier.
  EXPECT_EQ(GetCopierName(CreateCopier(&m.model, 0)), "MFC");
  RegisterTaggedCopier();
  CopierHolder copier = CreateCopier(&m.model, 0);
  EXPECT_EQ(GetCopierName(copier), "VFF");
  EXPECT_EQ(copier->GetMode(), 1);
  // Undoes the registration, so that later tests in the same process start without a factory.
  RegisterTaggedCopierFactory(nullptr);
  FeatureSwitches::Reset();
}

TEST(CopierImplVFFTest, PartOfAnArcComesBackAsPlainEdges) {
  topologytest::Curves t;
  CArcCurve* arc = t.Arc(12, 180);
  std::vector<CEdge*> arcEdges;
  ASSERT_EQ(static_cast<CCurve*>(arc)->GetEdges(arcEdges), 12);
  // Three of the arc's twelve edges, so the copies do not make up the curve and must come back
  // without one.
  std::vector<CEntity*> request{arcEdges[0], arcEdges[1], arcEdges[2]};

  CCopierImplVFF copier(nullptr);
  ASSERT_EQ(copier.Copy(request), 3);
  std::vector<CEntity*> out;
  ASSERT_EQ(copier.Paste(out), 3);
  // The whole curve travelled; the edges outside the request went again.
  EXPECT_EQ(copier.GetCopyMap().count(arcEdges[11]), 1u);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(out[i]->GetType(), arcEdges[i]->GetType());
    auto* copy = static_cast<CEdge*>(out[i]);
    EXPECT_NE(copy, arcEdges[i]);
    EXPECT_EQ(copy->GetCurve(), nullptr);
    EXPECT_FALSE(copy->IsErased());
  }
  // The originals keep their curve whole.
  for (CEdge* edge : arcEdges) EXPECT_EQ(edge->GetCurve(), arc);
  for (CEntity* copy : out) copy->Erase();
}

TEST(CopierImplVFFTest, TwoSharedEntitiesWithOneIdStopTheCopy) {
  topologytest::Curves t;
  CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(1, 0), t.Vertex(1, 1)});
  auto* front = new CMaterial;
  auto* back = new CMaterial;
  front->SetPersistentId(7);
  back->SetPersistentId(7);
  face->SetMaterial(front);
  face->SetBackMaterial(back);
  std::vector<CEntity*> request{face};
  CCopierImplVFF copier(nullptr);
  try {
    copier.Copy(request);
    ADD_FAILURE() << "no exception";
  } catch (const mirova::tagged_archive::TaggedArchiveException& e) {
    EXPECT_NE(e.GetMessage().find("Adding an id multiple times."), std::string::npos);
  }
  // The face lets go of both materials before they are erased, so it is not left pointing at them.
  face->SetMaterial(nullptr);
  face->SetBackMaterial(nullptr);
  front->Erase();
  back->Erase();
}

}  // namespace
