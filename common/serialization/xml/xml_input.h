// The abstract XML reader through which every XML document of the system is read, and its parse-error query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/xml/mirova_namespace_conversion_map.h"

class CDib;

namespace mirova {

class IXMLSerializableObject;
class XmlClassInfo;

// Turns an image stored beside the document back into a bitmap.
class IXMLInputBinaryReader {
 public:
  virtual CDib* ReadBinary(uint32_t id, const utils::mirova_ustring& path);

 protected:
  ~IXMLInputBinaryReader() = default;
};

// Walks a document as a stack of entered elements. Names are bare local
// names or "<namespace URI>:<local name>", matched through the namespace
// declarations in scope and the reader's URI conversions. Numbers follow
// scanf in the "C" locale: leading white space is skipped, trailing text
// ignored, 8- and 16-bit outputs take the low bits of the 32-bit number, and
// a bool is a non-zero int. Outputs change only when a read succeeds, except
// that string outputs of ReadAttribute and ReadElement are emptied first.
class IXMLInput {
 public:
  using ustring = utils::mirova_ustring;

  virtual ~IXMLInput() = default;

  virtual bool SetBinaryReader(IXMLInputBinaryReader* reader);
  virtual void SetUserData(void* data);
  virtual void* GetUserData();

  // As written in the document, or "<URI>:<local>" when qualified.
  virtual bool GetElementName(ustring& name, bool qualified) = 0;
  virtual bool GetElementName(ustring& name) = 0;
  virtual ustring ToPrefixedName(const ustring& qualifiedName) = 0;
  virtual ustring ToQualifiedName(const ustring& prefixedName) = 0;
  virtual ustring GetNamespacePrefix(const ustring& uri) = 0;
  virtual ustring GetNamespaceUri(const ustring& prefix) = 0;

  // The current element's text nodes joined (true even when empty).
  virtual bool ReadText(ustring& text) = 0;
  virtual bool ReadText(bool& value) = 0;
  virtual bool ReadText(long long& value) = 0;
  virtual bool ReadText(long& value) = 0;
  virtual bool ReadText(uint8_t& value) = 0;
  virtual bool ReadText(unsigned long long& value) = 0;
  virtual bool ReadText(unsigned long& value) = 0;
  virtual bool ReadText(unsigned int& value) = 0;
  virtual bool ReadText(int& value) = 0;
  virtual bool ReadText(int8_t& value) = 0;
  virtual bool ReadText(uint16_t& value) = 0;
  virtual bool ReadText(int16_t& value) = 0;
  virtual bool ReadText(float& value) = 0;
  virtual bool ReadText(double& value) = 0;
  virtual bool ReadText(std::u16string& text) = 0;
  // Only a text of a date's length (10, 19, or 20 and more units).
  virtual bool ReadDateText(ustring& text) = 0;

  // Enters the first matching child of the current element (of the document
  // when nothing is entered).
  virtual bool BeginElement(const ustring& name) = 0;
  virtual bool EnterFirstChild() = 0;
  // Leaves the current element; the name is not checked.
  virtual void EndElement(const ustring& name) = 0;
  // Moves to the next sibling element (with that name); no change when none.
  virtual bool NextElement() = 0;
  virtual bool NextElement(const ustring& name) = 0;

  virtual bool ReadAttribute(const ustring& name, bool& value) = 0;
  virtual bool ReadAttribute(const ustring& name, uint8_t& value) = 0;
  virtual bool ReadAttribute(const ustring& name, unsigned long long& value) = 0;
  virtual bool ReadAttribute(const ustring& name, unsigned long& value) = 0;
  virtual bool ReadAttribute(const ustring& name, unsigned int& value) = 0;
  virtual bool ReadAttribute(const ustring& name, long long& value) = 0;
  virtual bool ReadAttribute(const ustring& name, long& value) = 0;
  virtual bool ReadAttribute(const ustring& name, int8_t& value) = 0;
  virtual bool ReadAttribute(const ustring& name, uint16_t& value) = 0;
  virtual bool ReadAttribute(const ustring& name, int16_t& value) = 0;
  virtual bool ReadAttribute(const ustring& name, int& value) = 0;
  virtual bool ReadAttribute(const ustring& name, float& value) = 0;
  virtual bool ReadAttribute(const ustring& name, double& value) = 0;
  virtual bool ReadAttribute(const ustring& name, ustring& value) = 0;
  virtual bool ReadAttribute(const ustring& name, std::u16string& value) = 0;
  virtual bool ReadDateAttribute(const ustring& name, ustring& value) = 0;
  // A value "id<number>".
  virtual bool ReadIdAttribute(const ustring& name, uint32_t& id) = 0;
  // The bytes of a "1,2,3" leaf element, appended.
  virtual bool ReadByteList(const ustring& name, std::vector<uint8_t>& bytes) = 0;

  // The text of a child element, entered and left again.
  virtual bool ReadElement(const ustring& name, bool& value) = 0;
  virtual bool ReadElement(const ustring& name, long long& value) = 0;
  virtual bool ReadElement(const ustring& name, long& value) = 0;
  virtual bool ReadElement(const ustring& name, uint8_t& value) = 0;
  virtual bool ReadElement(const ustring& name, unsigned long long& value) = 0;
  virtual bool ReadElement(const ustring& name, unsigned long& value) = 0;
  virtual bool ReadElement(const ustring& name, unsigned int& value) = 0;
  virtual bool ReadElement(const ustring& name, int8_t& value) = 0;
  virtual bool ReadElement(const ustring& name, uint16_t& value) = 0;
  virtual bool ReadElement(const ustring& name, int16_t& value) = 0;
  virtual bool ReadElement(const ustring& name, int& value) = 0;
  virtual bool ReadElement(const ustring& name, float& value) = 0;
  virtual bool ReadElement(const ustring& name, double& value) = 0;
  virtual bool ReadElement(const ustring& name, ustring& value) = 0;
  virtual bool ReadElement(const ustring& name, std::u16string& value) = 0;
  virtual bool ReadDateElement(const ustring& name, ustring& value) = 0;

  // A new object of the record's class from the child element it names;
  // the caller owns it.
  virtual bool ReadObject(IXMLSerializableObject** object, const XmlClassInfo* info) = 0;
  // An existing object from the child named `name` (by its record when empty).
  virtual bool ReadObject(IXMLSerializableObject* object, const ustring& name) = 0;
  virtual bool ReadObject(IXMLSerializableObject* object) = 0;
  // A new object of the class registered for the first child element.
  virtual bool ReadObject(IXMLSerializableObject** object) = 0;

  // Forwards to the attached binary reader; null when none is attached.
  virtual CDib* ReadBinary(uint32_t id, const ustring& path) = 0;

  // Adds the pairs whose earlier URI is not yet known; known pairs stay.
  virtual void AddNamespaceConversions(const NamespaceConversionMap& conversions) = 0;

  virtual void SetContext(void* context) = 0;
  virtual void* GetContext() = 0;
  virtual void SetReadFilter(const ustring& filter) = 0;
  virtual ustring GetReadFilter() = 0;
};

class IXMLError {
 public:
  virtual ~IXMLError() = default;
  virtual bool HasError() = 0;
  // The parser's description with its row and column, counted from 1;
  // nothing is written unless all three outputs are given and the parse failed.
  virtual void GetError(void* unused, utils::mirova_ustring* description, int64_t* row, int64_t* column) = 0;
};

}  // namespace mirova
