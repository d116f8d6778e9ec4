// Per-instance and clip-plane uniform records and the stacks that keep them
// while the scene graph is walked: either as values handed to each draw, or
// in pooled uniform sets whose index depends only on the order of the walk,
// so that a recorded command list finds the same transform in the same set
// in every frame of its slot.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/render_device/render_device.h"

namespace vellomar::graphics {

struct InstanceUniforms {
  float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float normalMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int32_t kind = 0;  // 0 scene transforms, 1 point sprites, 3 text quads
  uint8_t padding[12] = {};

  // The 16 elements of m in their own order; normalMatrix is the transpose
  // of the single-precision inverse (a singular matrix gives non-finite values).
  static InstanceUniforms FromMatrix(const double m[16], int32_t kind);
};
static_assert(sizeof(InstanceUniforms) == 144);

inline constexpr int32_t kMaxClipPlanes = 6;

struct ClipPlaneUniforms {
  float planes[kMaxClipPlanes][4] = {};
  int32_t count = 0;
};
static_assert(sizeof(ClipPlaneUniforms) == 100);

template <class T>
class UniformsStack {
 public:
  // capacity 0 keeps values per draw; otherwise pooled sets of `capacity`.
  UniformsStack(mirova::render_device::IRenderDevice* device, const mirova::render_device::UniformLayoutDesc& layout,
                uint32_t capacity)
      : device_(device), layout_(layout), perDrawValues_(capacity == 0), capacity_(capacity) {}
  virtual ~UniformsStack() = default;
  UniformsStack(const UniformsStack&) = delete;
  UniformsStack& operator=(const UniformsStack&) = delete;

  virtual T Combine(const T& top, const T& pushed) const = 0;
  virtual bool Changed(const T& /*before*/, const T& /*after*/) const { return true; }

  bool Push(const T& record, mirova::render_device::ICommandList* list, uint32_t setIndex) {
    T value = record;
    bool changed = true;
    if (!Empty()) {
      const T top = Top();
      value = Combine(top, record);
      changed = Changed(top, value);
    }
    if (perDrawValues_) {
      valueStack_.push_back(value);
    } else {
      const uint32_t index = used_++;
      indexStack_.push_back(index);
      if (pools_.empty() || used_ > pools_[0].size() * capacity_) Grow();
      Write(index, value);
    }
    if (list != nullptr) Bind(list, setIndex);
    return changed;
  }

  bool Pop(mirova::render_device::ICommandList* list, uint32_t setIndex) {
    if (Empty()) return false;
    const T before = Top();
    if (perDrawValues_)
      valueStack_.pop_back();
    else
      indexStack_.pop_back();
    const bool changed = Empty() ? true : Changed(before, Top());
    if (list != nullptr && !Empty()) Bind(list, setIndex);
    return changed;
  }

  T Top() const {
    if (perDrawValues_) return valueStack_.empty() ? T{} : valueStack_.back();
    return indexStack_.empty() ? T{} : Read(indexStack_.back());
  }

  void Bind(mirova::render_device::ICommandList* list, uint32_t setIndex) {
    if (Empty()) return;
    if (perDrawValues_) {
      const T& value = bindTop_ ? valueStack_.back() : valueStack_.front();
      list->SetUniformValues(layout_, setIndex, &value);
    } else {
      list->BindUniformSet(SetOf(bindTop_ ? indexStack_.back() : 0), setIndex, 0);
    }
  }

  // Empties the stack and starts the pool indices again from 0.
  void Clear() {
    valueStack_.clear();
    indexStack_.clear();
    used_ = 0;
  }
  void Reset(const T& record) {
    Clear();
    Push(record, nullptr, 0);
  }

