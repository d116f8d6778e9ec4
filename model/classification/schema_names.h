// Qualified classification names ("<namespace URI>:<local name>") and the
// initial values of the XML Schema built-in types.
#pragma once

#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"

// The text before the last ':' (empty when there is none).
mirova::utils::mirova_ustring GetNamespacePart(const mirova::utils::mirova_ustring& name);
// The text after the last ':' (the whole text when there is none).
mirova::utils::mirova_ustring GetLocalPart(const mirova::utils::mirova_ustring& name);

// The XML Schema namespace URI.
const mirova::utils::mirova_ustring& GetXmlSchemaNamespace();
// The XML Schema namespace, ':' and the local name.
mirova::utils::mirova_ustring XmlSchemaName(const char16_t* local);

// The value an attribute of a built-in XML Schema type starts with; the
// empty value (kind 0) for any name outside that namespace or unknown in it.
mirova::utils::CTypedValue GetXsdTypeDefaultValue(const mirova::utils::mirova_ustring& qualifiedTypeName);
