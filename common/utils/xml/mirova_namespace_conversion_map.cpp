/*
 * Builds the lookup from older schema URIs to current ones and owns its one heap instance. The
 * constructor fills the table, and callers then read it through a const reference that dangles
 * once DestroyMirovaNamespaceConversionMap runs. Creation and release take no lock, so callers
 * must serialise them.
 */
#include "common/utils/xml/mirova_namespace_conversion_map.h"

#include <string>

#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {

namespace {

MirovaNamespaceConversionMap* g_instance = nullptr;

}  // namespace

MirovaNamespaceConversionMap::MirovaNamespaceConversionMap() {
  using namespace mirova::xmlns;
  auto uri = [](const char* host, const char* path) { return std::string(kScheme) + host + path; };
  // View leaves out the array's closing NUL, which would otherwise become part of the string and
  // of the map key.
  const std::string references(View(kReferencesNamespace));
  const std::string documentProperties(View(kDocumentPropertiesNamespace));
  const std::string preferences(View(kPreferencesNamespace));
  const std::string types(View(kTypesNamespace));

  // Assigned in this order; a later pair replaces an earlier one with the same key.
  const std::pair<std::string, std::string> pairs[] = {
      {uri(kProductWebHost, "/schemas/1.0/references"), references},
      {uri(kProductWebHost, "/schemas/1.0/documentproperties"), documentProperties},
      {uri(kProductWebHost, "/schemas/1.0/preferences"), preferences},
      {uri(kProductWebHost, "/schemas/1.0/types"), types},
      {uri(kFormerOwnerMainHost, "/schemas/vellomar/1.0/references"), references},
      {uri(kFormerOwnerMainHost, "/schemas/vellomar/1.0/documentproperties"), documentProperties},
      {uri(kFormerOwnerMainHost, "/schemas/mirova/preferences"), preferences},
      {uri(kFormerOwnerMainHost, "/schemas/mirova/types"), types},
      {uri(kFormerOwnerMainHost, "/schemas/vellomar/preferences"), preferences},
      {references, references},
      {documentProperties, documentProperties},
      {preferences, preferences},
      {types, types},
      {kXmlSchemaInstanceNamespace, kXmlSchemaInstanceNamespace},
  };
  // The path /schemas/1.0/types on kProductWebHost yields the same path on
  // kFormerOwnerProductHost. The identity pairs let a URI that is already current be found by the
  // same lookup.
  for (const auto& [from, to] : pairs) map_[mirova::utils::mirova_ustring(from)] = mirova::utils::mirova_ustring(to);
}

const NamespaceConversionMap& GetMirovaNamespaceConversionMap() {
  if (g_instance == nullptr) g_instance = new MirovaNamespaceConversionMap();
  return g_instance->GetMap();
}

void DestroyMirovaNamespaceConversionMap() {
  delete g_instance;
  // Without this reset the next request would return a reference into the deleted object. Deleting
  // null does nothing, so a repeated release is harmless.
  g_instance = nullptr;
}

}  // namespace mirova
