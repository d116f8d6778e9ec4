// The signed-in user's session: named text values and, through its
// persister, the sign-in cookies of the web engine.
#pragma once

#include <map>
#include <memory>

#include "common/utils/ustring.h"

namespace mirova::login {

using utils::mirova_ustring;

// Keys of the session's values.
inline constexpr char16_t kSessionAnonymous[] = u"anonymous";
inline constexpr char16_t kSessionUserName[] = u"user_name";
inline constexpr char16_t kSessionDisplayName[] = u"displayname";
inline constexpr char16_t kSessionUid[] = u"uid";
inline constexpr char16_t kSessionKzvId[] = u"kzv_id";
inline constexpr char16_t kSessionEmail[] = u"email";
inline constexpr char16_t kSessionAvatar[] = u"avatar";
inline constexpr char16_t kSessionCookies[] = u"cookies";

// Keys in code-unit order.
struct OrdinalLess {
  bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.Compare(b) < 0; }
};

// Used on the main thread only. Saving and loading wait for the cookie store
// and run the main context meanwhile, so other handlers may run inside them.
class SessionModel {
 public:
  using Values = std::map<mirova_ustring, mirova_ustring, OrdinalLess>;

  // Where a session is kept.
  class Persister {
   public:
    virtual ~Persister() = default;
    virtual bool Save(const SessionModel& model) = 0;
    // Fills `values` (emptied first) and tells whether a session was read.
    virtual bool Load(Values& values) = 0;
    // Whether the stored session is newer than the last one saved or loaded.
    virtual bool ChangedOnDisk() = 0;
  };

  // Without a persister, loading and saving do nothing and succeed.
  explicit SessionModel(std::unique_ptr<Persister> persister);
  // Saves (the outcome is not looked at).
  ~SessionModel();
  SessionModel(const SessionModel&) = delete;
  SessionModel& operator=(const SessionModel&) = delete;

  // On success the values are replaced and the saved sign-in cookies put
  // back into the engine (once its cookie store is there: see
  // internet::WhenCookieStoreReady); on failure nothing changes.
  bool Load();
  // Stores the engine's persistent sign-in cookies under "cookies", then
  // writes the session.
  bool Save();
  // Removes every value, then saves.
  bool Clear();
  // Empty when absent.
  mirova_ustring Get(const mirova_ustring& key) const;
  void Set(const mirova_ustring& key, const mirova_ustring& value);
  // Reloads first (posting "UserInfoUpdated") when the stored session has
  // changed; then whether "uid" holds a value.
  bool HasSignedInUser();
  const Values& GetValues() const { return values_; }
  // No value but an empty list of cookies: nobody signed in and nothing to
  // keep for a later sign-in.
  bool HoldsNothing() const;

  // One object of string members, in key order.
  mirova_ustring ToJson() const;
  // Takes the string members of a JSON object (the first of a name wins)
  // and skips the others; `success` is false for anything but an object.
  static Values FromJson(const mirova_ustring& text, bool& success);

 private:
  void RestoreCookies();
  void QuoteSessionCookies();

  Values values_;
  std::unique_ptr<Persister> persister_;
  // Held by the cookie work still waiting for the store.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mirova::login
