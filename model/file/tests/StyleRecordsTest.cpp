// Style, watermark and schema package records on their own and in crafted
// bodies: the separator rule, the pairing of the selected style's list with
// the model's watermarks, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "model/classification/schema_manager.h"
#include "model/classification/schema_zip_file.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/style_part.h"
#include "model/file/tests/component_record_bytes.h"
#include "model/file/tests/memory_parts.h"
#include "model/file/tests/styled_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

namespace {

using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::mirova_ustring;
using recordbytes::Body;
using styledmodel::Arrangement;

// The documents crafted bodies name: "styles/Two/style.xml" lists two
// watermarks, "styles/None/style.xml" has no list.
MemoryParts& StyleParts() {
  // Built on the first call and kept for the rest of the run, because readers are handed a pointer
  // to it and look up style documents there while a body is read.
  static MemoryParts parts = [] {
    MemoryParts made;
    CVellomarModel model(true);
    for (const char16_t* name : {u"First", u"Second"}) {
      auto* watermark = new CWatermark(name);
      watermark->SetImage(styledmodel::WatermarkPicture(name[0] == u'F' ? 1 : 2));
      model.GetWatermarkManager()->AddWatermark(watermark);
    }
    QdxTaggedArchiveWriter writer(&made);
    // The style is built from a manager holding First and Second, which gives the "Two" document
    // its list of two. The count mismatches in the case table are measured against that number.
    CQdxStyle* listing =
        CQdxStyleManager::CreateStyleFromRenderingOptions(*model.GetRenderingOptions(), model.GetWatermarkManager());
    WriteStyleXmlPart(listing->GetStyle(), writer, u"Two");
    // No manager took this style, so it is disposed of by hand, and not before its document is
    // written. The bare style below lives on the stack and needs no such call.
    listing->Erase();
    CQdxStyle bare;
    WriteStyleXmlPart(bare.GetStyle(), writer, u"None");
    return made;
  }();
  return parts;
}

// 515 with watermarks 1 to `count` ("W1", ...) and, unless negative, a
// background count.
void Watermarks(Body& body, int count, int64_t background) {
  // Two wrappers are opened here and closed by the last line of the function; the close after the
  // loop ends the list. The background count therefore lands beside the list, inside the manager
  // record.
  body.Open(QdxTag::VellomarModelWatermarks).Open(QdxTag::WatermarkManager);
  body.Open(QdxTag::WatermarkManagerWatermarks);
  for (int id = 1; id <= count; ++id) {
    // The id equals the number in the name, so a reference to 3 in a style means "W3". Styles in
    // the case table use ids from 50 up and do not collide with these.
    body.Open(QdxTag::Watermark).Entity(static_cast<uint64_t>(id));
    body.w.WriteTaggedUString(QdxTag::WatermarkName, mirova_ustring("W" + std::to_string(id)));
    body.Close();
  }
  body.Close();
  // Zero and absent are different inputs: 0 writes the field with value 0, while -1 leaves the
  // field out.
  if (background >= 0) body.w.WriteTaggedUInt32(QdxTag::WatermarkManagerBackgroundWMCount, uint32_t(background));
  body.Close().Close();
}

// A style record with id `id` on the document of `folder`, listing `refs`
// unless that is empty.
void Style(Body& body, uint64_t id, const char16_t* folder, const std::vector<uint64_t>& refs) {
  body.Open(QdxTag::QdxStyle).Entity(id);
  body.w.WriteTaggedUString(QdxTag::QdxStyleExtBufferPath, folder);
  // References are paired by position with the list in the style's document, so both their order
  // and their number matter.
  if (!refs.empty()) body.w.WriteTaggedIdList(QdxTag::QdxStyleWatermarkPIDRefs, refs);
  body.Close();
}

// Wraps whatever `inside` writes in the model's styles tag and the manager record. The callback
// decides which of the list, the working style wrapper and the selection appear, so a case can
// leave one out or fill it wrongly.
void Styles(Body& body, const std::function<void(Body&)>& inside) {
  body.Open(QdxTag::VellomarModelStyles).Open(QdxTag::QdxStyleManager);
  inside(body);
  body.Close().Close();
}

// Works like the styles helper, but passes on the bare writer, since the schema cases write a
// single field and open no nested tags.
void Schema(Body& body, const std::function<void(QdxTaggedArchiveWriter&)>& fields) {
  body.Open(QdxTag::VellomarModelClassificationSchemas).Open(QdxTag::SchemaZipFile);
  fields(body.w);
  body.Close().Close();
}

// Gives "none" when no style is selected or the selected one has no list. Otherwise the names
// appear in list order with "|" for the separator: background entries stand before it, the others
// after it.
std::string ListOfSelected(const CVellomarModel& model) {
  const CQdxStyle* selected = model.GetStyleManager()->GetSelectedStyle();
  if (selected == nullptr || selected->GetStyle().GetWatermarkList() == nullptr) return "none";
  return Arrangement(selected->GetStyle().GetWatermarkList()->GetEntries());
}

// Each case fills an open model record, which is then read into a fresh model. The message of the
// exception, or an empty string if none came, must match exactly; the case's own check runs only
// after a successful read.
TEST(StyleRecordsTest, CraftedBodiesAreReadOrRefused) {
  struct Case {
    const char* name;
    std::function<void(Body&)> fill;
    const char* error;  // empty: read
    std::function<void(CVellomarModel&)> check;
  };
  const auto watermarks = [](const CVellomarModel& model) { return Arrangement(model.GetWatermarkManager()->GetEntries()); };
  const auto selectOne = [](Body& b) {
    b.Open(QdxTag::QdxStyleManagerStyles);
    // The references run against id order on purpose. The document's first entry is paired with
    // watermark 3 and its second with watermark 1, so the list reads "| W3 W1 ", with the model's
    // names and not First and Second.
    Style(b, 50, u"Two", {3, 1});
    b.Close().Id(QdxTag::QdxStyleManagerSelectedStylePIDRef, 50);
  };
  const Case cases[] = {
      {"background count 0", [](Body& b) { Watermarks(b, 3, 0); }, "",
       [&](CVellomarModel& m) { EXPECT_EQ(watermarks(m), "| W1 W2 W3 "); }},
      {"background count 1", [](Body& b) { Watermarks(b, 3, 1); }, "",
       [&](CVellomarModel& m) { EXPECT_EQ(watermarks(m), "W1 | W2 W3 "); }},
      {"background count 3", [](Body& b) { Watermarks(b, 3, 3); }, "",
       [&](CVellomarModel& m) {
         EXPECT_EQ(watermarks(m), "W1 W2 W3 | ");
         // Reading must leave the watermark owned as if it had been added normally: the manager is
         // its parent and holds the single reference.
         EXPECT_EQ(m.GetWatermarkManager()->GetAt(0)->GetParent(), m.GetWatermarkManager());
         EXPECT_EQ(m.GetWatermarkManager()->GetAt(0)->GetRefCount(), 1u);
       }},
      {"no watermarks and no count", [](Body& b) { Watermarks(b, 0, -1); }, "",
       [&](CVellomarModel& m) { EXPECT_EQ(watermarks(m), ""); }},
      {"background count 4 of 3", [](Body& b) { Watermarks(b, 3, 4); }, "Found invalid watermark count.", {}},
      {"the selected style's list points at the model's watermarks",
       [&](Body& b) { Watermarks(b, 3, 1), Styles(b, selectOne); }, "",
       [&](CVellomarModel& m) {
         EXPECT_EQ(ListOfSelected(m), "| W3 W1 ");
         // Positions count the separator: with one background watermark the manager holds W1 at 0,
         // the separator at 1, W2 at 2 and W3 at 3. W3 has two references, one from the manager
         // and one from the selected style's list, which shows that the list shares the object
         // instead of copying it.
         EXPECT_EQ(m.GetWatermarkManager()->GetAt(3)->GetRefCount(), 2u);
         EXPECT_EQ(m.GetStyleManager()->GetWorkingStyle(), nullptr);
       }},
      {"three references against a list of two",
       [](Body& b) {
         // Ids 1 to 3 all exist here, so the refusal comes from three references meeting two
         // entries, not from an unknown id.
         Watermarks(b, 3, 1);
         Styles(b, [](Body& s) { s.Open(QdxTag::QdxStyleManagerStyles), Style(s, 50, u"Two", {1, 2, 3}), s.Close(); });
       },
       "Watermark counts out of sync.", {}},
      {"one reference against a list of two",
       [](Body& b) {
         Watermarks(b, 3, 1);
         Styles(b, [](Body& s) { s.Open(QdxTag::QdxStyleManagerStyles), Style(s, 50, u"Two", {1}), s.Close(); });
       },
       "Watermark counts out of sync.", {}},
      {"a reference to a style",
       [](Body& b) {
         // Two references match the list of two, so the count check passes and the entity itself
         // is judged. Id 50 is the style that holds the list.
         Watermarks(b, 3, 1);
         Styles(b, [](Body& s) { s.Open(QdxTag::QdxStyleManagerStyles), Style(s, 50, u"Two", {1, 50}), s.Close(); });
       },
       "Found illegal watermark.", {}},
      {"references for a style without a list",
       [](Body& b) {
         Watermarks(b, 3, 1);
         Styles(b, [](Body& s) { s.Open(QdxTag::QdxStyleManagerStyles), Style(s, 50, u"None", {1}), s.Close(); });
       },
       "Watermark counts out of sync.", {}},
      {"a selection naming a watermark",
       [](Body& b) { Watermarks(b, 1, 0), Styles(b, [](Body& s) { s.Id(QdxTag::QdxStyleManagerSelectedStylePIDRef, 1); }); },
       "Cast attempt to wrong entity type", {}},
      {"two working styles",
       [](Body& b) {
         // Both records are valid alone and list no watermarks; what is refused is the second one
         // inside a wrapper that takes one.
         Styles(b, [](Body& s) {
           s.Open(QdxTag::QdxStyleManagerWorkingStyle), Style(s, 60, u"None", {}), Style(s, 61, u"None", {}), s.Close();
         });
       },
       "Too many tags found inside a wrapper tag", {}},
      // Without styles the model makes its own from the rendering settings,
      // as a classic file without styles does: it saves the same either way.
      {"an empty working style wrapper",
       [](Body& b) {
         Styles(b, [](Body& s) { s.Open(QdxTag::QdxStyleManagerWorkingStyle).Close(); });
       },
       "",
       [](CVellomarModel& m) {
         EXPECT_NE(m.GetStyleManager()->GetWorkingStyle(), nullptr);
         EXPECT_EQ(m.GetStyleManager()->Count(), 1);
       }},
      {"a missing style document",
       [](Body& b) {
         // With no references and no watermarks in the body, the document lookup is the one thing
         // that can fail.
         Styles(b, [](Body& s) { s.Open(QdxTag::QdxStyleManagerStyles), Style(s, 50, u"Gone", {}), s.Close(); });
       },
       "Error reading style", {}},
      {"a schema part that is missing",
       [](Body& b) { Schema(b, [](auto& w) { w.WriteTaggedUString(QdxTag::SchemaZipFileExtBufferPath, u"classifications/x.qdc"); }); },
       "Failed to read schema buffer", {}},
      {"an empty inline schema",
       [](Body& b) { Schema(b, [](auto& w) { w.WriteTaggedBytes(QdxTag::SchemaZipFileInlineBuffer, 0, nullptr); }); }, "",
       [](CVellomarModel& m) { EXPECT_EQ(m.GetSchemaManager()->Count(), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Body body;
    body.Open(QdxTag::VellomarModel);
    c.fill(body);
    body.Close();
    CVellomarModel model(true);
    QdxTaggedArchiveReader reader(body.Take(), &StyleParts());
    std::string error;
    try {
      ReadModelBody(model, reader);
    } catch (const TaggedArchiveException& e) {
      error = e.GetMessage();
    }
    EXPECT_EQ(error, c.error);
    if (error.empty() && c.check) c.check(model);
  }
}

// A selected style must name watermarks that have ids; the other styles,
// and copies without parts, write no list and no document.
TEST(StyleRecordsTest, TheSelectedStyleListsItsWatermarksByIdOnly) {
  CVellomarModel model(true);
  auto* watermark = new CWatermark(u"Loose");
  watermark->SetImage(styledmodel::WatermarkPicture(1));
  CQdxStyle* style = CQdxStyleManager::CreateStyleFromRenderingOptions(*model.GetRenderingOptions(), nullptr);
  style->GetStyle().GetWatermarkList()->Add(watermark, true);
  style->SetName(u"S");
  // Id 0 means that none has been assigned, which is the precondition for the refusal below.
  EXPECT_EQ(watermark->GetPersistentId(), 0u);
  {
    // The refused write gets a container of its own, so that anything it stored before throwing
    // cannot count towards the two parts expected further down.
    MemoryParts parts;
    QdxTaggedArchiveWriter writer(&parts);
    try {
      style->WriteTagged(writer, true);
      ADD_FAILURE() << "written";
    } catch (const TaggedArchiveException& e) {
      EXPECT_EQ(e.GetMessage(), "Active style watermark doesn't have a PID.");
    }
  }
  MemoryParts parts;
  QdxTaggedArchiveWriter writer(&parts);
  // The same style with the same id-less watermark is written without complaint, because passing
  // false leaves out the list of ids.
  style->WriteTagged(writer, false);
  EXPECT_EQ(parts.parts.count(u"styles/S/style.xml"), 1u);
  EXPECT_EQ(parts.modes[u"styles/S/style.xml"], 1);
  // The watermark's image lies beside the document.
  EXPECT_EQ(parts.parts.size(), 2u);
  // A copy without parts: no document, and reading it keeps the fresh style's.
  QdxTaggedArchiveWriter inMemory;
  style->WriteTagged(inMemory, false);
  QdxTaggedArchiveReader reader(inMemory.TakeOutput());
  CQdxStyle read;
  read.ReadTagged(reader);
  EXPECT_EQ(read.GetGuid(), style->GetGuid());
  // The list travels in the document and not in the record, so a copy written without parts
  // carries the guid but brings no list.
  EXPECT_EQ(read.GetStyle().GetWatermarkList(), nullptr);
  style->Erase();
}

// Whatever the manager's own order, the styles go by ascending id; the
// working style follows the selection, written without a list.
TEST(StyleRecordsTest, StylesAreWrittenByAscendingId) {
  CVellomarModel model(true);
  CQdxStyleManager* styles = model.GetStyleManager();
  std::vector<CQdxStyle*> made;
  // The order of adding is neither ascending nor descending, so writing in the manager's order or
  // in its reverse would both be noticed.
  for (const uint64_t id : {3000, 1000, 2000}) {
    auto* style = new CQdxStyle(mirova_ustring("S" + std::to_string(id)));
    style->SetPersistentId(id);
    styles->AddStyle(style);
    made.push_back(style);
  }
  // Selects the style with id 1000, the second one added; the selection read back below is
  // compared with that id.
  styles->SetActiveStyle(made[1], false);
  MemoryParts parts;
  QdxTaggedArchiveWriter writer(&parts);
  styles->WriteTagged(writer);
  QdxTaggedArchiveReader reader(writer.TakeOutput());
  std::vector<uint64_t> ids;
  uint64_t selected = 0;
  int working = 0;
  // Walks one wrapper by hand, since reading into a manager would show that manager's order and
  // not the order of the bytes. It enters Entity for the id and skips the other fields. Ids from
  // the styles list are collected in the order met, while those under the working wrapper are
  // merely counted.
  const auto styleId = [&](uint16_t wrapper) {
    reader.BeginTag(wrapper);
    uint16_t child = 0;
    while (reader.NextChild(wrapper, child)) {
      reader.BeginTag(QdxTag::QdxStyle);
      uint16_t field = 0;
      uint64_t id = 0;
      while (reader.NextChild(QdxTag::QdxStyle, field)) {
        if (field == QdxTag::Entity) {
          reader.BeginTag(QdxTag::Entity);
          uint16_t inner = 0;
          while (reader.NextChild(QdxTag::Entity, inner)) id = reader.ReadTaggedId(QdxTag::EntityPID);
          reader.EndTag(QdxTag::Entity);
        } else {
          reader.SkipTag(field);
        }
      }
      reader.EndTag(QdxTag::QdxStyle);
      if (wrapper == QdxTag::QdxStyleManagerStyles) ids.push_back(id);
      else ++working;
    }
    reader.EndTag(wrapper);
  };
  reader.BeginTag(QdxTag::QdxStyleManager);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::QdxStyleManager, child)) {
    if (child == QdxTag::QdxStyleManagerStyles || child == QdxTag::QdxStyleManagerWorkingStyle)
      styleId(child);
    else if (child == QdxTag::QdxStyleManagerSelectedStylePIDRef)
      selected = reader.ReadTaggedId(child);
    else
      reader.SkipTag(child);
  }
  reader.EndTag(QdxTag::QdxStyleManager);
  std::vector<uint64_t> ascending = ids;
  std::sort(ascending.begin(), ascending.end());
  EXPECT_EQ(ids, ascending);
  // A lower bound, so that styles the model may hold on its own do not break the test.
  EXPECT_GE(ids.size(), 3u);
  EXPECT_EQ(selected, 1000u);
  EXPECT_EQ(working, 1);
}

TEST(StyleRecordsTest, AWatermarkWithoutImageHasNoImageField) {
  struct Case {
    const char* name;
    CDib* image;
  };
  for (const Case& c : {Case{"with", styledmodel::WatermarkPicture(3)}, Case{"without", nullptr}}) {
    SCOPED_TRACE(c.name);
    auto* watermark = new CWatermark(u"Mark");
    watermark->SetImage(c.image);
    // The negative time shows that the sign survives the round trip. The file name must come back
    // unchanged, yet the part is named after the watermark: "watermarks/Mark.png", not m.png.
    watermark->SetFileInfo(u"C:\\marks\\m.png", true, -5);
    watermark->SetIntensityForAlpha(true);
    watermark->Retain();
    MemoryParts parts;
    QdxTaggedArchiveWriter writer(&parts);
    watermark->WriteTagged(writer);
    std::vector<uint8_t> bytes = writer.TakeOutput();
    EXPECT_EQ(parts.parts.count(u"watermarks/Mark.png"), c.image != nullptr ? 1u : 0u);
    // The tag number as two bytes, low byte first: a tag 0x1234 would be sought as 34 12. The
    // search covers the whole output, so the "without" case relies on that pair not turning up
    // inside other values.
    const uint8_t field[2] = {QdxTag::WatermarkDib % 256, QdxTag::WatermarkDib / 256};
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), field, field + 2) != bytes.end(), c.image != nullptr);
    QdxTaggedArchiveReader reader(bytes, &parts);
    auto* read = new CWatermark;
    read->Retain();
    read->ReadTagged(reader);
    EXPECT_EQ(styledmodel::EncodedBytes(read->GetImage()), styledmodel::EncodedBytes(c.image));
    EXPECT_EQ(read->GetFileModifiedTime(), -5);
    EXPECT_EQ(read->GetFileName(), u"C:\\marks\\m.png");
    EXPECT_TRUE(read->GetIntensityForAlpha());
    EXPECT_EQ(read->GetName(), u"Mark");
    read->Release();
    watermark->Release();
  }
}

