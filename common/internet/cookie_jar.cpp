/*
 * Offers blocking cookie calls on top of a store that answers through callbacks. A public call
 * packs its work into a function and hands it to Impl::Run, which has it executed on the main
 * thread and waits, up to a time limit, for the finish callback. Lookups and deletions first fetch
 * the store's whole list and then filter it here. The waiting caller and the callbacks share one
 * answer object, which outlives whichever side ends first. The JSON functions stand apart and use
 * neither the store nor the wait.
 */
#include "common/internet/cookie_jar.h"

#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "common/internet/cookie_store.h"
#include "common/internet/url_parts.h"
#include "common/utils/json_document.h"

namespace mirova::internet {

namespace {

using utils::JsonDocument;
using utils::JsonValue;

// What one call waits for. The main thread writes it once; the caller reads
// it, possibly from another thread. Shared by the call and the store's
// callbacks, so an answer that comes after the caller gave up lands here.
struct CookieAnswer {
  // Stays false when the time limit passes, so a caller sees a timeout and "nothing found" alike.
  bool ok = false;
  std::vector<Cookie> cookies;
};

// A one-time slot for an answer, guarded by a mutex because the finishing thread and the waiting
// thread may differ. The first answer wins and later ones are dropped.
class PendingCookieAnswer {
 public:
  void Finish(CookieAnswer answer) {
    std::lock_guard lock(mutex_);
    if (done_) return;
    answer_ = std::move(answer);
    done_ = true;
    changed_.notify_all();
  }
  bool IsDone() {
    std::lock_guard lock(mutex_);
    return done_;
  }
  // Waits on the condition in short slices, so an injected clock is asked
  // often enough.
  void WaitOnCondition(const CookieJar::Clock& clock, std::chrono::steady_clock::time_point deadline) {
    // The wait gives up the lock while it sleeps, which lets Finish get in. The loop tests done_
    // again after each wake-up, so a spurious one does no harm.
    std::unique_lock lock(mutex_);
    while (!done_) {
      const auto now = clock();
      if (now >= deadline) return;
      changed_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kSlice));
    }
  }
  // The answer when there is one; "nothing found" otherwise.
  CookieAnswer Take() {
    // Moves the answer out while done_ stays true, so it is meant to be taken once, at the end of
    // Run.
    std::lock_guard lock(mutex_);
    return done_ ? std::move(answer_) : CookieAnswer{};
  }

  // The longest single wait in both waiting loops. With 250 ms left on a steady clock, the waits
  // last about 100, 100 and 50 ms.
  static constexpr std::chrono::milliseconds kSlice{100};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  CookieAnswer answer_;
};

using FinishCookieCall = std::function<void(CookieAnswer)>;
// Starts one call's work on the store, on the main thread.
using CookieWork = std::function<void(const std::shared_ptr<ICookieStore>& store, const FinishCookieCall& finish)>;

