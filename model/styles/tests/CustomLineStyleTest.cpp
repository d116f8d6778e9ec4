// Line styles: refusals of their setters, copies, their stored records in
// each generation, and what the validity check finds and mends.
#include "model/styles/custom_line_style.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/tests/ChangeCounter.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"
#include "testsupport/TestSupport.h"

namespace {

using testentities::ChangeCounter;
using mirova::gl::LineStipplePattern;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Lets unique_ptr end an entity through Erase() instead of delete, also when an exception leaves
// the scope early.
struct CustomLineStyleEraseEntity {
  void operator()(CEntity* entity) const { entity->Erase(); }
};
using StylePtr = std::unique_ptr<CCustomLineStyle, CustomLineStyleEraseEntity>;

const CColor kTeal(10, 20, 30, 255);

// The reference style of these tests. Its values differ from the defaults, so a field lost in a
// copy or a record shows up: width 2.5 against 0.0, scale 0.5 against 1.0. The space in "12.0,
// -6.0" matters, as a stipple with other spacing counts as a different one.
StylePtr Mine(uint8_t mutability = 1) {
  return StylePtr(
      new CCustomLineStyle(mutability, u"Mine", CLineWidth(2.5), CLineStipple(mirova_ustring(u"12.0, -6.0")), 0.5, kTeal));
}

// A setter's return value tells whether the value was accepted, not whether something changed:
// setting the same colour on an editable style returns true and posts nothing, while width 0
// returns false and posts nothing.
TEST(CustomLineStyleTest, SettersRefuseReadOnlyStylesAndBadValuesAndAnnounceOnlyChanges) {
  struct Case {
    const char* what;
    std::function<bool(CCustomLineStyle&)> set;
    bool accepted;  // by a style that can be edited
    bool changes;
    std::function<bool(const CCustomLineStyle&)> after;
  };
  // The two numeric setters have different limits: widths 0, -1 and NaN are refused, while the
  // scale refuses 0 but takes -2.0.
  const Case cases[] = {
      {"new colour", [](CCustomLineStyle& s) { return s.SetColor(CColor(1, 2, 3, 255)); }, true, true,
       [](const CCustomLineStyle& s) { return s.GetColor() == CColor(1, 2, 3, 255); }},
      {"same colour", [](CCustomLineStyle& s) { return s.SetColor(kTeal); }, true, false, nullptr},
      {"new stipple", [](CCustomLineStyle& s) { return s.SetStipple(CLineStipple(uint16_t{0x3333})); }, true, true,
       [](const CCustomLineStyle& s) { return s.GetStipple() == CLineStipple(uint16_t{0x3333}); }},
      // Only the spacing differs: another definition all the same.
      {"respaced stipple", [](CCustomLineStyle& s) { return s.SetStipple(CLineStipple(mirova_ustring(u"12.0,-6.0"))); },
       true, true, [](const CCustomLineStyle& s) { return s.GetStipple().GetSourceText() == "12.0,-6.0"; }},
      {"same stipple", [](CCustomLineStyle& s) { return s.SetStipple(CLineStipple(mirova_ustring(u"12.0, -6.0"))); },
       true, false, nullptr},
      {"new width", [](CCustomLineStyle& s) { return s.SetWidth(3.0); }, true, true,
       [](const CCustomLineStyle& s) { return s.GetWidth().GetWidth() == 3.0; }},
      {"same width", [](CCustomLineStyle& s) { return s.SetWidth(CLineWidth(2.5)); }, true, false, nullptr},
      {"width 0", [](CCustomLineStyle& s) { return s.SetWidth(0.0); }, false, false, nullptr},
      {"width -1", [](CCustomLineStyle& s) { return s.SetWidth(-1.0); }, false, false, nullptr},
      {"width NaN", [](CCustomLineStyle& s) { return s.SetWidth(std::nan("")); }, false, false, nullptr},
      {"new scale", [](CCustomLineStyle& s) { return s.SetStippleScale(-2.0); }, true, true,
       [](const CCustomLineStyle& s) { return s.GetStippleScale() == -2.0; }},
      {"same scale", [](CCustomLineStyle& s) { return s.SetStippleScale(0.5); }, true, false, nullptr},
      {"scale 0", [](CCustomLineStyle& s) { return s.SetStippleScale(0.0); }, false, false, nullptr},
  };
  // 0 is the read-only value; 7 checks that editing depends on the value being nonzero rather than
  // on it being 1.
  for (const uint8_t mutability : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", mutability " << int{mutability});
      StylePtr style = Mine(mutability);
      const StylePtr before = Mine(mutability);
      ChangeCounter counter;
      const bool editable = mutability != 0;
      // With mutability 0 even a good value is refused: "new colour" then expects false, no notice
      // and a style equal to the untouched one. With 1 or 7 it expects true, one notice and the
      // new colour.
      EXPECT_EQ(c.set(*style), editable && c.accepted);
      const bool changed = editable && c.changes;
      EXPECT_EQ(counter.count, changed ? 1 : 0);
      if (changed) {
        EXPECT_TRUE(c.after(*style));
      } else {
        EXPECT_TRUE(style->IsEqual(*before));
      }
    }
  }
}

