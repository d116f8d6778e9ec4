#include "common/prefs/preferences.h"

#include <memory>

#include "common/prefs/preference_file.h"
#include "common/utils/file_utils.h"

namespace mirova::prefs {
namespace {

class CPreferences final : public IPreferences {
 public:
  CPreferences(const mirova_ustring& privatePath, const mirova_ustring& sharedPath, const mirova_ustring& logPath)
      : private_(privatePath, logPath), shared_(sharedPath, logPath) {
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

  void SaveFiles(bool savePrivate, bool saveShared) {
    if (savePrivate) private_.Save();
    if (saveShared) shared_.Save();
  }

 private:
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
  EShareLevel level = kShared;
  std::unique_ptr<CPreferences> object;
};

State& TheState() {
  static State state;
  return state;
}

bool CPreferences::PrivateInForce() { return TheState().level == kPrivate; }

}  // namespace

IPreferences& Get() {
  State& state = TheState();
  if (!state.object) state.object = std::make_unique<CPreferences>(state.privatePath, state.sharedPath, state.logPath);
  return *state.object;
}

void SetPath(const mirova_ustring& registryPath) { TheState().registryPath = registryPath; }

void SetPaths(const mirova_ustring& privateFile, const mirova_ustring& sharedFile, const mirova_ustring& errorLogFile) {
  State& state = TheState();
  state.privatePath = privateFile;
  state.sharedPath = sharedFile;
  state.logPath = errorLogFile;
}

void Destroy() {
  State& state = TheState();
  if (!state.object) return;
  state.object->SaveFiles(state.savePrivate, state.saveShared);
  state.object.reset();
}

uint32_t PreferencesExist(uint32_t bits) {
  const State& state = TheState();
  uint32_t found = 0;
  if (!state.privatePath.empty() && utils::IsRegularFile(state.privatePath)) found |= 1;
  if (!state.sharedPath.empty() && utils::IsRegularFile(state.sharedPath)) found |= 2;
  return found & bits;
}

void SetSavePrefsFlag(bool savePrivate, bool saveShared) {
  State& state = TheState();
  state.savePrivate = savePrivate;
  state.saveShared = saveShared;
}

ShareLevelOverride::ShareLevelOverride(EShareLevel level) : previous_(TheState().level) { TheState().level = level; }

ShareLevelOverride::~ShareLevelOverride() { TheState().level = previous_; }

}  // namespace mirova::prefs
