// Parts of a job on several threads: each part runs once whatever the
// threads, a part's exception comes back to the caller after all have ended,
// and short jobs stay on one thread; pieces made ahead come in order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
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
    // Several a thread, never more than the items.
    size_t portions;
  };
  const Case cases[] = {
      {{4, 100}, 99, 1, 1},       {{4, 100}, 100, 4, 100}, {{4, 100}, 100000, 4, 128},
      {{1, 1}, 1000, 1, 1},       {{8, 1}, 3, 3, 3},       {{8, 0}, 1, 1, 1},
  };
  for (const Case& each : cases) {
    SettingsScope scope(each.settings);
    EXPECT_EQ(mirova::utils::ParallelPartsFor(each.items), each.parts)
        << each.settings.threads << " threads, " << each.items << " items";
    EXPECT_EQ(mirova::utils::ParallelPortionsFor(each.items), each.portions)
        << each.settings.threads << " threads, " << each.items << " items";
  }
  SettingsScope machine({0, 1});
  EXPECT_GE(mirova::utils::GetParallelThreadCount(), 1u);
}

// Each portion runs once, whichever part takes it; a part takes its own
// run from the front, in order, before the others' from their back, and a
// part that stops leaves its run to the others.
TEST(ParallelPartsTest, EveryPortionRunsOnceAndAPartTakesItsOwnRunFirst) {
  constexpr size_t kParts = 3;
  constexpr size_t kPortions = 50;
  for (const size_t threads : {1u, 2u, 7u}) {
    SCOPED_TRACE(threads);
    SettingsScope scope({threads, 1});
    std::vector<std::atomic<int>> runs(kPortions);
    std::vector<std::vector<size_t>> taken(kParts);
    mirova::utils::RunPortionsInParts(kParts, kPortions, [&](size_t part, size_t portion) {
      ++runs[portion];
      taken[part].push_back(portion);
      return true;
    });
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count.load(), 1);
    for (size_t part = 0; part < kParts; ++part) {
      // Its own run's portions first: they lie from where the run starts.
      const size_t begin = kPortions * part / kParts;
      const size_t end = kPortions * (part + 1) / kParts;
      for (size_t at = 0; at < taken[part].size() && taken[part][at] >= begin && taken[part][at] < end; ++at)
        EXPECT_EQ(taken[part][at], begin + at);
    }
  }
  // On one thread the first part takes everything: its own run in order,
  // then each other run from its back.
  SettingsScope one({1, 1});
  std::vector<size_t> order;
  mirova::utils::RunPortionsInParts(2, 6, [&](size_t part, size_t portion) {
    order.push_back(part * 100 + portion);
    return true;
  });
  EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 5, 4, 3}));
  // A part that stops at its first portion leaves the rest to the other.
  order.clear();
  mirova::utils::RunPortionsInParts(2, 6, [&](size_t part, size_t portion) {
    order.push_back(part * 100 + portion);
    return part != 0;
  });
  EXPECT_EQ(order, (std::vector<size_t>{0, 103, 104, 105, 102, 101}));
}

