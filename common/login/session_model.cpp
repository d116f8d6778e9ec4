/*
 * Holds the session as a map of texts and moves it, together with the web engine's sign-in
 * cookies, to and from a persister. Save takes the cookies out of the engine's store and keeps
 * them as one more value of the map; Load does the reverse once that store is ready. ToJson and
 * FromJson turn the map into the text a persister stores and back. Without a persister, loading
 * and saving do nothing and report success.
 */
#include "common/login/session_model.h"

#include <vector>

#include "common/internet/cookie_jar.h"
#include "common/internet/cookie_store.h"
#include "common/login/login_notifications.h"
#include "common/login/sign_in_domains.h"
#include "common/utils/json_document.h"
#include "common/utils/notification_center.h"

namespace mirova::login {

namespace {

using internet::Cookie;
using internet::CookieJar;
using utils::JsonDocument;
using utils::JsonValue;

// The session cookies whose values the identity service expects quoted.
constexpr const char16_t* kQuotedCookieNames[] = {u"SID", u"DSID", u"SSID"};

// Only cookies of the two sign-in domains (those a save captures) are put
// back: the file cannot plant cookies for any other site.
bool IsSignInCookie(const Cookie& cookie) {
  return CookieJar::DomainMatches(cookie.domain_, kProductCookieDomain) ||
         CookieJar::DomainMatches(cookie.domain_, kIdentityCookieDomain);
}

}  // namespace

SessionModel::SessionModel(std::unique_ptr<Persister> persister) : persister_(std::move(persister)) {}

SessionModel::~SessionModel() { Save(); }

bool SessionModel::Load() {
  if (!persister_) return true;
  Values loaded;
  // Loading into a local map keeps the current values when the persister fails.
  if (!persister_->Load(loaded)) return false;
  values_ = std::move(loaded);
  // The engine's store may come later than the session: its start waits for
  // the first picture, and the cookies go into that store, not the plain one.
  internet::WhenCookieStoreReady([this, alive = std::weak_ptr<bool>(alive_)] {
    // This may run after the model is gone. The weak pointer expires with alive_, so `this` is not
    // used then.
    if (alive.expired()) return;
    RestoreCookies();
    QuoteSessionCookies();
  });
  return true;
}

bool SessionModel::Save() {
  if (!persister_) return true;
  // Quoted before the capture, so that the saved cookies carry the quotes too.
  QuoteSessionCookies();
  const CookieJar jar;
  std::vector<Cookie> cookies;
  jar.GetDomainCookies(kProductCookieDomain, true, &cookies);
  jar.GetDomainCookies(kIdentityCookieDomain, true, &cookies);
  mirova_ustring text;
  CookieJar::CookiesToJson(cookies, &text);
  values_[kSessionCookies] = text;
  return persister_->Save(*this);
}

bool SessionModel::Clear() {
  // The map is not empty afterwards: Save puts the engine's current cookies back under
  // kSessionCookies.
  values_.clear();
  return Save();
}

mirova_ustring SessionModel::Get(const mirova_ustring& key) const {
  const auto found = values_.find(key);
  return found != values_.end() ? found->second : mirova_ustring();
}

void SessionModel::Set(const mirova_ustring& key, const mirova_ustring& value) { values_[key] = value; }

bool SessionModel::HasSignedInUser() {
  // Picks up a file written since this model last saved or loaded it. The file persister notes the
  // new time while loading, so an observer that calls this again does not cause another reload.
  if (persister_ && persister_->ChangedOnDisk()) {
    Load();
    CNotificationCenter::GetInstance().Post(kUserInfoUpdatedNotification, nullptr);
  }
  return !Get(kSessionUid).empty();
}

bool SessionModel::HoldsNothing() const {
  for (const auto& [key, value] : values_) {
    if (value.empty()) continue;
    std::vector<Cookie> cookies;
    // Save stores a cookie text even when there are no cookies, so a text that parses to an empty
    // list counts as nothing. One that cannot be parsed counts as content.
    if (key != kSessionCookies || !CookieJar::CookiesFromJson(value, &cookies) || !cookies.empty()) return false;
  }
  return true;
}

mirova_ustring SessionModel::ToJson() const {
  JsonDocument::Ptr document(JsonDocument::Create());
  for (const auto& [key, value] : values_) {
    JsonValue text = document->CreateValue();
    text.SetString(value);
    document->AddMember(key, text);
  }
  mirova_ustring json;
  document->ToString(json);
  return json;
}

SessionModel::Values SessionModel::FromJson(const mirova_ustring& text, bool& success) {
  Values values;
  JsonDocument::Ptr document(JsonDocument::Create());
  success = document->Parse(text) && document->GetRoot().IsObject();
  if (!success) return values;
  const uint32_t count = document->MemberCount();
  for (uint32_t i = 0; i < count; ++i) {
    // Values that are not strings are skipped: {"uid":"first","uid":"second","n":1} gives only uid
    // = "first".
    JsonValue& value = document->GetMemberValue(i);
    // emplace keeps the first member of a name.
    if (value.IsString()) values.emplace(document->GetMemberName(i), value.GetString());
  }
  return values;
}

void SessionModel::RestoreCookies() {
  std::vector<Cookie> cookies;
  // Leaves before the deletions, so an unreadable text does not cost the engine its present
  // cookies. A readable one replaces them, even with an empty list.
  if (!CookieJar::CookiesFromJson(Get(kSessionCookies), &cookies)) return;
  const CookieJar jar;
  jar.DeleteDomainCookies(kProductCookieDomain);
  jar.DeleteDomainCookies(kIdentityCookieDomain);
  for (const Cookie& cookie : cookies) {
    if (IsSignInCookie(cookie)) jar.SetCookie(cookie);
  }
}

void SessionModel::QuoteSessionCookies() {
  const CookieJar jar;
  for (const char16_t* name : kQuotedCookieNames) {
    Cookie cookie;
    if (!jar.GetCookie(name, kProductCookieDomain, &cookie)) continue;
    // A leading quote marks a value as done, so repeated calls add quotes once: abc becomes "abc"
    // and then stays.
    if (cookie.value_.empty() || cookie.value_[0] == u'"') continue;
    cookie.value_ = u"\"" + cookie.value_ + u"\"";
    jar.SetCookie(cookie);
  }
}

}  // namespace mirova::login