TEST(CustomLineStyleTest, CopiesComparisonAndSwap) {
  const StylePtr mine = Mine();
  mine->SetPersistentId(41);
  // A default style has width 0.0, unlike CLineWidth::Default() with its 1.0, and mutability 0,
  // which makes it read-only.
  const CCustomLineStyle defaulted;
  EXPECT_TRUE(defaulted.GetName().empty());
  EXPECT_TRUE(defaulted.GetStipple() == CLineStipple());
  EXPECT_EQ(defaulted.GetStippleScale(), 1.0);
  EXPECT_EQ(defaulted.GetWidth().GetWidth(), 0.0);
  EXPECT_EQ(defaulted.GetColor().GetPacked(), 0u);
  EXPECT_EQ(defaulted.GetMutability(), 0);
  EXPECT_EQ(defaulted.GetType(), EntityType::kCustomLineStyle);
  EXPECT_EQ(CLineWidth::Default().GetWidth(), 1.0);

  // Each differs from Mine in one field.
  const StylePtr variants[] = {
      Mine(0),
      StylePtr(new CCustomLineStyle(1, u"mine", CLineWidth(2.5), mine->GetStipple(), 0.5, kTeal)),
      StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(2.0), mine->GetStipple(), 0.5, kTeal)),
      StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(2.5), CLineStipple(mirova_ustring(u"12.0,-6.0")), 0.5, kTeal)),
      StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(2.5), mine->GetStipple(), 0.75, kTeal)),
      StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(2.5), mine->GetStipple(), 0.5, CColor(10, 20, 30, 254))),
  };
  // Equality is strict: a name differing in case, a definition differing by one space or an alpha
  // of 254 against 255 is enough to make two styles unequal.
  for (const StylePtr& variant : variants) EXPECT_FALSE(mine->IsEqual(*variant));

  const StylePtr clone(static_cast<CCustomLineStyle*>(mine->Clone()));
  EXPECT_TRUE(clone->IsEqual(*mine));
  // CopyAs replaces the name and mutability and keeps the drawing fields. The copy starts with
  // persistent id 0 although its source has 41.
  const StylePtr renamed(mine->CopyAs(u"Other", 0));
  EXPECT_EQ(renamed->GetName().ToUtf8(), "Other");
  EXPECT_EQ(renamed->GetMutability(), 0);
  EXPECT_TRUE(renamed->GetStipple() == mine->GetStipple());
  EXPECT_EQ(renamed->GetStippleScale(), 0.5);
  EXPECT_EQ(renamed->GetWidth().GetWidth(), 2.5);
  EXPECT_EQ(renamed->GetColor(), kTeal);
  EXPECT_EQ(renamed->GetPersistentId(), 0u);

  // Assignment takes the style's fields, not its identity.
  StylePtr assigned(new CCustomLineStyle);
  assigned->SetPersistentId(9);
  *assigned = *mine;
  EXPECT_TRUE(assigned->IsEqual(*mine));
  EXPECT_EQ(assigned->GetPersistentId(), 9u);

  // Undo swaps everything, the persistent id included.
  assigned->Swap(renamed.get());
  // Before the swap assigned held Mine's fields with id 9 and renamed held "Other" with id 0;
  // afterwards each has what the other had.
  EXPECT_EQ(assigned->GetName().ToUtf8(), "Other");
  EXPECT_EQ(assigned->GetPersistentId(), 0u);
  EXPECT_TRUE(renamed->IsEqual(*mine));
  EXPECT_EQ(renamed->GetPersistentId(), 9u);
}

