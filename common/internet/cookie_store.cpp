/*
 * Keeps the process-wide cookie store behind a mutex and supplies the default one, which answers
 * from a libsoup jar before each call returns. Beside the store sit an install function, taken out
 * by the first request for the store on the main thread, and a queue of work held back while that
 * function waits. Setting a store, or clearing the function, releases the queue in order.
 */
#include "common/internet/cookie_store.h"

#include <libsoup/soup.h>
#include <unistd.h>

#include <mutex>
#include <utility>
#include <vector>

namespace mirova::internet {

void SoupCookieDeleter::operator()(SoupCookie* cookie) const noexcept {
  if (cookie) {
    soup_cookie_free(cookie);
  }
}

CookiePtr CopyCookie(const SoupCookie* cookie) {
  return CookiePtr(cookie ? soup_cookie_copy(const_cast<SoupCookie*>(cookie)) : nullptr);
}

namespace {

// Takes the cookies of a GSList that owns them.
CookieList TakeCookieList(GSList* list) {
  CookieList cookies;
  for (GSList* item = list; item; item = item->next) {
    cookies.emplace_back(static_cast<SoupCookie*>(item->data));
  }
  // Frees the links only; the cookies now belong to the CookiePtrs.
  g_slist_free(list);
  return cookies;
}

bool SameText(const char* a, const char* b) {
  // g_strcmp0 accepts null and counts two nulls as equal, so a record lacking a field can still be
  // compared.
  return g_strcmp0(a, b) == 0;
}

bool SameCookie(SoupCookie* a, SoupCookie* b) {
  return SameText(soup_cookie_get_name(a), soup_cookie_get_name(b)) &&
         SameText(soup_cookie_get_domain(a), soup_cookie_get_domain(b)) &&
         SameText(soup_cookie_get_path(a), soup_cookie_get_path(b));
}

std::mutex g_storeMutex;
// Built at first use and destroyed in reverse order of construction, which is what lets
// PrepareCookieStore fix its place among other statics.
std::shared_ptr<ICookieStore>& StoreSlot() {
  static std::shared_ptr<ICookieStore> store;
  return store;
}

std::function<void()>& StoreNeededSlot() {
  static std::function<void()> install;
  return install;
}

std::vector<std::function<void()>>& WorkWaitingForStore() {
  static std::vector<std::function<void()>> works;
  return works;
}

// Outside the lock: the work asks for the store itself.
void RunWorkWaitingForStore(std::unique_lock<std::mutex>& lock) {
  // Emptied while the lock is held, so each work runs once; the clear is there because a
  // moved-from vector has no promised content.
  std::vector<std::function<void()>> works = std::move(WorkWaitingForStore());
  WorkWaitingForStore().clear();
  lock.unlock();
  for (const auto& work : works) work();
}

}  // namespace

struct SoupCookieStore::Jar {
  SoupCookieJar* jar = soup_cookie_jar_new();
  ~Jar() { g_object_unref(jar); }
};

SoupCookieStore::SoupCookieStore() : jar_(std::make_unique<Jar>()) {}
SoupCookieStore::~SoupCookieStore() = default;

void SoupCookieStore::GetCookies(const std::string& url, CookiesCallback done) {
  CookieList cookies;
  if (GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr)) {
    // A jar answers only for http(s) addresses with a host.
    if (g_uri_get_host(uri) && *g_uri_get_host(uri)) {
      // TRUE asks on behalf of HTTP; without it libsoup leaves HttpOnly cookies out.
      cookies = TakeCookieList(soup_cookie_jar_get_cookie_list(jar_->jar, uri, TRUE));
    }
    g_uri_unref(uri);
  }
  if (done) {
    done(std::move(cookies));
  }
}

void SoupCookieStore::GetAllCookies(CookiesCallback done) {
  CookieList cookies = TakeCookieList(soup_cookie_jar_all_cookies(jar_->jar));
  if (done) {
    done(std::move(cookies));
  }
}

void SoupCookieStore::AddCookie(CookiePtr cookie, DoneCallback done) {
  // Noted before release() empties the pointer, which would otherwise make a stored cookie look
  // refused.
  const bool ok = cookie != nullptr;
  if (cookie) {
    soup_cookie_jar_add_cookie(jar_->jar, cookie.release());  // the jar takes it
  }
  if (done) {
    done(ok);
  }
}

void SoupCookieStore::DeleteCookie(CookiePtr cookie, DoneCallback done) {
  // Says only that a cookie was given: the answer is true even when nothing stored matches it.
  const bool ok = cookie != nullptr;
  if (cookie) {
    // The jar matches on the value too; a caller names a cookie by name,
    // domain and path only, so the stored copy is what gets deleted.
    for (const CookiePtr& stored : TakeCookieList(soup_cookie_jar_all_cookies(jar_->jar))) {
      if (SameCookie(stored.get(), cookie.get())) {
        soup_cookie_jar_delete_cookie(jar_->jar, stored.get());
      }
    }
  }
  if (done) {
    done(ok);
  }
}

void SetCookieStore(std::shared_ptr<ICookieStore> store) {
  std::unique_lock lock(g_storeMutex);
  // Cleared before the queue runs, so that work asking for the store gets this one and starts no
  // install.
  StoreNeededSlot() = nullptr;
  StoreSlot() = store ? std::move(store) : std::make_shared<SoupCookieStore>();
  RunWorkWaitingForStore(lock);
}

// On Linux the first thread's id equals the process id.
bool IsMainThread() { return gettid() == getpid(); }

void PrepareCookieStore() {
  std::lock_guard lock(g_storeMutex);
  StoreSlot();
  StoreNeededSlot();
}

void SetCookieStoreNeeded(std::function<void()> install) {
  std::unique_lock lock(g_storeMutex);
  StoreNeededSlot() = std::move(install);
  if (!StoreNeededSlot()) RunWorkWaitingForStore(lock);
}

void WhenCookieStoreReady(std::function<void()> work) {
  {
    std::lock_guard lock(g_storeMutex);
    if (StoreNeededSlot()) {
      // Tested and queued under one lock; otherwise a store set in between could empty the queue
      // just before this work joined it.
      WorkWaitingForStore().push_back(std::move(work));
      return;
    }
  }
  work();
}

std::shared_ptr<ICookieStore> GetCookieStore() {
  std::function<void()> install;
  if (IsMainThread()) {
    // Taken out first: installing calls SetCookieStore.
    std::lock_guard lock(g_storeMutex);
    install = std::move(StoreNeededSlot());
    StoreNeededSlot() = nullptr;
  }
  // Runs without the mutex, which SetCookieStore locks itself; holding it here would deadlock.
  if (install) install();
  std::lock_guard lock(g_storeMutex);
  std::shared_ptr<ICookieStore>& store = StoreSlot();
  if (!store) {
    store = std::make_shared<SoupCookieStore>();
  }
  return store;
}

}  // namespace mirova::internet
