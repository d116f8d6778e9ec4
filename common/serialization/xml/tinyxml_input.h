// The XML reader over a TinyXML document parsed whole from a file or a text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/serialization/xml/xml_input.h"

class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace mirova {

class tinyxml_input : public IXMLInput, public IXMLError {
 public:
  // Use the factories below.
  tinyxml_input();
  ~tinyxml_input() override;
  tinyxml_input(const tinyxml_input&) = delete;
  tinyxml_input& operator=(const tinyxml_input&) = delete;

  // Parses the text; false when it does not parse (see HasError).
  bool Parse(const char* utf8);
  // Reads and parses an open file; false when it cannot be read or parsed.
  bool Load(FILE* file);

  bool SetBinaryReader(IXMLInputBinaryReader* reader) override;
  void SetUserData(void* data) override { userData_ = data; }
  void* GetUserData() override { return userData_; }

  bool GetElementName(ustring& name, bool qualified) override;
  bool GetElementName(ustring& name) override { return GetElementName(name, true); }
  ustring ToPrefixedName(const ustring& qualifiedName) override;
  ustring ToQualifiedName(const ustring& prefixedName) override;
  ustring GetNamespacePrefix(const ustring& uri) override;
  ustring GetNamespaceUri(const ustring& prefix) override;

  bool ReadText(ustring& text) override;
  bool ReadText(bool& value) override;
  bool ReadText(long long& value) override;
  bool ReadText(long& value) override;
  bool ReadText(uint8_t& value) override;
  bool ReadText(unsigned long long& value) override;
  bool ReadText(unsigned long& value) override;
  bool ReadText(unsigned int& value) override;
  bool ReadText(int& value) override;
  bool ReadText(int8_t& value) override;
  bool ReadText(uint16_t& value) override;
  bool ReadText(int16_t& value) override;
  bool ReadText(float& value) override;
  bool ReadText(double& value) override;
  bool ReadText(std::u16string& text) override;
  bool ReadDateText(ustring& text) override;

  bool BeginElement(const ustring& name) override;
  bool EnterFirstChild() override;
  void EndElement(const ustring& name) override;
  bool NextElement() override;
  bool NextElement(const ustring& name) override;

  bool ReadAttribute(const ustring& name, bool& value) override;
  bool ReadAttribute(const ustring& name, uint8_t& value) override;
  bool ReadAttribute(const ustring& name, unsigned long long& value) override;
  bool ReadAttribute(const ustring& name, unsigned long& value) override;
  bool ReadAttribute(const ustring& name, unsigned int& value) override;
  bool ReadAttribute(const ustring& name, long long& value) override;
  bool ReadAttribute(const ustring& name, long& value) override;
  bool ReadAttribute(const ustring& name, int8_t& value) override;
  bool ReadAttribute(const ustring& name, uint16_t& value) override;
  bool ReadAttribute(const ustring& name, int16_t& value) override;
  bool ReadAttribute(const ustring& name, int& value) override;
  bool ReadAttribute(const ustring& name, float& value) override;
  bool ReadAttribute(const ustring& name, double& value) override;
  bool ReadAttribute(const ustring& name, ustring& value) override;
  bool ReadAttribute(const ustring& name, std::u16string& value) override;
  bool ReadDateAttribute(const ustring& name, ustring& value) override;
  bool ReadIdAttribute(const ustring& name, uint32_t& id) override;
  bool ReadByteList(const ustring& name, std::vector<uint8_t>& bytes) override;

  bool ReadElement(const ustring& name, bool& value) override;
  bool ReadElement(const ustring& name, long long& value) override;
  bool ReadElement(const ustring& name, long& value) override;
  bool ReadElement(const ustring& name, uint8_t& value) override;
  bool ReadElement(const ustring& name, unsigned long long& value) override;
  bool ReadElement(const ustring& name, unsigned long& value) override;
  bool ReadElement(const ustring& name, unsigned int& value) override;
  bool ReadElement(const ustring& name, int8_t& value) override;
  bool ReadElement(const ustring& name, uint16_t& value) override;
  bool ReadElement(const ustring& name, int16_t& value) override;
  bool ReadElement(const ustring& name, int& value) override;
  bool ReadElement(const ustring& name, float& value) override;
  bool ReadElement(const ustring& name, double& value) override;
  bool ReadElement(const ustring& name, ustring& value) override;
  bool ReadElement(const ustring& name, std::u16string& value) override;
  bool ReadDateElement(const ustring& name, ustring& value) override;