// Returning G_SOURCE_REMOVE makes the idle source fire once. The task is not deleted here, because
// GLib calls DeletePostedCookieWork when it drops the source.
gboolean RunPostedCookieWork(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void DeletePostedCookieWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// The size test must come first: the sizes are unsigned, and a tail longer than the text would
// wrap the start position round to a huge number.
bool EndsWith(const mirova_ustring& text, const mirova_ustring& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

mirova_ustring DomainOf(const SoupCookie* cookie) {
  const char* domain = soup_cookie_get_domain(const_cast<SoupCookie*>(cookie));
  return domain != nullptr ? mirova_ustring(domain) : mirova_ustring();
}

mirova_ustring NameOf(const SoupCookie* cookie) {
  const char* name = soup_cookie_get_name(const_cast<SoupCookie*>(cookie));
  return name != nullptr ? mirova_ustring(name) : mirova_ustring();
}

// The host's own cookies and the domain cookies set for exactly that host;
// not those of the domains above it.
bool IsCookieOfHost(const mirova_ustring& domain, const mirova_ustring& host) {
  const bool dotted = !domain.empty() && domain[0] == u'.';
  return (dotted ? domain.Mid(1) : domain).CompareNoCase(host) == 0;
}

// Deletes the cookies one after the other in the store and then finishes.
void DeleteEach(const std::shared_ptr<ICookieStore>& store, CookieList cookies, const FinishCookieCall& finish) {
  // With nothing to delete no callback would ever run, and the caller would wait out the whole
  // time limit.
  if (cookies.empty()) {
    finish({true, {}});
    return;
  }
  // The count is complete before the first deletion starts, so a store that answers at once cannot
  // bring it to zero early. The last callback finishes the call, and the result of a single
  // deletion is not looked at.
  auto left = std::make_shared<size_t>(cookies.size());
  for (CookiePtr& cookie : cookies) {
    store->DeleteCookie(std::move(cookie), [left, finish](bool) {
      if (--*left == 0) finish({true, {}});
    });
  }
}

// RFC 6265's default path: the URL path up to its last "/", or "/".
mirova_ustring DefaultCookiePath(const mirova_ustring& urlPath) {
  // "/a/b/c" gives "/a/b" and "/docs/" gives "/docs". "/a" has its only slash at position 0 and
  // gives "/", as does an empty path.
  const size_t slash = urlPath.rfind(u'/');
  if (urlPath.empty() || urlPath[0] != u'/' || slash == 0 || slash == mirova_ustring::npos) return u"/";
  return urlPath.substr(0, slash);
}

void AddString(JsonDocument& document, JsonValue& object, const char16_t* name, const mirova_ustring& text) {
  JsonValue value = document.CreateValue();
  value.SetString(text);
  object.AddMember(name, value);
}

void AddInt(JsonDocument& document, JsonValue& object, const char16_t* name, int32_t number) {
  JsonValue value = document.CreateValue();
  value.SetInt(number);
  object.AddMember(name, value);
}

void AddInt64(JsonDocument& document, JsonValue& object, const char16_t* name, int64_t number) {
  JsonValue value = document.CreateValue();
  value.SetInt64(number);
  object.AddMember(name, value);
}

void AddBool(JsonDocument& document, JsonValue& object, const char16_t* name, bool flag) {
  JsonValue value = document.CreateValue();
  value.SetBool(flag);
  object.AddMember(name, value);
}

// Like the other Read helpers, changes the field only when the value has the expected type;
// otherwise the field keeps the default from the Cookie record.
void ReadString(JsonValue& object, const char16_t* name, mirova_ustring& field) {
  JsonValue& value = object[name];
  if (value.IsString()) field = value.GetString();
}

void ReadInt(JsonValue& object, const char16_t* name, int32_t& field) {
  JsonValue& value = object[name];
  if (value.IsInt()) field = value.GetInt();
}

void ReadInt64(JsonValue& object, const char16_t* name, int64_t& field) {
  JsonValue& value = object[name];
  if (value.IsInt64()) field = value.GetInt64();
}

void ReadBool(JsonValue& object, const char16_t* name, bool& field) {
  JsonValue& value = object[name];
  if (value.IsBool()) field = value.GetBool();
}

}  // namespace

struct CookieJar::Impl {
  Clock clock;

  // Runs the work on the main thread and blocks until it finishes or kWaitLimit has passed. The
  // way of waiting depends on the calling thread, but the outcome is the same: the answer, or a
  // failed one after a timeout.
  CookieAnswer Run(CookieWork work) const {
    // Shared with the finish callback, so a callback that fires after this function has returned
    // still writes to live memory.
    auto pending = std::make_shared<PendingCookieAnswer>();
    FinishCookieCall finish = [pending](CookieAnswer answer) { pending->Finish(std::move(answer)); };
    // Taken before the work starts, so time spent queued or inside the store counts toward the
    // limit.
    const auto deadline = clock() + kWaitLimit;
    if (IsMainThread()) {
      work(GetCookieStore(), finish);
      // The main thread must not sleep on the condition, since the store's callbacks may need its
      // loop to turn. It iterates the default context instead, which means unrelated sources can
      // also run during this call.
      while (!pending->IsDone()) {
        const auto now = clock();
        if (now >= deadline) break;
        // A timer ends the blocking iteration when nothing else happens, so
        // the deadline is looked at again.
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, PendingCookieAnswer::kSlice);
        // Rounded up to whole milliseconds: with 0.3 ms left the timer gets 1 ms, where rounding
        // down would give 0 and make the loop spin.
        GSource* timer = g_timeout_source_new(
            static_cast<guint>(std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(slice).count())));
        g_source_set_callback(timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(timer, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        // The iteration may have been ended by another source with the timer still pending.
        // Without this, such timers would pile up in the context.
        g_source_destroy(timer);
        g_source_unref(timer);
      }
    } else {
      // Always queued, never run here: g_main_context_invoke would run the
      // work on this thread whenever the main thread is not iterating.
      auto* task = new std::function<void()>([work = std::move(work), finish] { work(GetCookieStore(), finish); });
      // The store is fetched inside the task, so GetCookieStore is called on the main thread in
      // this branch too.
      GSource* source = g_idle_source_new();
      g_source_set_callback(source, RunPostedCookieWork, task, DeletePostedCookieWork);
      g_source_attach(source, nullptr);
      // The context took its own reference when the source was attached, so only the local one is
      // dropped.
      g_source_unref(source);
      pending->WaitOnCondition(clock, deadline);
    }
    return pending->Take();
  }
};

// A suffix counts only at a label boundary: "b.c" must not take "ab.c".
bool CookieJar::DomainMatches(const mirova_ustring& domain, const mirova_ustring& filter) {
  // Also covers an empty filter with an empty domain. Past this point a domain that ends with the
  // filter is longer than it, which keeps the index in the last line from going below zero.
  if (domain.Compare(filter) == 0) return true;
  if (filter.empty() || !EndsWith(domain, filter)) return false;
  return filter[0] == u'.' || domain[domain.size() - filter.size() - 1] == u'.';
}

CookieJar::CookieJar(Clock clock) : impl_(std::make_unique<Impl>()) {
  // An empty function selects the steady clock, which does not jump when the system time is
  // changed.
  impl_->clock = clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); });
}

