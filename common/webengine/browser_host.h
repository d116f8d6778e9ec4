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
};

class IFrame;
class IScriptContext;
class IScriptException;
class IScriptStackTrace;
class IDomNode;
class ILoadHandler;

}  // namespace mirova::webengine
