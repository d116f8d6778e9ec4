/*
 * Turns cookie requests into asynchronous calls on WebKit's cookie manager and reports the outcome
 * through the caller's callback. A request that reaches the manager allocates a call object,
 * passes it along as user data, and the finishing callback delivers the answer and deletes it.
 * Requests that cannot be made, such as a null cookie or a non-HTTP address, are answered at once,
 * before the method returns. Deletion takes two stages: list all cookies, then delete the stored
 * ones that match.
 */
#include "common/webengine/webkit/webkit_cookie_store.h"

#include <libsoup/soup.h>

#include <utility>

#include "common/webengine/webkit/webkit_library.h"

namespace mirova::webengine {

using mirova::internet::CookieList;
using mirova::internet::CookiePtr;

namespace {

// The answer of one operation; it owns the caller's callback until the
// engine reports, and whatever the call hands to the engine.
template <class Callback>
struct PendingCookieCall {
  // May be empty, in which case the operation still runs and its result is dropped.
  Callback done;
  // Set only when adding a cookie, to keep it alive until the answer; null for the two reads.
  CookiePtr cookie;
};

CookieList TakeCookies(GList* list) {
  CookieList cookies;
  for (GList* item = list; item != nullptr; item = item->next) {
    cookies.emplace_back(static_cast<SoupCookie*>(item->data));
  }
  // Frees the list nodes only, as the cookies now belong to the CookiePtr elements. A null list
  // gives an empty result.
  g_list_free(list);
  return cookies;
}

using CookiesCall = PendingCookieCall<WebKitCookieStore::CookiesCallback>;
using DoneCall = PendingCookieCall<WebKitCookieStore::DoneCallback>;

// A failed read arrives with an error and a null list, so the caller gets an empty list, the same
// answer as for no cookies.
void AnswerCookies(CookiesCall* call, GList* list, GError* error) {
  if (error != nullptr) g_error_free(error);
  CookieList cookies = TakeCookies(list);
  if (call->done) call->done(std::move(cookies));
  delete call;
}

void AnswerDone(DoneCall* call, gboolean ok, GError* error) {
  if (error != nullptr) g_error_free(error);
  if (call->done) call->done(ok != FALSE);
  delete call;
}

void OnGotCookies(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GList* list = wk::webkit_cookie_manager_get_cookies_finish(wk::AsCookieManager(source), result, &error);
  AnswerCookies(static_cast<CookiesCall*>(data), list, error);
}

void OnGotAllCookies(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GList* list = wk::webkit_cookie_manager_get_all_cookies_finish(wk::AsCookieManager(source), result, &error);
  AnswerCookies(static_cast<CookiesCall*>(data), list, error);
}

void OnAddedCookie(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  const gboolean ok = wk::webkit_cookie_manager_add_cookie_finish(wk::AsCookieManager(source), result, &error);
  AnswerDone(static_cast<DoneCall*>(data), ok, error);
}

// A deletion names a cookie by name, domain and path; WebKit deletes only
// an exact copy, value included, so the stored copies are found first.
struct PendingDeletion {
  WebKitCookieStore::DoneCallback done;
  CookiePtr named;
  CookieList matches;
  // Deletions still unanswered; the one that brings this to zero ends the operation.
  int pending = 0;
  // Turns false on the first failure and is not set back, so one failed copy makes the whole
  // deletion report false.
  bool ok = true;
};

// Unlike strcmp, g_strcmp0 accepts null: two nulls are equal, and null differs from an empty
// string.
bool SameText(const char* a, const char* b) { return g_strcmp0(a, b) == 0; }

// The value is left out, so several stored cookies can match. The comparison is exact and
// case-sensitive: the domains ".example.com" and "example.com" differ.
bool SameCookie(SoupCookie* a, SoupCookie* b) {
  return SameText(soup_cookie_get_name(a), soup_cookie_get_name(b)) &&
         SameText(soup_cookie_get_domain(a), soup_cookie_get_domain(b)) &&
         SameText(soup_cookie_get_path(a), soup_cookie_get_path(b));
}

void FinishDeletion(PendingDeletion* deletion) {
  if (deletion->done) deletion->done(deletion->ok);
  delete deletion;
}

// All the deletions of one request share this object. With two matches, pending goes from 2 to 1
// on the first answer and to 0 on the second, which calls the callback and frees the object.
void OnDeletedCookie(GObject* source, GAsyncResult* result, gpointer data) {
  auto* deletion = static_cast<PendingDeletion*>(data);
  GError* error = nullptr;
  if (!wk::webkit_cookie_manager_delete_cookie_finish(wk::AsCookieManager(source), result, &error)) {
    deletion->ok = false;
  }
  if (error != nullptr) g_error_free(error);
  if (--deletion->pending == 0) FinishDeletion(deletion);
}

void OnGotCookiesToDelete(GObject* source, GAsyncResult* result, gpointer data) {
  auto* deletion = static_cast<PendingDeletion*>(data);
  auto* manager = wk::AsCookieManager(source);
  GError* error = nullptr;
  CookieList all = TakeCookies(wk::webkit_cookie_manager_get_all_cookies_finish(manager, result, &error));
  // On failure the list is empty, so nothing matches below and the caller is told false.
  if (error != nullptr) {
    g_error_free(error);
    deletion->ok = false;
  }
  for (CookiePtr& cookie : all) {
    if (SameCookie(cookie.get(), deletion->named.get())) deletion->matches.push_back(std::move(cookie));
  }
  // With no deletion to wait for, the operation must end here. If the listing worked, a cookie
  // that was not stored counts as deleted and the answer is true.
  if (deletion->matches.empty()) {
    FinishDeletion(deletion);
    return;
  }
  // The full count is set before the first call, so an early answer cannot look like the last one.
  deletion->pending = static_cast<int>(deletion->matches.size());
  for (const CookiePtr& match : deletion->matches) {
    wk::webkit_cookie_manager_delete_cookie(manager, match.get(), nullptr, OnDeletedCookie, deletion);
  }
}

bool IsHttpUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool ok = host != nullptr && *host != '\0' &&
                  (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0);
  g_uri_unref(uri);
  return ok;
}

}  // namespace

