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

}  // namespace mirova::webengine
