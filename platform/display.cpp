/*
 * Answers screen, monitor and theme queries by passing them to one installed backend, or with a
 * fixed default when there is none. The backend pointer is the only shared state. Each query loads
 * it once and uses that copy for both the null check and the call, so a removal in between cannot
 * turn it into null.
 */
#include "platform/display.h"

#include <atomic>

namespace mirova::platform {

namespace {

constexpr int kBaseDpi = 96;

std::atomic<DisplayBackend*> g_backend{nullptr};

DisplayBackend* Backend() { return g_backend.load(std::memory_order_acquire); }

}  // namespace

DisplayBackend* SetDisplayBackend(DisplayBackend* backend) {
  // The exchange publishes the new backend's contents to the acquiring load in Backend and hands
  // back the old pointer in one step.
  return g_backend.exchange(backend, std::memory_order_acq_rel);
}

bool HasDisplay() { return Backend() != nullptr; }

int ScreenDpi() {
  DisplayBackend* backend = Backend();
  return backend ? backend->ScreenDpi() : kBaseDpi;
}

int WindowDpi(void* gdkWindow) {
  DisplayBackend* backend = Backend();
  // Without a backend this still ends in kBaseDpi, by way of ScreenDpi.
  if (!backend || !gdkWindow) return ScreenDpi();
  return backend->WindowDpi(gdkWindow);
}

void* MonitorAtPoint(int x, int y) {
  DisplayBackend* backend = Backend();
  return backend ? backend->MonitorAtPoint(x, y) : nullptr;
}

int MonitorCount() {
  DisplayBackend* backend = Backend();
  return backend ? backend->MonitorCount() : 0;
}

void VirtualScreenSize(int& width, int& height) {
  width = height = 0;
  if (DisplayBackend* backend = Backend()) backend->VirtualScreenSize(width, height);
}

void PrimaryMonitorSize(int& width, int& height) {
  width = height = 0;
  if (DisplayBackend* backend = Backend()) backend->PrimaryMonitorSize(width, height);
}

std::uint32_t WindowBackgroundColor() {
  std::uint32_t colour = 0xFFFFFF;
  // The result can be ignored: on false the backend leaves the default in place.
  if (DisplayBackend* backend = Backend()) backend->WindowBackgroundColor(colour);
  return colour;
}

std::uint32_t WindowTextColor() {
  std::uint32_t colour = 0x000000;
  if (DisplayBackend* backend = Backend()) backend->WindowTextColor(colour);
  return colour;
}

void* CursorFromPixbuf(void* pixbuf, int hotspotX, int hotspotY) {
  DisplayBackend* backend = Backend();
  return backend && pixbuf ? backend->CursorFromPixbuf(pixbuf, hotspotX, hotspotY) : nullptr;
}

}  // namespace mirova::platform
