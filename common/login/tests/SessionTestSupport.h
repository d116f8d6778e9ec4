// What the sign-in tests share: a fresh cookie store and a scratch folder for
// each test, the session file's text, and a counter of notifications.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/internet/cookie_jar.h"
#include "common/internet/cookie_store.h"
#include "common/login/obfuscated_file_persister.h"
#include "common/utils/notification_center.h"
#include "testsupport/TestSupport.h"

namespace mirova::login::testing {

inline internet::Cookie MakeCookie(const char16_t* name, const char16_t* value, const char16_t* domain,
                                   bool persistent = true) {
  internet::Cookie cookie;
  cookie.name_ = name;
  cookie.value_ = value;
  cookie.domain_ = domain;
  cookie.path_ = u"/";
  cookie.has_expires_ = persistent;
  cookie.expires_ = persistent ? 4102444800 : 0;  // 2100-01-01
  return cookie;
}

// Counts the posts of the names it listens to, in order.
class NotificationRecorder final : public IObserver {
 public:
  explicit NotificationRecorder(std::vector<const char*> names) : names_(std::move(names)) {
    for (const char* name : names_) CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~NotificationRecorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* name, void*) override { posted.emplace_back(name); }
  int Count(const std::string& name) const {
    int count = 0;
    for (const std::string& seen : posted) count += seen == name;
    return count;
  }

  std::vector<std::string> posted;

 private:
  std::vector<const char*> names_;
};

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override { internet::SetCookieStore(nullptr); }
  void TearDown() override { internet::SetCookieStore(nullptr); }

  mirova_ustring SessionPath() const { return mirova_ustring((dir_ / "login_session.dat").string()); }
  std::unique_ptr<SessionModel::Persister> Persister() const {
    return std::make_unique<ObfuscatedFilePersister>(SessionPath());
  }
  // The session file's text, unscrambled; nothing when there is no file.
  std::optional<std::string> FileText() const {
    const auto bytes = mirova::testing::ReadFile(dir_ / "login_session.dat");
    if (!bytes) return std::nullopt;
    return ObfuscatedFilePersister::UnscrambleSessionBytes(*bytes).ToUtf8();
  }
  bool WriteSessionText(const std::string& text) const {
    return mirova::testing::WriteFile(dir_ / "login_session.dat",
                                      ObfuscatedFilePersister::ScrambleSessionText(mirova_ustring(text)));
  }
  // The store's cookies of a domain (all of them for an empty one).
  static std::vector<internet::Cookie> StoreCookies(const char16_t* domain = u"") {
    std::vector<internet::Cookie> cookies;
    internet::CookieJar().GetDomainCookies(domain, false, &cookies);
    return cookies;
  }

  mirova::testing::TempDir dir_;
};

}  // namespace mirova::login::testing
