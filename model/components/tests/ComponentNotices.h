// Records the "Component Notification" posts a test causes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/components/component_definition.h"

namespace componenttest {

// Registers for kComponentNotification when built and unregisters when destroyed, so a post is
// recorded just while the object lives. Copying is deleted because the center knows the observer
// by its address.
class ComponentNotices : public mirova::IObserver {
 public:
  ComponentNotices() { CNotificationCenter::GetInstance().AddObserver(kComponentNotification, this); }
  ~ComponentNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  ComponentNotices(const ComponentNotices&) = delete;
  ComponentNotices& operator=(const ComponentNotices&) = delete;
  // Stores a copy of the payload. The cast is unchecked, so this observer must stay registered for
  // kComponentNotification alone.
  void OnNotification(const char*, void* data) override { posts.push_back(*static_cast<ComponentNotificationPayload*>(data)); }
  // The codes so far, forgotten afterwards.
  std::vector<int32_t> Take() {
    std::vector<int32_t> codes;
    for (const ComponentNotificationPayload& post : posts) codes.push_back(post.code);
    posts.clear();
    return codes;
  }

  std::vector<ComponentNotificationPayload> posts;
};

}  // namespace componenttest