// The part name keeps an extension of any case; without parts, or when the
// container refuses the part, the bytes stay inline.
TEST(StyleRecordsTest, SchemaPackagesAsPartsOrInline) {
  const std::string package = "PK fake package";
  Body body;
  body.Open(QdxTag::SchemaZipFile);
  body.w.WriteTaggedUString(QdxTag::SchemaZipFilePath, u"x");
  body.w.WriteTaggedUString(QdxTag::SchemaZipFileName, u"A.QDC");
  // The package starts out inline and is read by a reader without parts, so the file holds its
  // bytes in memory before the cases write it out in three ways.
  body.w.WriteTaggedBytes(QdxTag::SchemaZipFileInlineBuffer, package.size(), package.data());
  body.Close();
  CSchemaZipFile file;
  QdxTaggedArchiveReader reader(body.Take());
  file.ReadTagged(reader);
  // An assertion that stops the test, because the cases below would mean nothing without a loaded
  // package.
  ASSERT_EQ(file.GetSize(), int64_t(package.size()));

  struct Case {
    const char* name;
    bool parts;
    bool refuse;
    const char16_t* part;
  };
  for (const Case& c : {Case{"parts", true, false, u"classifications/A.QDC"}, Case{"no parts", false, false, nullptr},
                        Case{"refused", true, true, nullptr}}) {
    SCOPED_TRACE(c.name);
    MemoryParts parts;
    parts.refuse = c.refuse;
    QdxTaggedArchiveWriter writer(c.parts ? &parts : nullptr);
    file.WriteTagged(writer);
    EXPECT_EQ(parts.parts.size(), c.part != nullptr ? 1u : 0u);
    if (c.part != nullptr) {
      EXPECT_EQ(parts.modes[c.part], 0);
    }
    // The reader gets the same container the writer may have used. In the first case the package
    // has to be fetched from there; in the other two the container is empty, so the bytes must be
    // in the record.
    QdxTaggedArchiveReader back(writer.TakeOutput(), &parts);
    CSchemaZipFile read;
    read.ReadTagged(back);
    EXPECT_EQ(read.GetFolder(), u"x");
    EXPECT_EQ(read.GetName(), u"A.QDC");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetData()), size_t(read.GetSize())), package);
  }
}

}  // namespace