// The few picked from many come in the order of their indices, whichever
// part found them, and a pass with nothing to pick gives nothing.
TEST(ParallelPartsTest, PickedItemsKeepTheirOrderWithOneThreadOrMany) {
  std::vector<int> items(1000);
  for (size_t index = 0; index < items.size(); ++index) items[index] = static_cast<int>(index);
  std::vector<int*> expected;
  for (int& item : items)
    if (item % 7 == 3) expected.push_back(&item);
  for (const size_t threads : {1u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    SettingsScope scope({threads, 1});
    const auto pick = [&](size_t index) { return items[index] % 7 == 3 ? &items[index] : nullptr; };
    EXPECT_EQ(mirova::utils::PickInParts<int>(items.size(), pick), expected);
    EXPECT_TRUE(mirova::utils::PickInParts<int>(0, pick).empty());
  }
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

// A thread that ended its work waits for more: the next task runs on it
// rather than on a thread made anew. Tasks that run at the same time each
// have a thread of their own, as one may wait for another.
TEST(ParallelPartsTest, AThreadIsKeptForTheNextTask) {
  SettingsScope scope({2, 1});
  std::set<pid_t> ran;
  for (int task = 0; task < 20; ++task) mirova::utils::ParallelTask([&] { ran.insert(gettid()); }).Wait();
  EXPECT_EQ(ran.count(gettid()), 0u);
  // Every one of them is still there, waiting.
  size_t alive = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    alive += ran.count(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
  EXPECT_EQ(alive, ran.size());
  EXPECT_LT(ran.size(), 20u);

  std::atomic<bool> released{false};
  mirova::utils::ParallelTask waiting([&] {
    while (!released.load()) std::this_thread::yield();
  });
  mirova::utils::ParallelTask releasing([&] { released = true; });
  releasing.Wait();
  waiting.Wait();
  EXPECT_TRUE(released.load());
}

// A child forked while the parent's threads wait has none of them: its own
// parts and tasks still run, on threads of its own.
TEST(ParallelPartsTest, AForkedChildRunsPartsOnThreadsOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer starts no thread in a child forked from threads";
#endif
  SettingsScope scope({3, 1});
  mirova::utils::ParallelTask([] {}).Wait();
  mirova::utils::RunParallelParts(3, [](size_t) {});
  EXPECT_EXIT(
      {
        std::atomic<int> ran{0};
        mirova::utils::RunParallelParts(3, [&](size_t) { ++ran; });
        mirova::utils::ParallelTask task([&] { ++ran; });
        task.Wait();
        std::exit(ran.load() == 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Pieces made ahead come to the taker in order, each made once into its
// own slot of the ring, and the task never writes into the slot the taker
// holds; with one thread, or one slot, the taker makes them all.
TEST(ParallelPartsTest, PiecesAheadComeInOrderOnceEachAndLeaveTheTakenSlotAlone) {
  constexpr size_t kPieces = 40;
  for (const size_t threads : {1u, 2u}) {
    for (const size_t slots : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << slots << " slots");
      SettingsScope scope({threads, 1});
      std::vector<std::atomic<int>> made(kPieces);
      std::vector<std::atomic<size_t>> held(slots);
      std::atomic<size_t> beside{0};
      const std::thread::id taker = std::this_thread::get_id();
      mirova::utils::PiecesAhead ahead(kPieces, slots, [&](size_t piece, size_t slot) {
        ++made[piece];
        held[slot] = piece;
        if (std::this_thread::get_id() != taker) ++beside;
      });
      const bool runsAhead = threads > 1 && slots > 1;
      // The task fills the ring before the first piece is wanted, and goes
      // no further.
      if (runsAhead)
        while (beside.load() < slots) std::this_thread::yield();
      for (size_t piece = 0; piece < kPieces; ++piece) {
        const size_t slot = ahead.Take(piece);
        ASSERT_EQ(slot, piece % slots);
        EXPECT_EQ(held[slot].load(), piece);
        if (piece % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(held[slot].load(), piece) << "the task wrote into the taken slot";
        if (piece + slots < kPieces) {
          EXPECT_EQ(made[piece + slots].load(), 0);
        }
      }
      for (const std::atomic<int>& count : made) EXPECT_EQ(count.load(), 1);
      if (runsAhead) {
        EXPECT_GE(beside.load(), slots);
      } else {
        EXPECT_EQ(beside.load(), 0u);
      }
    }
  }
}

// While the task makes the piece the taker wants, the taker makes the next
// one itself: here the task's piece is done only once the taker has tried
// the next. A failure of that try comes out when the piece is wanted.
TEST(ParallelPartsTest, TheTakerMakesTheNextPieceWhileTheTaskMakesTheWantedOne) {
  for (const bool nextFails : {false, true}) {
    SCOPED_TRACE(nextFails ? "the next piece fails" : "the next piece is made");
    SettingsScope scope({2, 1});
    const std::thread::id taker = std::this_thread::get_id();
    std::atomic<bool> taskOnOne{false};
    std::atomic<bool> triedTwo{false};
    std::vector<std::atomic<int>> byTaker(4);
    std::vector<std::atomic<int>> byTask(4);
    mirova::utils::PiecesAhead ahead(4, 2, [&](size_t piece, size_t) {
      if (std::this_thread::get_id() == taker) {
        ++byTaker[piece];
        if (piece == 2) {
          triedTwo = true;
          if (nextFails) throw std::runtime_error("piece 2");
        }
        return;
      }
      ++byTask[piece];
      if (piece != 1) return;
      taskOnOne = true;
      // Bounded, so that a taker that only waits fails the test instead of
      // hanging it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!triedTwo.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    });
    while (!taskOnOne.load()) std::this_thread::yield();
    EXPECT_EQ(ahead.Take(0), 0u);
    EXPECT_EQ(ahead.Take(1), 1u);
    EXPECT_EQ(byTask[1].load(), 1);
    EXPECT_EQ(byTaker[1].load(), 0);
    EXPECT_EQ(byTaker[2].load(), 1);
    if (nextFails) {
      EXPECT_THROW(ahead.Take(2), std::runtime_error);
      EXPECT_EQ(byTaker[2].load(), 2) << "made again when wanted";
      continue;
    }
    EXPECT_EQ(ahead.Take(2), 0u);
    EXPECT_EQ(ahead.Take(3), 1u);
    for (size_t piece = 0; piece < 4; ++piece) EXPECT_EQ(byTaker[piece].load() + byTask[piece].load(), 1) << piece;
  }
}

// A piece whose making fails on the task's thread is made again by the
// taker; a failure on the taker's thread comes out of Take.
TEST(ParallelPartsTest, APieceTheTaskFailsToMakeTheTakerMakes) {
  SettingsScope scope({2, 1});
  const std::thread::id taker = std::this_thread::get_id();
  std::atomic<bool> tried{false};
  std::vector<std::atomic<int>> byTaker(4);
  {
    mirova::utils::PiecesAhead ahead(4, 2, [&](size_t piece, size_t) {
      if (std::this_thread::get_id() == taker) {
        ++byTaker[piece];
      } else if (piece == 1) {
        tried = true;
        throw std::runtime_error("piece 1");
      }
    });
    while (!tried.load()) std::this_thread::yield();
    for (size_t piece = 0; piece < 4; ++piece) ahead.Take(piece);
  }
  EXPECT_EQ(byTaker[0].load(), 0);
  EXPECT_EQ(byTaker[1].load(), 1);
  // The task stops at its failure: the rest are the taker's.
  EXPECT_EQ(byTaker[2].load() + byTaker[3].load(), 2);

  mirova::utils::PiecesAhead failing(2, 2, [](size_t, size_t) { throw std::runtime_error("every piece"); });
  EXPECT_THROW(failing.Take(0), std::runtime_error);
}

}  // namespace
