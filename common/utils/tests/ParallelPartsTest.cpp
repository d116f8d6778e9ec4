// Parts of a job on several threads: each part runs once whatever the
// threads, a part's exception comes back to the caller after all have ended,
// and short jobs stay on one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/utils/parallel_parts.h"

namespace {

using mirova::utils::ParallelSettings;

class SettingsScope {
 public:
  explicit SettingsScope(ParallelSettings settings) : previous_(mirova::utils::GetParallelSettings()) {
    mirova::utils::SetParallelSettings(settings);
  }
  ~SettingsScope() { mirova::utils::SetParallelSettings(previous_); }
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;

 private:
  ParallelSettings previous_;
};

TEST(ParallelPartsTest, EveryPartRunsOnceAndAFailureComesBackAfterAll) {
  for (const size_t threads : {1u, 2u, 7u}) {
    SCOPED_TRACE(threads);
    SettingsScope scope({threads, 1});
    std::vector<std::atomic<int>> runs(23);
    mirova::utils::RunParallelParts(runs.size(), [&](size_t part) { ++runs[part]; });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);

    std::atomic<int> ran{0};
    EXPECT_THROW(mirova::utils::RunParallelParts(9,
                                                 [&](size_t part) {
                                                   ++ran;
                                                   if (part == 4) throw std::runtime_error("part 4");
                                                 }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 9);
  }
}

TEST(ParallelPartsTest, PartsFollowTheThreadsAndTheMinimum) {
  struct Case {
    ParallelSettings settings;
    size_t items;
    size_t parts;
  };
  const Case cases[] = {
      {{4, 100}, 99, 1}, {{4, 100}, 100, 4}, {{1, 1}, 1000, 1}, {{8, 1}, 3, 3}, {{8, 0}, 1, 1},
  };
  for (const Case& each : cases) {
    SettingsScope scope(each.settings);
    EXPECT_EQ(mirova::utils::ParallelPartsFor(each.items), each.parts)
        << each.settings.threads << " threads, " << each.items << " items";
  }
  SettingsScope machine({0, 1});
  EXPECT_GE(mirova::utils::GetParallelThreadCount(), 1u);
}

// A task beside the caller's work: done before its constructor returns on
// one thread, alongside on several (here it waits for the caller's word),
// and its failure comes back at the wait.
TEST(ParallelPartsTest, ATaskRunsBesideTheCallerOrAtOnce) {
  for (const size_t threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    SettingsScope scope({threads, 1});
    std::atomic<bool> go{threads == 1};
    std::atomic<bool> done{false};
    mirova::utils::ParallelTask task([&] {
      while (!go.load()) std::this_thread::yield();
      done = true;
      throw std::runtime_error("task");
    });
    EXPECT_EQ(task.RunsBeside(), threads > 1);
    EXPECT_EQ(done.load(), threads == 1);
    go = true;
    EXPECT_THROW(task.Wait(), std::runtime_error);
    EXPECT_TRUE(done.load());
    EXPECT_NO_THROW(task.Wait()) << "handed back once";
  }
}

}  // namespace