// The records Python's struct writes for Mine (persistent id 0x1234): a line
// per generation, in the order of kGenerations.
const int32_t kGenerations[] = {3000, 16000, 18000, 19000, 20000, 21000};

// Builds the expected bytes apart from the archive code, so that a mistake shared by writing and
// reading cannot hide. A text is FF FE FF, a one-byte character count and UTF-16 little endian;
// base is the five bytes 00 00 03 34 12, the id 0x1234 with its low byte first. Generations 18000
// and 19000 hold base twice, 20000 and 21000 once. The 21000 record ends in four colour bytes and
// the mutability where 19000 and 20000 have the double 1.0.
std::vector<std::string> CustomLineStylePythonRecords() {
  const auto output = mirova::testing::RunPython(R"(
import struct
def text(s):
    return b'\xff\xfe\xff' + struct.pack('<B', len(s)) + s.encode('utf-16-le')
no_container = struct.pack('<H', 0)
base = no_container + struct.pack('<BBB', 0b11, 0x34, 0x12)
fields = text('Mine') + text('12.0, -6.0') + struct.pack('<dd', 2.5, 0.5)
for record in [b'', no_container * 2, base * 2,
               base * 2 + fields + struct.pack('<d', 1.0),
               base + fields + struct.pack('<d', 1.0),
               base + fields + struct.pack('<BBBBB', 10, 20, 30, 255, 1)]:
    print(record.hex() or '-')
)");
  std::vector<std::string> records;
  if (!output) return records;
  std::istringstream lines(*output);
  std::string hex;
  // Reading by >> skips blank lines, so the empty record of generation 3000 is printed as "-" to
  // keep its place in the list.
  while (lines >> hex) {
    std::string bytes;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    records.push_back(bytes);
  }
  return records;
}

// The scope has to last through Load, since Serialize picks the record layout by the versions in
// force. Reading starts from a default style, so a field absent from the record shows up with its
// default value. The versions argument can override the schema of single classes.
StylePtr CustomLineStyleRead(const std::string& bytes, int32_t generation,
              std::initializer_list<std::pair<const char*, int32_t>> versions = {}) {
  ScopedFormatVersions scope(generation, versions);
  StylePtr style(new CCustomLineStyle);
  Load(bytes, [&](CArchive& archive) { style->Serialize(archive); });
  return style;
}

TEST(CustomLineStyleTest, RecordsOfEachGenerationAndTheirReading) {
  const std::vector<std::string> expected = CustomLineStylePythonRecords();
  ASSERT_EQ(expected.size(), std::size(kGenerations));
  const StylePtr mine = Mine();
  mine->SetPersistentId(0x1234);
  for (size_t index = 0; index < std::size(kGenerations); ++index) {
    const int32_t generation = kGenerations[index];
    SCOPED_TRACE(generation);
    std::string bytes;
    {
      ScopedGeneration scope(generation);
      bytes = Store([&](CArchive& archive) { mine->Serialize(archive); });
    }
    EXPECT_EQ(bytes, expected[index]);
    // Records before 19000 consist of entity parts alone or of nothing, so there are no style
    // fields to compare.
    if (generation < 19000) continue;

    const StylePtr read = CustomLineStyleRead(bytes, generation);
    EXPECT_EQ(read->GetPersistentId(), 0x1234u);
    if (generation >= 21000) {
      EXPECT_TRUE(read->IsEqual(*mine));
    } else {
      // Colour and mutability are not stored before 21000.
      EXPECT_EQ(read->GetColor().GetPacked(), 0u);
      EXPECT_EQ(read->GetMutability(), 0);
      // Name, width, stipple and scale survive; mutability 0 means that a style read from
      // generation 19000 or 20000 comes back read-only.
      const StylePtr expectedRead(new CCustomLineStyle(0, u"Mine", CLineWidth(2.5), mine->GetStipple(), 0.5, CColor()));
      EXPECT_TRUE(read->IsEqual(*expectedRead));
    }
  }
}

