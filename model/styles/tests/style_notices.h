// Records the notices that styles and scenes post, in order, for the style-manager and scene tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/style_manager.h"

namespace styletest {

// Each notice as "<name>:<code>" ("Activate Page" without a code); the
// styles of "Style Notification" are kept beside.
class NoticeRecorder : public mirova::IObserver {
 public:
  NoticeRecorder() {
    auto& centre = CNotificationCenter::GetInstance();
    for (const char* name : {kStyleNotification, kPageActivationNotification, kRenderingOptionsChangeNotification,
                             kShadowNotification, kActivatePageNotification, kPageNotification})
      centre.AddObserver(name, this);
  }
  ~NoticeRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  NoticeRecorder(const NoticeRecorder&) = delete;
  NoticeRecorder& operator=(const NoticeRecorder&) = delete;

  void OnNotification(const char* name, void* data) override {
    const std::string notice(name);
    int32_t code = 0;
    if (notice == kStyleNotification) {
      const auto* payload = static_cast<const StyleNotification*>(data);
      code = payload->code;
      styles.push_back(payload->style);
    } else if (notice == kPageActivationNotification) {
      code = *static_cast<const int32_t*>(data);
    } else if (notice == kRenderingOptionsChangeNotification) {
      code = static_cast<const RenderingOptionsChange*>(data)->code;
    } else if (notice == kShadowNotification) {
      code = static_cast<const ShadowNotificationPayload*>(data)->code;
    } else if (notice == kPageNotification) {
      code = static_cast<const PageNotification*>(data)->code;
    } else {
      events.push_back(notice);
      return;
    }
    events.push_back(notice + ":" + std::to_string(code));
  }

  // The events of one notice name, in order.
  std::vector<std::string> Of(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& event : events)
      if (event.rfind(name, 0) == 0) found.push_back(event);
    return found;
  }
  void Clear() {
    events.clear();
    styles.clear();
  }

  std::vector<std::string> events;
  std::vector<CQdxStyle*> styles;
};

}  // namespace styletest
