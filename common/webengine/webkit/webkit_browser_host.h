// One browser on WebKitGTK: a web view on the engine's context with a user
// content manager of its own, whose signals reach the client handler as the
// engine port's browser events. The view owns the host: it lives until the
// view is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/webengine/browser_host.h"
#include "common/webengine/process_channel.h"

typedef struct _GError GError;
typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace mirova::webengine {

class WebKitEngine;
namespace internal {
class ClientHandler;
}

class WebKitBrowserHost final : public IBrowserHost,
                                public IProcessChannel,
                                public std::enable_shared_from_this<WebKitBrowserHost> {
 public:
  // The view is created floating: the caller puts it in a container. The
  // handler hears of it once it is realised.
  static std::shared_ptr<WebKitBrowserHost> Create(WebKitEngine& engine,
                                                   std::shared_ptr<internal::ClientHandler> handler);
  // On a context another copy of the engine code started (a library's view
  // on its host's engine); the view's settings are the caller's to make.
  static std::shared_ptr<WebKitBrowserHost> Create(WebKitWebContext* context,
                                                   std::shared_ptr<internal::ClientHandler> handler);
  ~WebKitBrowserHost() override;
  WebKitBrowserHost(const WebKitBrowserHost&) = delete;
  WebKitBrowserHost& operator=(const WebKitBrowserHost&) = delete;

  GtkWidget* GetWidget() const;
  // The engine's error code for a failed load.
  static int LoadErrorCode(const GError* error);
  // Keys a page keeps from the key bindings of the dialog that hosts it:
  // arrows, Tab, Enter, Escape and characters typed without Control or Alt.
  static bool IsDialogKey(unsigned keyval, unsigned state);

  // IBrowserHost
  int32_t GetIdentifier() const override { return identifier_; }
  IProcessChannel* GetProcessChannel() override { return view_ != nullptr ? this : nullptr; }
  void SetFocus(bool focus) override;
  std::string GetUrl() const override;
  void LoadUrl(const std::string& url) override;
  void ExecuteJavaScript(const std::string& script) override;
  void CloseBrowser(bool force) override;
  void SetBounds(int x, int y, int width, int height) override;
  void ShowDevTools(int x, int y) override;
  void CloseDevTools() override;
  void SetWindowTitle(const std::string& title, bool mainBrowser) override;
  bool MoveToCloseHelper(std::function<bool()> onClose) override;
  void PostCloseToHelper() override;

  // IProcessChannel: to the page's process.
  bool SendProcessMessage(ProcessId target, const ProcessMessage& message) override;

  struct Signals;

 private:
  WebKitBrowserHost(WebKitWebContext* context, std::shared_ptr<internal::ClientHandler> handler);
  void ApplyOverflowRule();
  void AskTopLevelToClose();

  WebKitWebView* view_ = nullptr;
  std::shared_ptr<internal::ClientHandler> handler_;
  // The view's hold on its host, dropped when the view is destroyed.
  std::shared_ptr<WebKitBrowserHost> self_;
  int32_t identifier_ = 0;
  bool created_ = false;
  bool overflowHidden_ = false;
  GtkWidget* helperWindow_ = nullptr;
  void* context_ = nullptr;
  unsigned long downloadSignal_ = 0;
};

}  // namespace mirova::webengine
