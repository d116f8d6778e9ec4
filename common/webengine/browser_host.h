// One browser as the engine's processes see it, and the page-side objects
// that travel with its events; the renderer code defines what it needs of
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mirova::webengine {

class IProcessChannel;

class IBrowserHost {
 public:
  virtual ~IBrowserHost() = default;
  virtual int32_t GetIdentifier() const = 0;
  // The way to the browser's other process; null once it has gone.
  virtual IProcessChannel* GetProcessChannel() = 0;
  // Opened by a page of another browser rather than by the program.
  virtual bool IsPopup() const { return false; }
  virtual void SetFocus(bool focus) { (void)focus; }

  // The main frame's address; empty before the first load.
  virtual std::string GetUrl() const { return {}; }
  virtual void LoadUrl(const std::string& url) { (void)url; }
  // Runs a script in the main frame.
  virtual void ExecuteJavaScript(const std::string& script) { (void)script; }
  // Asks the page to close; once its unload handling has run, the engine
  // tells the client handler (DoClose) and then asks the window holding
  // the view to close.
  virtual void CloseBrowser(bool force) { (void)force; }
  // Places the view inside the window that holds it.
  virtual void SetBounds(int x, int y, int width, int height) { (void)x, (void)y, (void)width, (void)height; }
  virtual bool IsWindowRenderingDisabled() const { return false; }
  // Opens the developer tools, inspecting the element at the point unless
  // it is (0, 0).
  virtual void ShowDevTools(int x, int y) { (void)x, (void)y; }
  virtual void CloseDevTools() {}
  // Titles the window that shows the view: for the main browser the window
  // hosting it, else the browser's own window.
  virtual void SetWindowTitle(const std::string& title, bool mainBrowser) { (void)title, (void)mainBrowser; }
  // Moves the view out of its owner's window into a hidden window titled
  // "WebView close helper". A close request to that window asks `onClose`;
  // when it answers true the window goes, and the view with it. False when
  // the view cannot be moved.
  virtual bool MoveToCloseHelper(std::function<bool()> onClose) { (void)onClose; return false; }
  // Asks the helper window to close, on a later turn of the loop.
  virtual void PostCloseToHelper() {}
};

class IFrame;
class IScriptContext;
class IScriptException;
class IScriptStackTrace;
class IDomNode;
class ILoadHandler;

}  // namespace mirova::webengine
