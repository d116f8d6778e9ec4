// Messages between the browser process and a renderer process: a name and
// positional, typed arguments.
#pragma once

#include <string>
#include <vector>

#include "common/utils/variant.h"

namespace mirova::webengine {

enum class ProcessId { browser, renderer };

struct ProcessMessage {
  std::string name;
  std::vector<mirova::utils::Variant> arguments;
};

class IProcessChannel {
 public:
  virtual ~IProcessChannel() = default;
  // False when the other process is gone.
  virtual bool SendProcessMessage(ProcessId target, const ProcessMessage& message) = 0;
};

}  // namespace mirova::webengine
