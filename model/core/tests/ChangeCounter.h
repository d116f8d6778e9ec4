// Counts the "EntityChanged" notices posted while it lives.
#pragma once

#include "common/utils/notification_center.h"
#include "model/core/entity.h"

namespace testentities {

class ChangeCounter : public mirova::IObserver {
 public:
  ChangeCounter() { CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this); }
  ~ChangeCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // Copying is ruled out because a copy would not be registered through AddObserver, so it would
  // count nothing, yet its destructor would still call RemoveObserver for an address that was
  // never added.
  ChangeCounter(const ChangeCounter&) = delete;
  ChangeCounter& operator=(const ChangeCounter&) = delete;
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

}  // namespace testentities
