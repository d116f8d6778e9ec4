// The component's validity check, its relationship and id repairs, and the
// splitting of faces that left their plane.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/construction_point.h"
#include "model/components/definition_list.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity.h"
#include "model/core/pid_manager.h"
#include "model/core/relationship.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/topology/edge_use.h"
#include "model/topology/loop.h"
#include "testsupport/ThreadsScope.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;

// A guide point whose own check answers what the test sets.
class CAnsweringPoint : public CConstructionPoint {
 public:
  explicit CAnsweringPoint(int answer) : CConstructionPoint(CPoint3d(0, 0, 0)), answer_(answer) {}
  // The mode is ignored, so the answer is the same whether the run reports or repairs. Reporting
  // through ValidityNumbering hands the answer to the context as an entity's own check would.
  int CheckValidity(int, ValidityContext* context) override {
    ++asked;
    return ValidityNumbering::Report(this, answer_, context);
  }
  // Counts the calls to CheckValidity, so that a test can tell an entity that was asked and
  // answered from one that was passed over.
  int asked = 0;

 private:
  int answer_;
};

// The log is shared by the whole process, not held by a component or a context, so a test has to
// clear it before the step whose text it wants to read.
std::string LogText() { return ValidityLog::GetText().ToUtf8(); }

// Holds its own copy of the log text, because Check clears the shared log before it returns.
struct Checked {
  int result;
  std::string log;
};

// Runs one check with a fresh context, so no answer recorded in an earlier run can be reused.
// Clearing the log before and after keeps the returned text to this run and leaves nothing behind
// for the next. The id manager reaches the component through the context alone: with withContext
// false, ids has no effect.
Checked Check(CComponent* component, int mode, bool withContext, CPIDManager* ids) {
  ValidityLog::Clear();
  ValidityContext context;
  context.pidManager = ids;
  const int result = component->CheckValidity(mode, withContext ? &context : nullptr);
  Checked out{result, LogText()};
  ValidityLog::Clear();
  return out;
}

