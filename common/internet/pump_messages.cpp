/*
 * Blocks the caller while GLib's default main context keeps dispatching, until a condition holds
 * or a deadline passes.
 */
#include "common/internet/pump_messages.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace mirova::internet {

void PumpMessagesWhileWaiting(std::function<bool()> predicate) {
  const std::function<bool()> condition = std::move(predicate);
  while (!condition()) g_main_context_iteration(nullptr, TRUE);
}

bool PumpMessagesWhileWaiting(std::function<bool()> predicate, std::chrono::steady_clock::time_point deadline) {
  const std::function<bool()> condition = std::move(predicate);
  for (;;) {
    // Asked before the clock, so a condition that holds wins even after the deadline.
    if (condition()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // A timer at the deadline ends the blocking wait when nothing else does.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    // With 0.4 ms left, rounding up gives 1; truncating to 0 would make the loop spin. The cap
    // fits a far deadline into guint, and later passes wait out the rest.
    GSource* timer = g_timeout_source_new(static_cast<guint>(std::min<long long>(milliseconds, G_MAXUINT)));
    g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(timer, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  }
}

}  // namespace mirova::internet
