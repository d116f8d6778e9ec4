/*
 * Writes attribute dictionaries as nested XML elements and reads them back. A list element holds
 * dictionary elements, each with an optional nested list followed by its keys, and each key
 * carries a numeric type that selects how its content is read. Writing and reading both recurse
 * through the list functions for nested dictionaries. The reader is a cursor shared by all the
 * read functions: whoever enters an element must leave it, and the inside and more flags record
 * whether a failed step to the next sibling has already led to that.
 */
#include "model/core/attribute_xml.h"

#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/serialization/xml/xml_value_encodings.h"
#include "common/utils/color.h"
#include "common/utils/time.h"
#include "common/utils/typed_value.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity.h"

using mirova::IXMLInput;
using mirova::IXMLOutput;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;
using mirova::utils::Time;

namespace {

// Deeper documents are not ours: nested arrays and dictionaries beyond this
// are left unread instead of exhausting the stack.
constexpr int kAttributeXmlMaxNesting = 64;

// Joins the namespace, a colon and the local name. ReadDictionary compares this form with the
// reader's qualified element name, so both sides must build it alike.
mirova_ustring TypesName(const char* local) {
  return mirova_ustring((std::string(mirova::xmlns::View(mirova::xmlns::kTypesNamespace)) + ":" + local).c_str());
}

// The kind goes out as its number and ReadTypedValue switches on that same number, so renumbering
// the kinds would change the meaning of existing documents. Array elements come back through here,
// each with a type of its own.
void WriteTypedValue(IXMLOutput& output, const CTypedValue& value, bool cdata) {
  const int32_t kind = value.GetKind();
  output.WriteAttribute(u"type", static_cast<int>(kind));
  switch (kind) {
    case CTypedValue::kByte:
      // Widened so that the byte is written as a number: 65 gives the text 65, not the letter A.
      output.WriteText(static_cast<unsigned int>(value.GetByte()));
      break;
    case CTypedValue::kInt16:
      output.WriteText(value.GetInt16());
      break;
    case CTypedValue::kInt32:
      output.WriteText(static_cast<int>(value.GetInt()));
      break;
    case CTypedValue::kFloat:
      output.WriteText(value.AsFloat());
      break;
    case CTypedValue::kDouble:
    case CTypedValue::kLength:
    case CTypedValue::kArea:
    case CTypedValue::kWeight:
    case CTypedValue::kForce:
    case CTypedValue::kCurrency:
      output.WriteText(value.AsDouble());
      break;
    case CTypedValue::kBool:
      output.WriteText(value.AsBool() ? 1 : 0);
      break;
    case CTypedValue::kColor:
      output.WriteText(static_cast<unsigned long>(value.GetColor().GetPacked()));
      break;
    case CTypedValue::kTime: {
      Time time;
      value.TryGetTime(time);
      output.WriteText(static_cast<long>(static_cast<int32_t>(time.GetSeconds())));
      break;
    }
    case CTypedValue::kString:
      if (cdata)
        output.WriteCData(value.GetString());
      else
        output.WriteText(value.GetString());
      break;
    case CTypedValue::kArray: {
      std::vector<CTypedValue> elements;
      try {
        // GetArray hands out a use of the block that Release gives back, so the elements are
        // copied before the release. If the conversion throws, the list stays empty and a count of
        // 0 is written.
        CTypedValue::ArrayBlock* array = value.GetArray();
        elements = array->GetData();
        array->Release();
      } catch (const mirova::utils::CConversionError&) {
        // An array value without elements.
      }
      output.WriteAttribute(u"count", static_cast<int>(elements.size()));
      for (const CTypedValue& element : elements) {
        if (output.BeginElement(u"value")) {
          WriteTypedValue(output, element, cdata);
          output.EndElement(u"value");
        }
      }
      break;
    }
    case CTypedValue::kPoint: {
      CPoint3d point;
      value.TryGetPoint(point);
      mirova::WriteXmlPoint3d(output, u"point", point);
      break;
    }
    case CTypedValue::kVector: {
      CVector3d vector;
      value.TryGetVector(vector);
      mirova::WriteXmlPoint3d(output, u"vector", vector);
      break;
    }
    case CTypedValue::kUnitVector: {
      // Starts from the z axis because a unit vector cannot start as zero.
      CUnitVector3d vector(0, 0, 1);
      value.TryGetUnitVector(vector);
      mirova::WriteXmlPoint3d(output, u"unitVector", vector);
      break;
    }
    case CTypedValue::kTransform: {
      CTransform transform;
      value.TryGetTransform(transform);
      mirova::WriteXmlTransform(output, u"transform", transform);
      break;
    }
    // A kind without a case leaves an element with only its type, which reads back as the empty
    // value.
    default:
      break;
  }
}

// The nested list goes before the keys, the order in which ReadDictionary looks for them. Name and
// count follow the nested children, so the output has to accept attributes on an element that
// already has content.
void WriteDictionary(IXMLOutput& output, CAttributeNamed* dictionary, bool cdata) {
  output.BeginElement(AttributeDictionaryElementName());
  CAttributeContainer* nested = dictionary->GetAttributeContainer();
  if (nested != nullptr && nested->GetCount() != 0) WriteAttributeDictionaries(output, nested, cdata);
  output.WriteAttribute(u"name", dictionary->GetName());
  output.WriteAttribute(u"count", static_cast<int>(dictionary->GetValues().size()));
  const mirova_ustring attributeName = AttributeElementName();
  for (const auto& [key, value] : dictionary->GetValues()) {
    output.BeginElement(attributeName);
    output.WriteAttribute(u"key", key);
    WriteTypedValue(output, value, cdata);
    output.EndElement(attributeName);
  }
  output.EndElement(AttributeDictionaryElementName());
}

bool ReadTypedValue(IXMLInput& input, CTypedValue& value, int depth);

// A missing first "value" child fails the array rather than reading the
// array's own element in its place.
bool ReadArray(IXMLInput& input, CTypedValue& value, int depth) {
  int count = 0;
  input.ReadAttribute(u"count", count);
  std::vector<CTypedValue> elements;
  bool inside = false;
  bool ok = true;
  for (int index = 0; index < count; ++index) {
    if (!inside) {
      if (index != 0 || !input.BeginElement(u"value")) {
        ok = false;
        break;
      }
      inside = true;
    }
    CTypedValue element;
    // One failed inner array fails every array around it, and ReadDictionary then drops the whole
    // key.
    if (!ReadTypedValue(input, element, depth + 1)) {
      ok = false;
      break;
    }
    elements.push_back(element);
    if (!input.NextElement(u"value")) {
      input.EndElement(u"value");
      inside = false;
    }
  }
  if (inside) input.EndElement(u"value");
  value.SetArray(elements);
  return ok;
}

// Answers false only for arrays, when they are nested too deep or come up short. For the other
// kinds the results of the read calls are not looked at, so the answer is true regardless.
bool ReadTypedValue(IXMLInput& input, CTypedValue& value, int depth) {
  int kind = 0;
  input.ReadAttribute(u"type", kind);
  switch (kind) {
    case CTypedValue::kByte: {
      uint8_t number = 0;
      input.ReadText(number);
      value = CTypedValue(number);
      return true;
    }
    case CTypedValue::kInt16: {
      int16_t number = 0;
      input.ReadText(number);
      value = CTypedValue(number);
      return true;
    }
    case CTypedValue::kInt32: {
      int number = 0;
      input.ReadText(number);
      value = CTypedValue(static_cast<int32_t>(number));
      return true;
    }
    case CTypedValue::kFloat: {
      float number = 0;
      input.ReadText(number);
      value = CTypedValue(number);
      return true;
    }
    case CTypedValue::kDouble:
    case CTypedValue::kLength:
    case CTypedValue::kArea:
    case CTypedValue::kWeight:
    case CTypedValue::kForce:
    case CTypedValue::kCurrency: {
      double number = 0;
      input.ReadText(number);
      // Only lengths keep their kind. An area of 2.5 is written with the area's type but comes
      // back as a plain double of 2.5.
      value = CTypedValue::FromDouble(kind == CTypedValue::kLength ? CTypedValue::kLength : CTypedValue::kDouble, number);
      return true;
    }
    case CTypedValue::kBool: {
      bool flag = false;
      input.ReadText(flag);
      value = CTypedValue(flag);
      return true;
    }
    case CTypedValue::kColor: {
      int packed = 0;
      input.ReadText(packed);
      value = CTypedValue(CColor(static_cast<uint32_t>(packed)));
      return true;
    }
    case CTypedValue::kTime: {
      int seconds = 0;
      input.ReadText(seconds);
      value = CTypedValue(Time(static_cast<int64_t>(seconds)));
      return true;
    }
    case CTypedValue::kString: {
      mirova_ustring text;
      input.ReadText(text);
      value = CTypedValue(text);
      return true;
    }
    case CTypedValue::kArray:
      // The depth counts dictionaries and arrays together. In a top-level dictionary arrays are
      // read at depths 0 to 63, which is 64 levels; in a dictionary at depth 3 only 61 levels
      // remain.
      if (depth >= kAttributeXmlMaxNesting) return false;
      return ReadArray(input, value, depth);
    case CTypedValue::kPoint: {
      CPoint3d point(0, 0, 0);
      mirova::ReadXmlPoint3d(input, u"point", point);
      value = CTypedValue(point);
      return true;
    }
    case CTypedValue::kVector: {
      CVector3d vector(0, 0, 0);
      mirova::ReadXmlPoint3d(input, u"vector", vector);
      value = CTypedValue(vector);
      return true;
    }
    case CTypedValue::kUnitVector: {
      CUnitVector3d vector(0, 0, 1);
      mirova::ReadXmlUnitVector3d(input, u"unitVector", vector);
      value = CTypedValue(vector);
      return true;
    }
    case CTypedValue::kTransform: {
      CTransform transform;
      mirova::ReadXmlTransform(input, u"transform", transform);
      value = CTypedValue(transform);
      return true;
    }
    default:
      value = CTypedValue();
      return true;
  }
}

bool ReadDictionariesInto(IXMLInput& input, CEntity* entity, int depth);

// `more` tells whether the reader moved on to a further dictionary; when it
// did not, it has left the dictionary element.
CAttributeNamed* ReadDictionary(IXMLInput& input, int depth, bool& more) {
  more = false;
  const mirova_ustring dictionaryName = AttributeDictionaryElementName();
  mirova_ustring current;
  // Both starting positions occur in one list: for the first dictionary the reader is on the list
  // element and has to step in, for later ones NextElement has already put it on the dictionary.
  const bool onDictionary = input.GetElementName(current, true) && current == dictionaryName;
  if (!onDictionary && !input.BeginElement(dictionaryName)) return nullptr;

  mirova_ustring name;
  input.ReadAttribute(u"name", name);
  int count = 0;
  input.ReadAttribute(u"count", count);
  auto* dictionary = new CAttributeNamed(name);
  // At depth 64 the dictionary itself is still made and its keys are read, but its nested list is
  // passed over.
  if (depth < kAttributeXmlMaxNesting) ReadDictionariesInto(input, dictionary, depth + 1);

  const mirova_ustring attributeName = AttributeElementName();
  // Without a first key element no key is read: the dictionary's own
  // element must not stand in for it.
  bool inside = false;
  // A count of 5 with two keys present ends at index 2 with both keys kept; unlike an array, a
  // short dictionary is not a failure.
  for (int index = 0; index < count; ++index) {
    if (!inside) {
      if (index != 0 || !input.BeginElement(attributeName)) break;
      inside = true;
    }
    mirova_ustring key;
    input.ReadAttribute(u"key", key);
    CTypedValue value;
    // A key whose value fails is left out and the others stay. Of two equal keys the later one
    // wins.
    if (ReadTypedValue(input, value, depth)) dictionary->SetValue(key, value);
    if (!input.NextElement(attributeName)) {
      input.EndElement(attributeName);
      inside = false;
    }
  }
  // The key element must be left first, or the search below would look for sibling dictionaries
  // among the keys.
  if (inside) input.EndElement(attributeName);

  more = input.NextElement(dictionaryName);
  if (!more) input.EndElement(dictionaryName);
  return dictionary;
}

bool ReadDictionariesInto(IXMLInput& input, CEntity* entity, int depth) {
  if (CAttributeContainer* container = entity->GetAttributeContainer()) {
    // GetItems answers a copy of the list, so removing attributes cannot disturb this loop. The
    // removal comes before the list element is looked for: an entity without one ends up empty,
    // and the answer is still true.
    for (CAttribute* attribute : container->GetItems()) entity->RemoveAttribute(attribute);
  }
  const mirova_ustring listName = AttributeDictionariesElementName();
  if (!input.BeginElement(listName)) return true;
  int count = 0;
  // The answer reflects only this attribute, not how many dictionaries were read. Without a count,
  // none are read.
  const bool result = input.ReadAttribute(u"count", count);
  // A count beyond the dictionaries present stops at the last one, which
  // left the reader on the list element.
  bool more = true;
  // With a count of 3 and two dictionaries present, the second call clears the flag and the loop
  // ends on the list element. With a count of 1 and two present, the flag stays set and the reader
  // is on the second, which needs the extra EndElement below.
  for (int index = 0; index < count && more; ++index) {
    CAttributeNamed* dictionary = ReadDictionary(input, depth, more);
    // Null comes with the flag cleared, so the extra EndElement is not made for a dictionary that
    // was never entered.
    if (dictionary == nullptr) break;
    // A refused dictionary has no holder, so it has to be erased here.
    if (entity->AddAttribute(dictionary) < 0) dictionary->Erase();
  }
  // Fewer counted than present: the reader is still on a dictionary.
  if (more && count > 0) input.EndElement(AttributeDictionaryElementName());
  input.EndElement(listName);
  return result;
}

}  // namespace

