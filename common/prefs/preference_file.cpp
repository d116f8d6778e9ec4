#include "common/prefs/preference_file.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/prefs/setting_ranges.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/time.h"
#include "common/utils/json_structure.h"

namespace mirova::prefs {

using utils::JsonDocument;
using utils::JsonValue;

PreferenceFile::PreferenceFile(mirova_ustring path, mirova_ustring errorLogPath)
    : path_(std::move(path)), errorLogPath_(std::move(errorLogPath)) {
  Reset();
}

void PreferenceFile::Reset() {
  document_.reset(JsonDocument::Create());
  root_ = &document_->GetRoot();
  savedText_ = Text();
  keepBadCopy_ = false;
}

namespace {

// As deep as the JSON reader goes.
constexpr int kDeepest = 512;

// Where a damaged text first goes wrong: the parser's own verdict (bad
// syntax, bad UTF-8, a NUL byte, a number out of range), or the first bracket
// nested deeper than the reader takes; npos when the text parses.
size_t FirstDamage(std::string_view text) {
  rapidjson::MemoryStream memory(text.data(), text.size());
  rapidjson::BaseReaderHandler<> handler;
  rapidjson::Reader reader;
  const rapidjson::ParseResult result =
      reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(memory, handler);
  // The reader takes a zero byte for the end of its input.
  size_t damage = std::min(result.IsError() ? result.Offset() : std::string_view::npos, text.find('\0'));
  int depth = 0;
  mirova::utils::WalkJsonStructure(text, damage, [&](char c, size_t i) {
    if ((c == '{' || c == '[') && ++depth > kDeepest) {
      damage = i;
      return false;
    }
    if (c == '}' || c == ']') --depth;
    return true;
  });
  return damage;
}

// The text up to the end of the last whole section before `damage`, closed
// again: a file cut short or spoilt part way keeps the sections before the
// damage. Empty when no whole section comes first.
std::string SoundPrefix(std::string_view text, size_t damage) {
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  if (start >= text.size() || text[start] != '{') return {};
  size_t end = 0;
  int depth = 0;
  // Only whitespace comes before `start`, so the walk may begin at 0.
  mirova::utils::WalkJsonStructure(text, damage, [&](char c, size_t i) {
    if (c == '{' || c == '[') ++depth;
    else if ((c == '}' || c == ']') && --depth == 1) end = i + 1;
    else if (c == ',' && depth == 1) end = i;
    return true;
  });
  if (end == 0) return {};
  return std::string(text.substr(0, end)) + "}";
}

}  // namespace

void PreferenceFile::Load() {
  Reset();
  unwritable_ = false;
  if (path_.empty() || !utils::FileExists(path_)) return;
  if (utils::IsDirectoryNoThrow(path_)) {
    // Nothing can be kept of it, and nothing written in its place.
    unwritable_ = true;
    LogError(u"is a folder; the defaults are used and changes are not saved");
    return;
  }
  // The reader sets aside as much as it is allowed: allowed no more than the
  // file holds (and a little room to see it grow).
  const uint64_t size = utils::GetFileSize(path_);
  std::string bytes;
  if (size > kLargestSettingsFile || !utils::ReadRegularFile(path_, size + 4096, bytes)) {
    LogError(size > kLargestSettingsFile ? u"is larger than any settings file; the defaults are used"
                                         : u"cannot be read; the defaults are used");
    KeepBadCopy();
    return;
  }
  const size_t sections = LoadBytes(bytes) ? 0 : root_->MemberCount();
  if (damage_.empty()) return;
  mirova_ustring kept;
  kept.Format(u"; %d sections kept", static_cast<int>(sections));
  LogError(u"is damaged (" + mirova_ustring(damage_) + u")" + (sections > 0 ? kept : mirova_ustring()) +
           u"; the defaults are used for the rest");
  KeepBadCopy();
}

void PreferenceFile::KeepBadCopy() {
  // Made before anything runs that could end the program, so the user's
  // file survives whatever happens next; without the copy the file is not
  // replaced (Save tries again).
  keepBadCopy_ = true;
  const mirova_ustring copy = path_ + u".bad";
  if (!utils::CopyFileTo(path_, copy, false)) {
    LogError(u"could not be copied to \"" + copy + u"\"; it is not replaced");
    return;
  }
  keepBadCopy_ = false;
  LogError(u"is kept as \"" + copy + u"\"");
}

bool PreferenceFile::LoadBytes(const std::string& bytes) {
  Reset();
  damage_.clear();
  std::string_view text(bytes);
  // Editors on some systems start UTF-8 files with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (Parse(text)) {
    savedText_ = Text();
    DropDamagedSections();
    return damage_.empty();
  }
  const size_t at = FirstDamage(text);
  damage_ = at == std::string_view::npos ? "not a JSON object" : "unreadable from byte " + std::to_string(at);
  const std::string prefix = at == std::string_view::npos ? std::string() : SoundPrefix(text, at);
  if (prefix.empty() || !Parse(prefix)) {
    Reset();
    return false;
  }
  DropDamagedSections();
  // The file on disk differs from what is kept: the next save writes it.
  savedText_.clear();
  return false;
}

