// The process-wide cookie store that HTTP requests share with the web engine.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// libsoup's own cookie record; its header stays out of this one.
typedef struct _SoupCookie SoupCookie;

namespace mirova::internet {

// Frees a cookie with soup_cookie_free.
struct SoupCookieDeleter {
  void operator()(SoupCookie* cookie) const noexcept;
};

// One cookie owned by whoever holds it.
using CookiePtr = std::unique_ptr<SoupCookie, SoupCookieDeleter>;
using CookieList = std::vector<CookiePtr>;

// Copies a cookie (soup_cookie_copy); null gives null.
CookiePtr CopyCookie(const SoupCookie* cookie);

// A cookie store reached asynchronously: each call hands its answer to `done`,
// which may run before the call returns or later on the main context. Results
// are the caller's to keep. A store is used from the main thread only.
class ICookieStore {
 public:
  using CookiesCallback = std::function<void(CookieList cookies)>;
  using DoneCallback = std::function<void(bool ok)>;

  virtual ~ICookieStore() = default;

  // The cookies a request to `url` (UTF-8) would carry, secure and HttpOnly
  // ones included; an unparsable URL gives none.
  virtual void GetCookies(const std::string& url, CookiesCallback done) = 0;
  virtual void GetAllCookies(CookiesCallback done) = 0;
  // Stores the cookie, replacing one of the same name, domain and path.
  virtual void AddCookie(CookiePtr cookie, DoneCallback done) = 0;
  // Removes the stored cookie of the same name, domain and path.
  virtual void DeleteCookie(CookiePtr cookie, DoneCallback done) = 0;
};

// An in-memory store over a SoupCookieJar: the store in use until the web
// engine installs its own.
class SoupCookieStore final : public ICookieStore {
 public:
  SoupCookieStore();
  ~SoupCookieStore() override;
  SoupCookieStore(const SoupCookieStore&) = delete;
  SoupCookieStore& operator=(const SoupCookieStore&) = delete;

  void GetCookies(const std::string& url, CookiesCallback done) override;
  void GetAllCookies(CookiesCallback done) override;
  void AddCookie(CookiePtr cookie, DoneCallback done) override;
  void DeleteCookie(CookiePtr cookie, DoneCallback done) override;

 private:
  struct Jar;
  std::unique_ptr<Jar> jar_;
};

// Installs the process-wide store; null puts a fresh SoupCookieStore back.
void SetCookieStore(std::shared_ptr<ICookieStore> store);
// The process-wide store, a SoupCookieStore until one is installed. Callers
// keep the pointer for the length of one operation, so that a store replaced
// meanwhile lives until its answer is delivered.
std::shared_ptr<ICookieStore> GetCookieStore();
// The process's first thread runs the main context and uses the store.
bool IsMainThread();
// Makes the process-wide store's place without asking for a store (and so
// without the install below): a static made after this call is destroyed
// before the store.
void PrepareCookieStore();
// Called once, on the main thread, by the first GetCookieStore while no store
// is installed, to install one; an installed store drops it, and null calls
// it off. For an engine whose store is made when the engine starts, and
// which starts on demand.
void SetCookieStoreNeeded(std::function<void()> install);
// Runs the work on the store the process will use: now, unless a store's
// install waits (above), then right after that store is installed, or when
// the install is called off (null), on the plain store.
void WhenCookieStoreReady(std::function<void()> work);

}  // namespace mirova::internet
