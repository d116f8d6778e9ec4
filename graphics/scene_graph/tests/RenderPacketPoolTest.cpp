#include <gtest/gtest.h>

#include <stdexcept>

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

  void* firstBlock = first;
  first->AddRef();
  first->Release();
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 0u);
  EXPECT_EQ(pool.GetFreeCount(MVMatrixRenderPacket::kPoolIndex), 1u);

  // The next packet of that list takes the freed block; other lists keep theirs.
  auto* third = new (pool, MVMatrixRenderPacket::kPoolIndex) MVMatrixRenderPacket(kIdentity);
  EXPECT_EQ(static_cast<void*>(third), firstBlock);
  EXPECT_EQ(pool.GetAllocatedBlockCount(), 2u);
  EXPECT_EQ(pool.GetFreeCount(MVMatrixRenderPacket::kPoolIndex), 0u);
  delete third;
  delete second;
  EXPECT_EQ(pool.GetLiveCount(PushClipPlanePacket::kPoolIndex), 0u);

  // A constructor that throws gives its block back.
  EXPECT_THROW((new (pool, 6) PoolThrowingPacket()), std::runtime_error);
  EXPECT_EQ(pool.GetLiveCount(6), 0u);
  EXPECT_EQ(pool.GetFreeCount(6), 1u);
  EXPECT_THROW(pool.Allocate(RenderPacketPool::kListCount, 8), std::out_of_range);
}

TEST(RenderPacketPool, APacketOutlivingItsPoolStillGoes) {
  RenderPacket* survivor = nullptr;
  {
    RenderPacketPool pool;
    survivor = new (pool, PopClipPlanePacket::kPoolIndex) PopClipPlanePacket(2);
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
  const size_t afterFirst = pool.GetAllocatedBlockCount();
  recordFrame();
  recordFrame();
  EXPECT_EQ(pool.GetAllocatedBlockCount(), afterFirst);
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 0u);
}

TEST(RenderPacketPool, AnImmediateSinkDrawsAndDeletesAtOnce) {
  RenderPacketSink sink;
  mirova::testing::NullDrawingHelper helper;
  sink.SetImmediateHelper(&helper);
  RenderPacketPool& pool = sink.GetPool();
  sink.Submit(PacketQueue::kOpaqueFaces,
              new (pool, MVMatrixRenderPacket::kPoolIndex) MVMatrixRenderPacket(kIdentity));
  sink.AddStatePacket(new (pool, PopClipPlanePacket::kPoolIndex) PopClipPlanePacket(0));
  EXPECT_EQ(pool.GetLiveCount(MVMatrixRenderPacket::kPoolIndex), 0u);
  EXPECT_EQ(pool.GetLiveCount(PopClipPlanePacket::kPoolIndex), 0u);
  for (int q = 0; q < PacketQueue::kCount; ++q) EXPECT_EQ(sink.GetQueue(q).GetCount(), 0u);
}

}  // namespace
