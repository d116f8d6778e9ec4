// Types, attributes and enumerations, and how types resolve their bases
// and attributes their references.
#include "model/classification/schema_type.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/classification/schema.h"
#include "model/classification/schema_attribute.h"
#include "model/classification/schema_enum.h"
#include "model/classification/schema_names.h"
#include "model/classification/tests/classification_test_support.h"

namespace {

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

using classification_testing::Owned;

// The schema is made its own root, and its target namespace U is the part before the colon in
// names such as U:T in the tests below.
Owned<CSchema> NewSchema() {
  Owned<CSchema> schema(new CSchema);
  schema->SetTargetNamespace(u"U");
  schema->SetRootSchema(schema.get());
  return schema;
}

// Takes the name in the form in which the type holds it: "U:Height" for a declared attribute, but
// a bare "double" for one that comes from a built-in type.
CSchemaAttribute* Attr(CSchemaType* type, const char* name) { return type->FindAttribute(mirova_ustring(name)); }

// Joins the display names in iteration order, so that one string comparison checks the set of
// attributes and their order. The namespace is dropped: U:unit appears as "unit".
std::string Names(const CSchemaType* type) {
  std::string names;
  for (auto it = type->GetAttributesBegin(); it != type->GetAttributesEnd(); ++it)
    names += (names.empty() ? "" : " ") + (*it)->GetDisplayName().ToUtf8();
  return names;
}

TEST(SchemaTypeTest, SettingATypeGivesAValueOrAReference) {
  CSchemaAttribute attribute(u"U:Name");
  // A type name from the XML Schema namespace gives the attribute a value of the matching kind and
  // leaves the reference empty. A name from another namespace, such as U:Layer below, is kept as a
  // reference instead.
  attribute.SetType(XmlSchemaName(u"string"));
  EXPECT_EQ(attribute.GetValue().GetKind(), CTypedValue::kString);
  EXPECT_TRUE(attribute.GetRefName().empty());
  EXPECT_EQ(attribute.GetValueTypeName(), u"string");
  EXPECT_FALSE(attribute.IsUntyped());

  CSchemaAttribute reference{mirova_ustring()};
  EXPECT_TRUE(reference.IsUntyped());
  reference.SetType(u"U:Layer");
  EXPECT_EQ(reference.GetRefName(), u"U:Layer");
  EXPECT_EQ(reference.GetName(), u"U:Layer") << "a nameless attribute takes the reference as its name";
  EXPECT_EQ(reference.GetDisplayName(), u"Layer");
  // The name was filled from the first reference, so it is no longer empty and a later reference
  // leaves it alone.
  reference.SetRef(u"U:Other");
  EXPECT_EQ(reference.GetName(), u"U:Layer");

  struct Case {
    CTypedValue value;
    const char16_t* name;
  };
  // The names follow the stored width rather than the C++ type: a 16-bit integer is "short" and a
  // 32-bit one "long". An empty value and a colour have no such name and both report
  // "unknownType".
  const Case cases[] = {
      {CTypedValue(uint8_t{1}), u"byte"},      {CTypedValue(int16_t{1}), u"short"},
      {CTypedValue(int32_t{1}), u"long"},      {CTypedValue(1.0f), u"float"},
      {CTypedValue(1.0), u"double"},           {CTypedValue(true), u"boolean"},
      {CTypedValue(mirova::utils::Time(5)), u"dateTime"}, {CTypedValue(u"x"), u"string"},
      {CTypedValue(), u"unknownType"},         {CTypedValue(mirova::utils::CColor()), u"unknownType"},
  };
  for (const Case& c : cases) {
    CSchemaAttribute typed(u"U:a");
    typed.SetValue(c.value);
    EXPECT_EQ(typed.GetValueTypeName(), c.name);
  }
}

// An attribute that occurs at most once gets the referenced type itself as its complex type. With
// a bound of 5, or -1 for unbounded, it gets one choice holding the type's name instead, here
// "U:T". Both ways clear the reference name, so an empty reference does not tell which of the two
// was taken.
TEST(SchemaTypeTest, ReferencesResolveByTheirUpperBound) {
  struct Case {
    int32_t maxOccurs;
    bool complex;
  };
  const Case cases[] = {{1, true}, {5, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxOccurs);
    Owned<CSchema> schema = NewSchema();
    auto* target = new CSchemaType(u"U:T");
    auto* owner = new CSchemaType(u"U:Owner");
    auto* attribute = new CSchemaAttribute(u"U:t");
    attribute->SetRef(u"U:T");
    attribute->SetMinOccurs(0);
    attribute->SetMaxOccurs(c.maxOccurs);
    ASSERT_TRUE(owner->AddAttribute(attribute));
    ASSERT_TRUE(schema->AddType(target));
    ASSERT_TRUE(schema->AddType(owner));
    // The owner has no base name. Resolving its base still resolves the references of its own
    // attributes, which is what this test relies on.
    owner->ResolveBase(*schema);
    EXPECT_TRUE(attribute->GetRefName().empty());
    EXPECT_EQ(attribute->GetComplexType() == target, c.complex);
    ASSERT_EQ(attribute->GetChoices().size(), c.complex ? 0u : 1u);
    if (!c.complex) {
      EXPECT_EQ(attribute->GetChoices()[0].GetString(), u"U:T");
    }
  }
}

// Each type here covers one kind of base: a built-in type, another type of the schema, a global
// attribute of the same name, and a name the schema does not know.
TEST(SchemaTypeTest, BasesContributeAfterTheTypesOwnAttributes) {
  Owned<CSchema> schema = NewSchema();
  auto* number = new CSchemaType(u"U:Number");
  // A built-in base has no type in the schema. It adds one attribute named after itself, behind
  // the declared ones, so the list becomes "unit double" and the new attribute holds a double.
  number->SetBaseName(XmlSchemaName(u"double"));
  ASSERT_TRUE(number->AddAttribute(new CSchemaAttribute(u"U:unit")));

  auto* base = new CSchemaType(u"U:Base");
  auto* baseHeight = new CSchemaAttribute(u"U:Height");
  baseHeight->SetValue(CTypedValue(1.0));
  ASSERT_TRUE(base->AddAttribute(baseHeight));
  ASSERT_TRUE(base->AddAttribute(new CSchemaAttribute(u"U:Id")));
  auto* derived = new CSchemaType(u"U:Derived");
  derived->SetBaseName(u"U:Base");
  // Both Height attributes have the same full name but different kinds, text here and a double in
  // the base. The value found after resolving therefore tells which of them was kept.
  auto* ownHeight = new CSchemaAttribute(u"U:Height");
  ownHeight->SetValue(CTypedValue(u"mine"));
  ASSERT_TRUE(derived->AddAttribute(ownHeight));

  // A base naming the type itself is looked up among the global attributes.
  auto* self = new CSchemaType(u"U:Self");
  self->SetBaseName(u"U:Self");
  auto* global = new CSchemaAttribute(u"U:Self");
  global->SetValue(CTypedValue(int32_t{7}));
  ASSERT_TRUE(schema->AddAttribute(global));

  auto* lost = new CSchemaType(u"U:Lost");
  lost->SetBaseName(u"Elsewhere:Thing");
  // U:Base does exist in the schema, so this reference could be resolved by itself. It stays
  // pending only because the base of its type is not found.
  auto* pending = new CSchemaAttribute(u"U:p");
  pending->SetRef(u"U:Base");
  ASSERT_TRUE(lost->AddAttribute(pending));

  // The base is added after the type derived from it, so finding it cannot depend on the order of
  // adding. It is also left out of the second loop, so that its resolved state can only come from
  // resolving the derived type.
  for (CSchemaType* type : {number, derived, base, self, lost}) ASSERT_TRUE(schema->AddType(type));
  for (CSchemaType* type : {number, derived, self, lost}) type->ResolveBase(*schema);

  EXPECT_EQ(Names(number), "unit double");
  EXPECT_EQ(Attr(number, "double")->GetValue().GetKind(), CTypedValue::kDouble);
  EXPECT_EQ(Names(derived), "Height Id") << "the derived declaration wins";
  EXPECT_EQ(Attr(derived, "U:Height")->GetValue().GetString(), u"mine");
  EXPECT_TRUE(base->IsResolved()) << "the base resolves first";
  EXPECT_EQ(Names(self), "Self");
  EXPECT_EQ(Attr(self, "U:Self")->GetValue().GetInt(), 7);
  EXPECT_EQ(pending->GetRefName(), u"U:Base") << "an unknown base leaves the attributes unresolved";
  EXPECT_FALSE(pending->IsResolved());
}

// Each type names the next as its base, and each global attribute refers to the next, so following
// either chain by recursion would go about 2000 levels deep. Resolving has to give up part of the
// way: the first type counts as resolved, the last one is not reached.
TEST(SchemaTypeTest, LongBaseChainsStopInsteadOfExhaustingTheStack) {
  Owned<CSchema> schema = NewSchema();
  const int count = 2000;
  std::vector<CSchemaType*> chain;
  for (int i = 0; i < count; ++i) {
    auto* type = new CSchemaType(mirova_ustring("U:T" + std::to_string(i)));
    // The last type, U:T1999, has no base, so the type chain ends properly and is neither a loop
    // nor a missing name.
    if (i + 1 < count) type->SetBaseName(mirova_ustring("U:T" + std::to_string(i + 1)));
    ASSERT_TRUE(schema->AddType(type));
    chain.push_back(type);
  }
  auto* global = new CSchemaAttribute(u"U:G0");
  for (int i = 0; i < count; ++i) {
    auto* next = new CSchemaAttribute(mirova_ustring("U:G" + std::to_string(i + 1)));
    // U:G0 joins the schema on the first pass. The loop then adds U:G1 to U:G2000, and the last
    // one refers to U:G2001, which does not exist.
    if (i == 0) {
      global->SetRef(u"U:G1");
      ASSERT_TRUE(schema->AddAttribute(global));
    }
    next->SetRef(mirova_ustring("U:G" + std::to_string(i + 2)));
    ASSERT_TRUE(schema->AddAttribute(next));
  }
  chain.front()->ResolveBase(*schema);
  // No expectation follows for the attribute chain; that this call returns is the check.
  global->Resolve(*schema, nullptr);
  EXPECT_TRUE(chain.front()->IsResolved());
  EXPECT_FALSE(chain.back()->IsResolved()) << "the far end stays unresolved";
}

// A copy keeps the complex type that was found but not the resolved state, so it has to be
// resolved again before it counts as resolved. This holds for Clone and for assignment alike.
TEST(SchemaTypeTest, CopiesAreUnresolvedAndSwapsKeepTheAbstractFlag) {
  Owned<CSchema> schema = NewSchema();
  auto* target = new CSchemaType(u"U:T");
  ASSERT_TRUE(schema->AddType(target));
  CSchemaAttribute attribute(u"U:t");
  attribute.SetRef(u"U:T");
  attribute.Resolve(*schema, nullptr);
  ASSERT_TRUE(attribute.IsResolved());
  Owned<CSchemaAttribute> clone(static_cast<CSchemaAttribute*>(attribute.Clone()));
  CSchemaAttribute assigned(u"U:x");
  assigned = attribute;
  for (const CSchemaAttribute* copy : {clone.get(), &assigned}) {
    EXPECT_FALSE(copy->IsResolved());
    EXPECT_EQ(copy->GetComplexType(), target);
  }
  clone->Resolve(*schema, nullptr);
  EXPECT_TRUE(clone->IsResolved());

  Owned<CSchemaType> first(new CSchemaType(u"U:First"));
  Owned<CSchemaType> second(new CSchemaType(u"U:Second"));
  first->SetAbstract(true);
  second->SetInternal(true);
  ASSERT_TRUE(second->AddAttribute(new CSchemaAttribute(u"U:a")));
  // The name, the internal flag and the attributes change places, while the abstract flag stays
  // with its object. So first becomes U:Second with attribute "a" and is internal, but is still
  // abstract.
  first->Swap(second.get());
  EXPECT_EQ(first->GetName(), u"U:Second");
  EXPECT_EQ(Names(first.get()), "a");
  EXPECT_TRUE(first->IsInternal());
  EXPECT_TRUE(first->IsAbstract()) << "each keeps its abstract flag";
  EXPECT_FALSE(second->IsAbstract());
  EXPECT_EQ(second->GetAttributeCount(), 0u);

  Owned<CSchemaType> copy(static_cast<CSchemaType*>(first->Clone()));
  EXPECT_EQ(Names(copy.get()), "a");
  // The clone has attribute objects of its own rather than sharing the pointers, so the two types
  // can be changed and released independently.
  EXPECT_NE(*copy->GetAttributesBegin(), *first->GetAttributesBegin());
  // Unlike a swap, a clone does carry the abstract flag over.
  EXPECT_TRUE(copy->IsAbstract());
  auto* duplicate = new CSchemaAttribute(u"U:a");
  EXPECT_FALSE(copy->AddAttribute(duplicate)) << "names are unique within a type";
  // The type refused this attribute and did not take it over, so the test has to release it.
  duplicate->Erase();
}

TEST(SchemaTypeTest, EnumerationsAndOrdering) {
  CSchemaEnum colours(u"U:Colour");
  colours.AddValue(u"Red");
  colours.AddValue(u"Green");
  // The default is the value that was added first.
  EXPECT_EQ(colours.GetDefaultValue(), u"Red");
  EXPECT_EQ(colours.GetValueText(1), u"Green");
  EXPECT_EQ(colours.GetValueText(2), u"") << "past the end";
  Owned<CSchemaEnum> copy(static_cast<CSchemaEnum*>(colours.Clone()));
  EXPECT_EQ(copy->GetValues().size(), 2u);

  // The names are chosen to rule out other orders: by full name A:cherry would come first, and by
  // character code the capital B of Banana would come before apple.
  const CSchemaType apple(u"U:apple"), banana(u"V:Banana"), cherry(u"A:cherry");
  EXPECT_TRUE(CompareSchemaTypesByDisplayName(&apple, &banana));
  EXPECT_TRUE(CompareSchemaTypesByDisplayName(&banana, &cherry)) << "by display name, ignoring case";
  // A type does not come before itself, as the strict ordering that std::sort requires demands.
  EXPECT_FALSE(CompareSchemaTypesByDisplayName(&apple, &apple));

  CSchemaType offered(u"U:o");
  // The argument says whether hidden types are left out: a hidden type is refused with true and
  // still offered with false. An internal type is refused even with false.
  EXPECT_TRUE(offered.IsOffered(true));
  offered.SetHidden(true);
  EXPECT_FALSE(offered.IsOffered(true));
  EXPECT_TRUE(offered.IsOffered(false));
  offered.SetInternal(true);
  EXPECT_FALSE(offered.IsOffered(false));
}

}  // namespace
