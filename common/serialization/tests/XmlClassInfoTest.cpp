/*
 * Checks two things serializable objects rest on: the reference count that deletes an object on
 * its last release, and the registry that finds a class record by namespace, colon and element
 * name. A record enters the registry when it is constructed and its key leaves when it is
 * destroyed, so the tests steer the registry through the scopes of local records. The registry is
 * shared by the whole program, which is why the tests use namespaces of their own and compare
 * sizes with a starting value.
 */
#include "common/serialization/xml/xml_class_info.h"

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "common/serialization/xml/npr_edge.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/xml_variant.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "common/serialization/xml/xml_serializable_object.h"

namespace mirova {
namespace {

class Counted : public XMLSerializableObjectBase {
 public:
  explicit Counted(bool* deleted = nullptr) : deleted_(deleted) {}
  ~Counted() override {
    if (deleted_ != nullptr) *deleted_ = true;
  }
  // Dereferences info, so it may be called only once a record has been set, as MakeCounted does.
  const XmlClassInfo& GetClassInfo() const override { return *info; }
  bool Write(IXMLOutput&) override { return true; }
  bool Read(IXMLInput&) override { return true; }

  const XmlClassInfo* info = nullptr;

 private:
  bool* deleted_;
};

TEST(XmlSerializableObject, CountStartsAtZeroAndTheLastReleaseDeletes) {
  bool deleted = false;
  // Held by a bare pointer because Release deletes the object; a smart pointer here would delete
  // it twice.
  auto* object = new Counted(&deleted);
  EXPECT_EQ(object->GetRefCount(), 0u);
  EXPECT_EQ(object->AddRef(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_TRUE(deleted);

  // An object nobody took a reference to goes on its first release.
  deleted = false;
  EXPECT_EQ((new Counted(&deleted))->Release(), 0u);
  EXPECT_TRUE(deleted);
}

TEST(XmlSerializableObject, BaseBehaviourWritesInlineAndReplacesNothing) {
  // On the stack, so it must never be released: that would delete it.
  Counted object;
  EXPECT_TRUE(object.IsWrittenInline(u"anything"));
  std::unique_ptr<tinyxml_input> input(CreateXmlInputFromText("<doc/>"));
  EXPECT_EQ(object.ReadReplacement(*input), nullptr);
}

// Factory handed to a record. The new object keeps the address of the record that made it, which
// must therefore outlive it.
IXMLSerializableObject* MakeCounted(const XmlClassInfo& info) {
  auto* object = new Counted();
  object->info = &info;
  return object;
}

TEST(XmlClassRegistry, LaterRegistrationWinsAndRemovalClearsTheKey) {
  const char kNs[] = "http://example.test/reg";
  std::optional<XmlClassInfo> first;
  // Built in place inside the optional, so the address the registry hands out equals &*first.
  first.emplace("First", "item", kNs, &MakeCounted);
  EXPECT_EQ(first->qualifiedName, "http://example.test/reg:item");
  EXPECT_EQ(FindXmlClass("http://example.test/reg:item"), &*first);
  {
    XmlClassInfo second("Second", "item", kNs, nullptr);
    EXPECT_EQ(FindXmlClass("http://example.test/reg:item"), &second);
    EXPECT_EQ(second.CreateObject(), nullptr);
  }
  // The key went with the second record although the first still lives.
  EXPECT_EQ(FindXmlClass("http://example.test/reg:item"), nullptr);

  // Same namespace, different element: different keys.
  XmlClassInfo other("Other", "other", kNs, nullptr);
  EXPECT_EQ(FindXmlClass("http://example.test/reg:other"), &other);
  EXPECT_EQ(FindXmlClass("http://example.test/reg:item"), nullptr);

  // Creating goes through the record's own factory and not the registry, so it works although the
  // key is gone.
  std::unique_ptr<IXMLSerializableObject> created(first->CreateObject());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(&created->GetClassInfo(), &*first);
}

TEST(XmlClassRegistry, RegistryGoesWithItsLastEntry) {
  // Other records of this program may be alive; work from a known state.
  const size_t before = GetXmlClassRegistry().size();
  {
    XmlClassInfo only("Only", "only", "http://example.test/once", nullptr);
    EXPECT_EQ(GetXmlClassRegistry().size(), before + 1);
  }
  EXPECT_EQ(FindXmlClass("http://example.test/once:only"), nullptr);
  // Skipped when other records are alive, since the registry then never becomes empty.
  if (before == 0) {
    // Deleted and made anew: empty, and still usable.
    EXPECT_TRUE(GetXmlClassRegistry().empty());
    XmlClassInfo again("Again", "again", "http://example.test/once", nullptr);
    EXPECT_EQ(FindXmlClass("http://example.test/once:again"), &again);
  }
}

TEST(XmlClassRegistry, SerialisationClassesAreRegisteredAtStartUp) {
  struct Case {
    const XmlClassInfo& info;
    std::string key;
  };
  const Case cases[] = {
      {XmlVariant::GetStaticClassInfo(), std::string(xmlns::View(xmlns::kTypesNamespace)) + ":variant"},
      {NPREdge::GetStaticClassInfo(), std::string(xmlns::View(xmlns::kNprNamespace)) + ":nprEdge"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.info.qualifiedName, c.key);
    // Compares addresses: the registry must hold the very record the class returns, not an equal
    // one.
    EXPECT_EQ(FindXmlClass(c.key), &c.info);
    std::unique_ptr<IXMLSerializableObject> created(c.info.CreateObject());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(&created->GetClassInfo(), &c.info);
  }
}

}  // namespace
}  // namespace mirova
