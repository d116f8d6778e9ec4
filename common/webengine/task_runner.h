// Posting work to the user-interface thread from any thread.
#pragma once

#include <functional>

namespace mirova::webengine {

class ITaskRunner {
 public:
  virtual ~ITaskRunner() = default;
  // Queues the task; it runs on a later turn of the user-interface loop,
  // never inside this call, and not at all once the runner is gone.
  virtual void PostTask(std::function<void()> task) = 0;
  // Whether the caller is on the thread the tasks run on.
  virtual bool RunsTasksOnCurrentThread() const = 0;
};

}  // namespace mirova::webengine
