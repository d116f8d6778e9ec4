#include "graphics/scene_graph/render_packet.h"

#include <algorithm>
#include <memory>

#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

namespace {
constexpr uint32_t kPacketModelViewMode = 5888;
}  // namespace

void RenderPacket::DrawWithProgram(mirova::gl::GLStateCache&, mirova::gl::ShaderProgram&) {}

MVMatrixRenderPacket::MVMatrixRenderPacket(const double matrix[16]) { std::copy(matrix, matrix + 16, matrix_); }

void MVMatrixRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) { helper.LoadMatrix(kPacketModelViewMode, matrix_); }

PushClipPlanePacket::PushClipPlanePacket(int index, const double plane[4]) : index_(index) {
  std::copy(plane, plane + 4, plane_);
}

void PushClipPlanePacket::Draw(mirova::gl::IDrawingHelper& helper) {
  helper.SetClipPlane(index_, plane_);
  helper.SetClipPlaneEnabled(index_, true);
}

void PopClipPlanePacket::Draw(mirova::gl::IDrawingHelper& helper) { helper.SetClipPlaneEnabled(index_, false); }

void RenderPacketQueue::Append(RenderPacket* packet) {
  packets_.reserve(packets_.size() + 1);
  packet->AddRef();
  packets_.push_back(packet);
  if (packet->GetKind() == PacketKind::kPushClipPlane) ++clipCount_;
}

void RenderPacketQueue::RemoveLast() {
  if (packets_.empty()) return;
  RenderPacket* last = packets_.back();
  if (last->GetKind() == PacketKind::kPushClipPlane) --clipCount_;
  packets_.pop_back();
  last->Release();
}

void RenderPacketQueue::Clear() {
  std::vector<RenderPacket*> packets;
  packets.swap(packets_);
  clipCount_ = 0;
  for (RenderPacket* packet : packets) packet->Release();
}

void RenderPacketQueue::DrawAll(mirova::gl::IDrawingHelper& helper) {
  for (RenderPacket* packet : packets_) packet->Draw(helper);
}

void RenderPacketQueue::DrawAllWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  for (RenderPacket* packet : packets_) packet->DrawWithProgram(cache, program);
}

bool RenderPacketQueue::HasGeometry() const {
  return std::any_of(packets_.begin(), packets_.end(),
                     [](const RenderPacket* packet) { return packet->GetKind() == PacketKind::kGeometry; });
}

RenderPacketSink::RenderPacketSink() { enabled_.fill(true); }

void RenderPacketSink::DrawNow(RenderPacket* packet) {
  // The draw may throw: the packet goes either way.
  struct Releaser {
    RenderPacket* packet;
    ~Releaser() { packet->Release(); }
  } releaser{packet};
  packet->Draw(*immediate_);
}

void RenderPacketSink::Submit(int queue, RenderPacket* packet) {
  if (packet == nullptr) return;
  if (immediate_ != nullptr) {
    DrawNow(packet);
    return;
  }
  if (queue < 0 || queue >= PacketQueue::kCount) {
    // No such queue: the packet nobody holds goes at once.
    if (packet->GetRefCount() == 0) delete packet;
    return;
  }
  queues_[static_cast<size_t>(queue)].Append(packet);
}

void RenderPacketSink::AddStatePacket(RenderPacket* packet) {
  if (packet == nullptr) return;
  if (immediate_ != nullptr) {
    DrawNow(packet);
    return;
  }
  // Held here while the queues take and drop their references.
  packet->AddRef();
  const int kind = packet->GetKind();
  for (size_t i = 0; i < queues_.size(); ++i) {
    if (!enabled_[i]) continue;
    RenderPacketQueue& queue = queues_[i];
    RenderPacket* last = queue.Last();
    switch (kind) {
      case PacketKind::kModelViewMatrix:
        if (last != nullptr && last->GetKind() == PacketKind::kModelViewMatrix) queue.RemoveLast();
        queue.Append(packet);
        break;
      case PacketKind::kPushClipPlane:
        queue.Append(packet);
        break;
      case PacketKind::kPopClipPlane:
        if (last != nullptr && last->GetKind() == PacketKind::kPushClipPlane) {
          // Nothing was drawn under the plane.
          queue.RemoveLast();
          RenderPacket* before = queue.Last();
          if (before != nullptr && before->GetKind() == PacketKind::kModelViewMatrix) queue.RemoveLast();
        } else {
          queue.Append(packet);
        }
        break;
      default:
        break;
    }
  }
  packet->Release();
}

void RenderPacketSink::ClearAll() {
  for (RenderPacketQueue& queue : queues_) queue.Clear();
}

}  // namespace vellomar::graphics
