/*
 * Routes typed reads and writes to one of two preference files, chosen anew at every call by the
 * share level in force. Paths, save flags, the level and the noted write failure live in one
 * process-wide State that outlasts the preferences object, so after Destroy the next Get loads the
 * files afresh under whatever is set by then. The write checks work on paths alone and need no
 * object.
 */
#include "common/prefs/preferences.h"

#include <sys/statvfs.h>

#include <memory>

#include "common/prefs/preference_file.h"
#include "common/utils/file_utils.h"

namespace mirova::prefs {
namespace {

class CPreferences final : public IPreferences {
 public:
  CPreferences(const mirova_ustring& privatePath, const mirova_ustring& sharedPath, const mirova_ustring& logPath)
      : private_(privatePath, logPath), shared_(sharedPath, logPath) {
    // Both files are loaded whatever the level, because an override may switch between them at any
    // later call.
    private_.Load();
    shared_.Load();
  }

  bool SectionExists(const mirova_ustring& section) const override { return File().SectionExists(section); }
  void ClearSection(const mirova_ustring& section) override { File().ClearSection(section); }
  void ClearSectionTree(const mirova_ustring& section) override { File().ClearSectionTree(section); }
  int32_t GetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t defaultValue) const override {
    return File().GetInt(section, key, defaultValue);
  }
  void SetInt(const mirova_ustring& section, const mirova_ustring& key, int32_t value) override {
    File().SetInt(section, key, value);
  }
  double GetDouble(const mirova_ustring& section, const mirova_ustring& key, double defaultValue) const override {
    return File().GetDouble(section, key, defaultValue);
  }
  void SetDouble(const mirova_ustring& section, const mirova_ustring& key, double value) override {
    File().SetDouble(section, key, value);
  }
  mirova_ustring GetString(const mirova_ustring& section, const mirova_ustring& key,
                           const mirova_ustring& defaultValue) const override {
    return File().GetString(section, key, defaultValue);
  }
  void SetString(const mirova_ustring& section, const mirova_ustring& key, const mirova_ustring& value) override {
    File().SetString(section, key, value);
  }
  bool GetBool(const mirova_ustring& section, const mirova_ustring& key, bool defaultValue) const override {
    return File().GetBool(section, key, defaultValue);
  }
  void SetBool(const mirova_ustring& section, const mirova_ustring& key, bool value) override {
    File().SetBool(section, key, value);
  }
  void Save() override { SaveFiles(true, true); }

  // The results are ignored, so a failure of the private file does not keep the shared one from
  // being written.
  void SaveFiles(bool savePrivate, bool saveShared) {
    if (savePrivate) private_.Save();
    if (saveShared) shared_.Save();
  }

 private:
  // Defined after State, whose level it reads.
  static bool PrivateInForce();
  const PreferenceFile& File() const { return PrivateInForce() ? private_ : shared_; }
  PreferenceFile& File() { return PrivateInForce() ? private_ : shared_; }

  PreferenceFile private_;
  PreferenceFile shared_;
};

// What lives for the whole process, across objects.
struct State {
  mirova_ustring registryPath;
  mirova_ustring privatePath;
  mirova_ustring sharedPath;
  mirova_ustring logPath;
  bool savePrivate = true;
  bool saveShared = true;
  // Only ShareLevelOverride changes this, and it carries over from one object to the next.
  EShareLevel level = kShared;
  std::unique_ptr<CPreferences> object;
  mirova_ustring firstWriteFailure;
  bool writeFailureNoted = false;
  // Neither this nor writeFailureNoted is ever reset, so at most one failure is handed out per
  // process.
  bool writeFailureTaken = false;
};

State& TheState() {
  // Built on first use. An object still held when the process exits is destroyed without being
  // saved, so Destroy has to run before that.
  static State state;
  return state;
}

bool CPreferences::PrivateInForce() { return TheState().level == kPrivate; }

}  // namespace

IPreferences& Get() {
  State& state = TheState();
  // The reference handed out dies with Destroy; callers must call Get again afterwards.
  if (!state.object) state.object = std::make_unique<CPreferences>(state.privatePath, state.sharedPath, state.logPath);
  return *state.object;
}

