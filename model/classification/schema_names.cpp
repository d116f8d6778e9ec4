/*
 * Splits qualified classification names at their last colon and supplies the starting value for
 * attributes of XML Schema built-in types. GetXsdTypeDefaultValue first checks the namespace part,
 * then sorts the local part into a value kind. The functions change nothing they are given.
 */
#include "model/classification/schema_names.h"

#include <string_view>

#include "common/utils/time.h"
#include "common/utils/xml/xml_namespace_uris.h"

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

mirova_ustring GetNamespacePart(const mirova_ustring& name) {
  // The last colon separates the parts because a namespace URI may hold colons itself:
  // "urn:x:Room" gives "urn:x" here and "Room" in GetLocalPart.
  const size_t colon = name.rfind(u':');
  return colon == mirova_ustring::npos ? mirova_ustring() : name.substr(0, colon);
}

mirova_ustring GetLocalPart(const mirova_ustring& name) {
  const size_t colon = name.rfind(u':');
  return colon == mirova_ustring::npos ? name : name.substr(colon + 1);
}

const mirova_ustring& GetXmlSchemaNamespace() {
  static const mirova_ustring uri(mirova::xmlns::kXmlSchemaNamespace);
  return uri;
}

mirova_ustring XmlSchemaName(const char16_t* local) { return GetXmlSchemaNamespace() + u":" + local; }

CTypedValue GetXsdTypeDefaultValue(const mirova_ustring& qualifiedTypeName) {
  // A name without a colon has an empty namespace part, so the first test keeps it from matching
  // an empty URI.
  if (GetXmlSchemaNamespace().empty() || GetNamespacePart(qualifiedTypeName) != GetXmlSchemaNamespace()) return {};
  const mirova_ustring localName = GetLocalPart(qualifiedTypeName);
  // The view points into localName, which must stay a named variable: a view of the returned
  // temporary would dangle.
  const std::u16string_view local(localName);
  auto any = [&](std::initializer_list<std::u16string_view> names) {
    for (std::u16string_view name : names)
      if (name == local) return true;
    return false;
  };
  if (any({u"anyURI", u"duration", u"ID", u"IDREF", u"IDREFS", u"language", u"Name", u"NCName", u"NMTOKEN",
           u"NMTOKENS", u"normalizedString", u"QName", u"string", u"token", u"anyType", u"anySimpleType"}))
    return CTypedValue(mirova_ustring());
  if (any({u"double", u"decimal"})) return CTypedValue(0.0);
  if (any({u"long", u"unsignedLong", u"int", u"integer", u"unsignedInt", u"negativeInteger", u"nonNegativeInteger",
           u"nonPositiveInteger", u"positiveInteger", u"base64Binary", u"hexBinary"}))
    return CTypedValue(int32_t{0});
  if (local == u"float") return CTypedValue(0.0f);
  if (any({u"byte", u"unsignedByte"})) return CTypedValue(uint8_t{0});
  if (any({u"short", u"unsignedShort"})) return CTypedValue(int16_t{0});
  if (local == u"boolean") return CTypedValue(false);
  // These start at the current time, so two calls can give different values.
  if (any({u"dateTime", u"date", u"gDay", u"gMonth", u"gMonthDay", u"gYear", u"gYearMonth", u"time"}))
    return CTypedValue(mirova::utils::Time::Now());
  return {};
}
