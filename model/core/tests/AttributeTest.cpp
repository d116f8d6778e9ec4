/*
 * Pins down how attributes and their containers behave: ordered dictionary values, change notices,
 * undo, copying, use counts, growth and validity checks. Most tests build entities on the stack or
 * in an owner that erases them, act on them, and compare the use counts, parents, notices or log
 * text that result. The undo tests need a model that is active for their whole length, because
 * changes are recorded by the active model's manager. The save version and the validity log are
 * shared state, so the tests that touch them put them back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/file_generation.h"
#include "model/core/active_model.h"
#include "model/core/attribute.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;
using testentities::NotificationTrace;
using testentities::ValueEntity;

// Deletes what a test built, through the way owners let go of entities.
struct Erased {
  void operator()(CEntity* entity) const { entity->Erase(); }
};
template <class T>
using Owned = std::unique_ptr<T, Erased>;

// Writes a space after each key, including the last, so that even an empty key leaves a mark in
// the result.
std::string Keys(const CAttributeNamed& dictionary) {
  std::string keys;
  for (const auto& [key, value] : dictionary.GetValues()) keys += key.ToUtf8() + " ";
  return keys;
}

// A class that derives from CAttribute in C++ but whose class record does not:
// what a damaged pointer looks like to the class-record tests.
class Impostor : public CAttribute {
  MIROVA_DECLARE_DYNAMIC(Impostor)
};
// The base named here is CEntity although the C++ base is CAttribute; this mismatch is what the
// container check has to notice.
MIROVA_IMPLEMENT_RUNTIMECLASS(Impostor, CEntity, mirova::mfc::CRuntimeClass::kNotSerializable, nullptr)

TEST(AttributeNamedTest, KeysOrderByCodeUnitAndEachSetValueIsOneNotice) {
  Owned<CAttributeNamed> dictionary(new CAttributeNamed(u"Prices"));
  NotificationTrace notices{{kEntityChangedNotification}};
  dictionary->SetValue(u"a", CTypedValue(1));
  dictionary->SetValue(u"B", CTypedValue(2));
  dictionary->SetValue(u"A", CTypedValue(3));
  dictionary->SetValue(u"Price", CTypedValue(4.5));
  dictionary->SetValue(u"price", CTypedValue(5.5));
  dictionary->SetValue(u"a", CTypedValue(6));
  // Six notices for five keys: setting "a" a second time replaces its value and is announced like
  // a new key.
  EXPECT_EQ(notices.Take(), "EntityChanged EntityChanged EntityChanged EntityChanged EntityChanged EntityChanged");
  // Capitals come before small letters by code unit: A is 65, B 66, P 80, a 97 and p 112, so
  // "Price" stands before "a" and "price" after it.
  EXPECT_EQ(Keys(*dictionary), "A B Price a price ");
  EXPECT_EQ(dictionary->GetValue(u"a").GetInt(), 6);
  EXPECT_TRUE(dictionary->GetValue(u"missing").IsEmpty());
  // Deleting an absent key gives an empty value and posts nothing, while deleting a present one
  // returns the value it held.
  EXPECT_TRUE(dictionary->DeleteKey(u"missing").IsEmpty());
  EXPECT_EQ(notices.Take(), "");
  EXPECT_EQ(dictionary->DeleteKey(u"B").GetInt(), 2);
  EXPECT_EQ(notices.Take(), "EntityChanged");
  EXPECT_EQ(Keys(*dictionary), "A Price a price ");
  EXPECT_TRUE(dictionary->HasName(u"Prices"));
  EXPECT_FALSE(dictionary->HasName(u"prices"));
  EXPECT_EQ(dictionary->GetType(), EntityType::kAttributeNamed);
}

TEST(AttributeNamedTest, AChangeIsUndoneThroughTheSnapshot) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  auto* dictionary = new CAttributeNamed(u"D");
  ValueEntity owner;
  owner.AddAttribute(dictionary);
  dictionary->SetValue(u"k", CTypedValue(1));
  // The first value is set before the operation starts, so it is the state that undo has to return
  // to.
  model.GetUndoManager()->StartOperation(1, u"Edit");
  dictionary->SetValue(u"k", CTypedValue(2));
  dictionary->SetValue(u"l", CTypedValue(3));
  model.GetUndoManager()->CommitOperation();
  model.GetUndoManager()->Undo();
  // One undo takes back both changes of the operation: "l" is gone and "k" is 1 again.
  EXPECT_EQ(Keys(*dictionary), "k ");
  EXPECT_EQ(dictionary->GetValue(u"k").GetInt(), 1);
  EXPECT_EQ(dictionary->GetUseCount(), 1);
  // The history goes first, so that it holds no record of the dictionary when the last holder lets
  // go of it.
  model.GetUndoManager()->ClearHistory();
  owner.RemoveAttribute(dictionary);
}

// Removing the last attribute erases it and the container; undo brings both
// back with their contents, redo takes them away again.
TEST(AttributeContainerTest, RemovingTheLastAttributeIsUndoneWhole) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CUndoManager& undo = *model.GetUndoManager();
  ValueEntity owner;
  auto* dictionary = new CAttributeNamed(u"D");
  owner.AddAttribute(dictionary);
  dictionary->SetValue(u"k", CTypedValue(1));
  CAttributeContainer* container = owner.GetAttributeContainer();

  undo.StartOperation(1, u"Remove");
  owner.RemoveAttribute(dictionary);
  undo.CommitOperation();
  EXPECT_EQ(owner.GetAttributeContainer(), nullptr);
  // Both pointers can still be read after the erase, because the undo history keeps the erased
  // objects until it is cleared.
  EXPECT_TRUE(dictionary->IsErased() && container->IsErased());

  undo.Undo();
  // The same container object has to come back, not an equal copy, since other code may still hold
  // its address.
  ASSERT_EQ(owner.GetAttributeContainer(), container);
  EXPECT_EQ(container->GetItems(), std::vector<CAttribute*>{dictionary});
  EXPECT_FALSE(dictionary->IsErased() || container->IsErased());
  EXPECT_EQ(dictionary->GetUseCount(), 1);
  EXPECT_EQ(dictionary->GetValue(u"k").GetInt(), 1);

  undo.Redo();
  EXPECT_EQ(owner.GetAttributeContainer(), nullptr);
  undo.ClearHistory();  // the erased dictionary and container go with it
}

TEST(AttributeNamedTest, SavingDependsOnTheFlagAndOnOldFormatsForParametricAttributes) {
  struct Case {
    const char16_t* name;
    uint8_t persistent;
    int32_t generation;
    bool saved;
  };
  // The name is compared without regard to case and as a whole, so "parametric" is saved even at
  // 3000. For the full name 6000 is too old and 7000 is not; a cleared flag prevents saving
  // whatever the version.
  const Case cases[] = {
      {u"parametric_attributes", 1, 6000, false}, {u"Parametric_Attributes", 1, 6000, false},
      {u"Parametric_Attributes", 1, 7000, true},  {u"parametric_attributes", 1, 21000, true},
      {u"parametric", 1, 3000, true},             {u"Other", 0, 20000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.name).ToUtf8() + " " + std::to_string(c.generation));
    Owned<CAttributeNamed> dictionary(new CAttributeNamed(c.name));
    dictionary->SetPersistent(c.persistent);
    SetSaveFileVersion(c.generation);
    EXPECT_EQ(dictionary->ShouldSave(), c.saved);
    // The save version is global. The check above does not end the test when it fails, so this
    // line is reached for each case.
    SetSaveFileVersion(kDefaultSaveFileVersion);
  }
}

TEST(AttributeNamedTest, TransformChangesGeometryOnlyWithOneNotice) {
  Owned<CAttributeNamed> dictionary(new CAttributeNamed(u"Geometry"));
  const CTypedValue vectors(std::vector<CTypedValue>{CTypedValue(CVector3d(1, 0, 0)), CTypedValue(CVector3d(0, 1, 0))});
  dictionary->SetValue(u"point", CTypedValue(CPoint3d(1, 1, 1)));
  dictionary->SetValue(u"text", CTypedValue("keep"));
  dictionary->SetValue(u"vectors", vectors);  // `vectors` is another holder of the array
  NotificationTrace notices{{kEntityChangedNotification}};
  dictionary->Transform(CTransform::Scaling(3, 3, 3));
  // Two entries change, the point and the array, yet the whole transform counts as one change.
  EXPECT_EQ(notices.Take(), "EntityChanged");

  CPoint3d point;
  CVector3d vector;
  ASSERT_TRUE(dictionary->GetValue(u"point").TryGetPoint(point));
  EXPECT_EQ(point, CPoint3d(3, 3, 3));
  EXPECT_EQ(dictionary->GetValue(u"text").GetString(), mirova_ustring(u"keep"));
  // The dictionary's array and the local one must now be different blocks: the change goes to a
  // copy, so the second vector is (0, 3, 0) in one and still (0, 1, 0) in the other.
  CTypedValue::ArrayBlock* changed = dictionary->GetValue(u"vectors").GetArray();
  CTypedValue::ArrayBlock* kept = vectors.GetArray();
  ASSERT_TRUE(changed->GetData()[0].TryGetVector(vector));
  EXPECT_EQ(vector, CVector3d(3, 0, 0));
  ASSERT_TRUE(changed->GetData()[1].TryGetVector(vector));
  EXPECT_EQ(vector, CVector3d(0, 3, 0));
  ASSERT_TRUE(kept->GetData()[1].TryGetVector(vector));
  EXPECT_EQ(vector, CVector3d(0, 1, 0));
  // GetArray hands out counted blocks, so the test releases each one it asked for.
  changed->Release();
  kept->Release();

  Owned<CAttributeNamed> plain(new CAttributeNamed(u"Plain"));
  plain->SetValue(u"n", CTypedValue(1.0));
  // Drops the notice of the SetValue above, so that the next Take shows only what Transform posts;
  // without geometry that is nothing.
  notices.Take();
  plain->Transform(CTransform::Scaling(3, 3, 3));
  EXPECT_EQ(notices.Take(), "");
}

TEST(AttributeNamedTest, DeepCopyCopiesValuesAndNestedDictionariesWithTheirUseCounts) {
  Owned<CAttributeNamed> source(new CAttributeNamed(u"Outer"));
  source->SetValue(u"k", CTypedValue("v"));
  source->SetSystemFlag(1);
  auto* nested = new CAttributeNamed(u"Inner");
  nested->SetValue(u"n", CTypedValue(2));
  source->AddAttribute(nested);
  ASSERT_EQ(nested->GetUseCount(), 1);

  Owned<CAttributeNamed> copy(static_cast<CAttributeNamed*>(CloneRegistered(source.get())));
  EXPECT_NE(copy->GetRuntimeId(), source->GetRuntimeId());
  EXPECT_EQ(copy->GetName(), mirova_ustring(u"Outer"));
  EXPECT_EQ(copy->GetSystemFlag(), 1u);
  EXPECT_EQ(copy->GetValue(u"k").GetString(), mirova_ustring(u"v"));
  auto* nestedCopy = static_cast<CAttributeNamed*>(copy->FindAttribute(EntityType::kAttributeNamed, u"Inner"));
  ASSERT_NE(nestedCopy, nullptr);
  EXPECT_NE(nestedCopy, nested);
  // The copy has one holder, its own container, so its count must be 1 and not the source's count
  // with one added.
  EXPECT_EQ(nestedCopy->GetUseCount(), 1);
  EXPECT_EQ(nestedCopy->GetParent(), copy->GetAttributeContainer());
  EXPECT_EQ(nestedCopy->GetValue(u"n").GetInt(), 2);
  // A later change to the source must not show in the copy, which proves that the values are not
  // shared.
  nested->SetValue(u"n", CTypedValue(3));
  EXPECT_EQ(nestedCopy->GetValue(u"n").GetInt(), 2);

  // A copy made for an "parametric_attributes" dictionary in an old format is
  // marked as not saved.
  Owned<CAttributeNamed> parametric(new CAttributeNamed(u"parametric_attributes"));
  // The version has to be old while the copy is made, because that is when the flag is decided; it
  // stays 0 after the version is put back.
  SetSaveFileVersion(5000);
  Owned<CAttribute> oldCopy(parametric->CloneDeep());
  SetSaveFileVersion(kDefaultSaveFileVersion);
  EXPECT_EQ(oldCopy->GetPersistent(), 0);
}

TEST(AttributeContainerTest, UseCountsFollowTheHolders) {
  ValueEntity first, second;
  auto* dictionary = new CAttributeNamed(u"Shared");
  // AddAttribute answers the new use count, so the second holder gets 2. The parent is then the
  // container that took the dictionary last.
  EXPECT_EQ(first.AddAttribute(dictionary), 1);
  EXPECT_EQ(second.AddAttribute(dictionary), 2);
  EXPECT_EQ(dictionary->GetParent(), second.GetAttributeContainer());
  EXPECT_EQ(first.FindAttribute(EntityType::kAttributeNamed, u"Shared"), dictionary);
  EXPECT_EQ(first.FindAttribute(EntityType::kAttributeNamed, u"shared"), nullptr);
  // The search wants the exact type: a named attribute is not found under the type code of its
  // base class.
  EXPECT_EQ(first.FindAttributeOfType(EntityType::kAttribute), nullptr);

  // The last holder's removal drops its container; the dictionary lives on
  // with its other holder and without a parent.
  second.RemoveAttribute(dictionary);
  EXPECT_EQ(second.GetAttributeContainer(), nullptr);
  EXPECT_EQ(dictionary->GetUseCount(), 1);
  first.RemoveAttribute(dictionary);  // erases it
  EXPECT_EQ(first.GetAttributeContainer(), nullptr);

  auto* lone = new CAttribute;
  NotificationTrace deleted{{kEntityDeletedNotification}};
  EXPECT_EQ(lone->Release(), 0);  // a release at count 0 erases as at 1
  EXPECT_EQ(deleted.Take(), "EntityDeleted");
}

TEST(AttributeContainerTest, SharingCopyingAndMovingAttributesBetweenEntities) {
  ValueEntity source, shared, copied, unshared;
  auto* dictionary = new CAttributeNamed(u"D");
  dictionary->SetValue(u"k", CTypedValue(1));
  source.AddAttribute(dictionary);

  // False makes copies of the attributes; true, used further down, adds the same objects to a
  // second holder.
  copied.CopyAttributes(&source, false);
  auto* copy = static_cast<CAttributeNamed*>(copied.FindAttributeOfType(EntityType::kAttributeNamed));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, dictionary);
  EXPECT_EQ(copy->GetUseCount(), 1);  // one holder: erased with it
  EXPECT_EQ(copy->GetValue(u"k").GetInt(), 1);

  unshared.CopyAttributes(&source, true);
  EXPECT_EQ(dictionary->GetUseCount(), 2);
  // Replaces the shared dictionary by a copy of its own, so the original falls from two holders
  // back to one.
  unshared.GetAttributeContainer()->UnshareAll();
  auto* own = unshared.FindAttributeOfType(EntityType::kAttributeNamed);
  EXPECT_NE(own, dictionary);
  EXPECT_EQ(own->GetUseCount(), 1);
  EXPECT_EQ(own->GetParent(), unshared.GetAttributeContainer());
  EXPECT_EQ(dictionary->GetUseCount(), 1);

  // Moving: share, then the source lets go.
  shared.CopyAttributes(&source, true);
  // The count goes from 1 to 2 with the sharing and back to 1 here. The source keeps its
  // container, now empty, and the parent moves to the new holder.
  shared.FinishAttributeTransfer(&source);
  EXPECT_EQ(source.GetAttributeContainer()->GetCount(), 0);
  EXPECT_EQ(dictionary->GetUseCount(), 1);
  EXPECT_EQ(dictionary->GetParent(), shared.GetAttributeContainer());

  CEntitySet set;
  EXPECT_TRUE(shared.CollectForErase(&set));
  EXPECT_TRUE(set.Contains(shared.GetAttributeContainer()));
  EXPECT_TRUE(set.Contains(dictionary));
  // The second call answers false because the set already holds everything it would add.
  EXPECT_FALSE(shared.CollectForErase(&set));

  // The source still has its empty container, so it is in this list too.
  for (ValueEntity* entity : {&source, &shared, &copied, &unshared}) {
    if (CAttributeContainer* container = entity->GetAttributeContainer()) container->Erase();
  }
}

TEST(AttributeContainerTest, CapacityGrowsByTheRuleAndTheCountStopsAt65535) {
  Owned<CAttributeContainer> container(new CAttributeContainer);
  auto* attribute = new CAttribute;
  const int first40[40] = {4,  4,  4,  4,  8,  8,  8,  8,  12, 12, 12, 12, 16, 16, 16, 16, 20, 20, 20, 20,
                           24, 24, 24, 24, 28, 28, 28, 28, 32, 32, 32, 32, 36, 36, 36, 36, 40, 40, 40, 40};
  // The same attribute is added again and again, since duplicates are allowed and each one counts
  // as a use. Capacity starts at 4 and grows by 4 when full, so the fifth append gives 8.
  for (int i = 0; i < 40; ++i) {
    container->Add(attribute);
    EXPECT_EQ(container->GetCapacity(), first40[i]) << "after append " << i + 1;
  }
  // Every capacity the rule goes through: an eighth of the count in the
  // middle, 1024 places above 8199.
  const std::vector<int> steps = {45,   50,   56,   63,   70,   78,   87,   97,   109,  122,  137,  154,
                                  173,  194,  218,  245,  275,  309,  347,  390,  438,  492,  553,  622,
                                  699,  786,  884,  994,  1118, 1257, 1414, 1590, 1788, 2011, 2262, 2544,
                                  2862, 3219, 3621, 4073, 4582, 5154, 5798, 6522, 7337, 8254, 9278, 10302};
  std::vector<int> seen;
  // The append that brings the count to 9279 no longer fits into 9278 places, so it forces the
  // last listed step, 10302.
  while (container->GetCount() < 9279) {
    container->Add(attribute);
    if (seen.empty() || seen.back() != container->GetCapacity()) seen.push_back(container->GetCapacity());
  }
  EXPECT_EQ(seen, steps);

  while (container->GetCount() < CAttributeContainer::kMaxCount) container->Add(attribute);
  // Steps of 1024 from 10302 lead to 64574 and would then pass the limit with 65598, so the last
  // step is cut to 65535.
  EXPECT_EQ(container->GetCapacity(), CAttributeContainer::kMaxCount);
  EXPECT_EQ(container->Add(attribute), -1);
  EXPECT_EQ(container->GetCount(), CAttributeContainer::kMaxCount);
  // The refused append must not count as a use, so the use count equals the number of places
  // filled.
  EXPECT_EQ(attribute->GetUseCount(), CAttributeContainer::kMaxCount);
  EXPECT_EQ(container->GetAt(-1), nullptr);
  EXPECT_EQ(container->GetAt(CAttributeContainer::kMaxCount), nullptr);
}

class AttributeValidityTest : public ::testing::Test {
 protected:
  // The log is static and outlives a test, so it is emptied at both ends.
  void SetUp() override { ValidityLog::Clear(); }
  void TearDown() override { ValidityLog::Clear(); }
};

TEST_F(AttributeValidityTest, DictionaryKeysValuesAndFlag) {
  // Mode 0 only reports, mode 1 also repairs. Each round builds its own dictionary, so the repair
  // starts from the same damage.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ValidityLog::Clear();
    ValidityContext context;
    Owned<CAttributeNamed> dictionary(new CAttributeNamed(u"Dict"));
    dictionary->SetValue(u"   \t", CTypedValue(1));
    dictionary->SetValue(u"", CTypedValue(1));
    dictionary->SetValue(u"good", CTypedValue(1.5f));
    dictionary->SetValue(u"nan", CTypedValue(std::numeric_limits<float>::quiet_NaN()));
    dictionary->SetValue(u"inf", CTypedValue(std::numeric_limits<double>::infinity()));
    dictionary->SetSystemFlag(2);
    const std::string name = dictionary->GetDisplayName().ToUtf8();
    const std::string fixed = mode == 1 ? " - fixed\n" : "";

    // A repaired dictionary answers 0, as nothing wrong is left; the reporting mode answers 1.
    EXPECT_EQ(dictionary->CheckValidity(mode, &context), mode == 1 ? 0 : 1);
    EXPECT_EQ(ValidityLog::GetText().ToUtf8(),
              "The key () in named attribute Dict (" + name + ") is not valid.\n" + fixed +
                  "The key (   \t) in named attribute Dict (" + name + ") is not valid.\n" + fixed +
                  "The value for key (inf) in named attribute Dict (" + name + ") is not valid.\n" + fixed +
                  "The value for key (nan) in named attribute Dict (" + name + ") is not valid.\n" + fixed +
                  "The tags map for " + name + " is not valid.\n" + fixed);
    // In mode 0 the text starts with the space after the empty key, followed by three spaces, a
    // tab and the space after that key. The repair leaves only "good".
    EXPECT_EQ(Keys(*dictionary), mode == 1 ? "good " : "    \t good inf nan ");
    EXPECT_EQ(dictionary->GetSystemFlag(), mode == 1 ? 1u : 2u);
    int stored = -1;
    // The check leaves its result in the context, where it can be looked up by entity.
    EXPECT_TRUE(ValidityNumbering::Lookup(&context, dictionary.get(), stored));
  }
}

// Items 1 and 3 of five are bad; the check walks from the last item down.
TEST_F(AttributeValidityTest, ContainerRemovesBadItemsFromTheEnd) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ValidityLog::Clear();
    ValidityContext context;
    Owned<CAttributeContainer> container(new CAttributeContainer);
    std::vector<CAttribute*> items;
    for (int i = 0; i < 5; ++i) items.push_back(i == 1 ? new Impostor : new CAttribute);
    for (CAttribute* item : items) container->Add(item);
    // Set after Add, which would otherwise have counted the container as a holder and made the
    // number valid again.
    items[3]->SetUseCountQuietly(0);
    const std::string name = container->GetDisplayName().ToUtf8();
    const std::string fixed = mode == 1 ? " - fixed\n" : "";

    EXPECT_EQ(container->CheckValidity(mode, &context), mode == 1 ? 0 : 1);
    // Item 3 is reported before item 1. Walking down means that taking out item 3 does not shift
    // item 1, so both messages carry the original positions.
    EXPECT_EQ(ValidityLog::GetText().ToUtf8(),
              "Reference count for attribute 3 (" + items[3]->GetDisplayName().ToUtf8() + ") in " + name +
                  " is invalid.\n" + fixed + "Attribute 1 (" + items[1]->GetDisplayName().ToUtf8() + ") in " +
                  name + " is not valid.\n" + fixed);
    if (mode == 1) {
      EXPECT_EQ(container->GetItems(), (std::vector<CAttribute*>{items[0], items[2], items[4]}));
      // Removed, not released: they are the test's to free.
      delete items[1];
      delete items[3];
    } else {
      EXPECT_EQ(container->GetCount(), 5);
      // Nothing was taken out in mode 0, so the test removes the two bad items itself before the
      // container is erased.
      container->Remove(items[1]);
      container->Remove(items[3]);
    }
  }
}

TEST_F(AttributeValidityTest, ItemResultsReachTheContainerAndTheEntity) {
  ValidityContext context;
  ValueEntity owner;
  auto* dictionary = new CAttributeNamed(u"D");
  owner.AddAttribute(dictionary);
  // A key of one space is enough to make the dictionary faulty; its result of 1 passes through the
  // container to the owner.
  dictionary->SetValue(u" ", CTypedValue(1));
  EXPECT_EQ(owner.CheckValidity(0, &context), 1);
  int stored = -1;
  ASSERT_TRUE(ValidityNumbering::Lookup(&context, owner.GetAttributeContainer(), stored));
  EXPECT_EQ(stored, 1);

  // An unusable item makes the container and its entity unusable.
  ValidityNumbering::Clear(&context);
  dictionary->MarkErased();
  EXPECT_EQ(owner.CheckValidity(0, &context), 2);
  // The mark is taken back, so that the removal below meets an ordinary dictionary.
  dictionary->ClearErased();
  owner.RemoveAttribute(dictionary);
}

}  // namespace