WebKitCookieStore::WebKitCookieStore(WebKitCookieManager* manager)
    : manager_(wk::AsCookieManager(g_object_ref(manager))) {}

// Calls in flight use the manager passed to their callback and their own call object, not this
// store, so they do not depend on its lifetime.
WebKitCookieStore::~WebKitCookieStore() { g_object_unref(manager_); }

void WebKitCookieStore::GetCookies(const std::string& url, CookiesCallback done) {
  // The manager answers only for addresses it could send cookies to; any
  // other text is no address of a cookie at all.
  if (!IsHttpUrl(url)) {
    if (done) done({});
    return;
  }
  wk::webkit_cookie_manager_get_cookies(manager_, url.c_str(), nullptr, OnGotCookies,
                                    new CookiesCall{std::move(done), nullptr});
}

void WebKitCookieStore::GetAllCookies(CookiesCallback done) {
  wk::webkit_cookie_manager_get_all_cookies(manager_, nullptr, OnGotAllCookies,
                                        new CookiesCall{std::move(done), nullptr});
}

void WebKitCookieStore::AddCookie(CookiePtr cookie, DoneCallback done) {
  if (!cookie) {
    if (done) done(false);
    return;
  }
  // The call object takes the cookie first and lends it to the manager, so the pointer stays valid
  // until OnAddedCookie.
  auto* call = new DoneCall{std::move(done), std::move(cookie)};
  wk::webkit_cookie_manager_add_cookie(manager_, call->cookie.get(), nullptr, OnAddedCookie, call);
}

void WebKitCookieStore::DeleteCookie(CookiePtr cookie, DoneCallback done) {
  if (!cookie) {
    if (done) done(false);
    return;
  }
  // The listing comes first; OnGotCookiesToDelete picks the matches and starts the actual
  // deletions.
  wk::webkit_cookie_manager_get_all_cookies(manager_, nullptr, OnGotCookiesToDelete,
                                        new PendingDeletion{std::move(done), std::move(cookie), {}, 0, true});
}

}  // namespace mirova::webengine
