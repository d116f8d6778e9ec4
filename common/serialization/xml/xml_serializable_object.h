// What an object implements to be written to and read from the XML parts of documents.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova {

class IXMLOutput;
class IXMLInput;
class XmlClassInfo;

// Write and Read fill the element that the caller has already opened or
// entered for the object; neither opens nor closes its own element.
class IXMLSerializableObject {
 public:
  virtual ~IXMLSerializableObject() = default;
  virtual const XmlClassInfo& GetClassInfo() const = 0;
  virtual bool Write(IXMLOutput& output) = 0;
  virtual bool Read(IXMLInput& input) = 0;
  // Written instead of the object's element when IsWrittenInline says no.
  virtual bool WriteReplacement(IXMLOutput& output) = 0;
  // Asked of a freshly created object before Read; a non-null answer is used
  // in its place and the fresh object is deleted.
  virtual IXMLSerializableObject* ReadReplacement(IXMLInput& input) = 0;
  virtual bool IsWrittenInline(const utils::mirova_ustring& filter) = 0;
};

class IRefCount {
 public:
  virtual ~IRefCount() = default;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual uint32_t GetRefCount() = 0;
};

// Objects start unowned (count 0): the first owner calls AddRef, and a
// Release that finds the count at 1 or 0 deletes the object.
class XMLSerializableObjectBase : public IXMLSerializableObject, public IRefCount {
 public:
  XMLSerializableObjectBase() = default;
  // A copy is a new object with its own owners.
  XMLSerializableObjectBase(const XMLSerializableObjectBase&) : IXMLSerializableObject(), IRefCount() {}
  XMLSerializableObjectBase& operator=(const XMLSerializableObjectBase&) { return *this; }

  bool WriteReplacement(IXMLOutput& output) override;
  IXMLSerializableObject* ReadReplacement(IXMLInput& input) override;
  bool IsWrittenInline(const utils::mirova_ustring& filter) override;

  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t GetRefCount() override;

 private:
  int32_t refCount_ = 0;
};

}  // namespace mirova
