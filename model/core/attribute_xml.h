// Attribute dictionaries as an XML fragment, for the XML documents of materials and textures.
#pragma once

#include "common/utils/ustring.h"

namespace mirova {
class IXMLInput;
class IXMLOutput;
}  // namespace mirova
class CAttributeContainer;
class CAttributeNamed;
class CEntity;

// The qualified element names, in the types namespace.
mirova::utils::mirova_ustring AttributeDictionariesElementName();
mirova::utils::mirova_ustring AttributeDictionaryElementName();
mirova::utils::mirova_ustring AttributeElementName();

// Nothing for an entity without attributes. With `cdata` strings are CDATA
// sections, otherwise plain text.
void WriteEntityAttributeDictionaries(mirova::IXMLOutput& output, CEntity* entity, bool cdata);
// The dictionaries that are saved; the element is written even when none is.
void WriteAttributeDictionaries(mirova::IXMLOutput& output, CAttributeContainer* container, bool cdata);
// Replaces the entity's attributes with the dictionaries of the child
// element. True when the "count" attribute was read or there is no such
// child. Damaged fragments give what they hold and leave the reader on the
// element it started from.
bool ReadAttributeDictionaries(mirova::IXMLInput& input, CEntity* entity);
// One dictionary: the current element when it is one, else the first such
// child. A new entity the caller owns, or null when there is none.
CAttributeNamed* ReadAttributeDictionary(mirova::IXMLInput& input);

// The material and texture documents' rule: dictionaries travel unless the
// user data points to a zero byte.
bool AttributeDictionariesWanted(void* userData);
