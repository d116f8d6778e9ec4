/*
 * Tests run-time class records, which hold a class's name, size, schema, factory and base.
 * Registered records form a linked list with the newest at its head, and a lookup by name gives
 * the newest match. Derivation and downcasts rest on the links from record to base, and creation
 * goes from a record to its factory. The sample classes use different macros to show what each one
 * provides, and they register during static initialisation, so the order of their definitions
 * matters.
 */
#include "common/utils/mfc/object.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/utils/mfc/exceptions.h"

namespace mirova::mfc {
namespace {

class CShape : public CObject {
  MIROVA_DECLARE_DYNCREATE(CShape)
};
class CCircle : public CShape {
  MIROVA_DECLARE_DYNCREATE(CCircle)
};
class CSquare : public CShape {
  MIROVA_DECLARE_DYNCREATE(CSquare)
};
// Registered under a name that is already taken: the newer one wins.
class CCircleV2 : public CShape {
  // This macro brings no factory, so Create is written by hand and put into the record defined
  // below.
  MIROVA_DECLARE_DYNAMIC(CCircleV2)
  static CObject* Create() { return new CCircleV2; }
};
class CFailing : public CObject {
  MIROVA_DECLARE_DYNAMIC(CFailing)
  static CObject* Create() { AfxThrowFileException(CFileException::genericException); }
};

// The macro decides how far a class reaches: the serial form also registers it and makes it
// serializable, while CSquare's form gives a factory but no entry in the list.
MIROVA_IMPLEMENT_SERIAL(CShape, CObject, 1)
MIROVA_IMPLEMENT_SERIAL(CCircle, CShape, 0x80000002)
MIROVA_IMPLEMENT_DYNCREATE(CSquare, CShape)
CRuntimeClass CCircleV2::classCCircleV2 = {"CCircle", sizeof(CCircleV2), 3, &CCircleV2::Create,
                                           &CShape::classCShape, nullptr};
// Must stay below the CCircle line. Statics of one source file are initialised from top to bottom,
// so this record registers later and hides the older one of the same name.
const ClassRegistration registerCircleV2(&CCircleV2::classCCircleV2);
MIROVA_IMPLEMENT_RUNTIMECLASS(CFailing, CObject, 1, &CFailing::Create)
const ClassRegistration registerFailing(&CFailing::classCFailing);

TEST(ObjectTest, RegistryLookUp) {
  // Registered during static initialisation, newest first.
  EXPECT_EQ(CRuntimeClass::FromName("CShape"), &CShape::classCShape);
  EXPECT_EQ(CRuntimeClass::FromName("CCircle"), &CCircleV2::classCCircleV2);
  EXPECT_EQ(CRuntimeClass::FromName("ccircle"), nullptr);
  EXPECT_EQ(CRuntimeClass::FromName("CSquare"), nullptr);  // dyncreate alone does not register
  EXPECT_EQ(CRuntimeClass::FromName(nullptr), nullptr);
  // CObject has a record, but it is not in the list, so its name finds nothing.
  EXPECT_EQ(CRuntimeClass::FromName("CObject"), nullptr);

  bool sawCircle = false;
  // sawCircle must still be false when the newer record comes up and true at the end, so the
  // hidden record stays linked behind it.
  for (const CRuntimeClass* r = CRuntimeClass::GetFirstClass(); r; r = r->m_pNextClass) {
    if (r == &CCircle::classCCircle) sawCircle = true;
    // The older record of the same name comes after the newer one.
    if (r == &CCircleV2::classCCircleV2) {
      EXPECT_FALSE(sawCircle);
    }
  }
  EXPECT_TRUE(sawCircle);

  EXPECT_STREQ(CCircle::classCCircle.m_lpszClassName, "CCircle");
  EXPECT_EQ(CCircle::classCCircle.m_nObjectSize, static_cast<int32_t>(sizeof(CCircle)));
  EXPECT_EQ(CCircle::classCCircle.m_wSchema, 0x80000002u);
  EXPECT_EQ(CCircle::classCCircle.m_pBaseClass, &CShape::classCShape);
  // The chain of bases ends with this null.
  EXPECT_EQ(CObject::classCObject.m_pBaseClass, nullptr);
}

TEST(ObjectTest, DerivationAndDowncast) {
  struct Case {
    const CRuntimeClass* record;
    const CRuntimeClass* base;
    bool derived;
  };
  const Case cases[] = {
      {&CCircle::classCCircle, &CCircle::classCCircle, true},
      {&CCircle::classCCircle, &CShape::classCShape, true},
      {&CCircle::classCCircle, &CObject::classCObject, true},
      {&CShape::classCShape, &CCircle::classCCircle, false},
      {&CSquare::classCSquare, &CCircle::classCCircle, false},
      {nullptr, &CObject::classCObject, false},
      {&CFileException::classCFileException, &CException::classCException, true},
      {&CMemoryException::classCMemoryException, &CSimpleException::classCSimpleException, true},
  };
  // A null record derives from nothing, hence the guard when its name is printed. CSquare and
  // CCircle share a base, yet neither derives from the other.
  for (const auto& c : cases)
    EXPECT_EQ(CRuntimeClass::IsDerivedFrom(c.record, c.base), c.derived)
        << (c.record ? c.record->m_lpszClassName : "null") << " / " << c.base->m_lpszClassName;

  CCircle circle;
  CSquare square;
  CObject* object = &circle;
  EXPECT_TRUE(object->IsKindOf(&CObject::classCObject));
  EXPECT_TRUE(square.IsKindOf(&CObject::classCObject));
  // A successful downcast gives the same object, whether asked by record or by template argument;
  // a mismatch or a null pointer gives null.
  EXPECT_EQ(DynamicDowncast(&CShape::classCShape, object), object);
  EXPECT_EQ(DynamicDowncast<CCircle>(object), &circle);
  EXPECT_EQ(DynamicDowncast<CSquare>(object), nullptr);
  EXPECT_EQ(DynamicDowncast<CCircle>(static_cast<CObject*>(nullptr)), nullptr);
  const CObject* constObject = &square;
  EXPECT_EQ(DynamicDowncast<CShape>(constObject), &square);

  EXPECT_TRUE(circle.IsSerializable());
  // CSquare is not serializable although its base CShape is, so the property is not inherited.
  EXPECT_FALSE(square.IsSerializable());
}

TEST(ObjectTest, CreationByName) {
  std::unique_ptr<CObject> circle(CRuntimeClass::FromName("CCircle")->CreateObject());
  ASSERT_TRUE(circle);
  // The object is a CCircleV2 although CCircle was asked for, as creation uses the record that the
  // lookup returned.
  EXPECT_EQ(circle->GetRuntimeClass(), &CCircleV2::classCCircleV2);
  std::unique_ptr<CObject> square(CRuntimeClass::CreateObject(&CSquare::classCSquare));
  EXPECT_TRUE(square && square->IsKindOf(&CSquare::classCSquare));
  EXPECT_EQ(CRuntimeClass::CreateObject(&CObject::classCObject), nullptr);  // no factory
  EXPECT_EQ(CRuntimeClass::CreateObject(nullptr), nullptr);
  // A factory that throws gives null; the exception is freed (ASan checks).
  EXPECT_EQ(CRuntimeClass::FromName("CFailing")->CreateObject(), nullptr);
}

TEST(ObjectTest, RegisterReturnsThePreviousHead) {
  // Static because the list keeps the record's address after the test ends; a local record would
  // leave the head dangling.
  static CRuntimeClass local = {"CLocalOnly", 1, 1, nullptr, &CObject::classCObject, nullptr};
  CRuntimeClass* head = CRuntimeClass::GetFirstClass();
  EXPECT_EQ(CRuntimeClass::Register(&local), head);
  EXPECT_EQ(CRuntimeClass::GetFirstClass(), &local);
  EXPECT_EQ(local.m_pNextClass, head);
  EXPECT_EQ(CRuntimeClass::FromName("CLocalOnly"), &local);
}

}  // namespace
}  // namespace mirova::mfc