CookieJar::~CookieJar() = default;

// Yields the first match in the store's order, even if several subdomains hold a cookie of that
// name.
bool CookieJar::GetCookie(const mirova_ustring& name, const mirova_ustring& domain, Cookie* out) const {
  CookieAnswer answer = impl_->Run([name, domain](const std::shared_ptr<ICookieStore>& store,
                                                  const FinishCookieCall& finish) {
    store->GetAllCookies([name, domain, finish](CookieList cookies) {
      for (const CookiePtr& cookie : cookies) {
        // An empty filter finds only cookies without a domain.
        if (CookieJar::DomainMatches(DomainOf(cookie.get()), domain) && NameOf(cookie.get()).Compare(name) == 0) {
          finish({true, {CookieFromSoup(cookie.get())}});
          return;
        }
      }
      finish({false, {}});
    });
  });
  // A successful answer carries exactly one cookie here, so front() is valid. On failure the
  // caller's record stays as it was.
  if (answer.ok && out != nullptr) *out = answer.cookies.front();
  return answer.ok;
}

bool CookieJar::DeleteCookie(const mirova_ustring& name, const mirova_ustring& domain) const {
  return impl_
      ->Run([name, domain](const std::shared_ptr<ICookieStore>& store, const FinishCookieCall& finish) {
        store->GetAllCookies([store, name, domain, finish](CookieList cookies) {
          for (CookiePtr& cookie : cookies) {
            if (CookieJar::DomainMatches(DomainOf(cookie.get()), domain) && NameOf(cookie.get()).Compare(name) == 0) {
              // True means that a match was found and the store answered the deletion; the store's
              // own verdict is ignored. Only the first match is deleted.
              store->DeleteCookie(std::move(cookie), [finish](bool) { finish({true, {}}); });
              return;
            }
          }
          finish({false, {}});
        });
      })
      .ok;
}