mirova_ustring AttributeDictionariesElementName() { return TypesName("AttributeDictionaries"); }
mirova_ustring AttributeDictionaryElementName() { return TypesName("AttributeDictionary"); }
mirova_ustring AttributeElementName() { return TypesName("Attribute"); }

void WriteEntityAttributeDictionaries(IXMLOutput& output, CEntity* entity, bool cdata) {
  CAttributeContainer* container = entity != nullptr ? entity->GetAttributeContainer() : nullptr;
  if (container != nullptr && container->GetCount() != 0) WriteAttributeDictionaries(output, container, cdata);
}

// Attributes that are not dictionaries, or that ShouldSave refuses, are neither written nor
// counted. Of five attributes with two of another class and one refused, the count is 2.
void WriteAttributeDictionaries(IXMLOutput& output, CAttributeContainer* container, bool cdata) {
  const mirova_ustring listName = AttributeDictionariesElementName();
  output.BeginElement(listName);
  int written = 0;
  for (CAttribute* attribute : container->GetItems()) {
    auto* dictionary = mirova::mfc::DynamicDowncast<CAttributeNamed>(attribute);
    if (dictionary == nullptr || !dictionary->ShouldSave()) continue;
    WriteDictionary(output, dictionary, cdata);
    ++written;
  }
  // Known only after the loop; the container's own count could be higher than what was written.
  output.WriteAttribute(u"count", written);
  output.EndElement(listName);
}

bool ReadAttributeDictionaries(IXMLInput& input, CEntity* entity) { return ReadDictionariesInto(input, entity, 0); }

CAttributeNamed* ReadAttributeDictionary(IXMLInput& input) {
  bool more = false;
  // The flag is not handed on: if a sibling dictionary follows, the reader stands on it after the
  // call, otherwise it has left the element.
  return ReadDictionary(input, 0, more);
}

// Only the first byte is read, so a caller must point to a one-byte flag, not to a wider number
// whose first byte may be zero.
bool AttributeDictionariesWanted(void* userData) {
  return userData == nullptr || *static_cast<const unsigned char*>(userData) != 0;
}
