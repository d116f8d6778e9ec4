// Messages between the browser process and a renderer process: a name and
// positional, typed arguments.
#pragma once

#include <cstdint>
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
  // Through the main frame. False when the other process is gone.
  virtual bool SendProcessMessage(ProcessId target, const ProcessMessage& message) = 0;
  // Through the frame with that engine identifier; false, sending nothing,
  // when no frame has it any longer. An engine that runs all frames of a
  // page in one process may hand every frame's message to the page.
  virtual bool SendProcessMessageToFrame(int64_t frameId, ProcessId target, const ProcessMessage& message) {
    (void)frameId;
    return SendProcessMessage(target, message);
  }
};

}  // namespace mirova::webengine
