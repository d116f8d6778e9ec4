// Recorded drawing commands: packets, the queues that hold them and the sink
// that traversals record into. A stage plays a queue back later; a sink with
// an immediate drawing helper draws every packet at once instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirova::gl {
class GLStateCache;
class IDrawingHelper;
class ShaderProgram;
}  // namespace mirova::gl

namespace vellomar::graphics {

// What the queues of a sink hold, by index.
namespace PacketQueue {
inline constexpr int kOpaqueFaces = 0;
// Faces drawn again for the shadowed pass.
inline constexpr int kShadowedFaces = 1;
inline constexpr int kBackEdges = 2;
inline constexpr int kEdges = 3;
// Transparent faces and section-plane faces.
inline constexpr int kTransparentFaces = 4;
inline constexpr int kOther = 5;
// Construction geometry, component boxes, section-plane outlines, infinite lines.
inline constexpr int kLines = 6;
inline constexpr int kStencilFaces = 7;
inline constexpr int kFaceHighlights = 8;
inline constexpr int kSectionSymbolFills = 9;
inline constexpr int kSectionSymbolLines = 10;
inline constexpr int kCount = 11;
}  // namespace PacketQueue

namespace PacketKind {
inline constexpr int kGeometry = 0;
inline constexpr int kModelViewMatrix = 1;
inline constexpr int kPushClipPlane = 2;
inline constexpr int kPopClipPlane = 3;
}  // namespace PacketKind

// Per-class free lists of packet blocks, so that a frame's packets reuse the
// previous frame's memory. Every block carries its list entry in front of the
// packet; blocks go back to their list when a packet is deleted and to the
// system only when the pool goes.
class RenderPacketPool {
 public:
  static constexpr int kListCount = 18;

  RenderPacketPool();
  RenderPacketPool(const RenderPacketPool&) = delete;
  RenderPacketPool& operator=(const RenderPacketPool&) = delete;
  ~RenderPacketPool();

  // The packet part of a block of at least size bytes; an index outside the
  // lists raises std::out_of_range.
  void* Allocate(int index, size_t size);
  // A block of this pool, a block of an orphaned list or one made without a pool.
  static void Free(void* packet);

  // Blocks handed out and not yet freed.
  size_t GetLiveCount(int index) const;
  size_t GetFreeCount(int index) const;
  // Blocks ever taken from the system, for every list together.
  size_t GetAllocatedBlockCount() const { return allocatedBlocks_; }

  struct Entry;

 private:
  std::array<Entry*, kListCount> entries_{};
  size_t allocatedBlocks_ = 0;
};

// Reference-counted; created with a count of 0 and deleted by the release
// that takes the count below 1.
class RenderPacket {
 public:
  // A block without a pool; a packet of a pool is made with
  // new (pool, listIndex) T(...). Either way delete gives it back.
  static void* operator new(size_t size);
  static void* operator new(size_t size, RenderPacketPool& pool, int listIndex);
  static void operator delete(void* packet);
  static void operator delete(void* packet, RenderPacketPool& pool, int listIndex);

  RenderPacket() = default;
  RenderPacket(const RenderPacket&) = delete;
  RenderPacket& operator=(const RenderPacket&) = delete;
  virtual ~RenderPacket() = default;

  virtual void Draw(mirova::gl::IDrawingHelper& helper) = 0;
  // Through a program the stage has bound; the base draws nothing.
  virtual void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program);
  virtual int GetKind() const { return PacketKind::kGeometry; }
  // A geometry packet that stands for packets still being made on other
  // threads: a settled queue holds those packets in its place, in their
  // order. TakeMade waits for them and hands them over with a reference each.
  virtual bool IsPending() const { return false; }
  virtual void TakeMade(std::vector<RenderPacket*>& /*made*/) {}

  void AddRef() { ++refCount_; }
  void Release() {
    if (--refCount_ < 1) delete this;
  }
  int32_t GetRefCount() const { return refCount_; }

 private:
  int32_t refCount_ = 0;
};

