// Small images and a notification recorder shared by the watermark tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/notification_center.h"
#include "model/core/entity.h"
#include "model/styles/watermark.h"

namespace watermarktest {

// A 3 × 2 opaque bitmap whose first pixel has the given red; count 0.
inline CDib* Picture(uint8_t red) {
  std::vector<uint8_t> rgba(3 * 2 * 4, 200);
  rgba[0] = red;
  auto* dib = new CDib;
  dib->CreateFromPixels(3, 2, 32, 0, rgba.data());
  return dib;
}

// A watermark holding its own new picture.
inline CWatermark* Make(const char* name, bool background, uint8_t red = 10) {
  auto* watermark = new CWatermark;
  watermark->SetName(mirova::utils::mirova_ustring(name));
  watermark->SetForBackground(background);
  watermark->SetImage(Picture(red));
  return watermark;
}

// "<code>" or "<code>:<name of the watermark>" for each "Watermark
// Notification", "changed" for each "EntityChanged", "deleted" for each
// "EntityDeleted", in order.
class Recorder : public mirova::IObserver {
 public:
  Recorder() {
    auto& center = CNotificationCenter::GetInstance();
    center.AddObserver(kWatermarkNotification, this);
    center.AddObserver(kEntityChangedNotification, this);
    center.AddObserver(kEntityDeletedNotification, this);
  }
  ~Recorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  void OnNotification(const char* name, void* data) override {
    const std::string which(name);
    if (which == kEntityChangedNotification) {
      events.push_back("changed");
    } else if (which == kEntityDeletedNotification) {
      events.push_back("deleted");
    } else {
      const auto* payload = static_cast<WatermarkNotificationPayload*>(data);
      objects.push_back(payload->object);
      events.push_back(std::to_string(payload->code));
    }
  }
  std::string Take() {
    std::string joined;
    for (const std::string& event : events) joined += (joined.empty() ? "" : " ") + event;
    events.clear();
    objects.clear();
    return joined;
  }

  std::vector<std::string> events;
  std::vector<void*> objects;
};

}  // namespace watermarktest
