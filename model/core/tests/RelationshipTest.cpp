/*
 * Checks the list of directed relationships between entities that a component keeps: adding,
 * replacing, removing, undoing, iterating, storing and collecting for erase. The fixture puts four
 * named elements in the root component of a model with undo and works on that component's map.
 * Relate fills the map and Listed turns it back into text, so that tests can compare both contents
 * and order. Changes made through InOperation form one undo step, while those made outside an
 * operation are not recorded.
 */
#include "model/core/relationship.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/component.h"
#include "model/core/entity_set.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;

// Four elements W, X, Y, Z in the root component of a model with undo.
class RelationshipTest : public ::testing::Test {
 public:
  RelationshipTest() {
    for (const char* name : {"W", "X", "Y", "Z"}) {
      auto* element = new CDrawingElement;
      world.root->AddEntity(element);
      names[element] = name;
      byName[name] = element;
    }
  }

  CRelationshipMap& Map() const { return *world.root->GetRelationshipMap(); }
  // Not for a pair already listed: the map ignores a duplicate and the object returned would be
  // left without a parent, which is why tests build duplicates by hand and dispose of them.
  CRelationship* Relate(const char* first, const char* second) {
    auto* relationship = new CRelationship(At(first), At(second));
    Map().AddRelationship(relationship);
    return relationship;
  }
  CDrawingElement* At(const char* name) { return byName.at(name); }
  std::string Name(const CEntity* entity) const {
    auto found = names.find(entity);
    return found != names.end() ? found->second : "?";
  }
  // "(X,Z) (Z,X)" in list order.
  std::string Listed() const {
    std::string text;
    for (int index = 0; index < Map().Count(); ++index) {
      auto* relationship = static_cast<CRelationship*>(Map().GetAt(static_cast<unsigned>(index)));
      text += (text.empty() ? "(" : " (") + Name(relationship->GetFirst()) + "," + Name(relationship->GetSecond()) + ")";
    }
    return text;
  }
  void InOperation(const std::function<void()>& change) {
    undo.StartOperation(1, u"change");
    change();
    undo.CommitOperation();
  }

  testentities::TestModel world{true};
  CUndoManager& undo = *world.model.GetUndoManager();
  std::map<const CEntity*, std::string> names;
  std::map<std::string, CDrawingElement*> byName;
};

TEST_F(RelationshipTest, MapOperations) {
  struct Case {
    const char* name;
    std::function<void(RelationshipTest&)> act;
    const char* listed;
    const char* notices;  // "EntityChanged" notices while acting
  };
  const Case cases[] = {
      {"a duplicate is ignored, the reverse kept",
       [](RelationshipTest& t) {
         t.Relate("W", "X");
         auto* duplicate = new CRelationship(t.At("W"), t.At("X"));
         t.Map().AddRelationship(duplicate);
         EXPECT_EQ(duplicate->GetParent(), nullptr);
         delete duplicate;
         t.Relate("X", "W");
       },
       "(W,X) (X,W)", ""},
      {"replacing moves both ends with one notice each",
       [](RelationshipTest& t) {
         // X stands first in one pair and second in the other, so (X,Z) (Z,X) become (Y,Z) (Z,Y)
         // in place. (W,Z) does not name X and sends no notice.
         t.Relate("X", "Z");
         t.Relate("Z", "X");
         t.Relate("W", "Z");
         t.Map().ReplaceEntity(t.At("X"), t.At("Y"));
       },
       "(Y,Z) (Z,Y) (W,Z)", "EntityChanged EntityChanged"},
      {"removing an entity's relationships keeps the others",
       [](RelationshipTest& t) {
         t.Relate("X", "Z");
         t.Relate("Z", "X");
         t.Relate("W", "Z");
         t.Map().RemoveRelationshipsOf(t.At("X"));
       },
       "(W,Z)", ""},
      {"a self relation is removed once",
       [](RelationshipTest& t) {
         // The pair names X at both ends and so matches the removal twice over, yet must be taken
         // out once.
         t.Relate("X", "X");
         t.Relate("W", "Z");
         t.Map().RemoveRelationshipsOf(t.At("X"));
       },
       "(W,Z)", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The cases share one map, so it is emptied first, and before the trace starts so that
    // emptying cannot add notices to the case's own.
    Map().EraseAllRelationships(true);
    testentities::NotificationTrace notices({kEntityChangedNotification});
    // Outside an operation: nothing is recorded and erased relationships go
    // at once.
    test.act(*this);
    EXPECT_EQ(Listed(), test.listed);
    EXPECT_EQ(notices.Take(), test.notices);
  }
}

TEST_F(RelationshipTest, AdditionAndRemovalAreUndone) {
  CRelationship* kept = nullptr;
  // The refused duplicate is created and erased inside the same operation as the pair that stays,
  // so undo and redo have to pass over it and bring back just (W,X).
  InOperation([&] {
    kept = Relate("W", "X");
    auto* duplicate = new CRelationship(At("W"), At("X"));
    Map().AddRelationship(duplicate);
    duplicate->Erase();
  });
  EXPECT_EQ(Listed(), "(W,X)");
  undo.Undo();
  EXPECT_EQ(Listed(), "");
  undo.Redo();
  EXPECT_EQ(Listed(), "(W,X)");

  InOperation([&] { Relate("Z", "Y"); });
  InOperation([&] { At("X")->RemoveRelationships(); });
  EXPECT_EQ(Listed(), "(Z,Y)");
  undo.Undo();
  // Undo puts the removed relationship back at the end.
  EXPECT_EQ(Listed(), "(Z,Y) (W,X)");
  // The same object returns, not a copy, so pointers held from before the removal stay usable.
  EXPECT_EQ(Map().GetAt(1), kept);
  EXPECT_EQ(kept->GetParent(), &Map());
}

TEST_F(RelationshipTest, EraseAllLeavesTheRelationshipsAlive) {
  CRelationship* relationship = Relate("W", "X");
  // Empties the list without erasing what was in it: the pair can still be read and the test has
  // to erase it.
  Map().EraseAll();
  EXPECT_EQ(Map().Count(), 0);
  EXPECT_EQ(relationship->GetFirst(), At("W"));
  relationship->Erase();
}

TEST_F(RelationshipTest, IteratorReadsTheLiveList) {
  std::unique_ptr<IEntityIterator> iterator(Map().NewIterator());
  // Starts non-null so that the failed Next is seen to set it to null.
  CEntity* out = At("W");
  EXPECT_FALSE(iterator->Next(out));
  EXPECT_EQ(out, nullptr);
  // The iterator has already run out on an empty list, yet finds the new pair without a Reset.
  CRelationship* added = Relate("W", "X");
  EXPECT_TRUE(iterator->Next(out));
  EXPECT_EQ(out, added);
  EXPECT_FALSE(iterator->Next(out));
  iterator->Reset();
  EXPECT_TRUE(iterator->Next(out));
}

TEST_F(RelationshipTest, StoredMapDropsSelfRelations) {
  Relate("W", "X");
  Relate("Y", "Y");
  Relate("X", "Z");
  std::vector<CRelationship*> relationships;
  const std::string bytes = Store([&](CArchive& archive) {
    // The elements go in before the map, and the load reads in the same order, so read[1] is X and
    // read[3] is Z. With (Y,Y) dropped, the second loaded pair is (X,Z).
    for (const char* name : {"W", "X", "Y", "Z"}) archive.WriteObject(At(name));
    archive.WriteObject(&Map());
  });
  std::vector<CEntity*> read;
  CRelationshipMap* loaded = nullptr;
  Load(bytes, [&](CArchive& archive) {
    for (int index = 0; index < 4; ++index) read.push_back(static_cast<CEntity*>(archive.ReadObject(nullptr)));
    loaded = static_cast<CRelationshipMap*>(archive.ReadObject(&CRelationshipMap::classCRelationshipMap));
  });
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Count(), 2);
  auto* second = static_cast<CRelationship*>(loaded->GetAt(1));
  EXPECT_EQ(second->GetFirst(), read[1]);
  EXPECT_EQ(second->GetSecond(), read[3]);
  loaded->Erase();
  for (CEntity* entity : read) entity->Erase();
}

