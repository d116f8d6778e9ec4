/*
 * Supplies the default answers for serialisable objects, which are inline and have no replacement,
 * and counts their owners.
 */
#include "common/serialization/xml/xml_serializable_object.h"

namespace mirova {

bool XMLSerializableObjectBase::WriteReplacement(IXMLOutput&) { return true; }

IXMLSerializableObject* XMLSerializableObjectBase::ReadReplacement(IXMLInput&) { return nullptr; }

bool XMLSerializableObjectBase::IsWrittenInline(const utils::mirova_ustring&) { return true; }

uint32_t XMLSerializableObjectBase::AddRef() { return static_cast<uint32_t>(++refCount_); }

// Tests before it decrements, so the count goes from 2 to 1 but never below 1.
uint32_t XMLSerializableObjectBase::Release() {
  if (refCount_ > 1) return static_cast<uint32_t>(--refCount_);
  delete this;
  return 0;
}

uint32_t XMLSerializableObjectBase::GetRefCount() { return static_cast<uint32_t>(refCount_); }

}  // namespace mirova
