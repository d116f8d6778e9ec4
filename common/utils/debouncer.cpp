#include "common/utils/debouncer.h"

#include <memory>
#include <utility>

#include "common/utils/timer.h"

namespace mirova::utils {

Debouncer::Debouncer(std::int32_t delayMilliseconds, std::function<void()> action)
    : delayMilliseconds_(delayMilliseconds), action_(std::move(action)) {}

Debouncer::~Debouncer() { Cancel(); }

void Debouncer::Trigger() {
  if (timer_ != nullptr) return;
  timer_ = CTimerWin::Create(std::make_unique<CommandFunctorInvoker>([this] { Run(); }),
                             static_cast<double>(delayMilliseconds_) / 1000.0, 1);
}

void Debouncer::Cancel() {
  if (timer_ == nullptr) return;
  // A stopped timer that has not fired is still ours to delete.
  timer_->Stop();
  delete timer_;
  timer_ = nullptr;
}

void Debouncer::Run() {
  // The timer deletes itself once this returns: stop it and let go first.
  timer_->Stop();
  timer_ = nullptr;
  if (action_) action_();
}

}  // namespace mirova::utils