class MVMatrixRenderPacket : public RenderPacket {
 public:
  static constexpr int kPoolIndex = 2;
  explicit MVMatrixRenderPacket(const double matrix[16]);
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
  int GetKind() const override { return PacketKind::kModelViewMatrix; }
  const double* GetMatrix() const { return matrix_; }

 private:
  double matrix_[16];
};

class PushClipPlanePacket : public RenderPacket {
 public:
  static constexpr int kPoolIndex = 4;
  PushClipPlanePacket(int index, const double plane[4]);
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
  int GetKind() const override { return PacketKind::kPushClipPlane; }
  int GetIndex() const { return index_; }
  const double* GetPlane() const { return plane_; }

 private:
  int index_;
  double plane_[4];
};

class PopClipPlanePacket : public RenderPacket {
 public:
  static constexpr int kPoolIndex = 5;
  explicit PopClipPlanePacket(int index) : index_(index) {}
  void Draw(mirova::gl::IDrawingHelper& helper) override;
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override;
  int GetKind() const override { return PacketKind::kPopClipPlane; }
  int GetIndex() const { return index_; }

 private:
  int index_;
};

// Each packet in it holds one reference.
class RenderPacketQueue {
 public:
  RenderPacketQueue() = default;
  RenderPacketQueue(const RenderPacketQueue&) = delete;
  RenderPacketQueue& operator=(const RenderPacketQueue&) = delete;
  ~RenderPacketQueue() { Clear(); }

  void Append(RenderPacket* packet);
  // Nothing on an empty queue.
  void RemoveLast();
  void Clear();
  void DrawAll(mirova::gl::IDrawingHelper& helper);
  void DrawAllWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program);
  // Any packet of kind 0.
  bool HasGeometry() const;
  // Puts in each pending packet's place the packets it stands for, waiting
  // for them to be made. Whoever reads the packets one by one settles first.
  void Settle();
  // Lets the pending packets go, which waits for what they stood for.
  void DropPending();
  // Null when empty.
  RenderPacket* Last() const { return packets_.empty() ? nullptr : packets_.back(); }
  bool HasOpenClipPlanes() const { return clipCount_ > 0; }

  size_t GetCount() const { return packets_.size(); }
  RenderPacket* GetAt(size_t index) const { return packets_[index]; }

 private:
  std::vector<RenderPacket*> packets_;
  int32_t clipCount_ = 0;
  size_t pending_ = 0;
};

class RenderPacketSink {
 public:
  RenderPacketSink();
  RenderPacketSink(const RenderPacketSink&) = delete;
  RenderPacketSink& operator=(const RenderPacketSink&) = delete;

  // With a helper every packet is drawn as it comes and never queued.
  void SetImmediateHelper(mirova::gl::IDrawingHelper* helper) { immediate_ = helper; }
  mirova::gl::IDrawingHelper* GetImmediateHelper() const { return immediate_; }

  // A geometry packet into one queue.
  void Submit(int queue, RenderPacket* packet);
  // A state packet into every enabled queue, collapsing what draws nothing:
  // consecutive matrices keep the last, an empty clip bracket vanishes with
  // the matrix before it.
  void AddStatePacket(RenderPacket* packet);

  RenderPacketQueue& GetQueue(int index) { return queues_[static_cast<size_t>(index)]; }
  bool IsQueueEnabled(int index) const { return enabled_[static_cast<size_t>(index)]; }
  void SetQueueEnabled(int index, bool on) { enabled_[static_cast<size_t>(index)] = on; }
  void ClearAll();
  // At a frame's end: no work the frame started goes on behind it.
  void DropPending();
  // Where the drawers take their packets from.
  RenderPacketPool& GetPool() { return pool_; }

 private:
  // Draws and drops a packet nobody else holds.
  void DrawNow(RenderPacket* packet);

  mirova::gl::IDrawingHelper* immediate_ = nullptr;
  // Before the queues, so that it outlives the packets they hold.
  RenderPacketPool pool_;
  std::array<RenderPacketQueue, PacketQueue::kCount> queues_;
  std::array<bool, PacketQueue::kCount> enabled_;
};

}  // namespace vellomar::graphics
