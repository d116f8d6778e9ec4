#include "common/serialization/xml/xml_class_info.h"


namespace mirova {

namespace {

// A plain pointer rather than a static map: records are static objects too,
// and the registry must outlive whichever of them is destroyed last.
XmlClassRegistry* gRegistry = nullptr;

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

}  // namespace

XmlClassRegistry& GetXmlClassRegistry() {
  if (gRegistry == nullptr) gRegistry = new XmlClassRegistry();
  return *gRegistry;
}

XmlClassInfo::XmlClassInfo(const char* className_, const char* elementName_, const char* namespaceUri_,
                           XmlObjectFactory factory_)
    : className(Text(className_)),
      elementName(Text(elementName_)),
      namespaceUri(Text(namespaceUri_)),
      qualifiedName(namespaceUri + ":" + elementName),
      factory(factory_) {
  GetXmlClassRegistry()[qualifiedName] = this;
}

XmlClassInfo::~XmlClassInfo() {
  if (gRegistry == nullptr) return;
  gRegistry->erase(qualifiedName);
  if (gRegistry->empty()) {
    delete gRegistry;
    gRegistry = nullptr;
  }
}

IXMLSerializableObject* XmlClassInfo::CreateObject() const { return factory != nullptr ? factory(*this) : nullptr; }

const XmlClassInfo* FindXmlClass(const std::string& qualifiedName) {
  const XmlClassRegistry& registry = GetXmlClassRegistry();
  const auto found = registry.find(qualifiedName);
  return found != registry.end() ? found->second : nullptr;
}

}  // namespace mirova
