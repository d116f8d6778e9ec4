// The task runner of the GLib main loop: tasks go to the default main
// context and are dropped once the runner is gone.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "common/webengine/task_runner.h"

namespace mirova::webengine {

class GlibTaskRunner : public ITaskRunner {
 public:
  GlibTaskRunner();
  // Tasks still queued are dropped when their turn comes. Destroy the
  // runner on the user-interface thread.
  ~GlibTaskRunner() override;
  GlibTaskRunner(const GlibTaskRunner&) = delete;
  GlibTaskRunner& operator=(const GlibTaskRunner&) = delete;

  void PostTask(std::function<void()> task) override;
  // The thread that created the runner is taken for the one running the
  // default main context.
  bool RunsTasksOnCurrentThread() const override { return std::this_thread::get_id() == thread_; }

 private:
  // Read and cleared only on the user-interface thread.
  std::shared_ptr<bool> alive_;
  std::thread::id thread_ = std::this_thread::get_id();
};

}  // namespace mirova::webengine
