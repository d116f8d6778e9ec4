// Records "Option Provider Changed" notices while it lives.
#pragma once

#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/scenes/options_manager.h"

namespace optionstest {

class OptionChangeRecorder : public mirova::IObserver {
 public:
  using Notice = std::pair<COptionsProvider*, mirova::utils::mirova_ustring>;
  // Notices posted before this point are missed, so create the recorder before the change to be
  // watched.
  OptionChangeRecorder() { CNotificationCenter::GetInstance().AddObserver(kOptionProviderChangedNotification, this); }
  ~OptionChangeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    // The cast is unchecked and holds because the recorder registers for this one notice. Each
    // entry keeps the provider's address only, so compare it but do not rely on it outliving the
    // provider.
    const auto* change = static_cast<const OptionProviderChange*>(data);
    notices.emplace_back(change->provider, change->key);
  }
  std::vector<Notice> notices;
};

}  // namespace optionstest
