// Filter files: which types a schema offers and which attributes it shows.
#include "model/classification/schema_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/classification/schema_attribute.h"
#include "model/classification/schema_type.h"
#include "model/classification/tests/classification_test_support.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::utils::mirova_ustring;

using classification_testing::Owned;

// Types U:Wall (attributes Height, Width, Id), U:Door (Height, Id) and
// U:wall-less Window.
struct Fixture {
  Fixture() {
    for (const char* name : {"U:Wall", "U:Door", "U:Window"}) types.emplace_back(new CSchemaType(mirova_ustring(name)));
    for (const char* name : {"U:Height", "U:Width", "U:Id"})
      attributes.emplace_back(new CSchemaAttribute(mirova_ustring(name)));
  }
  // Looks up by display name, the part after "U:", and gives null for a name the fixture does not
  // have.
  const CSchemaType* Type(const char* display) const {
    for (const auto& type : types)
      if (type->GetDisplayName() == display) return type.get();
    return nullptr;
  }
  const CSchemaAttribute* Attribute(const char* display) const {
    for (const auto& attribute : attributes)
      if (attribute->GetDisplayName() == display) return attribute.get();
    return nullptr;
  }
  std::vector<Owned<CSchemaType>> types;
  std::vector<Owned<CSchemaAttribute>> attributes;
};

// Every type is paired with every attribute in each case, so the table fixes what stays visible as
// well as what is hidden.
TEST(SchemaFilterTest, TextsHideTypesAndAttributes) {
  struct Case {
    const char* name;
    std::string text;
    bool read;
    // A type is offered only if the text names it, so an empty text hides all three.
    const char* hiddenTypes;                  // display names, space separated
    // Attributes are judged apart from the types: Window is hidden in the anonymous block case and
    // still has its Id listed here.
    std::vector<std::string> hiddenAttributes;  // "Type.Attribute"
  };
  // A block after a name lists what that type shows, and an empty one hides nothing. A block
  // without a name works the other way round and hides its attributes for all types. So with "{ Id
  // }" first, Wall loses only Id, while Door with "{ Height }" loses Width and Id.
  const Case cases[] = {
      {"empty", "", true, "Wall Door Window", {}},
      {"only comments", "// Wall\n  // Door\n", true, "Wall Door Window", {}},
      {"one line", "Wall", true, "Door Window", {}},
      {"one line with a line feed", "Wall\n", true, "Door Window", {}},
      {"qualified name", "U:Door\n", true, "Wall Window", {}},
      {"comment after a name", "Wall // the main one\n", true, "Door Window", {}},
      {"a block lists shown attributes", "Wall\n{\nHeight\n}\nDoor\n{\n}\n", true, "Window",
       {"Wall.Width", "Wall.Id"}},
      {"anonymous block at the start", "{\nId\n}\nWall\nDoor\n{\nHeight\n}\n", true, "Window",
       {"Wall.Id", "Door.Width", "Door.Id", "Window.Id"}},
      {"empty line clears the name", "Wall\n\n{\nId\n}\n", true, "Door Window",
       {"Wall.Id", "Door.Id", "Window.Id"}},
      // The text beside the brace is not a type line: the block is Door's.
      {"name and brace on one line", "Door\nWall {\nHeight\n}\n", true, "Wall Window", {"Door.Width", "Door.Id"}},
      {"carriage returns", "Wall\r\n{\r\nHeight\r\n}\r\n", true, "Door Window", {"Wall.Width", "Wall.Id"}},
      {"a block left open is kept", "Wall\n{\nHeight", true, "Door Window", {"Wall.Width", "Wall.Id"}},
      // The empty line clears the name inside the named block: the closing
      // line ends only the anonymous state and the next block is an error.
      {"empty line inside a block", "Wall\n{\nHeight\n\nWidth\n}\nDoor\n{\n}\n", false, "Wall Door Window", {}},
      {"nested opening", "Wall\n{\n{\n}\n", false, "Wall Door Window", {}},
      {"closing without a block", "Wall\n}\n", false, "Wall Door Window", {}},
      {"names are case-sensitive", "wall\n", true, "Wall Door Window", {}},
  };
  const Fixture fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case reads into a new filter, so nothing carries over from the text before.
    Owned<CSchemaFilter> filter(new CSchemaFilter);
    EXPECT_EQ(filter->ReadText(c.text), c.read);
    if (!c.read) {
      // A failed read must not leave half a result: in "Wall\n}\n" the name is already read when
      // the stray brace turns up. With no entries, all types count as hidden and no attributes do.
      EXPECT_TRUE(filter->GetTypeEntries().empty());
      EXPECT_TRUE(filter->GetHiddenAttributes().empty());
    }
    // The spaces at both ends let a name match only as a whole word, including the first and last
    // in the list.
    const std::string hidden = std::string(" ") + c.hiddenTypes + " ";
    for (const auto& type : fixture.types) {
      const std::string display = type->GetDisplayName().ToUtf8();
      EXPECT_EQ(filter->IsTypeHidden(type.get()), hidden.find(" " + display + " ") != std::string::npos) << display;
      for (const auto& attribute : fixture.attributes) {
        const std::string key = display + "." + attribute->GetDisplayName().ToUtf8();
        const bool expected =
            std::find(c.hiddenAttributes.begin(), c.hiddenAttributes.end(), key) != c.hiddenAttributes.end();
        EXPECT_EQ(filter->IsAttributeHidden(type.get(), attribute.get()), expected) << key;
      }
    }
    // Null is not hidden in any case, not even where the text hides all types, or Id for all of
    // them.
    EXPECT_FALSE(filter->IsTypeHidden(nullptr));
    EXPECT_FALSE(filter->IsAttributeHidden(nullptr, fixture.Attribute("Id")));
  }
}

TEST(SchemaFilterTest, FilesLoadOrLeaveNoFilter) {
  mirova::testing::TempDir dir;
  const mirova_ustring good((dir / "good.filter").string());
  const mirova_ustring bad((dir / "bad.filter").string());
  // The text ends at the brace with no line feed, so the last line must be handled without one.
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "good.filter", "Wall\n{\nHeight\n}"));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "bad.filter", "}\n"));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "empty.filter", ""));
  Owned<CSchemaFilter> filter(CSchemaFilter::Load(good));
  ASSERT_NE(filter, nullptr);
  // The entry for Wall holds the one attribute named in its block, Height.
  EXPECT_EQ(filter->GetTypeEntries().at(u"Wall").size(), 1u);
  // A text that cannot be read and a file that is not there both end in null, so the caller cannot
  // tell them apart by the result.
  EXPECT_EQ(CSchemaFilter::Load(bad), nullptr);
  EXPECT_EQ(CSchemaFilter::Load(mirova_ustring((dir / "missing").string())), nullptr);
  Owned<CSchemaFilter> empty(CSchemaFilter::Load(mirova_ustring((dir / "empty.filter").string())));
  // An empty file is a valid filter that hides all types, which is not the same as having no
  // filter.
  EXPECT_NE(empty, nullptr);

  // Copies and swaps carry both tables.
  Owned<CSchemaFilter> copy(static_cast<CSchemaFilter*>(filter->Clone()));
  EXPECT_EQ(copy->GetTypeEntries(), filter->GetTypeEntries());
  // The swap goes both ways: the copy takes over the empty tables, and the formerly empty filter
  // gets Wall's entry. The original is compared last to show that it was not touched through the
  // copy.
  copy->Swap(empty.get());
  EXPECT_TRUE(copy->GetTypeEntries().empty());
  EXPECT_EQ(empty->GetTypeEntries(), filter->GetTypeEntries());
}

}  // namespace
