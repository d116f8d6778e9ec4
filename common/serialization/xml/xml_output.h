// The abstract XML writer through which every XML document of the system is written.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

class CDib;

namespace mirova {

class IXMLSerializableObject;

// Stores an image beside the document and reports the id and file name under
// which it can be read again.
class IXMLOutputBinaryWriter {
 public:
  virtual bool WriteBinary(const utils::mirova_ustring& nameHint, CDib* image, uint32_t& id,
                           utils::mirova_ustring& path);

 protected:
  ~IXMLOutputBinaryWriter() = default;
};

// Names are bare local names or "<namespace URI>:<local name>" (split at the
// last colon); the writer turns the URI into a prefix declared in scope.
// Numbers are written in the "C" locale's printf forms: integers in
// decimal, floats "%.8g", doubles "%.17g", bools 0 or 1.
class IXMLOutput {
 public:
  using ustring = utils::mirova_ustring;

  virtual ~IXMLOutput() = default;

  virtual void SetFormatting(const ustring& indent, const ustring& lineBreak);
  virtual bool SetBinaryWriter(IXMLOutputBinaryWriter* writer);
  virtual void SetUserData(void* data);
  virtual void* GetUserData();

  // A child of the current element that becomes current, with the value as
  // its text (no text node for an empty text). True when created.
  virtual bool BeginElement(const ustring& name, bool value) = 0;
  virtual bool BeginElement(const ustring& name, unsigned long long value) = 0;
  virtual bool BeginElement(const ustring& name, long long value) = 0;
  virtual bool BeginElement(const ustring& name, unsigned long value) = 0;
  virtual bool BeginElement(const ustring& name, long value) = 0;
  virtual bool BeginElement(const ustring& name, int value) = 0;
  virtual bool BeginElement(const ustring& name, float value) = 0;
  virtual bool BeginElement(const ustring& name, double value) = 0;
  virtual bool BeginElement(const ustring& name, const char* utf8) = 0;  // false for null
  virtual bool BeginElement(const ustring& name, const ustring& value) = 0;
  virtual bool BeginElement(const ustring& name, const char16_t* value) = 0;
  virtual bool BeginElement(const ustring& name) = 0;
  // Makes the parent current again; the name is not checked, and the root
  // is never left.
  virtual void EndElement(const ustring& name) = 0;

  // Replaces an attribute of the same name on the current element.
  virtual void WriteAttribute(const ustring& name, bool value) = 0;
  virtual void WriteAttribute(const ustring& name, uint8_t value) = 0;
  virtual void WriteAttribute(const ustring& name, unsigned long long value) = 0;
  virtual void WriteAttribute(const ustring& name, unsigned long value) = 0;
  virtual void WriteAttribute(const ustring& name, unsigned int value) = 0;
  virtual void WriteAttribute(const ustring& name, long long value) = 0;
  virtual void WriteAttribute(const ustring& name, long value) = 0;
  virtual void WriteAttribute(const ustring& name, const char* utf8) = 0;  // nothing for null
  virtual void WriteAttribute(const ustring& name, int8_t value) = 0;
  virtual void WriteAttribute(const ustring& name, uint16_t value) = 0;
  virtual void WriteAttribute(const ustring& name, int16_t value) = 0;
  virtual void WriteAttribute(const ustring& name, int value) = 0;
  virtual void WriteAttribute(const ustring& name, float value) = 0;
  virtual void WriteAttribute(const ustring& name, double value) = 0;
  virtual void WriteAttribute(const ustring& name, const ustring& value) = 0;
  // UTF-16 literals would otherwise convert to bool.
  virtual void WriteAttribute(const ustring& name, const char16_t* value) = 0;
  // "id" followed by the number.
  virtual void WriteIdAttribute(const ustring& name, uint32_t id) = 0;

  // Both return the prefix bound (empty for the default namespace).
  virtual ustring DeclareNamespace(const ustring& uri, const ustring& prefix) = 0;
  virtual ustring DeclareDefaultNamespace(const ustring& uri) = 0;

