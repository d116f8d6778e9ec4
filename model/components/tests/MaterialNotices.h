// Records the "Material Notification" posts a test causes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/components/texture.h"

namespace componenttest {

// Stays registered for its whole lifetime, so it records just the notices posted between
// construction and destruction.
class MaterialNotices : public mirova::IObserver {
 public:
  MaterialNotices() { CNotificationCenter::GetInstance().AddObserver(kMaterialNotification, this); }
  ~MaterialNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // The notification centre holds this object's address, so a copy would not be registered.
  MaterialNotices(const MaterialNotices&) = delete;
  MaterialNotices& operator=(const MaterialNotices&) = delete;
  void OnNotification(const char*, void* data) override {
    // The cast relies on the constructor subscribing to kMaterialNotification alone.
    const auto* payload = static_cast<MaterialNotificationPayload*>(data);
    codes.push_back(payload->code);
    materials.push_back(payload->material);
    material = payload->material;
  }
  // The codes so far, forgotten afterwards.
  std::vector<int32_t> Take() {
    // Both lists are emptied together so their entries stay paired by index; the last material is
    // kept.
    materials.clear();
    return std::exchange(codes, {});
  }

  std::vector<int32_t> codes;
  std::vector<CEntity*> materials;
  CEntity* material = nullptr;  // the last one
};

}  // namespace componenttest
