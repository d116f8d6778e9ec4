#include "common/webengine/glib_task_runner.h"

#include <glib.h>

#include <utility>

namespace mirova::webengine {
namespace {

struct QueuedTask {
  std::shared_ptr<bool> alive;
  std::function<void()> task;
};

gboolean RunQueuedTask(gpointer data) {
  auto* queued = static_cast<QueuedTask*>(data);
  if (*queued->alive && queued->task) queued->task();
  return G_SOURCE_REMOVE;
}

void DeleteQueuedTask(gpointer data) { delete static_cast<QueuedTask*>(data); }

}  // namespace

GlibTaskRunner::GlibTaskRunner() : alive_(std::make_shared<bool>(true)) {}

GlibTaskRunner::~GlibTaskRunner() { *alive_ = false; }

void GlibTaskRunner::PostTask(std::function<void()> task) {
  // An idle source rather than g_main_context_invoke: on the thread that
  // owns the context, invoke would run the task inside this call, and a
  // caller inside the engine's own work would then re-enter it.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunQueuedTask, new QueuedTask{alive_, std::move(task)},
                        DeleteQueuedTask);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace mirova::webengine
