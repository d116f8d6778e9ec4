// The persistence layer's map from earlier XML namespace URIs to the current ones.
#pragma once

#include <map>

#include "common/utils/ustring.h"

namespace mirova {

// Namespace URI to canonical namespace URI, ordered code unit by code unit.
using NamespaceConversionMap = std::map<mirova::utils::mirova_ustring, mirova::utils::mirova_ustring>;

class MirovaNamespaceConversionMap {
 public:
  MirovaNamespaceConversionMap();
  virtual ~MirovaNamespaceConversionMap() = default;

  const NamespaceConversionMap& GetMap() const { return map_; }

 private:
  NamespaceConversionMap map_;
};

// The process-wide instance, made on first request. The XML readers keep no
// reference across a release: the next request builds a new map.
const NamespaceConversionMap& GetMirovaNamespaceConversionMap();
void DestroyMirovaNamespaceConversionMap();

}  // namespace mirova