void SetPath(const mirova_ustring& registryPath) { TheState().registryPath = registryPath; }

// An object already made keeps its old files, while the checks and LogError use the new paths at
// once.
void SetPaths(const mirova_ustring& privateFile, const mirova_ustring& sharedFile, const mirova_ustring& errorLogFile) {
  State& state = TheState();
  state.privatePath = privateFile;
  state.sharedPath = sharedFile;
  state.logPath = errorLogFile;
}

void Destroy() {
  State& state = TheState();
  if (!state.object) return;
  // Must come before the reset, which discards the values in memory; changes to a file whose flag
  // is off are lost here.
  state.object->SaveFiles(state.savePrivate, state.saveShared);
  state.object.reset();
}

uint32_t PreferencesExist(uint32_t bits) {
  const State& state = TheState();
  uint32_t found = 0;
  if (!state.privatePath.empty() && utils::IsRegularFile(state.privatePath)) found |= 1;
  if (!state.sharedPath.empty() && utils::IsRegularFile(state.sharedPath)) found |= 2;
  // With only the shared file present, asking for 3 gives 2 and asking for 1 gives 0.
  return found & bits;
}

void SetSavePrefsFlag(bool savePrivate, bool saveShared) {
  State& state = TheState();
  state.savePrivate = savePrivate;
  state.saveShared = saveShared;
}

void LogError(const mirova_ustring& file, const mirova_ustring& message) {
  AppendErrorLog(TheState().logPath, file, message);
}

bool CheckWritable(const mirova_ustring& file) {
  if (file.empty()) return true;
  if (utils::IsRegularFile(file) && !utils::IsWritable(file)) {
    LogError(file, u"is marked read-only; it is left as it is and this session's changes are not saved");
    NoteWriteFailure(file);
    return false;
  }
  // The file is replaced through a new one beside it: its folder's file
  // system (or, before the folder is made, its nearest parent's) must hold
  // a second copy and a little more.
  const uint64_t needed = (utils::IsRegularFile(file) ? utils::GetFileSize(file) : 0) + (uint64_t{64} << 10);
  // Cut back one folder at a time until statvfs answers: "/a/b/p.json" tries "/a/b", then "/a",
  // then "/". A relative name that runs out of slashes counts as writable.
  std::string folder = file.ToUtf8();
  struct statvfs status{};
  for (bool known = false; !known;) {
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return true;
    // Keeps the slash itself at the root, where cutting at 0 would leave an empty path.
    folder.resize(slash == 0 ? 1 : slash);
    known = ::statvfs(folder.c_str(), &status) == 0;
    if (!known && folder == "/") return true;  // nothing can be told
  }
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. A 10 KiB file needs
  // 74 KiB free, a missing one 64 KiB.
  if (static_cast<uint64_t>(status.f_bavail) * status.f_frsize >= needed) return true;
  LogError(file, u"cannot be written: its file system is full; this session's changes are not saved");
  NoteWriteFailure(file);
  return false;
}

bool CheckFilesWritable() {
  const State& state = TheState();
  // Evaluated on its own line so that && cannot skip either check: both files get their log line,
  // and the private one is noted first.
  const bool privateWritable = CheckWritable(state.privatePath);
  return CheckWritable(state.sharedPath) && privateWritable;
}

void NoteWriteFailure(const mirova_ustring& file) {
  State& state = TheState();
  if (state.writeFailureNoted) return;
  state.writeFailureNoted = true;
  state.firstWriteFailure = file;
}

bool TakeWriteFailure(mirova_ustring& file) {
  State& state = TheState();
  // On false the caller's string is left untouched.
  if (!state.writeFailureNoted || state.writeFailureTaken) return false;
  state.writeFailureTaken = true;
  file = state.firstWriteFailure;
  return true;
}

// The old level is saved in the initialiser, before the body overwrites it.
ShareLevelOverride::ShareLevelOverride(EShareLevel level) : previous_(TheState().level) { TheState().level = level; }

// Nested overrides must end in reverse order of creation, or an outdated level is put back.
ShareLevelOverride::~ShareLevelOverride() { TheState().level = previous_; }

}  // namespace mirova::prefs
