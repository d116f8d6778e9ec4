/*
 * Checks the stored bytes of entities, attributes and attribute containers across save
 * generations, and that damaged streams are refused. A typical test builds objects, turns them
 * into a byte string with Store, erases them, and reads the bytes back with Load. The format comes
 * from scoped settings and not from arguments, so a Generation object has to stay alive over both
 * writing and reading. Entities on the stack are not erased themselves; their containers are
 * erased by hand, as are the objects that were read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/attribute.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;
using testentities::IdEntity;

// Writes with one save generation and reads under its version map.
struct Generation {
  explicit Generation(int32_t code) : generation(code), versions(code) {}
  ScopedGeneration generation;
  // Declared after generation, so it is set up second and undone first.
  ScopedFormatVersions versions;
};

// Accepts null, so a pointer that a read never filled in can be passed without a check.
void EraseAll(std::initializer_list<CEntity*> entities) {
  for (CEntity* entity : entities)
    if (entity != nullptr) entity->Erase();
}

std::string Hex(const std::string& bytes) {
  std::string hex;
  // The unsigned type matters: a signed 0xFF shifted right would give a negative index. The high
  // half comes first, so 0x1A becomes "1a", the same lower-case form that the Python encoder
  // prints.
  for (unsigned char byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
  return hex;
}

TEST(EntitySerializeTest, BaseFieldsWrittenByGeneration) {
  struct Case {
    int32_t generation;
    uint64_t id;
    std::string bytes;
  };
  // Two zero bytes stand for the absent attribute container. The id 5 leaves no bytes at 16000,
  // while 17000 adds one byte even for id 0. At 21000 the id 0x0102 becomes 03 02 01: the 03 has
  // one bit set for each of the two bytes after it, which run from low to high. Literals
  // containing zero bytes pass their length, because std::string would otherwise stop at the first
  // zero.
  const Case cases[] = {
      {3000, 0, ""},
      {4000, 0, std::string("\0\0", 2)},
      {16000, 5, std::string("\0\0", 2)},
      {17000, 0, std::string("\0\0\0", 3)},
      {21000, 0x0102, std::string("\0\0\x03\x02\x01", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.generation);
    Generation generation(c.generation);
    IdEntity entity;
    entity.SetPersistentId(c.id);
    EXPECT_EQ(Store([&](CArchive& archive) { entity.Serialize(archive); }), c.bytes);
  }
}

// "Z" follows the base fields, to show where reading stopped.
TEST(EntitySerializeTest, BaseFieldsReadByClassVersion) {
  struct Case {
    int32_t version;
    std::string bytes;
    uint64_t id;
  };
  // Version 1 has four bytes that are read past, version 2 has nothing, and version 3 has just the
  // container reference. Version 4 adds an id of eight bytes, low byte first, and version 5 the
  // compact form, where 01 2A gives 42.
  const Case cases[] = {
      {1, "\x01\x02\x03\x04Z", 7},
      {2, "Z", 7},
      {3, std::string("\0\0Z", 3), 7},
      {4, std::string("\0\0\x01\x02\x03\x04\x05\x06\x07\x08Z", 11), 0x0807060504030201},
      {5, std::string("\0\0\x01\x2AZ", 5), 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ScopedFormatVersions versions(kNewestFileGeneration, {{"CEntity", c.version}});
    IdEntity entity;
    // A preset id shows whether reading touched it: versions 1 to 3 carry no id and must leave the
    // 7 in place.
    entity.SetPersistentId(7);
    char next = 0;
    Load(c.bytes, [&](CArchive& archive) {
      entity.Serialize(archive);
      // Reading one byte more proves that the entity consumed exactly its own fields; one too many
      // or too few and next would not be 'Z'.
      archive.Read(&next, 1);
    });
    EXPECT_EQ(next, 'Z');
    EXPECT_EQ(entity.GetPersistentId(), c.id);
    EXPECT_EQ(entity.GetAttributeContainer(), nullptr);
  }
}

// Two entities, one dictionary held by both, and a dictionary nested in it.
TEST(EntitySerializeTest, EntitiesWithSharedAndNestedDictionariesReadBack) {
  Generation generation(20000);
  auto* shared = new CAttributeNamed(u"Shared");
  shared->SetValue(u"text", CTypedValue("abc"));
  shared->SetValue(u"list", CTypedValue(std::vector<CTypedValue>{CTypedValue(1), CTypedValue(2.5)}));
  auto* nested = new CAttributeNamed(u"Nested");
  nested->SetValue(u"n", CTypedValue(3));
  nested->SetSystemFlag(1);
  shared->AddAttribute(nested);
  CEntity first, second;
  first.AddAttribute(shared);
  second.AddAttribute(new CAttributeNamed(u"Own"));
  // The shared dictionary is the second entry here, after one that belongs to this entity alone,
  // so the reader meets it first through the other entity.
  second.AddAttribute(shared);
  const std::string bytes = Store([&](CArchive& archive) {
    archive.WriteObject(&first);
    archive.WriteObject(&second);
  });

  CEntity* a = nullptr;
  CEntity* b = nullptr;
  Load(bytes, [&](CArchive& archive) { archive >> a >> b; });
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a->GetAttributeContainer(), nullptr);
  EXPECT_EQ(a->GetAttributeContainer()->GetParent(), a);
  auto* readShared = static_cast<CAttributeNamed*>(a->FindAttribute(EntityType::kAttributeNamed, u"Shared"));
  ASSERT_NE(readShared, nullptr);
  // Pointer equality is the point: the second mention in the stream must resolve to the object
  // already read, not to an equal duplicate.
  EXPECT_EQ(b->FindAttribute(EntityType::kAttributeNamed, u"Shared"), readShared);
  EXPECT_EQ(readShared->GetUseCount(), 2);
  // A dictionary has a single parent although two containers hold it. The container read last,
  // that of b, is the one it reports.
  EXPECT_EQ(readShared->GetParent(), b->GetAttributeContainer());
  EXPECT_EQ(readShared->GetValue(u"text").GetString(), mirova_ustring(u"abc"));
  CTypedValue::ArrayBlock* list = readShared->GetValue(u"list").GetArray();
  EXPECT_EQ(list->GetData().size(), 2u);
  // GetArray hands out a counted reference, so it is released once the size has been checked.
  list->Release();
  auto* readNested = static_cast<CAttributeNamed*>(readShared->FindAttributeOfType(EntityType::kAttributeNamed));
  ASSERT_NE(readNested, nullptr);
  EXPECT_EQ(readNested->GetUseCount(), 1);
  EXPECT_EQ(readNested->GetSystemFlag(), 1u);
  EXPECT_EQ(readNested->GetValue(u"n").GetInt(), 3);
  EXPECT_EQ(b->GetAttributeContainer()->GetCount(), 2);
  EraseAll({a, b});
  // Both entities live on the stack, so just their containers are erased here.
  first.GetAttributeContainer()->Erase();
  second.GetAttributeContainer()->Erase();
}

TEST(EntitySerializeTest, DamagedAttributeStructuresAreRefused) {
  // A container named by a second entity: containers belong to one entity.
  CEntity original;
  original.AddAttribute(new CAttributeNamed(u"D"));
  CEntity sharing(original);  // shares the container, as undo copies do
  const std::string twoHolders = Store([&](CArchive& archive) {
    archive.WriteObject(&original);
    archive.WriteObject(&sharing);
  });
  CEntity* first = nullptr;
  EXPECT_EQ(CauseOf(twoHolders,
                    [&](CArchive& archive) {
                      CEntity* second = nullptr;
                      archive >> first >> second;
                    }),
            CArchiveException::genericException);
  // The first entity was complete before the second one failed, so it still has to be erased.
  EraseAll({first});
  // Erased once only, since sharing points at the same container.
  original.GetAttributeContainer()->Erase();

  // A dictionary whose own container names it: class CAttributeNamed (index
  // 1), the dictionary (2), class CAttributeContainer (3), the container (4),
  // then a reference to object 2.
  std::string cycle("\xFF\xFF\x01\x00\x0F\x00", 6);
  cycle += "CAttributeNamed";
  cycle += std::string("\xFF\xFF\x00\x00\x13\x00", 6) + "CAttributeContainer";
  // Three zero bytes are the container's own base fields, with no container and no id. Then 02 00,
  // low byte first, is the first list entry: the dictionary that is still being read.
  cycle += std::string("\x00\x00\x00\x02\x00", 5);
  EXPECT_EQ(CauseOf(cycle,
                    [](CArchive& archive) {
                      CEntity* entity = nullptr;
                      archive >> entity;
                    }),
            CArchiveException::genericException);

  // Dictionaries nested far deeper than any model needs.
  Generation generation(20000);
  auto* top = new CAttributeNamed(u"0");
  CAttributeNamed* inner = top;
  // Builds a chain of 300 dictionaries, "0" to "299", each holding the next. Writing such a chain
  // succeeds; it is the reader that refuses the depth.
  for (int i = 1; i < 300; ++i) {
    auto* next = new CAttributeNamed(mirova_ustring(std::to_string(i)));
    inner->AddAttribute(next);
    inner = next;
  }
  const std::string deep = Store([&](CArchive& archive) { archive.WriteObject(top); });
  top->Erase();
  EXPECT_EQ(CauseOf(deep,
                    [](CArchive& archive) {
                      CEntity* entity = nullptr;
                      archive >> entity;
                    }),
            CArchiveException::genericException);

  // Every cut of a valid stream fails cleanly (the sanitizer build checks
  // that nothing read before the cut is left behind).
  CEntity holder;
  auto* outer = new CAttributeNamed(u"Outer");
  outer->SetValue(u"k", CTypedValue("v"));
  outer->AddAttribute(new CAttributeNamed(u"Inner"));
  holder.AddAttribute(outer);
  holder.AddAttribute(new CAttribute);
  const std::string whole = Store([&](CArchive& archive) { archive.WriteObject(&holder); });
  holder.GetAttributeContainer()->Erase();
  // Runs through every proper prefix, from the empty stream to one byte short of the whole. Each
  // must end in an exception, so a cause of -1 fails the test.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_NE(CauseOf(whole.substr(0, length),
                      [](CArchive& archive) {
                        CEntity* entity = nullptr;
                        archive >> entity;
                        // Reached only when a cut stream reads without an exception; the object is
                        // then erased so that a failing test doesn't leak as well.
                        EraseAll({entity});
                      }),
              -1);
  }
}

TEST(EntitySerializeTest, LegacyGeolocationNamesByGeneration) {
  for (int32_t code : {15000, 16000}) {
    SCOPED_TRACE(code);
    Generation generation(code);
    CEntity holder;
    auto* snapshot = new CAttributeNamed(u"Location Snapshot");
    snapshot->SetValue(u"Location Terrain", CTypedValue(1));
    holder.AddAttribute(snapshot);
    const std::string bytes = Store([&](CArchive& archive) { archive.WriteObject(&holder); });
    holder.GetAttributeContainer()->Erase();
    // Searches the raw stream, where names are stored as UTF-16, hence two bytes for each
    // character.
    const auto contains = [&](const char16_t* text) {
      const mirova_ustring name(text);
      return bytes.find(std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2)) != std::string::npos;
    };
    EXPECT_EQ(contains(u"Pelmar Earth Snapshot"), code == 15000);
    EXPECT_EQ(contains(u"Pelmar Earth Terrain"), code == 15000);
    EXPECT_EQ(contains(u"Location Snapshot"), code == 16000);

    CEntity* read = nullptr;
    Load(bytes, [&](CArchive& archive) { archive >> read; });
    ASSERT_NE(read, nullptr);
    // The lookup uses the current name for both generations, so the older names written at 15000
    // must be turned back while reading.
    auto* back = static_cast<CAttributeNamed*>(read->FindAttribute(EntityType::kAttributeNamed, u"Location Snapshot"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValue(u"Location Terrain").GetInt(), 1);
    read->Erase();
  }
}

// Unsaved dictionaries leave no trace; the container still ends its list.
TEST(EntitySerializeTest, ContainerWritesOnlyWhatShouldBeSaved) {
  struct Case {
    int32_t generation;
    bool parametricWritten;
  };
  // The dictionary with this reserved name is skipped at 6000 and written at 7000, although
  // nothing marks it as unsaved.
  for (const Case& c : {Case{6000, false}, Case{7000, true}}) {
    SCOPED_TRACE(c.generation);
    Generation generation(c.generation);
    CEntity holder;
    auto* hidden = new CAttributeNamed(u"Hidden");
    hidden->SetPersistent(0);
    holder.AddAttribute(hidden);
    holder.AddAttribute(new CAttributeNamed(u"Parametric_Attributes"));
    CAttributeContainer* container = holder.GetAttributeContainer();
    // Serialize is called directly and not through WriteObject, so no class record for the
    // container precedes its fields. That is why four zero bytes can be the entire output.
    const std::string bytes = Store([&](CArchive& archive) { container->Serialize(archive); });
    if (c.parametricWritten) {
      EXPECT_NE(bytes.find("CAttributeNamed"), std::string::npos);
    } else {
      EXPECT_EQ(bytes, std::string(4, '\0'));  // no container of its own, then the end of the list
    }
    // The archive writes the class record before the object gets its turn, so an unsaved
    // dictionary written directly still leaves that record, with no fields after it.
    EXPECT_EQ(Store([&](CArchive& archive) { archive.WriteObject(hidden); }),
              std::string("\xFF\xFF\x01\x00\x0F\x00", 6) + "CAttributeNamed");
    container->Erase();
  }
}

// An independent encoder of the stored form of a dictionary written as an
// object: the class record, the entity and attribute fields, the name, the
// keys with their typed values, the end mark and, from 7000, the system flag.
const char kDictionaryEncoder[] = R"(
import struct, sys
def text(t):
    b = t.encode("utf-16-le")
    return b"\xff" + struct.pack("<H", 0xfffe) + struct.pack("<B", len(t)) + b
generation = int(sys.stdin.read())
out = struct.pack("<HHH", 0xffff, 1, 15) + b"CAttributeNamed"
out += struct.pack("<H", 0)          # no attribute container
out += struct.pack("<i", 0)          # the attribute's stored use count
out += text("Dict")
out += text("a") + struct.pack("<B", 10) + text("hello")
out += text("b") + struct.pack("<Bd", 6, 2.5)
out += text("c") + struct.pack("<Bi", 11, 2) + struct.pack("<Bi", 4, -7) + struct.pack("<B", 10) + text("x")
out += text("")
if generation >= 7000:
    out += struct.pack("<I", 1)
print(out.hex())
)";

TEST(EntitySerializeTest, DictionaryBytesMatchAnIndependentEncoder) {
  for (int32_t code : {6000, 7000}) {
    SCOPED_TRACE(code);
    // The encoder takes the generation from its standard input. The result is empty when the
    // script could not be run, and the comparison would then have nothing to go by.
    auto expected = mirova::testing::RunPython(kDictionaryEncoder, std::to_string(code));
    ASSERT_TRUE(expected.has_value());
    Generation generation(code);
    auto* dictionary = new CAttributeNamed(u"Dict");
    // Keys are set as c, b, a while the encoder emits a, b, c, so this also checks that they are
    // stored in sorted order. The list becomes tag 11 and count 2, then 4 with -7 and 10 with "x".
    dictionary->SetValue(u"c", CTypedValue(std::vector<CTypedValue>{CTypedValue(-7), CTypedValue("x")}));
    dictionary->SetValue(u"b", CTypedValue(2.5));
    dictionary->SetValue(u"a", CTypedValue("hello"));
    dictionary->SetSystemFlag(1);
    const std::string bytes = Store([&](CArchive& archive) { archive.WriteObject(dictionary); });
    // Python's print ends its output with a newline, so one is added to the hex text.
    EXPECT_EQ(Hex(bytes) + "\n", *expected);
    dictionary->Erase();

    CEntity* read = nullptr;
    Load(bytes, [&](CArchive& archive) { archive >> read; });
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetType(), EntityType::kAttributeNamed);
    auto* back = static_cast<CAttributeNamed*>(read);
    EXPECT_EQ(back->GetName(), mirova_ustring(u"Dict"));
    EXPECT_EQ(back->GetValue(u"b").AsDouble(), 2.5);
    // At 6000 the flag was never written, so it reads back as 0 although the dictionary had it set
    // to 1.
    EXPECT_EQ(back->GetSystemFlag(), code >= 7000 ? 1u : 0u);
    // The dictionary was written as a bare object and no container holds it, so its use count
    // stays at zero.
    EXPECT_EQ(back->GetUseCount(), 0);
    read->Erase();
  }
}

}  // namespace
