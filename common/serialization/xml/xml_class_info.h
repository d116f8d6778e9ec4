// The registration record of an XML-serialisable class and the process-wide registry that finds it by element name.
#pragma once

#include <map>
#include <string>

namespace mirova {

class IXMLSerializableObject;
class XmlClassInfo;

using XmlObjectFactory = IXMLSerializableObject* (*)(const XmlClassInfo& info);

// One static record per class. Constructing it registers the class under
// "<namespace URI>:<element name>" (a later record with the same key takes
// the key over); destroying it removes the key, whichever record holds it.
class XmlClassInfo {
 public:
  XmlClassInfo(const char* className, const char* elementName, const char* namespaceUri,
               XmlObjectFactory factory);
  ~XmlClassInfo();
  XmlClassInfo(const XmlClassInfo&) = delete;
  XmlClassInfo& operator=(const XmlClassInfo&) = delete;

  // A new object (count 0), or null when the class has no factory.
  IXMLSerializableObject* CreateObject() const;

  const std::string className;
  const std::string elementName;
  const std::string namespaceUri;
  const std::string qualifiedName;
  const XmlObjectFactory factory;
};

// Keys compare byte by byte. The registry owns its entries, never the records.
using XmlClassRegistry = std::map<std::string, const XmlClassInfo*>;

// Created on first use; deleted when its last entry goes.
XmlClassRegistry& GetXmlClassRegistry();
const XmlClassInfo* FindXmlClass(const std::string& qualifiedName);

}  // namespace mirova

// In the class body: the accessors of the class's record.
#define MIROVA_DECLARE_XML_CLASS()                            \
 public:                                                      \
  static const ::mirova::XmlClassInfo& GetStaticClassInfo();  \
  const ::mirova::XmlClassInfo& GetClassInfo() const override;

// In one source file, inside the class's namespace: the factory
// Create<Name>, the record registered as "<namespaceUri>:<element>" when the
// program starts (so a reader finds the class by its element alone), and
// the accessors.
#define MIROVA_IMPLEMENT_XML_CLASS(Class, Name, element, namespaceUri)                                    \
  ::mirova::IXMLSerializableObject* Create##Name(const ::mirova::XmlClassInfo& /*info*/) { return new Class; } \
  namespace {                                                                                             \
  const ::mirova::XmlClassInfo xmlClass##Name(#Class, element, namespaceUri, &Create##Name);              \
  }                                                                                                       \
  const ::mirova::XmlClassInfo& Class::GetStaticClassInfo() { return xmlClass##Name; }                   \
  const ::mirova::XmlClassInfo& Class::GetClassInfo() const { return xmlClass##Name; }
