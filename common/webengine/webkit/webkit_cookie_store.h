// The process-wide cookie store over WebKit's cookie manager, so that the
// program's HTTP requests and its web pages share one set of cookies.
#pragma once

#include <string>

#include "common/internet/cookie_store.h"

typedef struct _WebKitCookieManager WebKitCookieManager;

namespace mirova::webengine {

class WebKitCookieStore final : public mirova::internet::ICookieStore {
 public:
  // Keeps a reference to the manager. Answers arrive on the main context.
  explicit WebKitCookieStore(WebKitCookieManager* manager);
  ~WebKitCookieStore() override;
  WebKitCookieStore(const WebKitCookieStore&) = delete;
  WebKitCookieStore& operator=(const WebKitCookieStore&) = delete;

  void GetCookies(const std::string& url, CookiesCallback done) override;
  void GetAllCookies(CookiesCallback done) override;
  void AddCookie(mirova::internet::CookiePtr cookie, DoneCallback done) override;
  void DeleteCookie(mirova::internet::CookiePtr cookie, DoneCallback done) override;

 private:
  WebKitCookieManager* manager_;
};

}  // namespace mirova::webengine
