#include "model/core/pid_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/vellomar_model.h"

namespace {

using mirova::utils::mirova_ustring;
using testentities::IdEntity;
using testentities::ValueEntity;

constexpr uint64_t kMaxId = std::numeric_limits<uint64_t>::max();

class ChangeRecorder : public mirova::IObserver {
 public:
  ChangeRecorder() { CNotificationCenter::GetInstance().AddObserver(kPersistentIdChangedNotification, this); }
  ~ChangeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override { changes.push_back(*static_cast<PersistentIdChange*>(data)); }
  std::vector<PersistentIdChange> changes;
};

TEST(PIDManagerTest, IdsCountFromOneAndStopAtZeroForEverAtTheMaximum) {
  CPIDManager manager(nullptr);
  EXPECT_EQ(manager.TakeNextId(), 1u);
  EXPECT_EQ(manager.TakeNextId(), 2u);
  EXPECT_EQ(manager.TakeNextId(), 3u);
  manager.SetNextId(kMaxId - 1);
  EXPECT_EQ(manager.TakeNextId(), kMaxId - 1);
  EXPECT_EQ(manager.TakeNextId(), 0u);
  EXPECT_EQ(manager.TakeNextId(), 0u);
  EXPECT_EQ(manager.GetNextId(), kMaxId);

  manager.RequestPass(CPIDManager::kFillIn, 40);
  manager.RequestPass(CPIDManager::kLineStyles, 12);
  manager.RequestPass(CPIDManager::kReassignAll, 0);
  EXPECT_EQ(manager.GetPendingPasses(), 7);
  EXPECT_EQ(manager.GetPendingNextId(), 40u);
  manager.Reset();
  EXPECT_EQ(manager.GetNextId(), 1u);
  EXPECT_EQ(manager.GetPendingPasses(), 0);
  EXPECT_EQ(manager.GetPendingNextId(), 0u);
}

TEST(PIDManagerTest, AssignOnlyFillsMissingIdsReassignAlwaysAnnounces) {
  CVellomarModel model(false);
  CPIDManager& manager = *model.GetPIDManager();
  manager.Reset();  // past the ids the model's own parts took
  ChangeRecorder recorder;
  IdEntity entity;
  ValueEntity noIds;

  EXPECT_TRUE(manager.AssignPersistentId(&entity));
  EXPECT_EQ(entity.GetPersistentId(), 1u);
  EXPECT_FALSE(manager.AssignPersistentId(&entity));
  EXPECT_FALSE(manager.AssignPersistentId(&noIds));
  EXPECT_FALSE(manager.AssignPersistentId(nullptr));
  EXPECT_EQ(entity.GetPersistentId(), 1u);
  EXPECT_TRUE(recorder.changes.empty());

  EXPECT_TRUE(manager.ReassignPersistentId(&entity));
  ASSERT_EQ(recorder.changes.size(), 1u);
  EXPECT_EQ(recorder.changes[0].oldId, 1u);
  EXPECT_EQ(recorder.changes[0].newId, 2u);
  EXPECT_EQ(recorder.changes[0].model, &model);
  EXPECT_FALSE(manager.ReassignPersistentId(&noIds));

  manager.ForceAssignPersistentId(&entity);
  EXPECT_EQ(entity.GetPersistentId(), 3u);
  EXPECT_EQ(recorder.changes.size(), 1u);
  manager.ForceAssignPersistentId(&noIds);
  EXPECT_EQ(noIds.GetPersistentId(), 0u);

  // Through the entity: only with a model that has a manager.
  IdEntity owned(0, &model), free;
  owned.RegisterPersistentId();
  free.RegisterPersistentId();
  EXPECT_EQ(owned.GetPersistentId(), 4u);
  EXPECT_EQ(free.GetPersistentId(), 0u);
}

TEST(PIDManagerTest, IdTexts) {
  IdEntity entity;
  ValueEntity noIds;
  EXPECT_EQ(CPIDManager::GetIdText(&entity), mirova_ustring());
  entity.SetPersistentId(kMaxId);
  EXPECT_EQ(CPIDManager::GetIdText(&entity), mirova_ustring(u"18446744073709551615"));
  entity.SetPersistentId(1024);
  EXPECT_EQ(CPIDManager::GetIdText(&entity), mirova_ustring(u"1024"));
  EXPECT_EQ(CPIDManager::GetIdText(&noIds), mirova_ustring());
  EXPECT_EQ(CPIDManager::GetIdText(nullptr), mirova_ustring());
}

TEST(PIDManagerTest, IdPathValidity) {
  struct Case {
    const char16_t* text;
    bool valid;
  };
  const Case cases[] = {
      {u"12", true},         {u"12.345", true},  {u"1.2.3", true},     {u"", false},
      {u".12", false},       {u"12.", false},    {u"12..3", false},    {u".", false},
      {u"12.a3", false},     {u"12.-3", false},  {u"12. 3", false},    {u"12.3.12", false},
      {u"7.7", false},       {u"007.7", true},   {u"\u0663", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.text).ToUtf8());
    EXPECT_EQ(CPIDManager::IsValidIdPath(c.text), c.valid);
  }
}

}  // namespace