TEST(CustomLineStyleTest, OlderSchemasReadWhatTheyHold) {
  // Stored directly after the record: if Serialize reads too few or too many bytes, this value
  // comes back wrong.
  const std::string sentinel = mirova::serialization::testing::Int32(0x5A5A5A5A);
  auto base = [](int32_t generation) {
    ScopedGeneration scope(generation);
    return Store([&](CArchive& archive) {
      CEntity entity;
      entity.Serialize(archive);
    });
  };
  auto text = [](const mirova_ustring& value) { return Store([&](CArchive& archive) { archive << value; }); };
  // Sets the schema of CCustomLineStyle apart from the generation, so that older field layouts can
  // be read on their own.
  auto readAll = [&](const std::string& bytes, int32_t generation, int32_t version, StylePtr& style) {
    ScopedFormatVersions scope(generation, {{"CCustomLineStyle", version}});
    style.reset(new CCustomLineStyle);
    int32_t after = 0;
    Load(bytes, [&](CArchive& archive) {
      style->Serialize(archive);
      archive >> after;
    });
    EXPECT_EQ(after, 0x5A5A5A5A) << "the record is read whole";
  };

  // Schema 1: a 16-bit pattern and no scale.
  StylePtr style;
  // The low eight bits are set and the high eight clear, which is read as a dash of 8 and a gap of
  // 8: "8.0,-8.0". This schema stores no scale, so the default 1.0 remains.
  const uint16_t bits = 0x00FF;
  readAll(base(19000) + base(19000) + text(u"Old") + std::string(reinterpret_cast<const char*>(&bits), 2) +
              mirova::serialization::testing::Doubles({3.0}) + sentinel,
          19000, 1, style);
  EXPECT_EQ(style->GetName().ToUtf8(), "Old");
  EXPECT_EQ(style->GetStipple().GetPatternKey(), LineStipplePattern(0x00FF));
  EXPECT_EQ(style->GetStipple().GetSourceText().ToUtf8(), "8.0,-8.0");
  EXPECT_EQ(style->GetWidth().GetWidth(), 3.0);
  EXPECT_EQ(style->GetStippleScale(), 1.0);

  // Schema 3: the trailing double is skipped, colour and mutability stay 0.
  readAll(base(20000) + text(u"Mid") + text(u"4,-2") + mirova::serialization::testing::Doubles({1.5, 2.0, 99.0}) +
              sentinel,
          20000, 3, style);
  // The doubles are width 1.5, scale 2.0 and the skipped 99.0; left unread, the last would be
  // taken for the start of the sentinel.
  EXPECT_TRUE(style->GetStipple() == CLineStipple(mirova_ustring(u"4,-2")));
  EXPECT_EQ(style->GetStippleScale(), 2.0);
  EXPECT_EQ(style->GetColor().GetPacked(), 0u);
  EXPECT_EQ(style->GetMutability(), 0);

  // A record that ends early is an archive error.
  EXPECT_EQ(CauseOf(base(20000) + text(u"Mid"),
                    [&](CArchive& archive) {
                      // The bytes stop after the name, so reading the definition runs out of data.
                      // The temporary StylePtr erases the style while the exception passes.
                      ScopedFormatVersions scope(20000);
                      StylePtr(new CCustomLineStyle)->Serialize(archive);
                    }),
            CArchiveException::endOfFile);
}

