// Where resources (images, cursors, icons) are looked up by name and type.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// The program's own resource data, or that of one language; the shell
// provides it. Names of numbered resources are "#" and the number.
class IResourceModule {
 public:
  virtual ~IResourceModule() = default;
  // The resource's bytes; false when the module has no such resource.
  virtual bool FindResource(const mirova_ustring& name, const mirova_ustring& type,
                            std::vector<uint8_t>& bytes) const = 0;
};

}  // namespace mirova::utils
