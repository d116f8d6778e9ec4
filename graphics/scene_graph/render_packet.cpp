/*
 * Records drawing commands as reference-counted packets and plays them back queue by queue. A
 * packet made through the pool takes its block from one of the pool's lists and goes to a sink,
 * which draws it at once or appends it to queues that each hold a reference. Playback settles
 * pending packets first and then draws in recorded order, so a matrix or clip packet governs the
 * geometry behind it. When a packet is deleted, the header in front of it leads its block back to
 * the right list, even after the pool has gone.
 */
#include "graphics/scene_graph/render_packet.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "common/gl/transform_clip_fog_shader.h"
#include "common/utils/gl/drawing_helper.h"

namespace vellomar::graphics {

namespace {
constexpr uint32_t kPacketModelViewMode = 5888;
}  // namespace

struct RenderPacketPool::Entry {
  // Blocks on the free list, linked through their packet part.
  void* head = nullptr;
  size_t freeCount = 0;
  size_t live = 0;
  // Its pool is gone: blocks are returned to the system as they come back.
  bool orphaned = false;
};

namespace renderpacketdetail {

// In front of every packet; sized to keep the packet maximally aligned.
struct alignas(std::max_align_t) BlockHeader {
  // Null for a block made without a pool; Free then returns it straight to the system.
  RenderPacketPool::Entry* entry;
  // Usable bytes behind the header, compared with the request before the block is reused.
  size_t capacity;
};

// Valid only for the exact pointer that NewBlock returned, since it steps back by one header.
BlockHeader* HeaderOf(void* packet) { return static_cast<BlockHeader*>(packet) - 1; }

// Rounds a small request up to the size of a pointer, because a free block keeps its link in the
// packet bytes. With 8-byte pointers, a request for 4 bytes gets a capacity of 8.
void* NewBlock(RenderPacketPool::Entry* entry, size_t size) {
  auto* header = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + std::max(size, sizeof(void*))));
  header->entry = entry;
  header->capacity = std::max(size, sizeof(void*));
  return header + 1;
}

// Overlays the first bytes of the packet, so it may be used only while no packet lives in the
// block.
void*& NextFree(void* packet) { return *static_cast<void**>(packet); }

}  // namespace renderpacketdetail

RenderPacketPool::RenderPacketPool() {
  for (Entry*& entry : entries_) entry = new Entry();
}

// Returns the free blocks to the system. A list with blocks still handed out leaves its entry
// behind, and the Free that brings the last of them back deletes it.
RenderPacketPool::~RenderPacketPool() {
  for (Entry* entry : entries_) {
    while (entry->head != nullptr) {
      void* block = entry->head;
      entry->head = renderpacketdetail::NextFree(block);
      ::operator delete(renderpacketdetail::HeaderOf(block));
    }
    entry->freeCount = 0;
    // A packet still held somewhere finds its entry when it goes.
    if (entry->live == 0)
      delete entry;
    else
      entry->orphaned = true;
  }
}

void* RenderPacketPool::Allocate(int index, size_t size) {
  if (index < 0 || index >= kListCount) throw std::out_of_range("render packet pool index");
  Entry* entry = entries_[static_cast<size_t>(index)];
  void* block = entry->head;
  // Only the head of the list is tried. If it holds 40 bytes and 64 are wanted, it stays where it
  // is and a new block is made, so lists work best with one packet size each.
  if (block != nullptr && renderpacketdetail::HeaderOf(block)->capacity >= size) {
    entry->head = renderpacketdetail::NextFree(block);
    --entry->freeCount;
  } else {
    block = renderpacketdetail::NewBlock(entry, size);
    ++allocatedBlocks_;
  }
  // Counted after the block has been obtained, so an allocation that throws leaves the counts
  // unchanged.
  ++entry->live;
  return block;
}

void RenderPacketPool::Free(void* packet) {
  if (packet == nullptr) return;
  renderpacketdetail::BlockHeader* header = renderpacketdetail::HeaderOf(packet);
  Entry* entry = header->entry;
  if (entry == nullptr) {
    ::operator delete(header);
    return;
  }
  // Blocks without an entry have already left above, so live counts pool blocks alone and can
  // decide when an orphaned entry goes.
  --entry->live;
  if (entry->orphaned) {
    ::operator delete(header);
    if (entry->live == 0) delete entry;
    return;
  }
  renderpacketdetail::NextFree(packet) = entry->head;
  entry->head = packet;
  ++entry->freeCount;
}