// Every fault is tried in both modes on a newly built model, because a repair changes the model
// and would spoil the following run. Reporting has to answer kFixable and leave the fault in
// place; repairing has to answer kValid and remove it.
TEST(ComponentValidityTest, FaultsByMode) {
  enum Fault { kForeignRelationship, kForeignActivePlane, kEntityToErase };
  for (Fault fault : {kForeignRelationship, kForeignActivePlane, kEntityToErase}) {
    for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
      SCOPED_TRACE(::testing::Message() << "fault " << fault << " mode " << mode);
      Definitions m;
      // Declared after the model, so it is destroyed before the model is.
      UndoRecordingSuspender off;
      CComponentDefinition* other = m.Define(u"Other");
      CEdge* here = m.Edge(m.root, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
      CEdge* there = m.Edge(other, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
      CSectionPlane* foreignPlane = m.Plane(other, CPlane3d(0, 0, 1, 0));
      CAnsweringPoint* doomed = nullptr;
      switch (fault) {
        // The relationship is foreign because its two ends lie in different components: one edge
        // is in the root, the other in the definition named Other.
        case kForeignRelationship: m.root->GetRelationshipMap()->AddRelationship(new CRelationship(here, there)); break;
        case kForeignActivePlane: m.root->SetActiveSectionPlane(foreignPlane); break;
        // The pointer is kept while the entity is added, so that the report run can look for this
        // very point afterwards.
        case kEntityToErase: m.root->AddEntity(doomed = new CAnsweringPoint(ValidityResult::kUnusable)); break;
      }
      const Checked checked = Check(m.root, mode, true, m.model.GetPIDManager());
      const bool repair = mode == ValidityMode::kRepair;
      // A point that answers kUnusable still makes its component no worse than kFixable, because
      // the component can put itself right by erasing the point.
      EXPECT_EQ(checked.result, repair ? ValidityResult::kValid : ValidityResult::kFixable) << checked.log;
      switch (fault) {
        case kForeignRelationship:
          EXPECT_NE(checked.log.find("Some invalid component relationships were found"), std::string::npos);
          // Compares two truth values: the suffix has to be there after a repair and has to be
          // missing after a report, so a report that claims a fix fails too.
          EXPECT_EQ(checked.log.find(" - fixed\n") != std::string::npos, repair);
          EXPECT_EQ(m.root->GetRelationshipMap()->Count(), repair ? 0 : 1);
          break;
        case kForeignActivePlane:
          EXPECT_NE(checked.log.find("The active section plane for"), std::string::npos);
          // Only the reference goes: the plane lives on in its own component.
          // A second look finds the reference only when it was kept.
          EXPECT_EQ(Check(m.root, ValidityMode::kReport, true, m.model.GetPIDManager()).result,
                    repair ? ValidityResult::kValid : ValidityResult::kFixable);
          EXPECT_TRUE(other->Contains(foreignPlane));
          EXPECT_FALSE(foreignPlane->IsErased());
          break;
        case kEntityToErase:
          EXPECT_NE(checked.log.find("should be erased"), std::string::npos);
          EXPECT_EQ(checked.log.find(" - done\n") != std::string::npos, repair);
          // The edge, and the point unless it was erased (and deleted).
          EXPECT_EQ(m.root->Count(), repair ? 1 : 2);
          // After a repair the point has been deleted and doomed dangles, so the pointer may be
          // used in report mode alone.
          if (!repair) {
            EXPECT_TRUE(m.root->Contains(doomed));
          }
          break;
      }
      // The other component's entities are never touched.
      EXPECT_TRUE(other->Contains(there));
    }
  }
}

// Over links as read, the threads that check the edges and faces first keep
// no answer for the uses, loops and faces each reaches once: a fault in any
// of them is found all the same, and the run reports as it does on one
// thread.
TEST(ComponentValidityTest, ThreadsFindWhatOneThreadFindsOverLinksAsRead) {
  // The name is more than a label for failures: the last expectation of the test compares it with
  // "sound" to find the one case that must leave the log empty.
  struct Case {
    const char* name;
    // Receives the face to damage first and an undamaged face second, for the kinds of damage that
    // need another face, loop or id to point at.
    std::function<void(CFace* face, CFace* other)> damage;
  };
  const Case cases[] = {
      {"sound", [](CFace*, CFace*) {}},
      {"a face off its plane", [](CFace* face, CFace*) { face->SetPlane(CPlane3d(0, 0, 1, -5)); }},
      {"a loop turned the wrong way", [](CFace* face, CFace*) { face->ReversePlane(); }},
      {"a loop naming another face", [](CFace* face, CFace* other) { face->GetOuterLoop()->SetFace(other); }},
      {"a use naming another loop",
       [](CFace* face, CFace* other) { face->GetOuterLoop()->GetFirstEdgeUse()->SetLoop(other->GetOuterLoop()); }},
      {"a use without a partner",
       [](CFace* face, CFace*) { face->GetOuterLoop()->GetFirstEdgeUse()->SetPartner(nullptr); }},
      {"a face holding another's id", [](CFace* face, CFace* other) { face->SetPersistentId(other->GetPersistentId()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked[2];
    // The run on one thread comes first and fills slot 0; the run on four threads fills slot 1.
    // Both build the same eight squares and damage the same one, so the two results can be
    // compared directly.
    for (const size_t threads : {size_t{1}, size_t{4}}) {
      // The same runtime ids in both models, so that the logs name the same
      // entities alike.
      ResetEntityNumbering();
      Definitions m;
      UndoRecordingSuspender off;
      std::vector<CFace*> faces;
      for (int square = 0; square < 8; ++square) faces.push_back(m.Square(m.root, 0, 2.0 * square));
      // The damaged face sits at index 5 and the face it borrows from at index 2, so sound faces
      // lie before, between and after them.
      c.damage(faces[5], faces[2]);
      // Both scopes end with the pass of the loop, before the model is destroyed, so the thread
      // count and the reading of links do not carry over into the next pass.
      const mirova::testing::ThreadsScope scope(threads);
      const ValidityCheck::LinksAsReadScope asRead;
      checked[threads == 1 ? 0 : 1] = Check(m.root, ValidityMode::kReport, true, m.model.GetPIDManager());
    }
    EXPECT_EQ(checked[1].result, checked[0].result);
    // The whole text is compared, not just the result, so the messages have to agree in wording,
    // number and order whatever the number of threads.
    EXPECT_EQ(checked[1].log, checked[0].log);
    // Guards against two runs that agree because both missed the fault: each damaged case has to
    // leave some text, and the sound one none.
    EXPECT_EQ(checked[0].log.empty(), std::string(c.name) == "sound");
  }
}

// The component's own faults are still found without a context: the relationship that leads into
// another component gives kFixable. The entities' own checks are not called, so the point's
// kUnusable has no influence.
TEST(ComponentValidityTest, WithoutAContextTheEntitiesAreOnlyClassTested) {
  Definitions m;
  UndoRecordingSuspender off;
  // The point does two jobs: its bad answer would show if it were asked, and it is the near end of
  // the relationship to the other component.
  auto* point = new CAnsweringPoint(ValidityResult::kUnusable);
  m.root->AddEntity(point);
  CComponentDefinition* other = m.Define(u"Other");
  m.root->GetRelationshipMap()->AddRelationship(
      new CRelationship(point, m.Edge(other, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0))));
  const Checked checked = Check(m.root, ValidityMode::kReport, false, nullptr);
  EXPECT_EQ(checked.result, ValidityResult::kFixable);
  EXPECT_EQ(point->asked, 0);
  EXPECT_TRUE(m.root->Contains(point));
}

TEST(ComponentValidityTest, AValidDefinitionAnswersWithoutReporting) {
  Definitions m;
  UndoRecordingSuspender off;
  CComponentDefinition* definition = m.Define(u"Box");
  m.Square(definition, 0);
  ValidityContext context;
  context.pidManager = m.model.GetPIDManager();
  // The qualified name bypasses the virtual call, so the base class's part runs alone. It must
  // leave no entry for the definition in the context, since the derived check is the one that
  // records the answer.
  EXPECT_EQ(definition->CComponent::CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  EXPECT_EQ(context.results.count(definition), 0u);
  // The definition's own check goes on and reports.
  EXPECT_EQ(definition->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kValid);
  // The same context served both calls, so the count going from 0 to 1 is the work of the second
  // one.
  EXPECT_EQ(context.results.count(definition), 1u);
  ValidityLog::Clear();
}

// The steps build on one another: the map of ids already seen is carried from the report to the
// repair and then filled up, so their order matters.
TEST(ComponentValidityTest, PersistentIds) {
  Definitions m;
  UndoRecordingSuspender off;
  CPIDManager* ids = m.model.GetPIDManager();
  CEdge* first = m.Edge(m.root, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  CEdge* second = m.Edge(m.root, CPoint3d(0, 1, 0), CPoint3d(1, 1, 0));
  ValidityLog::Clear();

  // A duplicate in report mode stays and counts 1.
  second->SetPersistentId(first->GetPersistentId());
  // Maps an id to the entity that was seen with it. The first edge has to be checked before the
  // second, because the second becomes a duplicate by finding the id already entered under another
  // entity.
  std::map<uint64_t, CEntity*> seen;
  EXPECT_EQ(CheckPersistentIdUnique(ValidityMode::kReport, nullptr, ids, seen, first), 0);
  EXPECT_EQ(CheckPersistentIdUnique(ValidityMode::kReport, nullptr, ids, seen, second), 1);
  EXPECT_EQ(second->GetPersistentId(), first->GetPersistentId());
  EXPECT_EQ(LogText().find(" - fixed"), std::string::npos);

  // Repaired: the next free id of the manager, and the fix told after it.
  ValidityLog::Clear();
  // Read before the repair, which uses this id up. Reading it does not advance the manager;
  // otherwise the repaired edge could not end up with this same value.
  const uint64_t next = ids->GetNextId();
  EXPECT_EQ(CheckPersistentIdUnique(ValidityMode::kRepair, nullptr, ids, seen, second), 0);
  EXPECT_EQ(second->GetPersistentId(), next);
  EXPECT_NE(LogText().find("duplicated persistent id - fixed\n"), std::string::npos);

  // Every id the manager could give is taken: a failure, never told as fixed.
  ValidityLog::Clear();
  second->SetPersistentId(first->GetPersistentId());
  // Takes 1000 ids in a row, starting with the next free one; if that were 10, the ids 10 to 1009.
  // The loop ends because GetNextId gives the same number on each pass. The repair has to give up
  // within this stretch, or it would reach a free id and succeed.
  for (uint64_t id = ids->GetNextId(); id < ids->GetNextId() + 1000; ++id) seen[id] = first;
  EXPECT_EQ(CheckPersistentIdUnique(ValidityMode::kRepair, nullptr, ids, seen, second), 1);
  EXPECT_EQ(LogText().find(" - fixed"), std::string::npos);

  // Missing and out-of-range ids, reported and replaced.
  struct Case {
    uint64_t id;
    // Null stands for an id that is in order: the answer is then 0 and the log stays empty in both
    // modes.
    const char* message;
  };
  // The second id is worked out when the list is built, before the missing id is replaced. That
  // replacement may move the manager's next id on, and the margin of 50 keeps this case out of
  // range all the same.
  for (const Case& c : {Case{0, "is missing a persistent id"}, Case{ids->GetNextId() + 50, "out of range persistent id"},
                        Case{1, nullptr}}) {
    SCOPED_TRACE(c.id);
    for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
      ValidityLog::Clear();
      // Set again for each mode, so that both start from the same id and the repair has something
      // to replace.
      first->SetPersistentId(c.id);
      const int answer = CheckPersistentIdRange(mode, nullptr, ids, first);
      if (c.message == nullptr) {
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(LogText(), "");
        continue;
      }
      EXPECT_NE(LogText().find(c.message), std::string::npos);
      EXPECT_EQ(answer, mode == ValidityMode::kRepair ? 0 : 1);
      if (mode == ValidityMode::kRepair) {
        // Together with the test against 0 below, this gives the valid range: from 1 up to, but
        // not including, the manager's next id.
        EXPECT_LT(first->GetPersistentId(), ids->GetNextId());
      }
      if (mode == ValidityMode::kRepair) {
        EXPECT_NE(first->GetPersistentId(), 0u);
      }
    }
  }
  // Entities that take no id, and a missing manager, are not checked.
  EXPECT_EQ(CheckPersistentIdRange(ValidityMode::kReport, nullptr, nullptr, first), 0);
  EXPECT_EQ(CheckPersistentIdRange(ValidityMode::kReport, nullptr, ids, m.root), 0);
  ValidityLog::Clear();
}

// The repair is called on the root alone and still has to reach the definition, although no
// instance of it is placed. Each lifted quad becomes two faces with one new edge between them.
TEST(ComponentValidityTest, LiftedQuadsAreSplitIntoPlanarFaces) {
  Definitions m;
  UndoRecordingSuspender off;
  CComponentDefinition* definition = m.Define(u"Lifted");
  for (CComponent* holder : {m.root, static_cast<CComponent*>(definition)}) {
    CFace* face = m.Square(holder, 0);
    // One corner leaves the plane.
    face->GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex()->SetPosition(CPoint3d(0, 0, 0.5));
  }
  m.Square(m.root, 0, 5);  // flat: left alone
  ValidityLog::Clear();
  EXPECT_TRUE(m.root->RepairNonPlanarFaces());
  const std::string log = LogText();
  // Counts the matches by searching again from one character past the last hit. Two are expected:
  // one quad in the root and one in the definition.
  size_t messages = 0;
  for (size_t at = log.find("split into 2 faces and 1 edges\n"); at != std::string::npos;
       at = log.find("split into 2 faces and 1 edges\n", at + 1))
    ++messages;
  EXPECT_EQ(messages, 2u) << log;
  for (CComponent* holder : {m.root, static_cast<CComponent*>(definition)}) {
    int faces = 0;
    holder->GetEntityList().ForEach([&](CDrawingElement* element) {
      auto* face = dynamic_cast<CFace*>(element);
      if (face == nullptr) return;
      ++faces;
      EXPECT_TRUE(face->AllVerticesOnPlane(nullptr));
    });
    // The root holds the two halves of its quad and the flat square, which makes 3; the definition
    // holds just its two halves.
    EXPECT_EQ(faces, holder == m.root ? 3 : 2);
  }
  ValidityLog::Clear();
  // The first call answered true because it split something. With all faces planar, a second call
  // finds nothing to do and answers false.
  EXPECT_FALSE(m.root->RepairNonPlanarFaces());
}

}  // namespace