  bool ReadObject(IXMLSerializableObject** object, const XmlClassInfo* info) override;
  bool ReadObject(IXMLSerializableObject* object, const ustring& name) override;
  bool ReadObject(IXMLSerializableObject* object) override;
  bool ReadObject(IXMLSerializableObject** object) override;

  CDib* ReadBinary(uint32_t id, const ustring& path) override;

  void AddNamespaceConversions(const NamespaceConversionMap& conversions) override;

  void SetContext(void* context) override { context_ = context; }
  void* GetContext() override { return context_; }
  void SetReadFilter(const ustring& filter) override { readFilter_ = filter; }
  ustring GetReadFilter() override { return readFilter_; }

  bool HasError() override;
  void GetError(void* unused, ustring* description, int64_t* row, int64_t* column) override;

 private:
  using Scope = std::map<ustring, ustring>;

  // A name as asked for, in the forms the lookups compare with.
  struct NameForms {
    uint64_t scopeVersion = 0;  // scopeVersion_ + 1 when made; 0 never made
    ustring prefixedUnits;      // ToPrefixedName
    std::string prefixed;       // its UTF-8
    std::string local;          // UTF-8 of the part after the last colon
    bool plain = false;         // both UTF-8 forms are ASCII without zeros
  };
  struct NameHash {
    size_t operator()(const ustring& name) const { return std::hash<std::u16string_view>()(name); }
  };

  // Parses a text this reader owns, read from a file or copied from a caller.
  bool ParseOwned(std::string& text);
  // The forms of `name` under the namespace declarations now in scope.
  const NameForms& FormsOf(const ustring& name);
  // The element's name compared with the prefixed form of a name, without
  // regard to case, as CompareNoCase does.
  static bool WrittenNameIs(const std::string& written, const NameForms& forms);
  // False only where the written name's qualified form cannot be the name:
  // that form ends in the written name's local part.
  static bool LocalPartMayMatch(const std::string& written, const NameForms& forms);
  // The text children joined, in UTF-8: a view of the parser's own text when
  // there is one, else of `joined`. `cdata` tells whether one was a CDATA
  // section.
  static void JoinedUtf8(const TiXmlElement* element, std::string& joined, std::string_view& text,
                         bool* cdata = nullptr);
  // The attribute's value under the name's prefixed form; null when none.
  const char* AttributeValue(const ustring& name);
  template <class T>
  static bool NumberFromText(std::string_view text, T& value);

  const TiXmlElement* Current() const { return elements_.empty() ? nullptr : elements_.back(); }
  // Pushes the element with its namespace declarations in scope.
  void Enter(const TiXmlElement* element);
  void Leave();
  // The text children joined; `cdata` tells whether one was a CDATA section.
  bool JoinedText(ustring& text, bool* cdata = nullptr) const;
  // The attribute's value under the name's prefixed form.
  bool AttributeText(const ustring& name, std::string& utf8);
  // The child's joined text; false when there is no such child.
  bool ChildText(const ustring& name, ustring& text);

  template <class T>
  bool TextNumber(T& value);
  template <class T>
  bool AttributeNumber(const ustring& name, T& value);
  template <class T>
  bool ElementNumber(const ustring& name, T& value);

  std::unique_ptr<TiXmlDocument> document_;
  std::vector<const TiXmlElement*> elements_;
  std::vector<Scope> prefixToUri_;
  std::vector<Scope> uriToPrefix_;
  NamespaceConversionMap conversions_;
  void* context_ = nullptr;
  ustring readFilter_;
  IXMLInputBinaryReader* binaryReader_ = nullptr;
  void* userData_ = nullptr;
  // A document nested beyond what the parser can descend is not parsed.
  bool tooDeep_ = false;
  // Counts changes of the namespace declarations in scope; the forms cached
  // under an older count are made again.
  uint64_t scopeVersion_ = 0;
  std::unordered_map<ustring, NameForms, NameHash> nameForms_;
  int64_t errorRow_ = 0;
  int64_t errorColumn_ = 0;
};

// Null when the file cannot be opened or does not parse. The caller owns
// the reader.
tinyxml_input* CreateXmlInputFromFile(const utils::mirova_ustring& filePath);
// Always a reader; a text that does not parse shows through HasError.
tinyxml_input* CreateXmlInputFromText(const char* utf8);

// Whether a text's length (in UTF-16 units) is one a date text can have.
bool IsXmlDateLength(const utils::mirova_ustring& text);

}  // namespace mirova

namespace mirova {

// Deletes a reader (or any object owned through a plain pointer) and clears the pointer.
template <class T>
void ReleaseRefCounted(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace mirova