size_t RenderPacketPool::GetLiveCount(int index) const {
  if (index < 0 || index >= kListCount) return 0;
  return entries_[static_cast<size_t>(index)]->live;
}

size_t RenderPacketPool::GetFreeCount(int index) const {
  if (index < 0 || index >= kListCount) return 0;
  return entries_[static_cast<size_t>(index)]->freeCount;
}

void* RenderPacket::operator new(size_t size) { return renderpacketdetail::NewBlock(nullptr, size); }

void* RenderPacket::operator new(size_t size, RenderPacketPool& pool, int listIndex) {
  return pool.Allocate(listIndex, size);
}

void RenderPacket::operator delete(void* packet) { RenderPacketPool::Free(packet); }

// The language calls this form when a constructor throws after the matching pool new, so the block
// still returns to its list.
void RenderPacket::operator delete(void* packet, RenderPacketPool&, int) { RenderPacketPool::Free(packet); }

void RenderPacket::DrawWithProgram(mirova::gl::GLStateCache&, mirova::gl::ShaderProgram&) {}

MVMatrixRenderPacket::MVMatrixRenderPacket(const double matrix[16]) { std::copy(matrix, matrix + 16, matrix_); }

void MVMatrixRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) { helper.LoadMatrix(kPacketModelViewMode, matrix_); }

void MVMatrixRenderPacket::DrawWithProgram(mirova::gl::GLStateCache&, mirova::gl::ShaderProgram& program) {
  // A program of another type has no matrix to set here, so the packet does nothing for it.
  if (auto* shader = dynamic_cast<mirova::gl::TransformClipFogShader*>(&program))
    shader->SetMatrix(kPacketModelViewMode, matrix_);
}

PushClipPlanePacket::PushClipPlanePacket(int index, const double plane[4]) : index_(index) {
  std::copy(plane, plane + 4, plane_);
}

void PushClipPlanePacket::Draw(mirova::gl::IDrawingHelper& helper) {
  helper.SetClipPlane(index_, plane_);
  helper.SetClipPlaneEnabled(index_, true);
}

void PushClipPlanePacket::DrawWithProgram(mirova::gl::GLStateCache&, mirova::gl::ShaderProgram& program) {
  auto* shader = dynamic_cast<mirova::gl::TransformClipFogShader*>(&program);
  if (shader == nullptr) return;
  // Under the model-view that the packets before this one loaded.
  shader->SetClipPlane(index_, plane_);
  shader->ClipPlaneEnabled().Set(index_, 1);
  shader->ClipPlanesEnabled().Set(1);
}

void PopClipPlanePacket::Draw(mirova::gl::IDrawingHelper& helper) { helper.SetClipPlaneEnabled(index_, false); }

void PopClipPlanePacket::DrawWithProgram(mirova::gl::GLStateCache&, mirova::gl::ShaderProgram& program) {
  // Switches off this index alone; ClipPlanesEnabled keeps the 1 that the push gave it.
  if (auto* shader = dynamic_cast<mirova::gl::TransformClipFogShader*>(&program))
    shader->ClipPlaneEnabled().Set(index_, 0);
}

void RenderPacketQueue::Append(RenderPacket* packet) {
  // Room is made before the reference is taken, so a failed allocation leaves both the packet and
  // the queue as they were.
  packets_.reserve(packets_.size() + 1);
  packet->AddRef();
  packets_.push_back(packet);
  if (packet->GetKind() == PacketKind::kPushClipPlane) ++clipCount_;
  if (packet->IsPending()) ++pending_;
}

void RenderPacketQueue::RemoveLast() {
  if (packets_.empty()) return;
  RenderPacket* last = packets_.back();
  // The kind and pending state are read before Release, which may delete the packet.
  if (last->GetKind() == PacketKind::kPushClipPlane) --clipCount_;
  if (last->IsPending()) --pending_;
  packets_.pop_back();
  last->Release();
}

void RenderPacketQueue::Clear() {
  std::vector<RenderPacket*> packets;
  // The list is emptied and the counts reset before the first release, so a packet's destructor
  // that looks at this queue finds it consistent.
  packets.swap(packets_);
  clipCount_ = 0;
  pending_ = 0;
  for (RenderPacket* packet : packets) packet->Release();
}