// Generation 19000 stores the entity part twice, so the attribute container is met two times on
// reading. The second time must lead to the same container, still parented to the style and
// holding its attribute.
TEST(CustomLineStyleTest, TheRepeatedEntityRecordKeepsTheStylesDictionary) {
  const StylePtr mine = Mine();
  mine->AddAttribute(new CAttributeNamed(u"Notes"));
  std::string bytes;
  {
    ScopedGeneration scope(19000);
    bytes = Store([&](CArchive& archive) { mine->Serialize(archive); });
  }
  const StylePtr read = CustomLineStyleRead(bytes, 19000);
  ASSERT_NE(read->FindAttribute(EntityType::kAttributeNamed, u"Notes"), nullptr);
  EXPECT_EQ(read->GetAttributeContainer()->GetParent(), read.get());
  EXPECT_TRUE(read->GetName() == "Mine");

  // The second record must name the first one's container: another
  // container, or one where the first had none, is damaged data.
  auto record = [](bool firstHasOne, bool secondHasOne) {
    // Two separate entities supply the two halves of one record. With an attribute in both, the
    // containers are distinct objects, which is the first kind of damage.
    ScopedGeneration scope(19000);
    CEntity first, second;
    if (firstHasOne) first.AddAttribute(new CAttributeNamed(u"D"));
    if (secondHasOne) second.AddAttribute(new CAttributeNamed(u"D"));
    const std::string bytes = Store([&](CArchive& archive) {
      first.Serialize(archive);
      second.Serialize(archive);
    });
    for (CEntity* entity : {&first, &second})
      if (entity->GetAttributeContainer() != nullptr) entity->GetAttributeContainer()->Erase();
    return bytes;
  };
  // The third pair covers the reverse mismatch, a container in the first part that the second
  // leaves out.
  for (const auto& [first, second] : {std::pair{true, true}, std::pair{false, true}, std::pair{true, false}}) {
    EXPECT_EQ(CauseOf(record(first, second),
                      [](CArchive& archive) {
                        ScopedFormatVersions scope(19000);
                        StylePtr style(new CCustomLineStyle);
                        style->Serialize(archive);
                      }),
              CArchiveException::genericException);
  }
}