bool CookieJar::GetDomainCookies(const mirova_ustring& domain, bool persistentOnly, std::vector<Cookie>* out) const {
  CookieAnswer answer = impl_->Run([domain, persistentOnly](const std::shared_ptr<ICookieStore>& store,
                                                           const FinishCookieCall& finish) {
    store->GetAllCookies([domain, persistentOnly, finish](CookieList cookies) {
      CookieAnswer found{true, {}};
      for (const CookiePtr& cookie : cookies) {
        // A cookie without an expiry is a session cookie and is left out when only persistent ones
        // are wanted.
        if (persistentOnly && soup_cookie_get_expires(cookie.get()) == nullptr) continue;
        // An empty domain means no filter here, unlike in GetCookie, where it selects cookies
        // without a domain.
        if (!domain.empty() && !CookieJar::DomainMatches(DomainOf(cookie.get()), domain)) continue;
        found.cookies.push_back(CookieFromSoup(cookie.get()));
      }
      finish(std::move(found));
    });
  });
  // Results are appended to what the vector already holds. Finding no cookie still counts as
  // success.
  if (answer.ok && out != nullptr) out->insert(out->end(), answer.cookies.begin(), answer.cookies.end());
  return answer.ok;
}

bool CookieJar::DeleteDomainCookies(const mirova_ustring& domain) const {
  return impl_
      ->Run([domain](const std::shared_ptr<ICookieStore>& store, const FinishCookieCall& finish) {
        store->GetAllCookies([store, domain, finish](CookieList cookies) {
          CookieList matching;
          for (CookiePtr& cookie : cookies) {
            // The short circuit makes an empty domain delete the whole store's cookies, and
            // DomainMatches is not asked.
            if (domain.empty() || CookieJar::DomainMatches(DomainOf(cookie.get()), domain)) {
              matching.push_back(std::move(cookie));
            }
          }
          DeleteEach(store, std::move(matching), finish);
        });
      })
      .ok;
}

bool CookieJar::DeleteUrlCookies(const mirova_ustring& url) const {
  mirova_ustring host;
  if (!url.empty()) {
    host = UrlParts(url).host;
    // An empty host means "every cookie" further down. A non-empty URL that yields no host must
    // stop here, or it would clear the whole store.
    if (host.empty()) return false;
  }
  return impl_
      ->Run([host](const std::shared_ptr<ICookieStore>& store, const FinishCookieCall& finish) {
        store->GetAllCookies([store, host, finish](CookieList cookies) {
          CookieList matching;
          for (CookiePtr& cookie : cookies) {
            if (host.empty() || IsCookieOfHost(DomainOf(cookie.get()), host)) {
              matching.push_back(std::move(cookie));
            }
          }
          DeleteEach(store, std::move(matching), finish);
        });
      })
      .ok;
}

bool CookieJar::SetCookie(const Cookie& cookie) const { return SetCookieForUrl(UrlForCookie(cookie), cookie); }

mirova_ustring CookieJar::UrlForCookie(const Cookie& cookie) {
  UrlParts parts;
  // Only level 1 gives an http address; levels 0 and 2 both give https.
  parts.kind = cookie.security_level_ == 1 ? UrlScheme::kHttp : UrlScheme::kHttps;
  parts.scheme = SchemeName(parts.kind);
  // The leading dot marks a domain cookie and is no part of a host name: ".example.com" becomes
  // "example.com".
  parts.host = !cookie.domain_.empty() && cookie.domain_[0] == u'.' ? cookie.domain_.Mid(1) : cookie.domain_;
  parts.path = cookie.path_;
  return parts.GetUrl();
}

