// Tags, tag folders, dash patterns and fonts through a real container, and
// crafted records that name the wrong things.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/color.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/core/entity.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/memory_parts.h"
#include "model/file/vff_zip_reader.h"
#include "model/file/vff_zip_writer.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/line_stipple.h"
#include "model/styles/line_width.h"
#include "model/styles/qd_font.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Writes five records into one container on disk, reads them into fresh objects and compares
// values and links. Links travel as persistent ids, so the dash pattern comes before the tag that
// uses it, and the tag before the folder that lists it: each target is known by the time its id is
// read. The reads must follow the order of the writes.
TEST(TagRecordTest, TagsFoldersDashPatternsAndFontsRoundTripThroughAContainer) {
  mirova::testing::TempDir dir;
  const fs::path file = dir / "tags.zip";
  auto* style = new CCustomLineStyle(1, u"Dashes", CLineWidth(2.5), CLineStipple(mirova_ustring(u"4,2")), 3.0,
                                     CColor(1, 2, 3, 255));
  // Without this, a text that failed to parse would leave both patterns empty, and the comparisons
  // after the read would still agree.
  ASSERT_TRUE(style->GetStipple().HasPattern());
  // No model hands out ids here, so each object gets its own by hand, from 11 to 17.
  style->SetPersistentId(11);
  auto* layer = new CLayer;
  layer->SetName(u"Walls");
  layer->SetHiddenFlag(true);
  layer->SetBehavior(0x21);
  layer->SetColor(CColor(200, 10, 20, 255));
  layer->SetLineStyle(style);
  layer->SetPersistentId(12);
  // A tag with no dash pattern, to see that an absent reference reads back as null.
  auto* plain = new CLayer;
  plain->SetName(u"Plain");
  plain->SetPersistentId(13);
  auto* top = new CLayerGroup(u"Top");
  auto* middle = new CLayerGroup(u"Middle");
  auto* bottom = new CLayerGroup(u"Bottom");
  top->SetPersistentId(14);
  middle->SetPersistentId(15);
  bottom->SetPersistentId(16);
  // The receiver becomes the parent and the argument moves: Top holds Middle, Middle holds Bottom,
  // and Walls ends up three folders deep.
  ASSERT_TRUE(top->MoveFolderInto(middle, nullptr));
  ASSERT_TRUE(middle->MoveFolderInto(bottom, nullptr));
  ASSERT_TRUE(bottom->AddLayer(layer));
  bottom->SetNewSceneHidden(true);
  auto* font = new CQdFont;
  font->SetFaceName(u"Sans");
  font->SetBold(true);
  font->SetPointSize(14);
  font->SetUseWorldSize(true);
  font->SetWorldSize(0.25);
  font->SetPersistentId(17);
  {
    // The enclosing scope destroys the writer before the file is opened again for reading.
    auto zip = VffZipWriter::Open(mirova_ustring(file.string()));
    ASSERT_NE(zip, nullptr);
    QdxTaggedArchiveWriter& writer = zip->GetModelWriter();
    style->WriteTagged(writer);
    layer->WriteTagged(writer);
    plain->WriteTagged(writer);
    // Only the outermost folder is written explicitly; Middle and Bottom have to come out of its
    // record, as the single read into readTop shows.
    top->WriteTagged(writer);
    font->WriteTagged(writer);
    ASSERT_TRUE(zip->Finish());
  }
  auto zip = VffZipReader::Open(mirova_ustring(file.string()));
  ASSERT_NE(zip, nullptr);
  QdxTaggedArchiveReader& reader = *zip->GetModelReader();
  auto* readStyle = new CCustomLineStyle;
  auto* readLayer = new CLayer;
  auto* readPlain = new CLayer;
  auto* readTop = new CLayerGroup;
  auto* readFont = new CQdFont;
  readStyle->ReadTagged(reader);
  readLayer->ReadTagged(reader);
  readPlain->ReadTagged(reader);
  readTop->ReadTagged(reader);
  readFont->ReadTagged(reader);

  EXPECT_EQ(readStyle->GetName(), u"Dashes");
  // Compared with the original and not with the literal text, so the check holds however the
  // pattern keeps its source.
  EXPECT_EQ(readStyle->GetStipple().GetSourceText(), style->GetStipple().GetSourceText());
  EXPECT_EQ(readStyle->GetStipple().GetDashLengths(), style->GetStipple().GetDashLengths());
  EXPECT_DOUBLE_EQ(readStyle->GetStippleScale(), 3.0);
  EXPECT_DOUBLE_EQ(readStyle->GetWidth().GetWidth(), 2.5);
  EXPECT_EQ(readStyle->GetColor(), CColor(1, 2, 3, 255));
  EXPECT_EQ(readStyle->GetMutability(), 1);

  EXPECT_EQ(readLayer->GetName(), u"Walls");
  EXPECT_TRUE(readLayer->GetHiddenFlag());
  EXPECT_EQ(readLayer->GetBehavior(), 0x21);
  ASSERT_NE(readLayer->GetMaterial(), nullptr);
  EXPECT_EQ(readLayer->GetMaterial()->GetColor(), layer->GetMaterial()->GetColor());
  // Compares addresses: id 11 in the tag's record must lead to the pattern read from this
  // container, not to a copy or to the object that was written.
  EXPECT_EQ(readLayer->GetLineStyle(), readStyle);
  EXPECT_EQ(readPlain->GetLineStyle(), nullptr);

  // Asserted and not just expected, because the next line would otherwise fetch a folder that is
  // not there.
  ASSERT_EQ(readTop->GetFolderCount(), 1);
  CLayerGroup* readMiddle = readTop->GetFolder(0);
  ASSERT_EQ(readMiddle->GetFolderCount(), 1);
  CLayerGroup* readBottom = readMiddle->GetFolder(0);
  EXPECT_EQ(readMiddle->GetParentFolder(), readTop);
  EXPECT_EQ(readBottom->GetParentFolder(), readMiddle);
  EXPECT_EQ(readBottom->GetName(), u"Bottom");
  EXPECT_TRUE(readBottom->GetNewSceneHidden());
  ASSERT_EQ(readBottom->GetLayerCount(), 1);
  // The link is checked from both ends: the folder lists the tag, and the tag names the folder.
  EXPECT_EQ(readBottom->GetLayerAt(0), readLayer);
  EXPECT_EQ(readLayer->GetFolder(), readBottom);

  EXPECT_EQ(readFont->GetFaceName(), u"Sans");
  EXPECT_TRUE(readFont->IsBold());
  // Italic was never set, so a reader that mixed up the two flags would show here.
  EXPECT_FALSE(readFont->IsItalic());
  EXPECT_EQ(readFont->GetPointSize(), 14);
  EXPECT_TRUE(readFont->GetUseWorldSize());
  EXPECT_DOUBLE_EQ(readFont->GetWorldSize(), 0.25);

  // Holders go before what they refer to: the folder, then the tags, then the dash pattern, first
  // for the written set and then for the read one.
  for (CEntity* entity : std::initializer_list<CEntity*>{top, layer, plain, style, font, readTop, readLayer,
                                                         readPlain, readStyle, readFont})
    entity->Erase();
}

