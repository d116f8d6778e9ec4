// Localised texts looked up by their English keys, from string-table files or from the host program.
#pragma once

#include <cstddef>
#include <map>

#include "common/utils/ustring.h"

namespace mirova::utils {

// Keys mapped to texts. A table only grows; the first text given for a key
// stays, across files too.
class StringTable {
 public:
  // The process-wide table that GetString reads.
  static StringTable& Instance();

  // Sets `text` to the key's text and returns true; an empty or unknown key
  // sets it to the key and returns false.
  bool Lookup(const mirova_ustring& key, mirova_ustring& text) const;

  // Adds the entries of a file of lines such as  "key" = "text"  (UTF-8 or
  // UTF-16 with a byte-order mark; \r \n \t \" are the escapes; lines not
  // starting with a quotation mark are skipped). False when it cannot be read.
  bool LoadFile(const mirova_ustring& path);

  size_t Size() const { return entries_.size(); }

 private:
  struct Less {
    bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.Compare(b) < 0; }
  };
  void AddLine(const mirova_ustring& line);

  std::map<mirova_ustring, mirova_ustring, Less> entries_;
};

// The export by which a program shares its table with the libraries it loads.
using HostStringLookup = bool (*)(const mirova_ustring& key, mirova_ustring& text);
inline constexpr const char* kHostStringLookupName = "ZRMainStringTableLookUp";

// The process-wide table when it holds anything, else the host program's;
// `text` gets the key itself when neither knows it.
bool LookupString(const char* key, mirova_ustring& text);
// Asks the main program's exported look-up, when this code runs in a library
// loaded into it; false (and the key as text) otherwise.
bool LookupStringInHost(const mirova_ustring& key, mirova_ustring& text);

// The text for a UTF-8 key, or the key's own text.
mirova_ustring GetString(const char* key);
// The text for the key, or `defaultText` (UTF-8); a null default gives the key.
mirova_ustring GetString(const char* key, const char* defaultText);

bool LoadStringTable(const mirova_ustring& path);

}  // namespace mirova::utils
