// Records "Layer Changed" notices while it lives: each as "code:name" (the
// tag's name, or "-" without a tag), with the model the last one named.
#pragma once

#include <string>
#include <utility>

#include "common/utils/notification_center.h"
#include "model/components/layer.h"

namespace testentities {

class LayerNotices : public mirova::IObserver {
 public:
  LayerNotices() { CNotificationCenter::GetInstance().AddObserver(kLayerChangedNotification, this); }
  ~LayerNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  LayerNotices(const LayerNotices&) = delete;
  LayerNotices& operator=(const LayerNotices&) = delete;
  void OnNotification(const char*, void* data) override {
    const auto* payload = static_cast<LayerChangedPayload*>(data);
    if (!trace.empty()) trace += ' ';
    trace += std::to_string(payload->code) + ":" + (payload->layer ? payload->layer->GetName().ToUtf8() : "-");
    lastModel = payload->model;
  }
  std::string Take() { return std::exchange(trace, {}); }
  std::string trace;
  CVellomarModel* lastModel = nullptr;
};

}  // namespace testentities