bool PreferenceFile::Parse(std::string_view text) {
  // A zero byte would end the parser's input early and hide what follows it;
  // malformed UTF-8 converts to nothing.
  mirova_ustring unicode;
  if (text.find('\0') == std::string_view::npos) unicode.AssignUtf8(text.data(), text.size());
  if (unicode.empty() || !document_->Parse(unicode) || !root_->IsObject()) {
    Reset();
    return false;
  }
  return true;
}

void PreferenceFile::DropDamagedSections() {
  std::vector<mirova_ustring> doomed;
  // Reads see the first member of a name; a later one of the same name is
  // never read, whatever it holds.
  for (uint32_t k = 0; k < root_->MemberCount(); ++k) {
    mirova_ustring name = root_->GetMemberName(k);
    if (!root_->Lookup(name).IsObject()) doomed.push_back(std::move(name));
  }
  if (doomed.empty()) return;
  // Keys cannot be read out of such a member; the .bad copy keeps it.
  for (const mirova_ustring& name : doomed) root_->RemoveMember(name);
  if (damage_.empty()) damage_ = "a section that is not a JSON object";
  savedText_.clear();
}

JsonValue PreferenceFile::Find(const mirova_ustring& section, const mirova_ustring& key) const {
  return root_->Lookup(section).Lookup(key);
}

JsonValue PreferenceFile::Slot(const mirova_ustring& section, const mirova_ustring& key) {
  JsonValue object = root_->Lookup(section);
  if (!object.IsObject()) {
    if (root_->HasMember(section)) {
      object.SetObject();  // a section stored as something else cannot hold keys
    } else {
      JsonValue fresh = document_->CreateValue();
      fresh.SetObject();
      root_->AddMember(section, fresh);
      object = root_->Lookup(section);
    }
  }
  if (!object.HasMember(key)) {
    JsonValue fresh = document_->CreateValue();
    object.AddMember(key, fresh);
  }
  return object.Lookup(key);
}

bool PreferenceFile::SectionExists(const mirova_ustring& section) const { return root_->Lookup(section).IsObject(); }

void PreferenceFile::ClearSection(const mirova_ustring& section) { root_->RemoveMember(section); }

void PreferenceFile::ClearSectionTree(const mirova_ustring& section) {
  const mirova_ustring below = section + u"\\";
  std::vector<mirova_ustring> doomed;
  for (uint32_t k = 0; k < root_->MemberCount(); ++k) {
    mirova_ustring name = root_->GetMemberName(k);
    if (name == section || name.compare(0, below.size(), below) == 0) doomed.push_back(std::move(name));
  }
  for (const mirova_ustring& name : doomed) root_->RemoveMember(name);
}

int32_t PreferenceFile::GetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t defaultValue) const {
  const SettingRange* range = NoteNumericRead(section, key);
  const JsonValue value = Find(section, key);
  if (!value.IsNumber()) return defaultValue;
  // The default is what the program would use anyway, wherever it lies.
  if (value.IsInt() && (value.GetInt() == defaultValue || InSettingRange(range, value.GetInt())))
    return value.GetInt();
  LogOutOfRange(section, key, value);
  return defaultValue;
}