  // A plain text node appended to the current element.
  virtual void WriteText(bool value) = 0;
  virtual void WriteText(uint8_t value) = 0;
  virtual void WriteText(unsigned long long value) = 0;
  virtual void WriteText(unsigned long value) = 0;
  virtual void WriteText(unsigned int value) = 0;
  virtual void WriteText(long long value) = 0;
  virtual void WriteText(long value) = 0;
  virtual void WriteText(const char* utf8) = 0;  // null gives an empty text
  virtual void WriteText(int8_t value) = 0;
  virtual void WriteText(uint16_t value) = 0;
  virtual void WriteText(int16_t value) = 0;
  virtual void WriteText(int value) = 0;
  virtual void WriteText(float value) = 0;
  virtual void WriteText(double value) = 0;
  virtual void WriteText(const ustring& value) = 0;
  virtual void WriteText(const char16_t* value) = 0;
  // A CDATA node; "]]>" inside is split over two sections.
  virtual void WriteCData(const ustring& value) = 0;
  // A leaf element with the bytes as "1,2,3".
  virtual void WriteByteList(const ustring& name, const std::vector<uint8_t>& bytes) = 0;

  // A complete leaf element under the current element, which stays current.
  // The text node is created even for an empty value.
  virtual void WriteElement(const ustring& name, bool value) = 0;
  virtual void WriteElement(const ustring& name, uint8_t value) = 0;
  virtual void WriteElement(const ustring& name, unsigned long long value) = 0;
  virtual void WriteElement(const ustring& name, unsigned long value) = 0;
  virtual void WriteElement(const ustring& name, unsigned int value) = 0;
  virtual void WriteElement(const ustring& name, long long value) = 0;
  virtual void WriteElement(const ustring& name, long value) = 0;
  virtual void WriteElement(const ustring& name, const char* utf8) = 0;  // null gives an empty text
  virtual void WriteElement(const ustring& name, int8_t value) = 0;
  virtual void WriteElement(const ustring& name, uint16_t value) = 0;
  virtual void WriteElement(const ustring& name, int16_t value) = 0;
  virtual void WriteElement(const ustring& name, int value) = 0;
  virtual void WriteElement(const ustring& name, float value) = 0;
  virtual void WriteElement(const ustring& name, double value) = 0;
  virtual void WriteElement(const ustring& name, const ustring& value) = 0;
  virtual void WriteElement(const ustring& name, const char16_t* value) = 0;
  virtual void WriteCDataElement(const ustring& name, const ustring& value) = 0;

  // The object's element, named `name` or, when empty, by its class record.
  // False for a null object or when the element cannot be opened.
  virtual bool WriteObject(IXMLSerializableObject* object, const ustring& name) = 0;
  // Asks IsWrittenInline with the write filter first. True for null.
  virtual bool WriteObject(IXMLSerializableObject* object) = 0;

  // Forwards to the attached binary writer; false when none is attached.
  virtual bool WriteBinary(const ustring& nameHint, CDib* image, uint32_t& id, ustring& path) = 0;

  // The whole document as compact XML.
  virtual ustring GetDocumentText() = 0;

  virtual void SetContext(void* context) = 0;
  virtual void* GetContext() = 0;
  virtual void SetSecondContext(void* context) = 0;
  virtual void* GetSecondContext() = 0;
  virtual void SetWriteFilter(const ustring& filter) = 0;
  virtual ustring GetWriteFilter() = 0;

  // Writes the document to its destination now and answers whether all of
  // it arrived; later calls repeat the first answer. Destroying a writer
  // that was not committed writes the document too, but then nobody learns
  // whether it failed: callers that save a document commit and check.
  virtual bool Commit();
};

// Commits, deletes the output and clears the pointer; the commit's answer
// (true for a null pointer).
bool ReleaseXmlOutput(IXMLOutput*& output);

}  // namespace mirova