  bool Empty() const { return perDrawValues_ ? valueStack_.empty() : indexStack_.empty(); }
  size_t Depth() const { return perDrawValues_ ? valueStack_.size() : indexStack_.size(); }
  bool UsesPerDrawValues() const { return perDrawValues_; }
  uint32_t Used() const { return used_; }
  uint32_t TopIndex() const { return indexStack_.empty() ? 0 : indexStack_.back(); }
  void SetBindTop(bool bindTop) { bindTop_ = bindTop; }
  const mirova::render_device::UniformLayoutDesc& GetLayout() const { return layout_; }

  // The set of a pool index in the current frame slot.
  mirova::render_device::IUniformSet* SetOf(uint32_t index) const {
    const uint32_t slot = device_->GetCurrentFrameIndex();
    if (capacity_ == 0 || slot >= pools_.size()) return nullptr;
    const auto& allocations = pools_[slot];
    const uint32_t allocation = index / capacity_;
    if (allocation >= allocations.size()) return nullptr;
    return allocations[allocation]->GetSet(index % capacity_);
  }

 private:
  void Grow() {
    if (pools_.empty()) pools_.resize(device_->GetFramesInFlight());
    for (auto& slot : pools_) {
      slot.push_back(device_->CreateUniformSetAllocation(layout_, capacity_));
      if (slot.back() != nullptr) slot.back()->SetName(u"UniformStack");
    }
  }

  // A buffer smaller than the record is left alone rather than overrun.
  mirova::render_device::IUniformBuffer* BufferOf(uint32_t index) const {
    mirova::render_device::IUniformSet* set = SetOf(index);
    mirova::render_device::IUniformBuffer* buffer = set != nullptr ? set->GetUniformBuffer(0) : nullptr;
    return buffer != nullptr && buffer->GetSize() >= sizeof(T) ? buffer : nullptr;
  }
  void Write(uint32_t index, const T& value) {
    if (auto* buffer = BufferOf(index)) {
      if (void* data = buffer->Map()) std::memcpy(data, &value, sizeof(T));
      buffer->Unmap();
    }
  }
  T Read(uint32_t index) const {
    T value{};
    if (auto* buffer = BufferOf(index)) {
      if (const void* data = buffer->Map()) std::memcpy(&value, data, sizeof(T));
      buffer->Unmap();
    }
    return value;
  }

  mirova::render_device::IRenderDevice* device_;
  mirova::render_device::UniformLayoutDesc layout_;
  bool perDrawValues_;
  uint32_t capacity_;
  std::vector<std::vector<std::unique_ptr<mirova::render_device::IUniformSetAllocation>>> pools_;
  bool bindTop_ = true;
  uint32_t used_ = 0;
  std::vector<uint32_t> indexStack_;
  std::vector<T> valueStack_;
};

class InstanceUniformsStack : public UniformsStack<InstanceUniforms> {
 public:
  using UniformsStack::UniformsStack;
  // Every pushed transform is already absolute.
  InstanceUniforms Combine(const InstanceUniforms& /*top*/, const InstanceUniforms& pushed) const override {
    return pushed;
  }
  bool PushTransform(const double matrix[16], int32_t kind, mirova::render_device::ICommandList* list,
                     uint32_t setIndex) {
    return Push(InstanceUniforms::FromMatrix(matrix, kind), list, setIndex);
  }
};

class ClipPlaneUniformsStack : public UniformsStack<ClipPlaneUniforms> {
 public:
  using UniformsStack::UniformsStack;
  // Adds the pushed plane after the planes in force; a plane beyond the
  // record's six is dropped (and logged once), never written past it.
  ClipPlaneUniforms Combine(const ClipPlaneUniforms& top, const ClipPlaneUniforms& pushed) const override;
  bool PushPlane(mirova::render_device::ICommandList* list, uint32_t setIndex, const double plane[4]);
  // Empty, then an all-zero record bound on the list.
  void ResetToNone(mirova::render_device::ICommandList* list, uint32_t setIndex) {
    Clear();
    Push(ClipPlaneUniforms{}, list, setIndex);
  }
};

}  // namespace vellomar::graphics
