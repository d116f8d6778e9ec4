// The location-snapshot groups and tags of a model.
#include <gtest/gtest.h>

#include <vector>

#include "common/utils/color.h"
#include "common/utils/typed_value.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestModel.h"

namespace {

using mirova::utils::CTypedValue;
using testentities::TestModel;

// Reports the group type, which sets it apart from the plain instance used below.
class TestGroup : public CComponentInstance {
 public:
  int GetType() const override { return EntityType::kGroup; }
};

// A group in the component whose "Source" dictionary holds the value (none:
// no dictionary at all), with a definition of its own.
TestGroup* AddGroup(CComponent* parent, CDefinitionList* definitions, const CTypedValue* snapshot,
                    const char16_t* dictionary = u"Source") {
  // A definition of its own lets each group hold further groups without their showing up in
  // another one.
  auto* definition = new CComponentDefinition;
  definitions->Add(definition);
  auto* group = new TestGroup;
  definition->AddInstance(group);
  parent->AddEntity(group);
  if (snapshot != nullptr) {
    auto* source = new CAttributeNamed(dictionary);
    source->SetValue(u"Location Snapshot", *snapshot);
    group->AddAttribute(source);
  }
  return group;
}

TEST(ModelLocationTest, CollectsSnapshotGroupsAtAnyDepthWhateverTheirValue) {
  TestModel m;
  CDefinitionList* definitions = m.root->GetDefinitionList();
  // The integer 0 still marks a group, because it can be read as a truth value; the colour can't.
  const CTypedValue yes(true), no(int32_t{0}), colour(mirova::utils::CColor(1, 2, 3, 255));
  TestGroup* top = AddGroup(m.root, definitions, &no);
  TestGroup* plain = AddGroup(m.root, definitions, nullptr);
  // Sits inside a group without the dictionary, so the search has to go on below groups that don't
  // match. The next one sits inside a matching group, so it must not stop at a match either.
  TestGroup* nested = AddGroup(plain->GetDefinition(), definitions, &yes);
  TestGroup* inTop = AddGroup(top->GetDefinition(), definitions, &yes);
  AddGroup(m.root, definitions, &colour);         // a value that is no truth value
  AddGroup(m.root, definitions, &yes, u"Other");  // another dictionary
  // A second instance of the nested group's definition: found once.
  auto* again = new CComponentInstance;
  plain->GetDefinition()->AddInstance(again);
  m.root->AddEntity(again);

  CEntitySet found;
  // Null stands for the whole model; a given component limits the search to what lies below it.
  m.model.CollectLocationGroups(nullptr, found);
  EXPECT_EQ(found.Size(), 3u);
  EXPECT_TRUE(found.Contains(top));
  EXPECT_TRUE(found.Contains(nested));
  EXPECT_TRUE(found.Contains(inTop));

  CEntitySet below;
  m.model.CollectLocationGroups(plain->GetDefinition(), below);
  EXPECT_EQ(below.Size(), 1u);
  EXPECT_TRUE(below.Contains(nested));

  // Locking reaches the groups that collecting finds, nested ones included, and passes over the
  // plain group that holds one.
  m.model.SetLocationGroupsLocked(true);
  EXPECT_TRUE(top->IsLocked());
  EXPECT_TRUE(nested->IsLocked());
  EXPECT_FALSE(plain->IsLocked());
  m.model.SetLocationGroupsLocked(false);
  EXPECT_FALSE(nested->IsLocked());
}

TEST(ModelLocationTest, LocationTagsComeTerrainFirstAndOnlyWhenPresent) {
  TestModel m;
  std::vector<CLayer*> tags;
  m.model.GetLocationTags(tags);
  EXPECT_TRUE(tags.empty());
  CLayer* snapshot = m.Layers().CreateNamedLayer(u"Location Snapshot");
  m.model.GetLocationTags(tags);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0], snapshot);
  CLayer* terrain = m.Layers().CreateNamedLayer(u"Location Terrain");
  // Emptied first, so the result doesn't hang on whether the call appends or replaces.
  tags.clear();
  m.model.GetLocationTags(tags);
  // Terrain was created last but comes first, so the order is fixed and doesn't follow creation.
  EXPECT_EQ(tags, (std::vector<CLayer*>{terrain, snapshot}));
}

}  // namespace
