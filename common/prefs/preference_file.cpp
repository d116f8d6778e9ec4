#include "common/prefs/preference_file.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/time.h"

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

void PreferenceFile::Load() {
  Reset();
  if (path_.empty() || !utils::FileExists(path_)) return;
  uint64_t size = 0;
  const std::unique_ptr<char, decltype(&free)> data(utils::ReadFileContents(path_, &size), &free);
  if (!data) {
    keepBadCopy_ = true;
    LogError(u"cannot be read; read as empty");
    return;
  }
  if (!LoadBytes(std::string(data.get(), static_cast<size_t>(size)))) {
    keepBadCopy_ = true;
    LogError(u"is not a JSON object; read as empty, kept as \"" + path_ + u".bad\" when next written");
  }
}

bool PreferenceFile::LoadBytes(const std::string& bytes) {
  Reset();
  std::string_view text(bytes);
  // Editors on some systems start UTF-8 files with a byte-order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // A zero byte would end the parser's input early and hide what follows it;
  // malformed UTF-8 converts to nothing.
  mirova_ustring unicode;
  if (text.find('\0') == std::string_view::npos) unicode.AssignUtf8(text.data(), text.size());
  if (unicode.empty() || !document_->Parse(unicode) || !root_->IsObject()) {
    Reset();
    return false;
  }
  savedText_ = Text();
  return true;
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
  const JsonValue value = Find(section, key);
  return value.IsInt() ? value.GetInt() : defaultValue;
}

double PreferenceFile::GetDouble(const mirova_ustring& section, const mirova_ustring& key, double defaultValue) const {
  const JsonValue value = Find(section, key);
  return value.IsNumber() ? value.GetDouble() : defaultValue;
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
  const std::string text = Text();
  if (text == savedText_) return true;
  if (keepBadCopy_ && utils::FileExists(path_)) {
    const mirova_ustring copy = path_ + u".bad";
    if (!utils::CopyFileTo(path_, copy, false)) {
      LogError(u"could not be copied to \"" + copy + u"\"; not written");
      return false;
    }
  }
  keepBadCopy_ = false;
  const mirova_ustring folder = utils::GetFolder(path_);
  if (!folder.empty() && !utils::IsDirectoryNoThrow(folder)) utils::CreateDirectories(folder);
  if (text.size() > static_cast<size_t>(INT32_MAX) ||
      !utils::WriteFileContents(text.data(), static_cast<int32_t>(text.size()), path_)) {
    LogError(u"could not be written; the file stays as it was");
    return false;
  }
  savedText_ = text;
  return true;
}

void PreferenceFile::LogError(const mirova_ustring& message) const {
  if (errorLogPath_.empty()) return;
  const mirova_ustring stamp(utils::FormatLocalTime(utils::Time::Now(), "%Y-%m-%d %H:%M:%S"));
  utils::AppendTextFile(stamp + u" Preferences file \"" + path_ + u"\" " + message + u"\n", errorLogPath_);
}

}  // namespace mirova::prefs
