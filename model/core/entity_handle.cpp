#include "model/core/entity_handle.h"

#include <atomic>
#include <mutex>

#include "common/utils/flat_key_index.h"
#include "common/utils/slot_store.h"

namespace {

struct ObjectHandles {
  std::mutex mutex;
  FlatKeyIndex<const void*> byObject;
  mirova::utils::SlotStore<const void*> objects;
  // Counts the handles given back, so that a thread's last answer is known
  // to be still good.
  std::atomic<uint64_t> forgotten{0};
};

ObjectHandles& Handles() {
  // Never destroyed: objects may still go while the process exits.
  static auto* handles = new ObjectHandles;
  return *handles;
}

// The calling thread's last answer: a load gives element after element the
// same material and tag.
struct LastHandle {
  const void* object = nullptr;
  uint32_t handle = 0;
  uint64_t forgotten = 0;
};
thread_local LastHandle t_lastHandle;

}  // namespace

uint32_t HandleOfObject(const void* object) {
  if (object == nullptr) return 0;
  ObjectHandles& handles = Handles();
  const uint64_t forgotten = handles.forgotten.load(std::memory_order_acquire);
  LastHandle& last = t_lastHandle;
  if (last.object == object && last.forgotten == forgotten) return last.handle;
  std::lock_guard<std::mutex> lock(handles.mutex);
  size_t handle = 0;
  if (!handles.byObject.Find(object, handle)) {
    handle = handles.objects.Take(object);
    handles.byObject.Insert(object, handle);
  }
  last = LastHandle{object, static_cast<uint32_t>(handle), handles.forgotten.load(std::memory_order_relaxed)};
  return static_cast<uint32_t>(handle);
}

const void* ObjectOfHandle(uint32_t handle) { return handle == 0 ? nullptr : Handles().objects.At(handle); }

void ForgetObjectHandle(const void* object) {
  if (object == nullptr) return;
  ObjectHandles& handles = Handles();
  std::lock_guard<std::mutex> lock(handles.mutex);
  size_t handle = 0;
  if (!handles.byObject.Erase(object, handle)) return;
  handles.objects.At(static_cast<uint32_t>(handle)) = nullptr;
  handles.objects.Release(static_cast<uint32_t>(handle));
  handles.forgotten.fetch_add(1, std::memory_order_release);
}

size_t GetObjectHandleCount() {
  ObjectHandles& handles = Handles();
  std::lock_guard<std::mutex> lock(handles.mutex);
  return handles.byObject.Size();
}
