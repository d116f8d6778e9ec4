// The application's profile: sections of named integers and strings in one INI file per profile.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "common/utils/ustring.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

// The file is <config home>/<registry key as folders>/<profile>.ini, read
// when the location is set and written whole (a temporary file renamed over
// it, folders made) after every write. A location that is refused, or a file
// that cannot be written, leaves the values in memory: reads see them, the
// write answers false. A write of the value the file already holds does not
// write the file again.
//
// The file is anybody's. One that is not a key file, or larger than any
// settings file (prefs::kLargestSettingsFile), is damaged: it is copied to
// "<name>.bad" and the defaults are used (and without the copy it is never
// replaced). One the user marked read-only is never replaced. A number
// outside its key's range (prefs::FindSettingRange) reads as the default.
// Each of these goes once to the preferences' error log.
class ProfileStore {
 public:
  ProfileStore();
  ~ProfileStore();
  ProfileStore(const ProfileStore&) = delete;
  ProfileStore& operator=(const ProfileStore&) = delete;

  // The file path for a registry key (empty: none) and a profile name below
  // the config home, with "/" and "\" as folder separators. Null when a part
  // is empty, "." or "..", a drive ("C:"), holds a NUL, or the key or name is
  // absolute: such text must not steer the file elsewhere.
  static std::optional<std::string> ProfilePath(const std::string& configHome, const utils::mirova_ustring& registryKey,
                                                const utils::mirova_ustring& profileName);

  // Under $XDG_CONFIG_HOME. Keeps the values when refused (false); otherwise
  // the file's values (when it exists) replace them.
  bool SetLocation(const utils::mirova_ustring& registryKey, const utils::mirova_ustring& profileName);
  bool SetLocation(const std::string& configHome, const utils::mirova_ustring& registryKey,
                   const utils::mirova_ustring& profileName);
  // Empty when the store is memory only.
  const std::string& Path() const { return path_; }

  // The value as a whole decimal integer in its key's range, else the
  // default (and the value logged).
  int GetInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int defaultValue) const;
  // The rectangle of four entries (left, top, right, bottom), taken whole:
  // a missing entry keeps its side, and when any entry holds a value
  // GetInt would refuse (and log), the answer is false and the rectangle is
  // left as it was. Every rectangle read from the profile comes through here,
  // so that its sides are within X's coordinates before any arithmetic.
  bool GetRect(const utils::mirova_ustring& section, const char16_t* const (&entries)[4], CRect& rect) const;
  utils::mirova_ustring GetString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                                  const utils::mirova_ustring& defaultValue) const;
  // False when the section or entry name cannot be stored (nothing changes)
  // or when the file could not be written (the value is kept in memory).
  bool WriteInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int value);
  bool WriteString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                   const utils::mirova_ustring& value);

  // The INI text, as the file gets it; and the reverse (false on malformed
  // text, which leaves the values as they were).
  std::string ToData() const;
  bool LoadFromData(const std::string& text);

 private:
  struct KeyFile;
  enum class Stored { kNone, kTaken, kRefused };
  // The entry's value in `value` when it is taken; a refused one is logged.
  Stored ReadInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int defaultValue,
                 int& value) const;
  bool Save();
  // The file on disk is damaged: logged, and copied to "<name>.bad".
  void KeepBadCopy(const char16_t* what);
  // Logs the message the first time `what` happens to this file.
  void LogOnce(const std::string& what, const utils::mirova_ustring& message) const;
  // True when the entry already holds the text and the file holds it too.
  bool AlreadySaved(const std::string& section, const std::string& entry, const std::string& value) const;

  std::unique_ptr<KeyFile> keyFile_;
  std::string path_;
  // The file holds what memory holds: it was read or written last.
  bool inSync_ = false;
  // A damaged file that could not be kept as "<name>.bad" is never replaced.
  bool leaveFile_ = false;
  mutable std::set<std::string> logged_;
};

}  // namespace mirova::mfc
