#include "frontkit/welcome_bridges.h"

#include <algorithm>
#include <cstdint>

#include "common/internet/online_check.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/prefs/preferences.h"
#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/shell_open.h"

namespace Grentova {

namespace {

// A number for verbs with nothing to report, unlike the default-constructed Variant that the
// IWelcomeUpdate verbs answer.
Variant BridgeZero() { return Variant(std::int32_t{0}); }

bool IsBridgeString(const Variant& value) { return value.GetType() == Variant::kString; }

// Whether `value` holds `text` as a string, anywhere inside its containers.
// The depth is bounded: the host's answer may nest, but not without end.
bool AnswerHoldsString(const Variant& value, const mirova_ustring& text, int depth) {
  // The caller starts at 0 and each container adds one, so a string 32 containers deep is still
  // compared and one 33 deep counts as absent. For RemoveFile that means the file is kept.
  if (depth > 32) return false;
  switch (value.GetType()) {
    case Variant::kString:
      return value.GetString() == text;
    case Variant::kVector:
      for (const Variant& item : value.GetVector())
        if (AnswerHoldsString(item, text, depth + 1)) return true;
      return false;
    case Variant::kDictionary:
      // Only the values are searched. A text that appears just as a key does not count as held.
      for (const auto& [key, item] : value.GetDictionary())
        if (AnswerHoldsString(item, text, depth + 1)) return true;
      return false;
    case Variant::kKeyValuePairs:
      for (const auto& [key, item] : value.GetKeyValuePairs())
        if (AnswerHoldsString(item, text, depth + 1)) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace

// --- IWelcomeUpdate -----------------------------------------------------------

IWelcomeUpdate::~IWelcomeUpdate() = default;
void IWelcomeUpdate::Shutdown() {}
Variant IWelcomeUpdate::GetAvailableUpdate() { return {}; }
Variant IWelcomeUpdate::DownloadUpdate() { return {}; }
Variant IWelcomeUpdate::InstallUpdate() { return {}; }
Variant IWelcomeUpdate::SkipVersion() { return {}; }
Variant IWelcomeUpdate::RemindMeLater() { return {}; }
Variant IWelcomeUpdate::CancelDownload() { return {}; }
Variant IWelcomeUpdate::CheckForUpdate() { return {}; }

// The table pairs each name with a member pointer. Calling through it is still a virtual call, so
// a derived class's override runs. The arguments are ignored, and true says only that the name was
// known, not that the verb achieved anything.
bool IWelcomeUpdate::CallAction(const mirova_ustring& name, const std::vector<Variant>&, Variant* result) {
  if (result == nullptr) return false;
  const std::pair<const char*, Variant (IWelcomeUpdate::*)()> actions[] = {
      {"downloadUpdate", &IWelcomeUpdate::DownloadUpdate}, {"installUpdate", &IWelcomeUpdate::InstallUpdate},
      {"skipVersion", &IWelcomeUpdate::SkipVersion},       {"remindMeLater", &IWelcomeUpdate::RemindMeLater},
      {"cancelDownload", &IWelcomeUpdate::CancelDownload}, {"checkForUpdate", &IWelcomeUpdate::CheckForUpdate}};
  for (const auto& [action, verb] : actions) {
    if (name == action) {
      *result = (this->*verb)();
      return true;
    }
  }
  return false;
}

// Appends to the list without clearing it, so one vector can collect the names of several bridges.
void IWelcomeUpdate::GetActionNames(std::vector<mirova_ustring>& names) {
  for (const char* name :
       {"downloadUpdate", "installUpdate", "skipVersion", "remindMeLater", "cancelDownload", "checkForUpdate"})
    names.emplace_back(name);
}

// Any other name returns false and leaves the result untouched.
bool IWelcomeUpdate::GetData(const mirova_ustring& name, Variant* result) {
  if (result == nullptr || name != "client://availableUpdate") return false;
  *result = GetAvailableUpdate();
  return true;
}

// --- IWelcomeFiles ------------------------------------------------------------

IWelcomeFiles::~IWelcomeFiles() = default;
void IWelcomeFiles::Shutdown() {}
Variant IWelcomeFiles::GetFileInfo(const mirova_ustring&) { return {}; }
Variant IWelcomeFiles::GetRecentFiles() { return {}; }
// Answers an empty list, where GetRecentFiles answers a default-constructed Variant; the template
// verbs below likewise answer an empty dictionary.
Variant IWelcomeFiles::GetRecentTemplates() { return Variant(mirova::utils::VariantVector{}); }
Variant IWelcomeFiles::OpenFile(const mirova_ustring&) { return BridgeZero(); }
Variant IWelcomeFiles::OpenRecoveredFile(const mirova_ustring&, const mirova_ustring&) { return BridgeZero(); }
Variant IWelcomeFiles::OpenUntitledRecoveredFile(const mirova_ustring&) { return BridgeZero(); }

Variant IWelcomeFiles::RemoveFile(const mirova_ustring& path) {
  // GetRecentFiles is virtual, so the derived class's list decides; the base list holds no path,
  // and nothing is deleted. The path is compared as written, without NormalizePath, so another
  // spelling of a listed file is not accepted. The answer is zero whether or not a file went.
  if (!path.empty() && AnswerHoldsString(GetRecentFiles(), path, 0) && mirova::utils::IsRegularFile(path) &&
      mirova::utils::IsWritable(path))
    mirova::utils::DeleteFileForced(path);
  return BridgeZero();
}

Variant IWelcomeFiles::ShowOpenFileDialog() { return BridgeZero(); }
Variant IWelcomeFiles::GetStandardTemplates() { return Variant(mirova::utils::VariantDictionary{}); }
Variant IWelcomeFiles::GetUserTemplates() { return Variant(mirova::utils::VariantDictionary{}); }
Variant IWelcomeFiles::SetDefaultTemplate(const mirova_ustring&) { return BridgeZero(); }
Variant IWelcomeFiles::NewFromTemplate(const mirova_ustring&) { return BridgeZero(); }
void IWelcomeFiles::PopulateTemplateInfo(const mirova_ustring&, const mirova_ustring&, const mirova_ustring&,
                                         FileInfo&) {}

bool IWelcomeFiles::CallAction(const mirova_ustring& name, const std::vector<Variant>& args, Variant* result) {
  if (result == nullptr) return false;
  // Worked out once for the verbs that take one path. Most of them refuse a call without a string,
  // but newFromTemplate goes ahead with an empty path instead. Arguments beyond those a verb needs
  // are ignored.
  const bool firstIsString = !args.empty() && IsBridgeString(args[0]);
  if (name == "getFileInfo") {
    if (args.empty()) return false;
    *result = GetFileInfo(args[0].GetString());
  } else if (name == "openFile") {
    if (!firstIsString) return false;
    *result = OpenFile(args[0].GetString());
  } else if (name == "openRecoveredFile") {
    // Both sizes and types are checked before either element is read, as args[1] does not exist in
    // a shorter vector.
    if (args.size() < 2 || !IsBridgeString(args[0]) || !IsBridgeString(args[1])) return false;
    *result = OpenRecoveredFile(args[0].GetString(), args[1].GetString());
  } else if (name == "openUntitledRecoveredFile") {
    if (!firstIsString) return false;
    *result = OpenUntitledRecoveredFile(args[0].GetString());
  } else if (name == "removeFile") {
    if (!firstIsString) return false;
    *result = RemoveFile(args[0].GetString());
  } else if (name == "showOpenFileDialog") {
    *result = ShowOpenFileDialog();
  } else if (name == "setDefaultTemplate") {
    if (!firstIsString) return false;
    *result = SetDefaultTemplate(args[0].GetString());
  } else if (name == "newFromTemplate") {
    *result = NewFromTemplate(firstIsString ? args[0].GetString() : mirova_ustring());
  } else if (name == "getStandardTemplates") {
    *result = GetStandardTemplates();
  } else if (name == "getUserTemplates") {
    *result = GetUserTemplates();
  } else {
    return false;
  }
  return true;
}

void IWelcomeFiles::GetActionNames(std::vector<mirova_ustring>& names) {
  for (const char* name : {"openFile", "openRecoveredFile", "openUntitledRecoveredFile", "removeFile",
                           "showOpenFileDialog", "setDefaultTemplate", "newFromTemplate", "getStandardTemplates",
                           "getUserTemplates", "getFileInfo"})
    names.emplace_back(name);
}

// These names need no arguments. The two template dictionaries can be had here and also as
// actions, while the recent lists are served only here.
bool IWelcomeFiles::GetData(const mirova_ustring& name, Variant* result) {
  if (result == nullptr) return false;
  if (name == "client://recentFiles") {
    *result = GetRecentFiles();
  } else if (name == "client://standardTemplates") {
    *result = GetStandardTemplates();
  } else if (name == "client://userTemplates") {
    *result = GetUserTemplates();
  } else if (name == "client://recentTemplates") {
    *result = GetRecentTemplates();
  } else {
    return false;
  }
  return true;
}

void IWelcomeFiles::AddFileInfoToSortedVector(const FileInfo& info, std::vector<Variant>& out) {
  // Goes in as the new last element, so the vector keeps the order of the calls.
  out.emplace_back(info);
}

double IWelcomeFiles::GetDateModified(FileInfo& info) {
  const mirova_ustring recovered = info[u"recoveredFile"].GetString();
  // The key is chosen before the lookup, so only one of the two dates is touched. A recoveredFile
  // that is present but empty counts as not recovered.
  return info[recovered.empty() ? u"lastModified" : u"recoveredModified"].AsDouble();
}

// With root "/docs" and a folder of "/docs/a/b", the rest is "/a/b" and the result "a/b". A file
// directly in "/docs" leaves nothing, so the root's own name is returned instead. A folder that
// does not begin with root comes back whole.
mirova_ustring IWelcomeFiles::CalculateShortPath(const mirova_ustring& root, const mirova_ustring& path) {
  const mirova_ustring folder = mirova::utils::GetFolder(path);
  if (folder.compare(0, root.size(), root) != 0) return folder;
  mirova_ustring rest = folder.Mid(static_cast<int>(root.size()));
  const auto isSeparator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (!rest.empty() && isSeparator(rest.front())) rest.erase(0, 1);
  // Emptiness is tested again because the line above may have removed the only character, and
  // back() on an empty string is undefined. At most one separator goes from each end.
  if (!rest.empty() && isSeparator(rest.back())) rest.pop_back();
  if (rest.empty()) return mirova::utils::GetFileName(root, true);
  return rest;
}

// Adds to out and never clears it, and only ever sets defaultFound to true. A caller can therefore
// run several folders into the same pair, but must set defaultFound to false before the first.
void IWelcomeFiles::GetTemplatesForFolder(const mirova_ustring& folder, const mirova_ustring& defaultTemplate,
                                          const mirova_ustring& excludedPath, const mirova_ustring& extension,
                                          const mirova_ustring& excludedText, std::vector<Variant>& out,
                                          bool& defaultFound) {
  using mirova::utils::NormalizePath;
  if (folder.empty()) return;
  std::vector<mirova_ustring> files;
  mirova::utils::ListFolder(folder, files, true);
  // Makes the output order follow the path text and not the order in which the folder was listed.
  std::sort(files.begin(), files.end(), [](const mirova_ustring& a, const mirova_ustring& b) { return a < b; });
  // Both paths are normalized once, ahead of the loop, so that they can be compared with each
  // file's normalized form.
  const mirova_ustring excluded = NormalizePath(excludedPath);
  const mirova_ustring normalDefault = NormalizePath(defaultTemplate);
  for (const mirova_ustring& path : files) {
    const mirova_ustring normal = NormalizePath(path);
    if (normal == excluded || !mirova::utils::IsRegularFile(path)) continue;
    // An exact comparison, so extension must be written the way GetExtension returns it.
    if (mirova::utils::GetExtension(path) != extension) continue;
    // An empty text has to be tested for first, since find would match it at position 0 and skip
    // every file. The search covers the whole path, so a match in a folder name also drops the
    // file.
    if (!excludedText.empty() && path.find(excludedText) != mirova_ustring::npos) continue;
    FileInfo info;
    // The derived class fills in the entry. The base version leaves it empty, and it is added all
    // the same.
    PopulateTemplateInfo(path, folder, defaultTemplate, info);
    out.emplace_back(info);
    // Reached only by files that passed the filters above, so a default template that was filtered
    // out does not count as found.
    if (normal == normalDefault) defaultFound = true;
  }
}

// --- IWelcomeLogin ------------------------------------------------------------

IWelcomeLogin::~IWelcomeLogin() = default;
void IWelcomeLogin::Shutdown() {}
Variant IWelcomeLogin::GetLoginStatus() { return BridgeZero(); }
Variant IWelcomeLogin::Login() { return BridgeZero(); }
Variant IWelcomeLogin::Logout() { return BridgeZero(); }

Variant IWelcomeLogin::ManageUserAccount() {
  const mirova_ustring url = mirova::internet::VellomarDatFile::GetUrl(u"MANAGE_ACCOUNT");
  // An empty address opens nothing, and the page gets zero either way.
  if (!url.empty()) mirova::utils::ShellOpenUrl(url);
  return BridgeZero();
}

Variant IWelcomeLogin::ShowLearn() { return BridgeZero(); }
Variant IWelcomeLogin::CloseWelcomeWindow() { return BridgeZero(); }
Variant IWelcomeLogin::GetCloseAfterLogin() { return BridgeZero(); }

// Works like IWelcomeUpdate::CallAction, arguments ignored. The login status and the
// close-after-login setting are not actions; the page reads them through GetData.
bool IWelcomeLogin::CallAction(const mirova_ustring& name, const std::vector<Variant>&, Variant* result) {
  if (result == nullptr) return false;
  const std::pair<const char*, Variant (IWelcomeLogin::*)()> actions[] = {
      {"login", &IWelcomeLogin::Login},
      {"logout", &IWelcomeLogin::Logout},
      {"manageUserAccount", &IWelcomeLogin::ManageUserAccount},
      {"showLearn", &IWelcomeLogin::ShowLearn},
      {"closeWelcomeWindow", &IWelcomeLogin::CloseWelcomeWindow}};
  for (const auto& [action, verb] : actions) {
    if (name == action) {
      *result = (this->*verb)();
      return true;
    }
  }
  return false;
}

void IWelcomeLogin::GetActionNames(std::vector<mirova_ustring>& names) {
  for (const char* name : {"login", "logout", "manageUserAccount", "showLearn", "closeWelcomeWindow"})
    names.emplace_back(name);
}

bool IWelcomeLogin::GetData(const mirova_ustring& name, Variant* result) {
  if (result == nullptr) return false;
  if (name == "client://loginStatus") {
    *result = GetLoginStatus();
  } else if (name == "client://closeAfterLogin") {
    *result = GetCloseAfterLogin();
  } else {
    return false;
  }
  return true;
}

// --- IWelcomeUrls -------------------------------------------------------------

IWelcomeUrls::~IWelcomeUrls() = default;
void IWelcomeUrls::Shutdown() {}
// With this default OpenDatFileUrl opens nothing, so a host has to override it for the keys to
// lead anywhere.
mirova_ustring IWelcomeUrls::FetchUrl(const mirova_ustring&) { return {}; }
void IWelcomeUrls::OpenUrl(const mirova_ustring& url) { mirova::utils::ShellOpenUrl(url); }

void IWelcomeUrls::OpenDatFileUrl(const mirova_ustring& key) {
  // Both steps are virtual: an override of FetchUrl decides the address, and an override of
  // OpenUrl decides how it is opened.
  const mirova_ustring url = FetchUrl(key);
  if (!url.empty()) OpenUrl(url);
}

mirova_ustring IWelcomeUrls::GetOnlineTestUrl() {
  // A non-empty preference wins; otherwise the address comes from the online check itself.
  const mirova_ustring url = mirova::prefs::Get().GetString(u"Preferences", u"OnlineTestURL", mirova_ustring());
  if (!url.empty()) return url;
  return mirova::internet::OnlineCheck::Instance()->url();
}

Variant IWelcomeUrls::GetMarketingNotificationUrl() { return Variant(mirova_ustring()); }
void IWelcomeUrls::StartTutorial() {}
void IWelcomeUrls::ConsiderAddingTutorialToRecentFilesList() {}
void IWelcomeUrls::SetMarketingNotificationSeen() {}

bool IWelcomeUrls::CallAction(const mirova_ustring& name, const std::vector<Variant>& args, Variant* result) {
  if (result == nullptr) return false;
  // The answer of the verbs that return nothing. It tells the page the call was made, not that an
  // address was opened.
  const Variant one(std::int32_t{1});
  if (name == "openUrl") {
    // Exactly one argument is required here, so an extra one fails the call, unlike in
    // IWelcomeFiles.
    if (args.size() != 1) return false;
    OpenUrl(args[0].GetString());
    *result = one;
  } else if (name == "fetchUrl") {
    if (args.size() != 1) return false;
    *result = FetchUrl(args[0].GetString());
  } else if (name == "onlineTestUrl") {
    *result = GetOnlineTestUrl();
  } else if (name == "openDatFileUrl") {
    if (args.size() != 1) return false;
    OpenDatFileUrl(args[0].GetString());
    *result = one;
  } else if (name == "startTutorial") {
    StartTutorial();
    *result = one;
  } else if (name == "setMarketingNotificationSeen") {
    SetMarketingNotificationSeen();
    *result = one;
  } else {
    return false;
  }
  return true;
}

// ConsiderAddingTutorialToRecentFilesList is not listed, as CallAction does not offer it to the
// page.
void IWelcomeUrls::GetActionNames(std::vector<mirova_ustring>& names) {
  for (const char* name :
       {"openUrl", "fetchUrl", "onlineTestUrl", "openDatFileUrl", "startTutorial", "setMarketingNotificationSeen"})
    names.emplace_back(name);
}

// The marketing address is the one data name served here; the online test address is reached as an
// action instead.
bool IWelcomeUrls::GetData(const mirova_ustring& name, Variant* result) {
  if (result == nullptr || name != "client://marketingNotificationUrl") return false;
  *result = GetMarketingNotificationUrl();
  return true;
}

IJavaScriptExecutor::~IJavaScriptExecutor() = default;

}  // namespace Grentova
