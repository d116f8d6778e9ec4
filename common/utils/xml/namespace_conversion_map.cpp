/*
 * Extends the persistence layer's conversion table with the product's own document kinds and
 * serves the result as one shared instance. The first request also brings the base instance into
 * being, because the constructor copies from it. Release tears down both, so references obtained
 * from either getter end there. Requests and release share unlocked pointers and must not overlap.
 */
#include "common/utils/xml/namespace_conversion_map.h"

#include <string>

#include "common/utils/xml/xml_namespace_uris.h"

namespace vellomar {

namespace {

VellomarNamespaceConversionMap* g_instance = nullptr;

}  // namespace

// The base table is copied, not referenced, so this map has its own entries and stays usable even
// if the base instance is destroyed first.
VellomarNamespaceConversionMap::VellomarNamespaceConversionMap() : map_(mirova::GetMirovaNamespaceConversionMap()) {
  using namespace mirova::xmlns;
  auto uri = [](const char* host, const char* path) { return std::string(kScheme) + host + path; };
  const std::string material(View(kMaterialNamespace));
  const std::string npr(View(kNprNamespace));
  const std::string style(View(kStyleNamespace));
  const std::string watermarkList(View(kWatermarkListNamespace));
  // Metadata gets only an identity pair below: no older URI is mapped to it here.
  const std::string metadata(View(kMetadataNamespace));
  const std::string classification(View(kClassificationNamespace));

  // Assigned in this order over the base pairs; equal keys are replaced.
  const std::pair<std::string, std::string> pairs[] = {
      {uri(kProductWebHost, "/schemas/vellomar/1.0/material"), material},
      {uri(kProductWebHost, "/schemas/vellomar/1.0/npr"), npr},
      {uri(kProductWebHost, "/schemas/vellomar/1.0/style"), style},
      {uri(kProductWebHost, "/schemas/vellomar/1.0/wmlist"), watermarkList},
      {uri(kProductWebHost, "/schemas/vellomar/1.0/classification"), classification},
      {uri(kFormerOwnerMainHost, "/schemas/mirova/material"), material},
      {uri(kFormerOwnerMainHost, "/schemas/mirova/npr"), npr},
      {uri(kFormerOwnerMainHost, "/schemas/mirova/style"), style},
      {uri(kFormerOwnerMainHost, "/schemas/mirova/wmlist"), watermarkList},
      {material, material},
      {npr, npr},
      {style, style},
      {watermarkList, watermarkList},
      {metadata, metadata},
      {classification, classification},
      {kXmlSchemaInstanceNamespace, kXmlSchemaInstanceNamespace},
  };
  // Indexing inserts or overwrites. The schema instance URI is already in the base copy with the
  // same value, so assigning it again changes nothing.
  for (const auto& [from, to] : pairs) map_[mirova::utils::mirova_ustring(from)] = mirova::utils::mirova_ustring(to);
}

}  // namespace vellomar

namespace mirova::utils {

const mirova::NamespaceConversionMap& GetNamespaceConversionMap() {
  if (vellomar::g_instance == nullptr) vellomar::g_instance = new vellomar::VellomarNamespaceConversionMap();
  return vellomar::g_instance->GetMap();
}

void ReleaseNamespaceConversionMap() {
  delete vellomar::g_instance;
  vellomar::g_instance = nullptr;
  // The base map is dropped too, so the next request rebuilds both tables.
  mirova::DestroyMirovaNamespaceConversionMap();
}

}  // namespace mirova::utils
