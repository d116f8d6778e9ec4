/*
 * Checks who owns a render packet's memory and when it is given back. Packets are placed in
 * numbered lists of a pool, and the live, free and allocated counts are followed as they go by
 * Release, delete, a throwing constructor or a sink's clearing. A sink is tried both recording
 * frames and drawing at once. The queue test at the end uses plain new instead of a pool and reads
 * the order of draws from a shared log of ids.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "graphics/scene_graph/render_packet.h"
#include "testsupport/NullDrawingHelper.h"

namespace {

using vellomar::graphics::MVMatrixRenderPacket;
namespace PacketQueue = vellomar::graphics::PacketQueue;
using vellomar::graphics::PopClipPlanePacket;
using vellomar::graphics::PushClipPlanePacket;
using vellomar::graphics::RenderPacket;
using vellomar::graphics::RenderPacketPool;
using vellomar::graphics::RenderPacketSink;

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The throw comes after the pool has handed out the block, so the language calls the placement
// delete that matches the new, with the same pool and index.
struct PoolThrowingPacket : RenderPacket {
  PoolThrowingPacket() { throw std::runtime_error("no"); }
  void Draw(mirova::gl::IDrawingHelper&) override {}
};

TEST(RenderPacketPool, FreedBlocksAreReusedAndLiveCountsFollow) {
  RenderPacketPool pool;
  auto* first = new (pool, MVMatrixRenderPacket::kPoolIndex) MVMatrixRenderPacket(kIdentity);
  auto* second = new (pool, PushClipPlanePacket::kPoolIndex) PushClipPlanePacket(0, kIdentity);
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 1u);
  EXPECT_EQ(pool.GetLiveCount(PushClipPlanePacket::kPoolIndex), 1u);
  EXPECT_EQ(pool.GetAllocatedBlockCount(), 2u);

  // Kept only to compare addresses, since the packet is gone after the Release below.
  void* firstBlock = first;
  // A new packet starts with no reference: AddRef makes one, and Release drops the last and
  // destroys it.
  first->AddRef();
  first->Release();
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 0u);
  EXPECT_EQ(pool.GetFreeCount(MVMatrixRenderPacket::kPoolIndex), 1u);

  // The next packet of that list takes the freed block; other lists keep theirs.
  auto* third = new (pool, MVMatrixRenderPacket::kPoolIndex) MVMatrixRenderPacket(kIdentity);
  EXPECT_EQ(static_cast<void*>(third), firstBlock);
  EXPECT_EQ(pool.GetAllocatedBlockCount(), 2u);
  EXPECT_EQ(pool.GetFreeCount(MVMatrixRenderPacket::kPoolIndex), 0u);
  // Never referenced, so these two are deleted directly; that too must bring the live count down.
  delete third;
  delete second;
  EXPECT_EQ(pool.GetLiveCount(PushClipPlanePacket::kPoolIndex), 0u);

  // A constructor that throws gives its block back.
  EXPECT_THROW((new (pool, 6) PoolThrowingPacket()), std::runtime_error);
  EXPECT_EQ(pool.GetLiveCount(6), 0u);
  EXPECT_EQ(pool.GetFreeCount(6), 1u);
  // Valid indexes end at kListCount - 1.
  EXPECT_THROW(pool.Allocate(RenderPacketPool::kListCount, 8), std::out_of_range);
}

TEST(RenderPacketPool, APacketOutlivingItsPoolStillGoes) {
  RenderPacket* survivor = nullptr;
  {
    RenderPacketPool pool;
    survivor = new (pool, PopClipPlanePacket::kPoolIndex) PopClipPlanePacket(2);
    // This reference keeps the packet live past the closing brace, where the pool is destroyed, so
    // the Release below has no pool object to hand the block to.
    survivor->AddRef();
  }
  // Under ASan a block freed twice or never would show here.
  survivor->Release();
}

TEST(RenderPacketPool, AFrameOfASinkReusesTheLastFramesBlocks) {
  RenderPacketSink sink;
  RenderPacketPool& pool = sink.GetPool();
  const double plane[4] = {0, 0, 1, 0};
  auto recordFrame = [&] {
    for (int i = 0; i < 50; ++i) {
      sink.AddStatePacket(new (pool, MVMatrixRenderPacket::kPoolIndex) MVMatrixRenderPacket(kIdentity));
      sink.AddStatePacket(new (pool, PushClipPlanePacket::kPoolIndex) PushClipPlanePacket(0, plane));
      sink.AddStatePacket(new (pool, PopClipPlanePacket::kPoolIndex) PopClipPlanePacket(0));
    }
    sink.ClearAll();
  };
  recordFrame();
  // Freed blocks stay in the allocated count, so it can only hold still if later frames of the
  // same 50 packets of each kind are served from the free lists.
  const size_t afterFirst = pool.GetAllocatedBlockCount();
  recordFrame();
  recordFrame();
  EXPECT_EQ(pool.GetAllocatedBlockCount(), afterFirst);
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 0u);
}

TEST(RenderPacketPool, AnImmediateSinkDrawsAndDeletesAtOnce) {
  RenderPacketSink sink;
  mirova::testing::NullDrawingHelper helper;
  // From here on the sink lets go of a packet before Submit or AddStatePacket returns, so a caller
  // must not keep the pointer.
  sink.SetImmediateHelper(&helper);
  RenderPacketPool& pool = sink.GetPool();
  sink.Submit(PacketQueue::kOpaqueFaces,
              new (pool, MVMatrixRenderPacket::kPoolIndex) MVMatrixRenderPacket(kIdentity));
  sink.AddStatePacket(new (pool, PopClipPlanePacket::kPoolIndex) PopClipPlanePacket(0));
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 0u);
  EXPECT_EQ(pool.GetLiveCount(PopClipPlanePacket::kPoolIndex), 0u);
  // A state packet names no queue, so all of them are checked.
  for (int q = 0; q < PacketQueue::kCount; ++q) EXPECT_EQ(sink.GetQueue(q).GetCount(), 0u);
}

// Packets that log their draws, and one that stands for packets made later.
struct LoggingPacket : RenderPacket {
  LoggingPacket(std::vector<int>& log, int id) : log(log), id(id) {}
  void Draw(mirova::gl::IDrawingHelper&) override { log.push_back(id); }
  std::vector<int>& log;
  int id;
};

struct StandInPacket : LoggingPacket {
  StandInPacket(std::vector<int>& log, std::vector<int> ids, bool throws)
      : LoggingPacket(log, -1), ids(std::move(ids)), throws(throws) {}
  // Stays true for the packet's whole life, so a queue gets rid of the pending state only by
  // removing the packet.
  bool IsPending() const override { return true; }
  void TakeMade(std::vector<RenderPacket*>& made) override {
    if (throws) throw std::runtime_error("not made");
    for (int each : ids) {
      made.push_back(new LoggingPacket(log, each));
      // The reference passes to whoever receives the list, who has to release it.
      made.back()->AddRef();
    }
  }
  std::vector<int> ids;
  bool throws;
};

// A settled queue draws the stood-for packets where their stand-in was, in
// their order, between the packets and state around it; a stand-in that
// fails goes alone, and the packets after it still draw.
TEST(RenderPacketQueue, SettlingPutsTheMadePacketsInTheirStandInsPlace) {
  // Declared before the queue because the packets hold a reference to it.
  std::vector<int> log;
  mirova::testing::NullDrawingHelper helper;
  vellomar::graphics::RenderPacketQueue queue;
  queue.Append(new LoggingPacket(log, 1));
  queue.Append(new StandInPacket(log, {2, 3, 4}, false));
  queue.Append(new PushClipPlanePacket(0, kIdentity));
  // Stands for nothing, so settling must remove it and leave no gap.
  queue.Append(new StandInPacket(log, {}, false));
  queue.Append(new LoggingPacket(log, 5));
  EXPECT_TRUE(queue.HasOpenClipPlanes());
  queue.DrawAll(helper);
  EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(queue.GetCount(), 6u);
  EXPECT_TRUE(queue.HasOpenClipPlanes());
  for (size_t i = 0; i < queue.GetCount(); ++i) EXPECT_FALSE(queue.GetAt(i)->IsPending());

  queue.Clear();
  queue.Append(new LoggingPacket(log, 6));
  queue.Append(new StandInPacket(log, {7}, true));
  queue.Append(new LoggingPacket(log, 8));
  // The error reaches the caller, but only after the queue is whole again: 7 is lost, 6 and 8
  // remain, and the DrawAll below does not throw a second time.
  EXPECT_THROW(queue.Settle(), std::runtime_error);
  queue.Append(new LoggingPacket(log, 9));
  log.clear();
  queue.DrawAll(helper);
  EXPECT_EQ(log, (std::vector<int>{6, 8, 9}));

  // Dropped at a frame's end: the stand-ins go, unmade; the rest stay.
  queue.Clear();
  queue.Append(new LoggingPacket(log, 10));
  // Would throw if asked for its packets, so a quiet DropPending shows that it was not asked.
  queue.Append(new StandInPacket(log, {11}, true));
  queue.Append(new LoggingPacket(log, 12));
  queue.DropPending();
  log.clear();
  queue.DrawAll(helper);
  EXPECT_EQ(log, (std::vector<int>{10, 12}));
}

}  // namespace