TEST_F(RelationshipTest, DamagedMapsAreRefused) {
  // This one value is the whole input, so the map's read must run out of data and report it.
  const std::string huge = mirova::serialization::testing::Int32(0x7fffffff);
  CRelationshipMap map;
  EXPECT_EQ(mirova::serialization::testing::CauseOf(huge, [&](CArchive& archive) { map.Serialize(archive); }),
            CArchiveException::endOfFile);

  // Cut short after ends that only the map's relationships had read: they
  // go with the failed read (the sanitizer run sees leaks).
  CRelationshipMap stored;
  auto* host = new CEntity;
  auto* dependant = new CEntity;
  stored.Add(new CRelationship(host, dependant));
  stored.Add(new CRelationship(dependant, host));
  std::string bytes = Store([&](CArchive& archive) { archive.WriteObject(&stored); });
  // Losing the last two bytes makes the read fail near its end, after the earlier objects have
  // been created.
  bytes.resize(bytes.size() - 2);
  EXPECT_EQ(mirova::serialization::testing::CauseOf(
                bytes, [](CArchive& archive) { archive.ReadObject(&CRelationshipMap::classCRelationshipMap); }),
            CArchiveException::endOfFile);
  stored.EraseAllRelationships(true);
  host->Erase();
  dependant->Erase();
}

TEST_F(RelationshipTest, ErasingAHostCollectsTheDependant) {
  // The dependant sits directly beside the host, or inside a nested
  // component whose holder sits beside it.
  Relate("W", "X");
  auto* holder = new CComponent;
  world.root->AddEntity(holder);
  auto* nested = new CDrawingElement;
  holder->AddEntity(nested);
  auto* deep = new CRelationship(At("Y"), nested);
  Map().AddRelationship(deep);

  CEntitySet set;
  EXPECT_TRUE(At("W")->CollectForErase(&set));
  EXPECT_TRUE(set.Contains(At("X")));
  EXPECT_TRUE(set.Contains(Map().GetAt(0)));

  // The dependant lies inside the holder, so the holder, which stands beside Y, is collected. W is
  // unrelated to Y and stays out.
  CEntitySet other;
  EXPECT_TRUE(At("Y")->CollectForErase(&other));
  EXPECT_TRUE(other.Contains(deep));
  EXPECT_TRUE(other.Contains(holder));
  EXPECT_FALSE(other.Contains(At("W")));

  std::vector<CRelationship*> from;
  std::vector<CRelationship*> to;
  // The first call counts pairs by their first end, here (Y,nested), the second by their second
  // end, here (W,X).
  EXPECT_EQ(At("Y")->CollectRelationshipsFrom(from), 1);
  EXPECT_EQ(At("X")->CollectRelationshipsTo(to), 1);
  // The nested element reaches the maps of its component and of the root.
  holder->GetRelationshipMap()->AddRelationship(new CRelationship(nested, At("Z")));
  // The new pair sits in the holder's own map. The nested element is the second end of the root's
  // pair and the first end of this one, so one is found.
  from.clear();
  EXPECT_EQ(nested->CollectRelationshipsFrom(from), 1);
}

}  // namespace
