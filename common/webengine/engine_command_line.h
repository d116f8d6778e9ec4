// The switches the engine application adds to an engine process's command
// line, kept in the order they were added.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace mirova::webengine {

class EngineCommandLine {
 public:
  void AppendSwitch(std::string name) { switches_.push_back(std::move(name)); }
  bool HasSwitch(const std::string& name) const {
    return std::find(switches_.begin(), switches_.end(), name) != switches_.end();
  }
  const std::vector<std::string>& GetSwitches() const { return switches_; }

 private:
  std::vector<std::string> switches_;
};

}  // namespace mirova::webengine
