// Notifications the tests listen for: the names and payloads posted while the
// log lives, and the tool notices with their records copied at posting time.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "viewer/view/tool_manager.h"

namespace mirova::testing {

class NoticeLog : public mirova::IObserver {
 public:
  NoticeLog(std::initializer_list<const char*> names) {
    for (const char* name : names) CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~NoticeLog() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  NoticeLog(const NoticeLog&) = delete;
  NoticeLog& operator=(const NoticeLog&) = delete;

  struct Notice {
    std::string name;
    void* payload = nullptr;
    ToolNotification tool;
  };

  void OnNotification(const char* name, void* payload) override {
    Notice notice{name, payload, {}};
    if (notice.name == kToolNotification && payload != nullptr)
      notice.tool = *static_cast<ToolNotification*>(payload);
    notices.push_back(notice);
  }

  int Count(const std::string& name) const {
    int count = 0;
    for (const Notice& notice : notices) count += notice.name == name ? 1 : 0;
    return count;
  }
  // The reasons of the tool notices, in order.
  std::vector<int> ToolReasons() const {
    std::vector<int> reasons;
    for (const Notice& notice : notices)
      if (notice.name == kToolNotification) reasons.push_back(notice.tool.reason);
    return reasons;
  }

  std::vector<Notice> notices;
};

}  // namespace mirova::testing