void RenderPacketQueue::DrawAll(mirova::gl::IDrawingHelper& helper) {
  Settle();
  for (RenderPacket* packet : packets_) packet->Draw(helper);
}

void RenderPacketQueue::DrawAllWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  Settle();
  for (RenderPacket* packet : packets_) packet->DrawWithProgram(cache, program);
}

bool RenderPacketQueue::HasGeometry() const {
  return std::any_of(packets_.begin(), packets_.end(),
                     [](const RenderPacket* packet) { return packet->GetKind() == PacketKind::kGeometry; });
}

// Rebuilds the list in order. With A, P, B queued and P standing for X and Y, the result is A, X,
// Y, B. Packets that were already made keep the reference they had.
void RenderPacketQueue::Settle() {
  if (pending_ == 0) return;
  std::vector<RenderPacket*> packets;
  packets.swap(packets_);
  pending_ = 0;
  clipCount_ = 0;
  // Takes a packet back with the reference it holds.
  const auto keep = [this](RenderPacket* packet) {
    packets_.push_back(packet);
    if (packet->GetKind() == PacketKind::kPushClipPlane) ++clipCount_;
    // A packet handed over by TakeMade may be pending itself; it is counted and waits for the next
    // Settle.
    if (packet->IsPending()) ++pending_;
  };
  std::vector<RenderPacket*> made;
  for (size_t at = 0; at < packets.size(); ++at) {
    RenderPacket* packet = packets[at];
    if (!packet->IsPending()) {
      keep(packet);
      continue;
    }
    made.clear();
    try {
      packet->TakeMade(made);
    } catch (...) {
      // The failed stand-in goes; the packets after it stay, to be drawn or
      // settled again.
      for (RenderPacket* each : made) each->Release();
      packet->Release();
      // If the packet at index 1 of four fails, index 0 is already back in the queue and this loop
      // restores 2 and 3 before the exception goes on.
      for (++at; at < packets.size(); ++at) keep(packets[at]);
      throw;
    }
    // TakeMade passed a reference with each packet, so the queue takes that one over without
    // AddRef.
    for (RenderPacket* each : made) keep(each);
    packet->Release();
  }
}

void RenderPacketQueue::DropPending() {
  if (pending_ == 0) return;
  std::vector<RenderPacket*> pending;
  std::erase_if(packets_, [&pending](RenderPacket* packet) {
    if (!packet->IsPending()) return false;
    pending.push_back(packet);
    return true;
  });
  pending_ = 0;
  // Released only after the list and count are settled, because letting a pending packet go can
  // wait for its work.
  for (RenderPacket* packet : pending) packet->Release();
}

RenderPacketSink::RenderPacketSink() { enabled_.fill(true); }

void RenderPacketSink::DrawNow(RenderPacket* packet) {
  // The draw may throw: the packet goes either way.
  struct Releaser {
    RenderPacket* packet;
    ~Releaser() { packet->Release(); }
  } releaser{packet};
  // A new packet has a count of 0, so the releaser takes it to -1 and deletes it. A packet that
  // someone holds once would be deleted too, so it must not come here.
  packet->Draw(*immediate_);
}

// Takes over a packet with a count of 0. The enabled flags are not consulted; they apply to state
// packets only.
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

// Shares one packet among the enabled queues, each of which decides from its own last packet
// whether to keep it. The same packet can therefore be appended to one queue and cancel a push in
// another.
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
        // A matrix load replaces the one before it, so with nothing drawn in between the earlier
        // packet has no effect.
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
          // With G, M, Push queued, a pop leaves just G. Since M goes as well, geometry that
          // follows needs a matrix packet of its own.
          if (before != nullptr && before->GetKind() == PacketKind::kModelViewMatrix) queue.RemoveLast();
        } else {
          queue.Append(packet);
        }
        break;
      default:
        break;
    }
  }
  // Deletes the packet when no queue kept it, as with a pop that only cancelled pushes or when all
  // queues are disabled.
  packet->Release();
}

void RenderPacketSink::ClearAll() {
  for (RenderPacketQueue& queue : queues_) queue.Clear();
}

void RenderPacketSink::DropPending() {
  for (RenderPacketQueue& queue : queues_) queue.DropPending();
}

}  // namespace vellomar::graphics
