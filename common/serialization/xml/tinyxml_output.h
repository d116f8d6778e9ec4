// The XML writer over a TinyXML document, printed to a file or a stream when committed.
#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/serialization/xml/xml_output.h"

// Builds an XML document in memory as a TinyXML tree and sends it to a file path or a stream when
// it is committed. The root has to be started before elements, attributes and text can go under
// it. Begin and end calls move through the tree on a stack of open elements, with namespace scopes
// beside it to turn "<URI>:<local>" names into prefixed ones. Typed values become UTF-8 text
// before the private helpers place them in the tree.
class TiXmlDocument;
class TiXmlElement;
class TiXmlNode;

namespace mirova {

class tinyxml_output : public IXMLOutput {
 public:
  // Use the factories below.
  tinyxml_output(std::ostream* stream, const ustring& filePath);
  // Must be defined where TiXmlDocument is a complete type, because the unique_ptr member cannot
  // delete a type that is only forward declared.
  ~tinyxml_output() override;
  // A copy would hold element pointers into another writer's tree. Deleting the copy operations
  // also leaves the class without implicit moves.
  tinyxml_output(const tinyxml_output&) = delete;
  tinyxml_output& operator=(const tinyxml_output&) = delete;

  // Starts a document whose root is named "<prefix>:<name>" (or just the
  // name) and declares the URI as the default namespace and, given a prefix,
  // under that prefix too.
  void StartDocument(const ustring& rootName, const ustring& uri, const ustring& prefix);

  void SetFormatting(const ustring& indent, const ustring& lineBreak) override;
  bool SetBinaryWriter(IXMLOutputBinaryWriter* writer) override;
  void SetUserData(void* data) override { userData_ = data; }
  void* GetUserData() override { return userData_; }

  // Pointers convert to bool before any class conversion is tried, so a const wchar_t* argument
  // would select this overload. An unsigned int argument is ambiguous in this set and needs a
  // cast, while uint8_t promotes to int.
  bool BeginElement(const ustring& name, bool value) override;
  bool BeginElement(const ustring& name, unsigned long long value) override;
  bool BeginElement(const ustring& name, long long value) override;
  bool BeginElement(const ustring& name, unsigned long value) override;
  bool BeginElement(const ustring& name, long value) override;
  bool BeginElement(const ustring& name, int value) override;
  bool BeginElement(const ustring& name, float value) override;
  bool BeginElement(const ustring& name, double value) override;
  bool BeginElement(const ustring& name, const char* utf8) override;
  bool BeginElement(const ustring& name, const ustring& value) override;
  bool BeginElement(const ustring& name, const char16_t* value) override;
  bool BeginElement(const ustring& name) override;
  void EndElement(const ustring& name) override;

  void WriteAttribute(const ustring& name, bool value) override;
  void WriteAttribute(const ustring& name, uint8_t value) override;
  void WriteAttribute(const ustring& name, unsigned long long value) override;
  void WriteAttribute(const ustring& name, unsigned long value) override;
  void WriteAttribute(const ustring& name, unsigned int value) override;
  void WriteAttribute(const ustring& name, long long value) override;
  void WriteAttribute(const ustring& name, long value) override;
  void WriteAttribute(const ustring& name, const char* utf8) override;
  // A plain char is a distinct type from int8_t and promotes to int, so passing 'A' selects the
  // int overload, not this one.
  void WriteAttribute(const ustring& name, int8_t value) override;
  void WriteAttribute(const ustring& name, uint16_t value) override;
  void WriteAttribute(const ustring& name, int16_t value) override;
  void WriteAttribute(const ustring& name, int value) override;
  void WriteAttribute(const ustring& name, float value) override;
  void WriteAttribute(const ustring& name, double value) override;
  void WriteAttribute(const ustring& name, const ustring& value) override;
  void WriteAttribute(const ustring& name, const char16_t* value) override;
  // ReadIdAttribute expects the form "id<number>", so id 7 has to appear as "id7" to be read back.
  void WriteIdAttribute(const ustring& name, uint32_t id) override;

  ustring DeclareNamespace(const ustring& uri, const ustring& prefix) override;
  // Under the XML namespace rules a default namespace covers unprefixed elements but not
  // unprefixed attributes, so a qualified attribute still needs a real prefix.
  ustring DeclareDefaultNamespace(const ustring& uri) override;