bool CookieJar::SetCookieForUrl(const mirova_ustring& url, const Cookie& cookie) const {
  const UrlParts parts(url);
  if ((parts.kind != UrlScheme::kHttp && parts.kind != UrlScheme::kHttps) || parts.host.empty()) return false;
  CookiePtr soup = CookieToSoup(cookie);
  if (!soup) return false;
  const std::string host = parts.host.ToUtf8();
  // Without a domain the cookie is bound to the URL's host alone, with no leading dot. A domain
  // that is given must cover that host, so a URL cannot set a cookie for an unrelated site.
  if (cookie.domain_.empty()) {
    soup_cookie_set_domain(soup.get(), host.c_str());
  } else if (!soup_cookie_domain_matches(soup.get(), host.c_str())) {
    return false;
  }
  if (cookie.path_.empty()) soup_cookie_set_path(soup.get(), DefaultCookiePath(parts.path).ToUtf8().c_str());
  // std::function needs a copyable callable, so the lambda holds the cookie through a shared
  // pointer. The work runs at most once, and it moves the cookie out to the store.
  auto shared = std::make_shared<CookiePtr>(std::move(soup));
  return impl_
      ->Run([shared](const std::shared_ptr<ICookieStore>& store, const FinishCookieCall& finish) {
        store->AddCookie(std::move(*shared), [finish](bool ok) { finish({ok, {}}); });
      })
      .ok;
}

// The member names written here are the ones CookiesFromJson looks up, so both lists must change
// together. No cookies at all still gives an empty "cookies" array.
bool CookieJar::CookiesToJson(const std::vector<Cookie>& cookies, mirova_ustring* out) {
  if (out == nullptr) return false;
  JsonDocument::Ptr document(JsonDocument::Create());
  JsonValue list = document->CreateValue();
  list.SetArray();
  for (const Cookie& cookie : cookies) {
    JsonValue object = document->CreateValue();
    object.SetObject();
    AddString(*document, object, u"name_", cookie.name_);
    AddString(*document, object, u"value_", cookie.value_);
    AddString(*document, object, u"domain_", cookie.domain_);
    AddString(*document, object, u"path_", cookie.path_);
    AddInt(*document, object, u"security_level_", cookie.security_level_);
    AddBool(*document, object, u"has_expires_", cookie.has_expires_);
    AddInt64(*document, object, u"creation_", cookie.creation_);
    AddInt64(*document, object, u"last_access_", cookie.last_access_);
    AddInt64(*document, object, u"expires_", cookie.expires_);
    AddInt(*document, object, u"priority_", cookie.priority_);
    AddInt(*document, object, u"same_site_", cookie.same_site_);
    AddBool(*document, object, u"http_only_", cookie.http_only_);
    list.PushBack(object);
  }
  document->AddMember(u"cookies", list);
  document->ToString(*out);
  return true;
}

bool CookieJar::CookiesFromJson(const mirova_ustring& json, std::vector<Cookie>* out) {
  if (out == nullptr) return false;
  JsonDocument::Ptr document(JsonDocument::Create());
  if (!document->Parse(json) || !document->GetRoot().IsObject()) return false;
  JsonValue& list = (*document)[u"cookies"];
  if (!list.IsArray()) return false;
  const uint32_t count = list.Size();
  // Cookies are gathered here and appended only at the end, so text that is refused leaves the
  // caller's vector untouched.
  std::vector<Cookie> read;
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    JsonValue& object = list[i];
    Cookie cookie;
    ReadString(object, u"name_", cookie.name_);
    ReadString(object, u"value_", cookie.value_);
    ReadString(object, u"domain_", cookie.domain_);
    ReadString(object, u"path_", cookie.path_);
    ReadInt(object, u"security_level_", cookie.security_level_);
    ReadBool(object, u"has_expires_", cookie.has_expires_);
    ReadInt64(object, u"creation_", cookie.creation_);
    ReadInt64(object, u"last_access_", cookie.last_access_);
    ReadInt64(object, u"expires_", cookie.expires_);
    ReadInt(object, u"priority_", cookie.priority_);
    ReadInt(object, u"same_site_", cookie.same_site_);
    ReadBool(object, u"http_only_", cookie.http_only_);
    read.push_back(std::move(cookie));
  }
  out->insert(out->end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return true;
}

}  // namespace mirova::internet
