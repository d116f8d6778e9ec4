#include "common/internet/dat_file_base.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

#include "common/utils/text_file.h"

namespace mirova::internet {

void StripEnclosingQuotes(mirova_ustring& text) {
  if (text.empty()) return;
  if (text.front() == u'"') text.erase(0, 1);
  if (!text.empty() && text.back() == u'"') text.pop_back();
}

bool DatFileBase::Read(const mirova_ustring& path) {
  utils::CTextFile file;
  if (!file.Open(path)) return false;
  mirova_ustring piece;
  while (file.ReadLine(piece)) {
    // The reader hands a long line over in pieces; only the last one ends
    // with the line feed, and a URL template longer than a piece must not
    // be cut into a wrong value and a line of junk.
    mirova_ustring line = piece;
    while ((line.empty() || line.back() != u'\n') && file.ReadLine(piece)) line += piece;

    line.TrimLeft();
    if (line.empty() || line.front() == u'/' || line.front() == u'[') continue;
    const size_t equals = line.find(u'=');
    if (equals == mirova_ustring::npos) continue;
    mirova_ustring key = line.substr(0, equals);
    mirova_ustring value = line.substr(equals + 1);
    key.Trim();
    StripEnclosingQuotes(key);
    value.Trim();
    if (!value.empty() && value.back() == u';') value.pop_back();
    StripEnclosingQuotes(value);
    if (key.empty()) continue;
    key.ToUpper();
    values_[key] = value;
  }
  file.Close();
  loaded_ = true;
  return true;
}

const mirova_ustring* DatFileBase::Find(const mirova_ustring& key) const {
  mirova_ustring upper = key;
  upper.ToUpper();
  const auto found = values_.find(upper);
  return found == values_.end() ? nullptr : &found->second;
}

mirova_ustring DatFileBase::GetString(const mirova_ustring& key, const mirova_ustring& defaultValue) const {
  const mirova_ustring* value = Find(key);
  return value ? *value : defaultValue;
}

int DatFileBase::GetInt(const mirova_ustring& key, int defaultValue) const {
  const mirova_ustring* value = Find(key);
  if (value == nullptr || value->empty()) return defaultValue;
  // long is wider than int here; the value saturates as a 32-bit long would.
  const long number = std::atol(value->ToUtf8().c_str());
  return static_cast<int>(std::clamp<long>(number, INT_MIN, INT_MAX));
}

double DatFileBase::GetDouble(const mirova_ustring& key, double defaultValue) const {
  const mirova_ustring* value = Find(key);
  if (value == nullptr || value->empty()) return defaultValue;
  return std::atof(value->ToUtf8().c_str());
}

bool DatFileBase::HasKey(const mirova_ustring& key) const { return loaded_ && Find(key) != nullptr; }

}  // namespace mirova::internet
