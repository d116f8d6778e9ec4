// Reads key=value data files (server URL templates, localisation settings) into a table.
#pragma once

#include <map>

#include "common/utils/ustring.h"

namespace mirova::internet {

using utils::mirova_ustring;

// Removes one leading and one trailing double quote where present; a lone
// double quote becomes empty.
void StripEnclosingQuotes(mirova_ustring& text);

// Keys are upper-cased and unique; the file's encoding comes from its
// byte-order mark (UTF-8 without one). Lines starting with "/" or "[" and
// lines without "=" are skipped. Reading a second file merges it in, the
// later file's values winning.
class DatFileBase {
 public:
  DatFileBase() = default;
  virtual ~DatFileBase() = default;

  // False, changing nothing, when the file cannot be opened or is empty.
  bool Read(const mirova_ustring& path);

  // The value, also an empty one; the default when the key is absent.
  mirova_ustring GetString(const mirova_ustring& key, const mirova_ustring& defaultValue) const;
  // atol and atof of the value; the default when the key is absent or empty.
  int GetInt(const mirova_ustring& key, int defaultValue) const;
  double GetDouble(const mirova_ustring& key, double defaultValue) const;
  // False before the first successful Read.
  bool HasKey(const mirova_ustring& key) const;

 private:
  struct OrdinalLess {
    bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.Compare(b) < 0; }
  };

  const mirova_ustring* Find(const mirova_ustring& key) const;

  bool loaded_ = false;
  std::map<mirova_ustring, mirova_ustring, OrdinalLess> values_;
};

}  // namespace mirova::internet
