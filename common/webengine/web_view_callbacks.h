// The small callbacks that pass between a web view, its client handler and
// its owner.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::webengine {

class LoadingStateCallback {
 public:
  virtual ~LoadingStateCallback() = default;
  virtual void OnLoadingStateChange(bool isLoading, bool canGoBack, bool canGoForward) = 0;
  virtual void OnLoadError(const mirova::utils::mirova_ustring& failedUrl,
                           const mirova::utils::mirova_ustring& errorText) = 0;
};

class OnAfterBrowserCreatedCallback {
 public:
  virtual void OnAfterBrowserCreated() = 0;

 protected:
  ~OnAfterBrowserCreatedCallback() = default;
};

// Asked before a web view closes and told once it has.
class OnCloseCallback {
 public:
  virtual ~OnCloseCallback() = default;
  // False refuses a close that has not started yet.
  virtual bool CanClose() = 0;
  virtual void OnClosed() = 0;
};

// Decides where downloads go and hears when they are complete.
class DownloadCallback {
 public:
  virtual ~DownloadCallback() = default;
  virtual mirova::utils::mirova_ustring GetSuggestedPath(const mirova::utils::mirova_ustring& suggestedName) = 0;
  virtual bool ShowSaveDialog() = 0;
  virtual void OnDownloadComplete(const mirova::utils::mirova_ustring& fullPath) = 0;
};

}  // namespace mirova::webengine
