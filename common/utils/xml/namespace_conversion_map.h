// The product's map from every known XML namespace URI to its canonical URI.
#pragma once

#include "common/utils/xml/mirova_namespace_conversion_map.h"

namespace vellomar {

// The persistence layer's pairs plus those of the product's own document kinds.
class VellomarNamespaceConversionMap {
 public:
  VellomarNamespaceConversionMap();
  virtual ~VellomarNamespaceConversionMap() = default;

  const mirova::NamespaceConversionMap& GetMap() const { return map_; }

 private:
  mirova::NamespaceConversionMap map_;
};

}  // namespace vellomar

namespace mirova::utils {

// The process-wide map, built on first request. A request after
// ReleaseNamespaceConversionMap builds a new one.
const mirova::NamespaceConversionMap& GetNamespaceConversionMap();
// Destroys the product's map and then the persistence layer's base map.
void ReleaseNamespaceConversionMap();

}  // namespace mirova::utils
