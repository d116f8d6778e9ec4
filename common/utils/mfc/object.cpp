#include "common/utils/mfc/object.h"

#include <cstring>

#include "common/utils/mfc/exceptions.h"

namespace mirova::mfc {

namespace {
// Zero-initialised before any static constructor runs, so registrations
// from other translation units always find a valid head.
CRuntimeClass* g_firstClass = nullptr;
}  // namespace

CRuntimeClass CObject::classCObject = {
    "CObject", static_cast<int32_t>(sizeof(CObject)), CRuntimeClass::kNotSerializable, nullptr, nullptr, nullptr};

CRuntimeClass* CRuntimeClass::Register(CRuntimeClass* record) {
  CRuntimeClass* previous = g_firstClass;
  record->m_pNextClass = previous;
  g_firstClass = record;
  return previous;
}

CRuntimeClass* CRuntimeClass::GetFirstClass() { return g_firstClass; }

CRuntimeClass* CRuntimeClass::FromName(const char* className) {
  if (className == nullptr) return nullptr;
  for (CRuntimeClass* record = g_firstClass; record != nullptr; record = record->m_pNextClass)
    if (std::strcmp(record->m_lpszClassName, className) == 0) return record;
  return nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* record, const CRuntimeClass* base) {
  for (; record != nullptr; record = record->m_pBaseClass)
    if (record == base) return true;
  return false;
}

CObject* CRuntimeClass::CreateObject(const CRuntimeClass* record) {
  if (record == nullptr || record->m_pfnCreateObject == nullptr) return nullptr;
  try {
    return record->m_pfnCreateObject();
  } catch (CException* e) {
    ExceptionGuard guard(e);
    return nullptr;
  }
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

// The walk written out here, not a call: a validity pass asks this several
// times for each of millions of entities, and nearly always of its own class.
bool CObject::IsKindOf(const CRuntimeClass* record) const {
  for (const CRuntimeClass* own = GetRuntimeClass(); own != nullptr; own = own->m_pBaseClass)
    if (own == record) return true;
  return false;
}

bool CObject::IsSerializable() const { return GetRuntimeClass()->m_wSchema != CRuntimeClass::kNotSerializable; }

CObject* DynamicDowncast(const CRuntimeClass* record, CObject* object) {
  return object != nullptr && object->IsKindOf(record) ? object : nullptr;
}

const CObject* DynamicDowncast(const CRuntimeClass* record, const CObject* object) {
  return object != nullptr && object->IsKindOf(record) ? object : nullptr;
}

}  // namespace mirova::mfc
