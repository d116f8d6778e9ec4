/*
 * Holds named values, grouped in sections, in a GLib key file in memory and mirrors them to one
 * INI file. SetLocation chooses the path and loads the file through LoadFromData; reads then look
 * only at memory, while a write changes memory first and has Save put the whole text on disk.
 * inSync_ links the two sides: a successful load or save sets it, and while it holds, a write of
 * an unchanged value skips the disk. leaveFile_ and logged_ describe the current file and start
 * afresh with each accepted location.
 */
#include "ui/framework/profile_store.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/prefs/setting_ranges.h"
#include "common/utils/file_utils.h"
#include "platform/file_descriptor.h"
#include "platform/xdg_folders.h"

namespace mirova::mfc {

// Owns the GKeyFile; LoadFromData frees and swaps the pointer inside, so the object itself lives
// as long as the store.
struct ProfileStore::KeyFile {
  GKeyFile* file = g_key_file_new();
  ~KeyFile() { g_key_file_free(file); }
};

namespace {

// The parts of a key or name split at "/" and "\"; false when one of them
// may not be a folder or file name of ours.
bool SplitSafely(const utils::mirova_ustring& text, std::vector<std::string>& parts) {
  // The path later goes to C calls, which would stop at a NUL and so name another file.
  if (text.find(u'\0') != utils::mirova_ustring::npos) return false;
  size_t start = 0;
  while (true) {
    const size_t cut = text.find_first_of(u"/\\", start);
    const utils::mirova_ustring part(text.substr(start, cut == utils::mirova_ustring::npos ? cut : cut - start));
    // An empty part covers empty text, a leading separator (an absolute path), a trailing one and
    // a doubled one. "a\b/c" gives a, b and c; "/a" and "a//b" are refused. On false, parts may
    // already hold the earlier pieces.
    if (part.empty() || part == u"." || part == u"..") return false;
    // "C:" and the like would be a drive elsewhere.
    if (part.size() == 2 && part[1] == u':') return false;
    const std::string utf8 = part.ToUtf8();
    if (utf8.empty()) return false;  // not valid UTF-16
    parts.push_back(utf8);
    if (cut == utils::mirova_ustring::npos) return true;
    start = cut + 1;
  }
}

// GKeyFile's own rules for names, and no line breaks.
bool IsSectionName(const std::string& name) {
  if (name.empty()) return false;
  // Unsigned, because the bytes of multi-byte UTF-8 characters are 0x80 and above: as signed chars
  // they would be negative and pass for control characters.
  for (unsigned char c : name)
    if (c == '[' || c == ']' || c < 0x20 || c == 0x7F) return false;
  return g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

// Stricter than for sections: "=" ends the name on its line, and blanks at either end would be
// lost when the file is read back.
bool IsEntryName(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') return false;
  for (unsigned char c : name)
    if (c == '=' || c == '[' || c == ']' || c < 0x20 || c == 0x7F) return false;
  return g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
}

}  // namespace

ProfileStore::ProfileStore() : keyFile_(std::make_unique<KeyFile>()) {}

ProfileStore::~ProfileStore() = default;

std::optional<std::string> ProfileStore::ProfilePath(const std::string& configHome,
                                                     const utils::mirova_ustring& registryKey,
                                                     const utils::mirova_ustring& profileName) {
  if (configHome.empty()) return std::nullopt;
  std::vector<std::string> parts;
  if (!registryKey.empty() && !SplitSafely(registryKey, parts)) return std::nullopt;
  // The registry key may be empty, but the profile name may not: it becomes the file's own name.
  if (!SplitSafely(profileName, parts)) return std::nullopt;
  std::string path = configHome;
  for (const std::string& part : parts) {
    // With "/cfg" or "/cfg/", key "a\b" and profile "c" the result is /cfg/a/b/c.ini. back() needs
    // a non-empty path, which the first check ensures.
    if (path.back() != '/') path += '/';
    path += part;
  }
  return path + ".ini";
}

bool ProfileStore::SetLocation(const utils::mirova_ustring& registryKey, const utils::mirova_ustring& profileName) {
  return SetLocation(platform::XdgConfigHome(), registryKey, profileName);
}

bool ProfileStore::SetLocation(const std::string& configHome, const utils::mirova_ustring& registryKey,
                               const utils::mirova_ustring& profileName) {
  const std::optional<std::string> path = ProfilePath(configHome, registryKey, profileName);
  if (!path) {
    // Without a path Save answers false, so the store goes on in memory only.
    path_.clear();
    return false;
  }
  path_ = *path;
  // Values already in memory stay until a load succeeds. When no file exists, the cleared flag
  // makes the next write create it.
  inSync_ = false;
  leaveFile_ = false;
  logged_.clear();
  struct stat status{};
  if (::stat(path_.c_str(), &status) != 0) return true;  // none yet: the defaults
  // A file far larger than any profile is not read into memory at all.
  const bool tooLarge = static_cast<uint64_t>(status.st_size) > prefs::kLargestSettingsFile;
  bool sound = false;
  gchar* contents = nullptr;
  gsize length = 0;
  // The file type is tested before reading, since opening something like a pipe could block.
  // Everything that fails here, malformed text included, leaves sound false and ends in
  // KeepBadCopy.
  if (S_ISREG(status.st_mode) && !tooLarge && g_file_get_contents(path_.c_str(), &contents, &length, nullptr)) {
    sound = LoadFromData(std::string(contents, length));
    g_free(contents);
  }
  // Set after LoadFromData, which clears the flag itself.
  inSync_ = sound;
  if (!sound)
    KeepBadCopy(tooLarge ? u"is larger than any settings file; the defaults are used"
                         : u"is damaged or cannot be read; the defaults are used");
  return true;
}

void ProfileStore::KeepBadCopy(const char16_t* what) {
  const utils::mirova_ustring file(path_);
  prefs::LogError(file, what);
  // Kept for the user before anything replaces it; without the copy the file
  // is left as it is.
  const utils::mirova_ustring copy = file + u".bad";
  if (utils::CopyFileTo(file, copy, false)) {
    prefs::LogError(file, u"is kept as \"" + copy + u"\"");
  } else {
    // Save refuses to write from here on, until SetLocation accepts a location again.
    leaveFile_ = true;
    prefs::LogError(file, u"could not be copied to \"" + copy + u"\"; it is not replaced");
  }
}

void ProfileStore::LogOnce(const std::string& what, const utils::mirova_ustring& message) const {
  // The set is mutable so that the const reads can log too. Save puts its own keys, "read-only"
  // and "unwritten", in the same set.
  if (logged_.insert(what).second) prefs::LogError(utils::mirova_ustring(path_), message);
}

int ProfileStore::GetInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                         int defaultValue) const {
  int value = defaultValue;
  // A missing value and a refused one look alike to the caller; GetRect needs the difference and
  // calls ReadInt itself.
  return ReadInt(section, entry, defaultValue, value) == Stored::kTaken ? value : defaultValue;
}

bool ProfileStore::GetRect(const utils::mirova_ustring& section, const char16_t* const (&entries)[4],
                           CRect& rect) const {
  int32_t* sides[] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
  int values[4];
  bool whole = true;
  for (int i = 0; i < 4; ++i) {
    // ReadInt writes only a value it takes, so a missing entry keeps the side it had.
    values[i] = *sides[i];
    // Each side is read, so that every refused one is logged.
    if (ReadInt(section, entries[i], *sides[i], values[i]) == Stored::kRefused) whole = false;
  }
  // Nothing reaches the rectangle before all four are read: a good left with a refused top changes
  // neither.
  if (!whole) return false;
  for (int i = 0; i < 4; ++i) *sides[i] = values[i];
  return true;
}

ProfileStore::Stored ProfileStore::ReadInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                                           int defaultValue, int& value) const {
  const prefs::SettingRange* range = prefs::NoteNumericRead(section, entry);
  const std::string s = section.ToUtf8();
  const std::string e = entry.ToUtf8();
  if (!IsSectionName(s) || !IsEntryName(e)) return Stored::kNone;
  // The raw text, without the escape handling of GetString. GLib allocates it, so it is copied and
  // freed at once.
  gchar* raw = g_key_file_get_value(keyFile_->file, s.c_str(), e.c_str(), nullptr);
  if (raw == nullptr) return Stored::kNone;
  std::string text(raw);
  g_free(raw);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  size_t first = text.find_first_not_of(" \t");
  // A value of blanks only counts as missing and is not logged, even for a key with a range.
  if (first == std::string::npos) return Stored::kNone;
  const char* begin = text.data() + first;
  const char* end = text.data() + text.size();
  // from_chars takes a minus sign but no plus, so "+5" needs this step to read as 5.
  if (*begin == '+') ++begin;
  int number = 0;
  // Independent of the locale. "12px" stops at the p, short of end, and 99999999999 gives an error
  // for a 32-bit int; neither is taken.
  const auto [stop, error] = std::from_chars(begin, end, number);
  // The default is what the program would use anyway, wherever it lies.
  if (error == std::errc() && stop == end && (number == defaultValue || prefs::InSettingRange(range, number))) {
    value = number;
    return Stored::kTaken;
  }
  // A key of no range is the caller's business: not a whole number, it is none.
  if (range == nullptr) return Stored::kNone;
  // Neither name can hold a NUL, so it keeps the keys apart: "ab" with "c" differs from "a" with
  // "bc".
  LogOnce(s + '\0' + e, prefs::RefusedValueMessage(section, entry, text.substr(first)));
  return Stored::kRefused;
}

