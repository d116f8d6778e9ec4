// Base classes that connect a host's welcome page to native code: the page's
// calls arrive by action name through CallAction, its "client://" data
// requests through GetData. A host derives and overrides the verbs; the
// defaults answer empty values.
#pragma once

#include <map>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"
#include "frontkit/frontkit_export.h"

namespace Grentova {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;
using FileInfo = mirova::utils::VariantDictionary;

class FRONTKIT_API IWelcomeUpdate {
 public:
  virtual ~IWelcomeUpdate();
  virtual void Shutdown();
  virtual Variant GetAvailableUpdate();
  virtual Variant DownloadUpdate();
  virtual Variant InstallUpdate();
  virtual Variant SkipVersion();
  virtual Variant RemindMeLater();
  virtual Variant CancelDownload();
  virtual Variant CheckForUpdate();

  // A null result answers false.
  bool CallAction(const mirova_ustring& name, const std::vector<Variant>& args, Variant* result);
  void GetActionNames(std::vector<mirova_ustring>& names);
  bool GetData(const mirova_ustring& name, Variant* result);
};

class FRONTKIT_API IWelcomeFiles {
 public:
  virtual ~IWelcomeFiles();
  virtual void Shutdown();
  virtual Variant GetFileInfo(const mirova_ustring& path);
  virtual Variant GetRecentFiles();
  virtual Variant GetRecentTemplates();
  virtual Variant OpenFile(const mirova_ustring& path);
  virtual Variant OpenRecoveredFile(const mirova_ustring& path, const mirova_ustring& secondPath);
  virtual Variant OpenUntitledRecoveredFile(const mirova_ustring& path);
  // Deletes the file only when GetRecentFiles lists it and it is writable:
  // the page names the path, so nothing else may go.
  virtual Variant RemoveFile(const mirova_ustring& path);
  virtual Variant ShowOpenFileDialog();
  virtual Variant GetStandardTemplates();
  virtual Variant GetUserTemplates();
  virtual Variant SetDefaultTemplate(const mirova_ustring& path);
  virtual Variant NewFromTemplate(const mirova_ustring& path);
  virtual void PopulateTemplateInfo(const mirova_ustring& path, const mirova_ustring& folder,
                                    const mirova_ustring& defaultTemplate, FileInfo& info);

  bool CallAction(const mirova_ustring& name, const std::vector<Variant>& args, Variant* result);
  void GetActionNames(std::vector<mirova_ustring>& names);
  bool GetData(const mirova_ustring& name, Variant* result);

  void AddFileInfoToSortedVector(const FileInfo& info, std::vector<Variant>& out);
  // "recoveredModified" for a recovered file, else "lastModified"; looks the
  // keys up inserting them as it goes.
  double GetDateModified(FileInfo& info);
  // The folder of `path` relative to `root` (a plain text prefix test).
  static mirova_ustring CalculateShortPath(const mirova_ustring& root, const mirova_ustring& path);
  void GetTemplatesForFolder(const mirova_ustring& folder, const mirova_ustring& defaultTemplate,
                             const mirova_ustring& excludedPath, const mirova_ustring& extension,
                             const mirova_ustring& excludedText, std::vector<Variant>& out, bool& defaultFound);
};

class FRONTKIT_API IWelcomeLogin {
 public:
  virtual ~IWelcomeLogin();
  virtual void Shutdown();
  virtual Variant GetLoginStatus();
  virtual Variant Login();
  virtual Variant Logout();
  // Opens the data file's "MANAGE_ACCOUNT" address when it is a web address.
  virtual Variant ManageUserAccount();
  virtual Variant ShowLearn();
  virtual Variant CloseWelcomeWindow();
  virtual Variant GetCloseAfterLogin();

  bool CallAction(const mirova_ustring& name, const std::vector<Variant>& args, Variant* result);
  void GetActionNames(std::vector<mirova_ustring>& names);
  bool GetData(const mirova_ustring& name, Variant* result);
};

class FRONTKIT_API IWelcomeUrls {
 public:
  virtual ~IWelcomeUrls();
  virtual void Shutdown();
  virtual mirova_ustring FetchUrl(const mirova_ustring& text);
  // Page text: only web and mail addresses reach the desktop.
  virtual void OpenUrl(const mirova_ustring& url);
  virtual void OpenDatFileUrl(const mirova_ustring& key);
  virtual mirova_ustring GetOnlineTestUrl();
  virtual Variant GetMarketingNotificationUrl();
  virtual void StartTutorial();
  virtual void ConsiderAddingTutorialToRecentFilesList();
  virtual void SetMarketingNotificationSeen();

  // A null result answers false.
  bool CallAction(const mirova_ustring& name, const std::vector<Variant>& args, Variant* result);
  void GetActionNames(std::vector<mirova_ustring>& names);
  bool GetData(const mirova_ustring& name, Variant* result);
};

// Runs script in a page for a host that wants its welcome page driven from native code.
class FRONTKIT_API IJavaScriptExecutor {
 public:
  virtual ~IJavaScriptExecutor();
  virtual void ExecuteScript(const mirova_ustring& code) = 0;
  virtual bool IsReady() const = 0;
};

}  // namespace Grentova
