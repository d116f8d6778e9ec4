// One browser as the engine's processes see it, and the page-side objects
// that travel with its events; the renderer code defines what it needs of
// them.
#pragma once

#include <cstdint>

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
};

class IFrame;
class IScriptContext;
class IScriptException;
class IScriptStackTrace;
class IDomNode;
class ILoadHandler;

}  // namespace mirova::webengine
