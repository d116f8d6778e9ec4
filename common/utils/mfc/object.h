// The root of the object layer: CObject with run-time class records that can
// be looked up by name, checked for derivation and asked to create objects.
#pragma once

#include <cstdint>

namespace mirova::mfc {

class CObject;
class CArchive;

// One record per class. Persistent classes link theirs into the process-wide
// list during static initialisation (CRuntimeClass::Register or
// MIROVA_IMPLEMENT_SERIAL); the list is complete before main runs.
struct CRuntimeClass {
  const char* m_lpszClassName;         // the class's own name, e.g. "CFile"
  int32_t m_nObjectSize;               // sizeof one instance
  uint32_t m_wSchema;                  // 0xFFFF: not serialisable; top bit: versionable
  CObject* (*m_pfnCreateObject)();     // null for abstract and non-creatable classes
  const CRuntimeClass* m_pBaseClass;   // null only for CObject
  CRuntimeClass* m_pNextClass;         // registration list link

  static constexpr uint32_t kNotSerializable = 0xFFFF;
  // Set in the schema of a class whose objects carry their version.
  static constexpr uint32_t kVersionable = 0x80000000u;

  // Links the record at the head of the list; returns the previous head.
  static CRuntimeClass* Register(CRuntimeClass* record);
  static CRuntimeClass* GetFirstClass();
  // The newest registered record of that exact (case-sensitive) name.
  static CRuntimeClass* FromName(const char* className);
  static bool IsDerivedFrom(const CRuntimeClass* record, const CRuntimeClass* base);
  // Null without a factory, or when the factory throws a CException.
  static CObject* CreateObject(const CRuntimeClass* record);

  bool IsDerivedFrom(const CRuntimeClass* base) const { return IsDerivedFrom(this, base); }
  CObject* CreateObject() const { return CreateObject(this); }
};

class CObject {
 public:
  static CRuntimeClass classCObject;
  static const CRuntimeClass* GetThisClass() { return &classCObject; }

  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& archive);

  bool IsKindOf(const CRuntimeClass* record) const;
  bool IsSerializable() const;

 protected:
  CObject() = default;
  CObject(const CObject&) = default;
  CObject& operator=(const CObject&) = default;
};

// The checked cast of the object model: the object when it is of the class
// (or derived from it), else null.
CObject* DynamicDowncast(const CRuntimeClass* record, CObject* object);
const CObject* DynamicDowncast(const CRuntimeClass* record, const CObject* object);

template <class T>
T* DynamicDowncast(CObject* object) {
  return static_cast<T*>(DynamicDowncast(T::GetThisClass(), object));
}
template <class T>
const T* DynamicDowncast(const CObject* object) {
  return static_cast<const T*>(DynamicDowncast(T::GetThisClass(), object));
}

// Registers a record when constructed; one static instance per class.
struct ClassRegistration {
  explicit ClassRegistration(CRuntimeClass* record) { CRuntimeClass::Register(record); }
};

}  // namespace mirova::mfc

// In the class body. DYNAMIC: a record; DYNCREATE: plus a factory.
#define MIROVA_DECLARE_DYNAMIC(Class)                                                  \
 public:                                                                                 \
  static ::mirova::mfc::CRuntimeClass class##Class;                                      \
  static const ::mirova::mfc::CRuntimeClass* GetThisClass() { return &class##Class; }    \
  const ::mirova::mfc::CRuntimeClass* GetRuntimeClass() const override { return &class##Class; }

#define MIROVA_DECLARE_DYNCREATE(Class) \
  MIROVA_DECLARE_DYNAMIC(Class)         \
  static ::mirova::mfc::CObject* CreateObject();

// In one source file, inside the class's namespace.
#define MIROVA_IMPLEMENT_RUNTIMECLASS(Class, Base, schema, factory) \
  ::mirova::mfc::CRuntimeClass Class::class##Class = {              \
      #Class, static_cast<int32_t>(sizeof(Class)), schema, factory, &Base::class##Base, nullptr};

#define MIROVA_IMPLEMENT_DYNAMIC(Class, Base) \
  MIROVA_IMPLEMENT_RUNTIMECLASS(Class, Base, ::mirova::mfc::CRuntimeClass::kNotSerializable, nullptr)

#define MIROVA_IMPLEMENT_DYNCREATE(Class, Base)                                                   \
  ::mirova::mfc::CObject* Class::CreateObject() { return new Class; }                             \
  MIROVA_IMPLEMENT_RUNTIMECLASS(Class, Base, ::mirova::mfc::CRuntimeClass::kNotSerializable, \
                                &Class::CreateObject)

// A creatable class with a schema, joined to the process-wide list.
#define MIROVA_IMPLEMENT_SERIAL(Class, Base, schema)                                 \
  ::mirova::mfc::CObject* Class::CreateObject() { return new Class; }                \
  MIROVA_IMPLEMENT_RUNTIMECLASS(Class, Base, schema, &Class::CreateObject)           \
  static const ::mirova::mfc::ClassRegistration registration##Class(&Class::class##Class);

// The record of a class, by name: MIROVA_RUNTIME_CLASS(CMyView).
#define MIROVA_RUNTIME_CLASS(Class) (Class::GetThisClass())