utils::mirova_ustring ProfileStore::GetString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                                              const utils::mirova_ustring& defaultValue) const {
  const std::string s = section.ToUtf8();
  const std::string e = entry.ToUtf8();
  if (!IsSectionName(s) || !IsEntryName(e)) return defaultValue;
  // Decodes the key file's escapes, such as \n and \s. Null means missing or undecodable; a stored
  // empty string is returned as empty, not as the default.
  gchar* raw = g_key_file_get_string(keyFile_->file, s.c_str(), e.c_str(), nullptr);
  if (raw == nullptr) return defaultValue;
  utils::mirova_ustring value(raw);
  g_free(raw);
  return value;
}

bool ProfileStore::WriteInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int value) {
  const std::string s = section.ToUtf8();
  const std::string e = entry.ToUtf8();
  if (!IsSectionName(s) || !IsEntryName(e)) return false;
  // Asked before memory changes; afterwards the comparison would match every time.
  if (AlreadySaved(s, e, std::to_string(value))) return true;  // as the key file writes it
  g_key_file_set_integer(keyFile_->file, s.c_str(), e.c_str(), value);
  return Save();
}

bool ProfileStore::WriteString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                               const utils::mirova_ustring& value) {
  const std::string s = section.ToUtf8();
  const std::string e = entry.ToUtf8();
  if (!IsSectionName(s) || !IsEntryName(e)) return false;
  const std::string v = value.ToUtf8();
  // A failed conversion gives empty text too; a value that really is empty may be stored.
  if (v.empty() && !value.empty()) return false;  // not valid UTF-16
  if (AlreadySaved(s, e, v)) return true;
  g_key_file_set_string(keyFile_->file, s.c_str(), e.c_str(), v.c_str());
  return Save();
}