// Checks each case in both modes: reporting must leave a faulty style untouched and post nothing,
// repairing must mend it, post one notice and pass a second check.
TEST(CustomLineStyleTest, ValidityFindsAndMendsEachFault) {
  testentities::TestModel model;
  struct Case {
    const char* what;
    // Scale 0 and width -1 cannot come in through the setters, which refuse them, so these cases
    // assign a newly constructed style. Assignment keeps the persistent id, without which the
    // check would not reach these fields.
    std::function<void(CCustomLineStyle&)> damage;
    const char* message;  // null: valid
    std::function<bool(const CCustomLineStyle&)> mended;
  };
  // Width 0 passes the check although SetWidth(0.0) refuses it; a default style has that width. A
  // width of -1 is mended to 1.0, not to 0.
  const Case cases[] = {
      {"empty name", [](CCustomLineStyle& s) { s = *StylePtr(s.CopyAs(u"", 1)); }, "The Dash Pattern name (%d) is empty",
       [](const CCustomLineStyle& s) { return s.GetName() == "Unnamed Line Style"; }},
      {"zero stipple", [](CCustomLineStyle& s) { s.SetStipple(CLineStipple(uint16_t{0})); },
       "Dash Pattern Mine has an invalid definition",
       [](const CCustomLineStyle& s) {
         return s.GetStipple().GetSourceText() == "-16.0" && s.GetStipple().GetDashArrayText() == "[ 1 0 ] 0" &&
                s.GetStipple().GetDashLengths() == std::vector<float>{1, 0} &&
                s.GetStipple().GetPatternKey() == CLineStipple::DefaultPattern();
       }},
      // An unparsable definition leaves the same empty stipple.
      {"bad definition", [](CCustomLineStyle& s) { s.SetStipple(CLineStipple(mirova_ustring(u"12, x"))); },
       "Dash Pattern Mine has an invalid definition",
       [](const CCustomLineStyle& s) { return s.GetStipple().GetSourceText() == "-16.0"; }},
      {"scale 0", [](CCustomLineStyle& s) { s = *StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(2.5), CLineStipple(), 0.0, kTeal)); },
       "Dash Pattern Mine has an invalid length multiplier of 0.000000",
       [](const CCustomLineStyle& s) { return s.GetStippleScale() == 1.0; }},
      {"width -1", [](CCustomLineStyle& s) { s = *StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(-1.0), CLineStipple(), 0.5, kTeal)); },
       "Dash Pattern Mine has an invalid width of -1.000000",
       [](const CCustomLineStyle& s) { return s.GetWidth().GetWidth() == 1.0; }},
      {"width 0", [](CCustomLineStyle& s) { s = *StylePtr(new CCustomLineStyle(1, u"Mine", CLineWidth(0.0), CLineStipple(), 0.5, kTeal)); },
       nullptr, nullptr},
      {"default stipple", [](CCustomLineStyle& s) { s.SetStipple(CLineStipple()); }, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
      StylePtr style = Mine();
      style->SetPersistentId(5);
      c.damage(*style);
      // Copied after the damage, so that the report run can prove it changed nothing.
      const StylePtr damaged(static_cast<CCustomLineStyle*>(style->Clone()));
      mirova_ustring message;
      // Only the empty-name message has a placeholder, filled with the runtime id and not the
      // persistent id 5.
      if (c.message != nullptr) message.Format(c.message, style->GetRuntimeId());
      ValidityLog::Clear();
      // Created after the damage, so that notices posted by the setters used there are not
      // counted.
      ChangeCounter counter;
      ValidityContext context;
      const int result = style->CheckValidity(mode, &context);
      int remembered = -1;
      // The context keeps the result for the style; after a repair it holds kValid, not the fault
      // that was found.
      EXPECT_TRUE(ValidityNumbering::Lookup(&context, style.get(), remembered));
      EXPECT_EQ(remembered, result);
      const std::string log = ValidityLog::GetText().ToUtf8();
      if (c.message == nullptr) {
        EXPECT_EQ(result, ValidityResult::kValid);
        EXPECT_EQ(log, "");
      } else if (mode == ValidityMode::kReport) {
        EXPECT_EQ(result, ValidityResult::kFixable);
        EXPECT_EQ(log, message.ToUtf8());
        EXPECT_TRUE(style->IsEqual(*damaged));
        EXPECT_EQ(counter.count, 0);
      } else {
        EXPECT_EQ(result, ValidityResult::kValid);
        EXPECT_EQ(log, message.ToUtf8() + " - fixed\n");
        EXPECT_TRUE(c.mended(*style));
        EXPECT_EQ(counter.count, 1);
        // A fresh context, since the first one already remembers a result for this style.
        ValidityContext again;
        ValidityLog::Clear();
        EXPECT_EQ(style->CheckValidity(ValidityMode::kReport, &again), ValidityResult::kValid);
      }
    }
  }
  ValidityLog::Clear();

  // Without a persistent id the check ends with the entity part.
  const StylePtr unnumbered(new CCustomLineStyle(1, u"Mine", CLineWidth(-1.0), CLineStipple(), 0.5, kTeal));
  ValidityContext context;
  // The width of -1 goes unreported because the check stops at the missing id. The log was cleared
  // above, so an "invalid width" from the earlier cases cannot be found here.
  EXPECT_EQ(unnumbered->CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("missing a persistent id"), std::string::npos);
  EXPECT_EQ(ValidityLog::GetText().ToUtf8().find("invalid width"), std::string::npos);
  ValidityLog::Clear();
}

}  // namespace
