// One preference file: its JSON document in memory, read once and written
// back only when its text changed (the storage rules are in preferences.h).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "common/utils/json_document.h"
#include "common/utils/ustring.h"

namespace mirova::prefs {

using utils::mirova_ustring;

class PreferenceFile {
 public:
  // An empty path keeps the values in memory only; an empty log path logs nothing.
  PreferenceFile(mirova_ustring path, mirova_ustring errorLogPath);
  PreferenceFile(const PreferenceFile&) = delete;
  PreferenceFile& operator=(const PreferenceFile&) = delete;

  // Reads the file; a missing file reads as empty. A damaged one keeps the
  // whole sections before the damage and drops members that are not
  // sections; the damage is logged and the file copied to "<name>.bad" at
  // once. A folder in the file's place reads as empty and is never written.
  void Load();
  // Takes the bytes as the file's content; false when they are not a sound
  // preference file, and then what could be kept of them is (Damage says why).
  bool LoadBytes(const std::string& bytes);
  // What was wrong with the bytes last loaded; empty when nothing was.
  const std::string& Damage() const { return damage_; }

  bool SectionExists(const mirova_ustring& section) const;
  void ClearSection(const mirova_ustring& section);
  // The section and every section named by it, a backslash and more.
  void ClearSectionTree(const mirova_ustring& section);

  int32_t GetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t defaultValue) const;
  double GetDouble(const mirova_ustring& section, const mirova_ustring& key, double defaultValue) const;
  mirova_ustring GetString(const mirova_ustring& section, const mirova_ustring& key,
                           const mirova_ustring& defaultValue) const;
  bool GetBool(const mirova_ustring& section, const mirova_ustring& key, bool defaultValue) const;

  void SetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t value);
  void SetDouble(const mirova_ustring& section, const mirova_ustring& key, double value);
  void SetString(const mirova_ustring& section, const mirova_ustring& key, const mirova_ustring& value);
  void SetBool(const mirova_ustring& section, const mirova_ustring& key, bool value);

  // The file's text as it would be written.
  std::string Text() const;
  // Writes the file when its text differs from what is on disk; false when
  // a needed write failed (logged). A file the user marked read-only (no
  // owner write bit) is left as it is, and that is logged once.
  bool Save();

 private:
  // A handle on a stored value, the shared null when there is none.
  utils::JsonValue Find(const mirova_ustring& section, const mirova_ustring& key) const;
  // The value to write, made (as null) when missing.
  utils::JsonValue Slot(const mirova_ustring& section, const mirova_ustring& key);
  void Reset();
  // The whole text as a JSON object, else false (and empty).
  bool Parse(std::string_view text);
  // Members whose value is not an object hold no keys: they go.
  void DropDamagedSections();
  // Copies the file on disk to "<name>.bad"; keepBadCopy_ stays set when
  // that fails.
  void KeepBadCopy();
  void LogError(const mirova_ustring& message) const;
  // A stored number that the key's range refuses, logged once per key.
  void LogOutOfRange(const mirova_ustring& section, const mirova_ustring& key, const utils::JsonValue& value) const;

  mirova_ustring path_;
  mirova_ustring errorLogPath_;
  utils::JsonDocument::Ptr document_;
  utils::JsonValue* root_ = nullptr;  // the document's root, looked up once
  std::string savedText_;             // the text last read or written
  bool keepBadCopy_ = false;          // the file on disk is damaged: copy it before replacing it
  bool unwritable_ = false;           // a folder stands where the file belongs
  bool readOnlyLogged_ = false;       // the user's read-only mark was logged
  mutable std::set<std::u16string> refused_;  // section NUL key of the values logged as out of range
  std::string damage_;
};

// One line of the error log (nothing without a log path): when, the file,
// and what went wrong with it.
void AppendErrorLog(const mirova_ustring& logPath, const mirova_ustring& file, const mirova_ustring& message);

}  // namespace mirova::prefs