// Each case builds a body in memory, with no container around it, and reads it back record by
// record. The prelude's ids 1 and 2 let a bad reference point at a real object of the wrong kind,
// so the read has to fail on the type and not on a missing id.
TEST(TagRecordTest, CraftedRecords) {
  // Has no entity block and so no id; it is only nested inside a tag's material wrapper.
  const auto materialRecord = [](QdxTaggedArchiveWriter& w) {
    w.WriteTagBegin(QdxTag::Material);
    w.WriteTagEnd(QdxTag::Material);
  };
  // A dash pattern 1 and a material 2 come first in every body.
  const auto prelude = [](QdxTaggedArchiveWriter& w) {
    w.WriteTagBegin(QdxTag::CustomLineStyle);
    w.WriteTagBegin(QdxTag::Entity);
    w.WriteTaggedObjectID(QdxTag::EntityPID, 1);
    w.WriteTagEnd(QdxTag::Entity);
    // Two zero lengths add up to nothing, which must read back as no pattern and no source text.
    w.WriteTaggedUString(QdxTag::CustomLineStyleStipple, u"0,0");
    w.WriteTagEnd(QdxTag::CustomLineStyle);
    w.WriteTagBegin(QdxTag::Material);
    w.WriteTagBegin(QdxTag::Entity);
    w.WriteTaggedObjectID(QdxTag::EntityPID, 2);
    w.WriteTagEnd(QdxTag::Entity);
    w.WriteTagEnd(QdxTag::Material);
  };
  // The returned function runs after this call has ended, so id and inside are captured by value;
  // references to the parameters would dangle. A null inside gives a tag with nothing but its id.
  const auto layer = [](uint64_t id, std::function<void(QdxTaggedArchiveWriter&)> inside) {
    return [id, inside](QdxTaggedArchiveWriter& w) {
      w.WriteTagBegin(QdxTag::Layer);
      w.WriteTagBegin(QdxTag::Entity);
      w.WriteTaggedObjectID(QdxTag::EntityPID, id);
      w.WriteTagEnd(QdxTag::Entity);
      if (inside) inside(w);
      w.WriteTagEnd(QdxTag::Layer);
    };
  };
  // The folder gets no id of its own, as no record here refers to it. The ids it lists are written
  // as given, so they can name a material.
  const auto folder = [](std::vector<uint64_t> ids) {
    return [ids](QdxTaggedArchiveWriter& w) {
      w.WriteTagBegin(QdxTag::LayerGroup);
      w.WriteTaggedReferenceIDVector(QdxTag::LayerGroupChildLayerPIDRefs, ids);
      w.WriteTagEnd(QdxTag::LayerGroup);
    };
  };
  // The loop indexes records and kinds with the same k, so kinds needs one letter for each record.
  // With "LFF" the tag is read first, then the two folders.
  struct Case {
    const char* name;
    std::vector<std::function<void(QdxTaggedArchiveWriter&)>> records;  // after the prelude
    const char* kinds;  // one a record: 'L' a tag, 'F' a folder
    // A part of the exception's text, or empty when the read must succeed.
    const char* error;
  };
  const Case cases[] = {
      {"two materials in one tag",
       {layer(5,
              [&](QdxTaggedArchiveWriter& w) {
                w.WriteTagBegin(QdxTag::LayerMaterial);
                materialRecord(w);
                materialRecord(w);
                w.WriteTagEnd(QdxTag::LayerMaterial);
              })},
       "L",
       "Too many tags found inside a wrapper tag"},
      {"dash pattern reference naming a material",
       {layer(5, [](QdxTaggedArchiveWriter& w) { w.WriteTaggedReferenceID(QdxTag::LayerLineStyle, 2); })},
       "L",
       "Cast attempt to wrong entity type"},
      {"folder naming a material", {folder({2})}, "F", "Incorrect element type in pid array."},
      {"tag in two folders", {layer(5, nullptr), folder({5}), folder({5})}, "LFF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QdxTaggedArchiveWriter writer;
    prelude(writer);
    for (const auto& record : c.records) record(writer);
    QdxTaggedArchiveReader reader(writer.TakeOutput());
    auto* style = new CCustomLineStyle;
    auto* material = new CMaterial;
    std::vector<CLayer*> layers;
    std::vector<CLayerGroup*> folders;
    try {
      style->ReadTagged(reader);
      // The empty total gives an empty pattern.
      EXPECT_FALSE(style->GetStipple().HasPattern());
      EXPECT_TRUE(style->GetStipple().GetSourceText().empty());
      material->ReadTagged(reader);
      for (size_t k = 0; k < c.records.size(); ++k) {
        if (c.kinds[k] == 'L') {
          // Stored before it is read, so that an object whose read throws is still erased at the
          // end of the case.
          layers.push_back(new CLayer);
          layers.back()->ReadTagged(reader);
        } else {
          folders.push_back(new CLayerGroup);
          folders.back()->ReadTagged(reader);
        }
      }
      // Reached only if nothing threw, so a case that expects an error fails here.
      EXPECT_STREQ(c.error, "");
    } catch (const TaggedArchiveException& e) {
      // An empty text is found in any message, so this check alone would let an unexpected
      // exception pass; the next one catches it.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_NE(*c.error, 0);
    }
    // True for the last case only, where both folders name tag 5.
    if (folders.size() == 2) {
      // The tag ends in the folder read last, and only that folder lists it.
      EXPECT_EQ(layers[0]->GetFolder(), folders[1]);
      EXPECT_EQ(folders[0]->GetLayerCount(), 0);
      EXPECT_EQ(folders[1]->GetLayerCount(), 1);
    }
    for (CLayerGroup* folder : folders) folder->Erase();
    for (CLayer* layer : layers) layer->Erase();
    style->Erase();
    material->Erase();
  }
}

}  // namespace