double PreferenceFile::GetDouble(const mirova_ustring& section, const mirova_ustring& key, double defaultValue) const {
  const SettingRange* range = NoteNumericRead(section, key);
  const JsonValue value = Find(section, key);
  if (!value.IsNumber()) return defaultValue;
  const double number = value.GetDouble();
  if (number == defaultValue || InSettingRange(range, number)) return number;
  LogOutOfRange(section, key, value);
  return defaultValue;
}

void PreferenceFile::LogOutOfRange(const mirova_ustring& section, const mirova_ustring& key,
                                   const JsonValue& value) const {
  // A key of no range is the caller's business; one of the table's is read
  // again and again while the program runs, and one line tells it.
  if (FindSettingRange(section, key) == nullptr || !refused_.insert(section + u'\0' + key).second) return;
  std::string text;
  if (value.IsInt64()) text = std::to_string(value.GetInt64());
  else if (value.IsUint64()) text = std::to_string(value.GetUint64());
  else text = FormatSettingNumber(value.GetDouble());
  LogError(RefusedValueMessage(section, key, text));
}

mirova_ustring PreferenceFile::GetString(const mirova_ustring& section, const mirova_ustring& key,
                                         const mirova_ustring& defaultValue) const {
  const JsonValue value = Find(section, key);
  return value.IsString() ? value.GetString() : defaultValue;
}

bool PreferenceFile::GetBool(const mirova_ustring& section, const mirova_ustring& key, bool defaultValue) const {
  const JsonValue value = Find(section, key);
  return value.IsBool() ? value.GetBool() : defaultValue;
}

void PreferenceFile::SetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t value) {
  Slot(section, key).SetInt(value);
}

void PreferenceFile::SetDouble(const mirova_ustring& section, const mirova_ustring& key, double value) {
  Slot(section, key).SetDouble(value);
}

void PreferenceFile::SetString(const mirova_ustring& section, const mirova_ustring& key, const mirova_ustring& value) {
  Slot(section, key).SetString(value);
}

void PreferenceFile::SetBool(const mirova_ustring& section, const mirova_ustring& key, bool value) {
  Slot(section, key).SetBool(value);
}

std::string PreferenceFile::Text() const {
  mirova_ustring text;
  document_->ToPrettyString(text);
  return text.ToUtf8() + "\n";
}

bool PreferenceFile::Save() {
  if (path_.empty()) return true;
  if (unwritable_) return false;
  const std::string text = Text();
  if (text == savedText_) return true;
  if (utils::IsRegularFile(path_) && !utils::IsWritable(path_)) {
    // The user's own mark: the rename would replace the file all the same.
    if (!readOnlyLogged_) {
      readOnlyLogged_ = true;
      LogError(u"is marked read-only; it is left as it is and this session's changes are not saved");
      NoteWriteFailure(path_);
    }
    return false;
  }
  if (keepBadCopy_ && utils::FileExists(path_)) {
    KeepBadCopy();
    if (keepBadCopy_) return false;
  }
  keepBadCopy_ = false;
  const mirova_ustring folder = utils::GetFolder(path_);
  if (!folder.empty() && !utils::IsDirectoryNoThrow(folder)) utils::CreateDirectories(folder);
  if (text.size() > static_cast<size_t>(INT32_MAX) ||
      !utils::WriteFileContents(text.data(), static_cast<int32_t>(text.size()), path_)) {
    LogError(u"could not be written; the file stays as it was");
    NoteWriteFailure(path_);
    return false;
  }
  savedText_ = text;
  return true;
}

void PreferenceFile::LogError(const mirova_ustring& message) const { AppendErrorLog(errorLogPath_, path_, message); }

void AppendErrorLog(const mirova_ustring& logPath, const mirova_ustring& file, const mirova_ustring& message) {
  if (logPath.empty()) return;
  const mirova_ustring stamp(utils::FormatLocalTime(utils::Time::Now(), "%Y-%m-%d %H:%M:%S"));
  utils::AppendTextFile(stamp + u" Preferences file \"" + file + u"\" " + message + u"\n", logPath);
}


}  // namespace mirova::prefs