  // The reader takes a bool as a non-zero int, so the text must be a number; a word such as "true"
  // would not scan.
  void WriteText(bool value) override;
  void WriteText(uint8_t value) override;
  void WriteText(unsigned long long value) override;
  void WriteText(unsigned long value) override;
  void WriteText(unsigned int value) override;
  void WriteText(long long value) override;
  void WriteText(long value) override;
  void WriteText(const char* utf8) override;
  void WriteText(int8_t value) override;
  void WriteText(uint16_t value) override;
  void WriteText(int16_t value) override;
  void WriteText(int value) override;
  void WriteText(float value) override;
  void WriteText(double value) override;
  void WriteText(const ustring& value) override;
  void WriteText(const char16_t* value) override;
  // XML ends a CDATA section at the first "]]>", so one section cannot contain that sequence.
  void WriteCData(const ustring& value) override;
  // ReadByteList takes a leaf of decimal numbers parted by commas, such as "1,2,3", so both sides
  // must keep to that form.
  void WriteByteList(const ustring& name, const std::vector<uint8_t>& bytes) override;

  void WriteElement(const ustring& name, bool value) override;
  void WriteElement(const ustring& name, uint8_t value) override;
  void WriteElement(const ustring& name, unsigned long long value) override;
  void WriteElement(const ustring& name, unsigned long value) override;
  void WriteElement(const ustring& name, unsigned int value) override;
  void WriteElement(const ustring& name, long long value) override;
  void WriteElement(const ustring& name, long value) override;
  void WriteElement(const ustring& name, const char* utf8) override;
  void WriteElement(const ustring& name, int8_t value) override;
  void WriteElement(const ustring& name, uint16_t value) override;
  void WriteElement(const ustring& name, int16_t value) override;
  void WriteElement(const ustring& name, int value) override;
  void WriteElement(const ustring& name, float value) override;
  void WriteElement(const ustring& name, double value) override;
  void WriteElement(const ustring& name, const ustring& value) override;
  void WriteElement(const ustring& name, const char16_t* value) override;
  void WriteCDataElement(const ustring& name, const ustring& value) override;

  bool WriteObject(IXMLSerializableObject* object, const ustring& name) override;
  bool WriteObject(IXMLSerializableObject* object) override;

  // Both id and path are outputs. The reader's ReadBinary asks for the same pair, so the caller
  // has to store them in the document.
  bool WriteBinary(const ustring& nameHint, CDib* image, uint32_t& id, ustring& path) override;

  ustring GetDocumentText() override;

  void SetContext(void* context) override { context_ = context; }
  void* GetContext() override { return context_; }
  void SetSecondContext(void* context) override { secondContext_ = context; }
  void* GetSecondContext() override { return secondContext_; }
  void SetWriteFilter(const ustring& filter) override { writeFilter_ = filter; }
  ustring GetWriteFilter() override { return writeFilter_; }

  bool Commit() override;

 private:
  // Namespace URI to prefix, as UTF-8.
  using Scope = std::map<std::string, std::string>;

  TiXmlElement* Current() const;
  // "<URI>:<local>" to "<prefix>:<local>", declaring a generated prefix on
  // the current element when the URI has none in scope.
  std::string ToPrefixedName(const ustring& name);
  TiXmlElement* AddChild(const ustring& name);
  void SetAttributeText(const ustring& name, const std::string& utf8);
  // TinyXML escapes characters such as & and < when it prints ordinary text, so pass the text
  // unescaped. With cdata set, it is printed as it stands.
  void AppendText(const std::string& utf8, bool cdata);
  void AddLeaf(const ustring& name, const std::string& utf8, bool cdata);
  bool WriteOut();

  std::unique_ptr<TiXmlDocument> document_;
  // Borrowed pointers: TinyXML parents delete their children, so these are valid only while
  // document_ keeps the nodes.
  std::vector<TiXmlElement*> elements_;
  std::vector<Scope> scopes_;
  // Not owned; the stream must stay alive until the commit has written to it.
  std::ostream* stream_ = nullptr;
  ustring filePath_;
  uint32_t prefixCounter_ = 0;
  void* context_ = nullptr;
  void* secondContext_ = nullptr;
  ustring writeFilter_;
  IXMLOutputBinaryWriter* binaryWriter_ = nullptr;
  void* userData_ = nullptr;
  bool formatted_ = false;
  std::string indent_;
  std::string lineBreak_;
  bool committed_ = false;
  // False both before a commit and after a failed one; committed_ tells the two apart.
  bool commitResult_ = false;
};

// The caller owns the writer; commit it (or ReleaseXmlOutput) to write the
// document and learn whether it arrived. Neither factory touches the
// process locale.
tinyxml_output* CreateXmlOutputToFile(const utils::mirova_ustring& filePath, const utils::mirova_ustring& rootName,
                                      const utils::mirova_ustring& uri, const utils::mirova_ustring& prefix);
// With root "report", URI "urn:x" and prefix "r", the root is r:report, and "urn:x" is declared
// both as the default namespace and under r.
tinyxml_output* CreateXmlOutputToStream(std::ostream* stream, const utils::mirova_ustring& rootName,
                                        const utils::mirova_ustring& uri, const utils::mirova_ustring& prefix);

}  // namespace mirova
