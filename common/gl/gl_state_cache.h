// The per-context cache of OpenGL state. So far it only keeps the context's
// capabilities, by which it will clamp what it sets.
#pragma once

#include <memory>

#include "common/gl/platform_caps_and_wars.h"

namespace mirova::gl {

class GLStateCache {
 public:
  explicit GLStateCache(std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities)
      : capabilities_(std::move(capabilities)) {}
  GLStateCache(const GLStateCache&) = delete;
  GLStateCache& operator=(const GLStateCache&) = delete;

  const std::shared_ptr<PlatformCapabilitiesAndWorkarounds>& GetCapabilities() const { return capabilities_; }

 private:
  std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities_;
};

}  // namespace mirova::gl