std::string ProfileStore::ToData() const {
  gsize length = 0;
  gchar* data = g_key_file_to_data(keyFile_->file, &length, nullptr);
  // The length is passed along with the pointer, and a null result becomes empty text.
  std::string text(data != nullptr ? data : "", data != nullptr ? length : 0);
  g_free(data);
  return text;
}

bool ProfileStore::LoadFromData(const std::string& text) {
  // Parsed into a second key file, so malformed text leaves the current values untouched.
  GKeyFile* file = g_key_file_new();
  // Keeping comments lets those the user wrote in the file survive the next Save.
  if (!g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_KEEP_COMMENTS, nullptr)) {
    g_key_file_free(file);
    return false;
  }
  g_key_file_free(keyFile_->file);
  keyFile_->file = file;
  inSync_ = false;
  return true;
}

bool ProfileStore::AlreadySaved(const std::string& section, const std::string& entry,
                                const std::string& value) const {
  // The frame saves all its settings as it closes, most of them unchanged,
  // and each save is a synced file.
  if (!inSync_) return false;
  gchar* stored = g_key_file_get_string(keyFile_->file, section.c_str(), entry.c_str(), nullptr);
  // A missing entry is not the same as an empty value, so writing an empty string to a new entry
  // still saves.
  const bool same = stored != nullptr && value == stored;
  g_free(stored);
  return same;
}

bool ProfileStore::Save() {
  // Cleared first, so that every early return leaves it false and a repeated write of the same
  // value tries the disk again.
  inSync_ = false;
  if (path_.empty() || leaveFile_) return false;
  struct stat status{};
  if (::stat(path_.c_str(), &status) == 0 && (status.st_mode & S_IWUSR) == 0) {
    // The user's own mark: the rename below would replace the file all the same.
    if (logged_.insert("read-only").second) {
      prefs::LogError(utils::mirova_ustring(path_),
                      u"is marked read-only; it is left as it is and this session's changes are not saved");
      prefs::NoteWriteFailure(utils::mirova_ustring(path_));
    }
    return false;
  }
  // Every write saves the whole file: a full disk is told once.
  const auto failed = [this] {
    if (logged_.insert("unwritten").second) {
      prefs::LogError(utils::mirova_ustring(path_), u"could not be written; the file stays as it was");
      prefs::NoteWriteFailure(utils::mirova_ustring(path_));
    }
    return false;
  };
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
  // The mode applies only to folders made here; existing ones are accepted as they are.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return failed();
  const std::string text = ToData();
  // Beside the target, hence on the same file system, where rename replaces the file in one step.
  // g_mkstemp_full fills in the X's in place, so temp then holds the real name.
  std::string temp = path_ + ".XXXXXX";
  platform::FileDescriptor fd(g_mkstemp_full(temp.data(), O_WRONLY, 0600));
  if (!fd.IsValid()) return failed();
  // Synced before the rename, or a crash could leave the profile's name on incomplete contents.
  const bool ok = platform::WriteAll(fd.Get(), text.data(), text.size()) == 0 && ::fsync(fd.Get()) == 0;
  // Close comes first so that it runs even after a failed write, and its own error counts. The
  // rename happens only when all before it succeeded; otherwise the old file remains.
  if (fd.Close() != 0 || !ok || ::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    return failed();
  }
  inSync_ = true;
  return true;
}

}  // namespace mirova::mfc
