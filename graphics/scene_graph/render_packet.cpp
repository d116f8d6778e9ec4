#include "graphics/scene_graph/render_packet.h"

namespace vellomar::graphics {

RenderPacket::~RenderPacket() = default;

void RenderPacket::Release() {
  if (--refCount_ <= 0) delete this;
}

RenderPacketQueue::~RenderPacketQueue() { Clear(); }

void RenderPacketQueue::Append(RenderPacket* packet) {
  if (packet == nullptr) return;
  packet->AddRef();
  packets_.push_back(packet);
}

void RenderPacketQueue::Clear() {
  std::vector<RenderPacket*> packets;
  packets.swap(packets_);
  for (RenderPacket* packet : packets) packet->Release();
}

void RenderPacketQueue::DrawAll(mirova::gl::IDrawingHelper& helper) {
  for (RenderPacket* packet : packets_) packet->Draw(helper);
}

bool RenderPacketQueue::HasGeometry() const {
  for (const RenderPacket* packet : packets_)
    if (packet->GetKind() == 0) return true;
  return false;
}

RenderPacketSink::RenderPacketSink() {
  for (bool& enabled : enabled_) enabled = true;
}

RenderPacketSink::~RenderPacketSink() = default;

void RenderPacketSink::Submit(int index, RenderPacket* packet) {
  if (index < 0 || index >= kQueueCount || !enabled_[index]) {
    if (packet != nullptr) {
      packet->AddRef();
      packet->Release();
    }
    return;
  }
  queues_[index].Append(packet);
}

}  // namespace vellomar::graphics
