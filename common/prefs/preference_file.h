// One preference file: its JSON document in memory, read once and written
// back only when its text changed (the storage rules are in preferences.h).
#pragma once

#include <cstdint>
#include <string>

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

  // Reads the file; a missing file reads as empty, a damaged one as well
  // (logged, and kept as "<name>.bad" by the first write).
  void Load();
  // Takes the bytes as the file's content; false (and empty) when they are
  // not a preference file.
  bool LoadBytes(const std::string& bytes);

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
  // a needed write failed (logged).
  bool Save();

 private:
  // A handle on a stored value, the shared null when there is none.
  utils::JsonValue Find(const mirova_ustring& section, const mirova_ustring& key) const;
  // The value to write, made (as null) when missing.
  utils::JsonValue Slot(const mirova_ustring& section, const mirova_ustring& key);
  void Reset();
  void LogError(const mirova_ustring& message) const;

  mirova_ustring path_;
  mirova_ustring errorLogPath_;
  utils::JsonDocument::Ptr document_;
  utils::JsonValue* root_ = nullptr;  // the document's root, looked up once
  std::string savedText_;             // the text last read or written
  bool keepBadCopy_ = false;          // the file on disk is damaged: copy it before replacing it
};

}  // namespace mirova::prefs
