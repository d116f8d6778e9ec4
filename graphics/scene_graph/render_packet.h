// Recorded drawing commands and the numbered queues that traversals record
// them into and render stages play back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class RenderPacket {
 public:
  RenderPacket() = default;
  RenderPacket(const RenderPacket&) = delete;
  RenderPacket& operator=(const RenderPacket&) = delete;
  virtual ~RenderPacket();

  virtual void Draw(mirova::gl::IDrawingHelper& helper) = 0;
  // 0 geometry, 1 model-view matrix, 2 push clip plane, 3 pop clip plane.
  virtual int GetKind() const { return 0; }

  void AddRef() { ++refCount_; }
  // Deletes the packet when the last reference goes.
  void Release();

 private:
  int32_t refCount_ = 0;
};

// Holds one reference on each packet.
class RenderPacketQueue {
 public:
  RenderPacketQueue() = default;
  RenderPacketQueue(const RenderPacketQueue&) = delete;
  RenderPacketQueue& operator=(const RenderPacketQueue&) = delete;
  ~RenderPacketQueue();

  void Append(RenderPacket* packet);
  void Clear();
  void DrawAll(mirova::gl::IDrawingHelper& helper);
  bool IsEmpty() const { return packets_.empty(); }
  size_t GetCount() const { return packets_.size(); }
  // A packet that draws something, not only state.
  bool HasGeometry() const;

 private:
  std::vector<RenderPacket*> packets_;
};

// Where traversals record: eleven queues, each with an enable flag.
class RenderPacketSink {
 public:
  static constexpr int kQueueCount = 11;

  RenderPacketSink();
  RenderPacketSink(const RenderPacketSink&) = delete;
  RenderPacketSink& operator=(const RenderPacketSink&) = delete;
  ~RenderPacketSink();

  RenderPacketQueue& GetQueue(int index) { return queues_[index]; }
  const RenderPacketQueue& GetQueue(int index) const { return queues_[index]; }
  bool IsQueueEnabled(int index) const { return enabled_[index]; }
  void SetQueueEnabled(int index, bool enabled) { enabled_[index] = enabled; }
  // Into the queue when it is enabled.
  void Submit(int index, RenderPacket* packet);

 private:
  RenderPacketQueue queues_[kQueueCount];
  bool enabled_[kQueueCount];
};

}  // namespace vellomar::graphics
