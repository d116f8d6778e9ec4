/*
 * Parses lines of quoted key and text pairs into one process-wide map and answers look-ups from it
 * or, while it is empty, from a function the main program exports. LoadFile feeds each line to
 * AddLine, which cuts out the quoted runs and resolves their escapes before storing them.
 * GetString goes through LookupString, which chooses between the table and the host. Nothing here
 * locks the table, so loading must not overlap look-ups on other threads.
 */
#include "common/utils/string_table.h"

#include "common/utils/text_file.h"
#include "platform/dynamic_library.h"

namespace mirova::utils {

namespace {

// The end of a quoted run that starts at `start`: the next quotation mark not
// directly after a backslash, or npos.
size_t ClosingQuote(const mirova_ustring& line, size_t start) {
  // The run's opening quotation mark sits just before the start, so an empty run ends at once.
  for (size_t i = start; i < line.size(); ++i) {
    if (line[i] == u'"' && (i == 0 || line[i - 1] != u'\\')) return i;
  }
  return mirova_ustring::npos;
}

// One pass per escape, in this order; a backslash has no escape of its own.
mirova_ustring Unescape(mirova_ustring text) {
  text.Replace(u"\\r", u"\r");
  text.Replace(u"\\n", u"\n");
  text.Replace(u"\\t", u"\t");
  text.Replace(u"\\\"", u"\"");
  return text;
}

mirova_ustring WithoutLineEnd(mirova_ustring text) {
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

}  // namespace

StringTable& StringTable::Instance() {
  static StringTable table;
  return table;
}

bool StringTable::Lookup(const mirova_ustring& key, mirova_ustring& text) const {
  if (!key.empty()) {
    const auto entry = entries_.find(key);
    if (entry != entries_.end()) {
      text = entry->second;
      return true;
    }
  }
  text = key;
  return false;
}

// For "OK" = "Gut" the key closes at index 3, the text opens at 7 and closes at 11, so the three
// units from 8 are stored.
void StringTable::AddLine(const mirova_ustring& line) {
  if (line.empty() || line[0] != u'"') return;
  const size_t keyEnd = ClosingQuote(line, 1);
  if (keyEnd == mirova_ustring::npos) return;
  const mirova_ustring key = Unescape(line.substr(1, keyEnd - 1));

  mirova_ustring text;
  // Without a second quotation mark the key is still stored, with an empty text, and Lookup then
  // reports it as found.
  const size_t textStart = line.find(u'"', keyEnd + 1);
  if (textStart != mirova_ustring::npos) {
    const size_t textEnd = ClosingQuote(line, textStart + 1);
    // A text left open runs to the end of its line.
    text = textEnd == mirova_ustring::npos ? WithoutLineEnd(line.substr(textStart + 1))
                                           : line.substr(textStart + 1, textEnd - textStart - 1);
    text = Unescape(text);
  }
  entries_.emplace(key, text);
}

bool StringTable::LoadFile(const mirova_ustring& path) {
  CTextFile file;
  if (!file.Open(path)) return false;
  mirova_ustring line;
  while (file.ReadLine(line)) AddLine(line);
  file.Close();
  return true;
}

bool LookupStringInHost(const mirova_ustring& key, mirova_ustring& text) {
  text = key;
  struct HostCache {
    bool inOtherModule = false;
    HostStringLookup function = nullptr;
  };
  // Resolved once, at the first call. In the main program itself inOtherModule is false, so the
  // export is not called even when the symbol was found.
  static const HostCache cache = [] {
    HostCache found;
    found.inOtherModule = !platform::IsInMainProgram(reinterpret_cast<const void*>(&LookupStringInHost));
    found.function = reinterpret_cast<HostStringLookup>(platform::MainProgramSymbol(kHostStringLookupName));
    return found;
  }();
  if (cache.inOtherModule && cache.function) return cache.function(key, text);
  return false;
}

bool LookupString(const char* key, mirova_ustring& text) {
  mirova_ustring converted(key);
  if (converted.empty() && key) converted.AssignMultiByte(key);
  const StringTable& table = StringTable::Instance();
  // One entry is enough to shut the host out: a key the table lacks then comes back as its own
  // text.
  if (table.Size() > 0) return table.Lookup(converted, text);
  return LookupStringInHost(converted, text);
}

mirova_ustring GetString(const char* key) {
  mirova_ustring text;
  LookupString(key, text);
  return text;
}

mirova_ustring GetString(const char* key, const char* defaultText) {
  mirova_ustring text;
  if (!LookupString(key, text) && defaultText) text = mirova_ustring(defaultText);
  return text;
}

bool LoadStringTable(const mirova_ustring& path) { return StringTable::Instance().LoadFile(path); }

}  // namespace mirova::utils
