// Reads an XML Schema (XSD) file into a classification schema: its types,
// their attributes, global attributes and enumerations; records its
// imports and reads its includes at once. Each reader starts on the
// element it reads and leaves the input on it again.
#pragma once

#include "common/utils/ustring.h"

namespace mirova {
class IXMLInput;
}
class CSchema;
class CSchemaAttribute;
class CSchemaType;
class ISchemaImportProgress;

// False when the file cannot be read, has no XML Schema "schema" root or
// the reporter cancels.
bool ReadXsdFile(CSchema& schema, const mirova::utils::mirova_ustring& path, ISchemaImportProgress* progress);
void ReadXsdImports(CSchema& schema, mirova::IXMLInput& input);
void ReadXsdNode(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdChildren(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdElement(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdAttribute(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdAttributeGroup(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdChoice(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdComplexType(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
// "complexContent" and "simpleContent".
void ReadXsdDerivation(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdGroup(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing);
void ReadXsdSimpleType(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing, CSchemaAttribute* attribute);
void ReadXsdUnion(CSchema& schema, mirova::IXMLInput& input, CSchemaAttribute* attribute);
void ReadXsdRestriction(CSchema& schema, mirova::IXMLInput& input, CSchemaType* enclosing,
                        CSchemaAttribute* attribute);
void ReadXsdInclude(CSchema& schema, mirova::IXMLInput& input);

// Includes nested deeper than this are not read.
inline constexpr int kMaxXsdIncludeDepth = 64;
