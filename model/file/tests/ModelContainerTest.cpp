// The zip-based model file as a whole: saving, reading back, the bytes as an
// independent reader sees them, crafted variants and their result codes, and
// the rules of the body and its metadata.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/serialization/dib.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/version_info.h"
#include "common/serialization/zip/zip_checksums.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/feature_switches.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/notification_center.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/image_reference.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/drawing_element.h"
#include "model/core/entity.h"
#include "model/core/font_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/file/dib_record.h"
#include "model/file/model_body.h"
#include "model/file/model_file_info.h"
#include "model/file/model_metadata.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/qdx_external_binary_zip.h"
#include "model/file/tests/memory_parts.h"
#include "model/file/tests/model_summary.h"
#include "model/file/tests/peak_memory.h"
#include "model/file/tests/styled_model.h"
#include "model/file/vff_zip_reader.h"
#include "model/file/vff_zip_writer.h"
#include "model/styles/dimension.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/text.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::mirova_ustring;

mirova_ustring ModelContainerU(const fs::path& path) { return mirova_ustring(path.string()); }

// A picture of the kind, 6 x 4, encoded as the model keeps it.
CDib* ModelContainerPicture(int32_t kind) {
  mirova::imageutils::ImageRep image;
  image.Create(6, 4, mirova::imageutils::ImageRep::kRGB);
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, kind, 85));
  return dib;
}

std::string ModelContainerBytes(const CDib* dib) {
  if (dib == nullptr || dib->GetEncodedBuffer() == nullptr) return "none";
  const auto* buffer = dib->GetEncodedBuffer();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

std::string Position(const CVertex* vertex) {
  std::ostringstream out;
  out << "(" << vertex->GetPosition().x << "," << vertex->GetPosition().y << "," << vertex->GetPosition().z << ")";
  return out.str();
}

// The root's elements in order: ids, saved flags, edge ends with their
// curve, face loops by their edges.
std::string ModelContainerDescribe(const CVellomarModel& model) {
  std::vector<CDrawingElement*> elements;
  model.GetRootComponent()->GetEntityList().CopyToVector(elements);
  std::ostringstream out;
  for (CDrawingElement* element : elements) {
    out << element->GetPersistentId() << " f" << (element->GetDisplayFlags() & DisplayFlag::kPersistent);
    if (auto* edge = dynamic_cast<CEdge*>(element)) {
      out << " " << Position(edge->GetStartVertex()) << Position(edge->GetEndVertex());
      if (CCurve* curve = edge->GetCurve()) out << " curve " << curve->GetPersistentId() << " " << curve->IsCircularArc();
    } else if (auto* face = dynamic_cast<CFace*>(element)) {
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        out << (face->GetLoopAt(index)->IsOuter() ? " [" : " (");
        face->GetLoopAt(index)->ForEachEdgeUse([&](CEdgeUse* use) {
          out << " " << use->GetEdge()->GetPersistentId();
          return true;
        });
      }
    }
    out << "\n";
  }
  return out.str();
}

// A cube, a face with a hole, a quarter arc, hidden and smooth edges, two
// thumbnails and a history of two entries before the save.
struct BuiltModel {
  BuiltModel() {
    for (int i = 0; i < 8; ++i) cube[i] = parts.Vertex(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    parts.Face({cube[0], cube[2], cube[3], cube[1]});
    parts.Face({cube[4], cube[5], cube[7], cube[6]});
    parts.Face({cube[0], cube[1], cube[5], cube[4]});
    parts.Face({cube[2], cube[6], cube[7], cube[3]});
    parts.Face({cube[0], cube[4], cube[6], cube[2]});
    parts.Face({cube[1], cube[3], cube[7], cube[5]});
    CFace* holed = parts.Face({parts.Vertex(0, 0, 5), parts.Vertex(10, 0, 5), parts.Vertex(10, 10, 5),
                               parts.Vertex(0, 10, 5)});
    parts.AddLoop(holed, {parts.Vertex(3, 3, 5), parts.Vertex(3, 7, 5), parts.Vertex(7, 7, 5), parts.Vertex(7, 3, 5)},
                  false);
    parts.Arc(3, 90, 20);
    parts.edges[0]->SetHidden(true);
    parts.edges[1]->SetFlagBits3And4(true, true);

    uint64_t id = 100;
    for (CVertex* vertex : parts.vertices) vertex->SetPersistentId(id++);
    for (CCurve* curve : parts.AllCurves()) curve->SetPersistentId(id++);
    for (CEdge* edge : parts.edges) edge->SetPersistentId(id++);
    for (CFace* face : parts.faces) face->SetPersistentId(id++);
    CComponent* root = model.GetRootComponent();
    for (CEdge* edge : parts.edges) root->Add(edge);
    for (CFace* face : parts.faces) root->Add(face);

    model.SetThumbnail(ModelContainerPicture(mirova::imageutils::kFormatPng));
    model.SetSecondThumbnail(ModelContainerPicture(mirova::imageutils::kFormatJpeg));
    model.ResetSaveHistory();
    model.AddSaveHistoryEntry(u"Other program");
    model.SetName(u"House");
    styled = std::make_unique<styledmodel::StyledModel>(model);
  }

  // Declared first: the model lets go of its elements before the fixture
  // erases what is left.
  topologytest::Curves parts;
  CVellomarModel model{true};
  CVertex* cube[8] = {};
  // Styles, watermarks, guides, polylines and schemas.
  std::unique_ptr<styledmodel::StyledModel> styled;
};

TEST(ModelContainerTest, AModelBuiltInCodeReadsBackEqual) {
  mirova::testing::TempDir dir;
  BuiltModel built;
  ASSERT_TRUE(built.model.SaveAs(ModelContainerU(dir / "house.qdx"), 21000));
  EXPECT_EQ(built.model.formatMajor, 1);
  EXPECT_EQ(built.model.formatMinor, 11);

  CVellomarModel read(true);
  ASSERT_EQ(read.LoadFromPath(ModelContainerU(dir / "house.qdx"), {}), 0);
  const std::string expected = ModelContainerDescribe(built.model);
  EXPECT_EQ(ModelContainerDescribe(read), expected);
  EXPECT_NE(expected.find("curve"), std::string::npos);
  // The quarter arc is the root's last.
  EXPECT_NEAR(read.lastArcRadius, 20.0, 1e-9);
  std::vector<CDrawingElement*> elements;
  read.GetRootComponent()->GetEntityList().CopyToVector(elements);
  ASSERT_FALSE(elements.empty());
  EXPECT_EQ(elements[0]->GetPersistentId(), built.parts.edges[0]->GetPersistentId());
  EXPECT_TRUE(elements[0]->IsHiddenFlagSet());
  EXPECT_EQ(read.GetGuid(), built.model.GetGuid());
  EXPECT_FALSE(read.GetGuid().IsNull());
  EXPECT_EQ(ModelContainerBytes(read.GetThumbnail()), ModelContainerBytes(built.model.GetThumbnail()));
  EXPECT_EQ(ModelContainerBytes(read.GetSecondThumbnail()), ModelContainerBytes(built.model.GetSecondThumbnail()));
  ASSERT_NE(read.GetSecondThumbnail(), nullptr);
  EXPECT_EQ(read.GetSecondThumbnail()->GetEncodedKind(), mirova::imageutils::kFormatJpeg);
  EXPECT_EQ(read.GetSecondThumbnail()->GetJpegQuality(), built.model.GetSecondThumbnail()->GetJpegQuality());

  const auto& saved = built.model.GetSaveHistory().GetEntries();
  const auto& loaded = read.GetSaveHistory().GetEntries();
  ASSERT_EQ(saved.size(), 3u);
  ASSERT_EQ(loaded.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded[i].name, saved[i].name);
    EXPECT_EQ(loaded[i].time, saved[i].time);
  }
  EXPECT_EQ(loaded[2].name, mirova_ustring(u"Vellomar"));
  EXPECT_EQ(read.formatMajor, 1);
  EXPECT_EQ(read.formatMinor, 11);
  EXPECT_EQ(read.GetVersionInfo().ToString(), mirova_ustring(u"21.1.332"));
  EXPECT_FALSE(read.entityNoticesSuppressed);
  built.styled->ExpectReadBack(read);
  {
    // Stored planes stay as they are under the round-trip switch only when
    // their normal is unit length already.
    FeatureSwitches::Reset();
    FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
    CVellomarModel kept(true);
    const int32_t result = kept.LoadFromPath(ModelContainerU(dir / "house.qdx"), {});
    FeatureSwitches::Reset();
    EXPECT_EQ(result, 0);
    built.styled->ExpectSectionPlane(kept);
  }
  // The packages by their file names, made unique without regard to case.
  {
    auto zip = VffZipReader::Open(ModelContainerU(dir / "house.qdx"));
    ASSERT_NE(zip, nullptr);
    std::vector<uint8_t> bytes;
    for (const char16_t* part : {u"classifications/A.qdc", u"classifications/b.qdc", u"classifications/b_1.qdc"})
      EXPECT_TRUE(zip->GetModelReader()->GetExternalReader()->ReadBinary(part, bytes, QdxPartKind::kSchema)) << mirova_ustring(part).ToUtf8();
  }

  // The information readers take the same metadata without the model.
  std::unique_ptr<ModelFileInfo> info = ReadModelFileInfo(ModelContainerU(dir / "house.qdx"));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->name, mirova_ustring(u"House"));
  EXPECT_NE(info->thumbnail, nullptr);
  EXPECT_NE(info->secondImage, nullptr);
  EXPECT_EQ(info->saveHistory.size(), 3u);
  mirova::utils::Guid guid;
  EXPECT_EQ(ReadModelFileGuid(ModelContainerU(dir / "house.qdx"), guid), 0);
  EXPECT_EQ(guid, built.model.GetGuid());
  std::unique_ptr<CDib> preview;
  mirova_ustring description;
  EXPECT_EQ(ReadModelFilePreview(ModelContainerU(dir / "house.qdx"), preview, description), ModelPreviewResult::kRead);
  EXPECT_EQ(ModelContainerBytes(preview.get()), ModelContainerBytes(built.model.GetThumbnail()));
  EXPECT_FALSE(IsModelFileFromNewerMinor(ModelContainerU(dir / "house.qdx")));
}

// The active background image, held by no scene, goes into the body's
// background images with its picture as a part; 514 names it.
TEST(ModelContainerTest, AnActiveBackgroundImageAndItsPictureReadBack) {
  mirova::testing::TempDir dir;
  const fs::path file = dir / "photo.zip";
  CVellomarModel model(true);
  auto* photo = new CBackgroundImage;
  photo->SetImage(u"/photos/site.JPG", ModelContainerPicture(mirova::imageutils::kFormatJpeg), ImageReference::kEmbedded);
  photo->SetOpacity(0.5);
  photo->AppendGripPoint(mirova::geometry::CPoint3d(1, 2, 0));
  photo->SetPersistentId(500);
  model.SetBackgroundImage(photo);
  {
    auto zip = VffZipWriter::Open(ModelContainerU(file));
    ASSERT_NE(zip, nullptr);
    WriteModelBody(model, zip->GetModelWriter());
    ASSERT_TRUE(zip->Finish());
  }
  const auto names = mirova::testing::RunPython(
      "import sys, zipfile\nprint(sorted(zipfile.ZipFile(sys.stdin.read()).namelist()))\n", file.string());
  ASSERT_TRUE(names.has_value());
  EXPECT_NE(names->find("'matched_photos/site.jpg'"), std::string::npos) << *names;

  auto zip = VffZipReader::Open(ModelContainerU(file));
  ASSERT_NE(zip, nullptr);
  CVellomarModel read(true);
  ReadModelBody(read, *zip->GetModelReader());
  const CBackgroundImage* loaded = read.GetBackgroundImage();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetPersistentId(), 500u);
  EXPECT_EQ(loaded->GetFileName(), u"/photos/site.JPG");
  EXPECT_EQ(loaded->GetState(), ImageReference::kEmbedded);
  EXPECT_DOUBLE_EQ(loaded->GetOpacity(), 0.5);
  ASSERT_EQ(loaded->GetGripPoints().size(), 1u);
  EXPECT_EQ(loaded->GetGripPoints()[0].y, 2.0);
  ASSERT_NE(loaded->GetDib(), nullptr);
  EXPECT_EQ(ModelContainerBytes(loaded->GetDib()), ModelContainerBytes(photo->GetDib()));
  EXPECT_EQ(loaded->GetDib()->GetJpegQuality(), photo->GetDib()->GetJpegQuality());
}

// Python's zipfile and struct read the written file on their own; the
// script then makes damaged variants, each of which opens with its code.
TEST(ModelContainerTest, BytesAsAnIndependentReaderSeesThemAndCraftedVariants) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/model/file/tests/container_check.py";
  mirova::testing::TempDir dir;
  const fs::path file = dir / "house.qdx";
  {
    BuiltModel built;
    ASSERT_TRUE(built.model.SaveAs(ModelContainerU(file), 21000));
  }
  const std::string k = std::to_string(mirova::zip::kEntryChecksumConstant);
  const auto run = [&](const std::string& args) {
    auto out = mirova::testing::RunPython(
        "import runpy, sys\nsys.argv = ['container_check.py'] + sys.stdin.read().split('\\n')\n"
        "runpy.run_path('" + script + "', run_name='__main__')\n",
        args);
    return out ? *out : std::string("python failed");
  };
  EXPECT_EQ(run("check\n" + file.string() + "\n" + k), "ok\n");
  ASSERT_EQ(run("variants\n" + file.string() + "\n" + k + "\n" + dir.path().string()), "ok\n");

  struct Case {
    const char* name;
    int32_t result;
    int validated;  // -1 not looked at
  };
  const Case cases[] = {
      {"size10", 0, -1},       {"size7", 4, -1},          {"dircrc", 7, -1},       {"reordered", 7, -1},
      {"badsum", 7, -1},       {"corrupt", 7, -1},        {"nomodel", 5, -1},      {"zip64", 5, -1},
      {"taborin", 0, -1},      {"meta1_12", 1, -1},       {"meta2_0", 3, -1},      {"metanoversion", 0, -1},
      {"checked20", 0, 0},     {"checked21", 0, 1},       {"rebuilt", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVellomarModel model(true);
    EXPECT_EQ(model.LoadFromPath(ModelContainerU(dir / (std::string(c.name) + ".qdx")), {}), c.result);
    if (std::string(c.name) == "meta1_12") {
      EXPECT_TRUE(IsModelFileFromNewerMinor(ModelContainerU(dir / "meta1_12.qdx")));
    }
    if (c.validated >= 0) {
      EXPECT_EQ(model.validated, c.validated == 1);
    }
    EXPECT_FALSE(model.entityNoticesSuppressed);
  }
  // Without the marker the file is read as a classic one, which it is not.
  CVellomarModel classic(true);
  const int32_t result = classic.LoadFromPath(ModelContainerU(dir / "novff.qdx"), {});
  EXPECT_TRUE(result == 2 || result == 4) << result;
}

// Counts "EntityChanged" while it lives.
struct ChangeCounter : mirova::IObserver {
  ChangeCounter() { CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this); }
  ~ChangeCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

TEST(ModelContainerTest, ALoadIsQuietAndPutsTheModelStateBack) {
  mirova::testing::TempDir dir;
  {
    BuiltModel built;
    ASSERT_TRUE(built.model.SaveAs(ModelContainerU(dir / "house.qdx"), 21000));
  }
  CVellomarModel other(true);
  ActiveModelScope active(&other);
  {
    CVellomarModel read(true);
    ChangeCounter changes;
    ASSERT_EQ(read.LoadFromPath(ModelContainerU(dir / "house.qdx"), {}), 0);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(g_activeModel, &other);
  }
  // A body that fails halfway puts back the flag and the active model.
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(QdxTag::VellomarModel);
  writer.WriteTaggedInt32(QdxTag::VellomarModelNextSectionPlaneId, 7);
  writer.WriteTaggedBool(QdxTag::VellomarModelUseMipMaps, true);
  writer.WriteTaggedId(QdxTag::VellomarModelActiveBackgroundImage, 55);
  writer.WriteTagEnd(QdxTag::VellomarModel);
  CVellomarModel model(true);
  QdxTaggedArchiveReader reader(writer.TakeOutput());
  EXPECT_THROW(ReadModelBody(model, reader), TaggedArchiveException);
  EXPECT_EQ(model.nextSectionPlaneNumber, 7);
  EXPECT_FALSE(model.entityNoticesSuppressed);
  EXPECT_EQ(g_activeModel, &other);
}

// A body of record 500 holding what `fill` writes.
std::vector<uint8_t> ModelContainerBody(const std::function<void(QdxTaggedArchiveWriter&)>& fill) {
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(QdxTag::VellomarModel);
  fill(writer);
  writer.WriteTagEnd(QdxTag::VellomarModel);
  return writer.TakeOutput();
}

void Wrapper(QdxTaggedArchiveWriter& writer, uint16_t tag, std::vector<uint16_t> children = {}) {
  writer.WriteTagBegin(tag);
  for (uint16_t child : children) writer.WriteEmptyTag(child);
  writer.WriteTagEnd(tag);
}

TEST(ModelContainerTest, BodyChildrenInAnyOrderAndTheirRefusals) {
  struct Case {
    const char* name;
    std::function<void(QdxTaggedArchiveWriter&)> fill;
    const char* error;  // empty: read without error
  };
  const Case cases[] = {
      {"509 before 512", [](auto& w) { Wrapper(w, 509), Wrapper(w, 512), w.WriteTaggedInt32(525, 9); }, ""},
      {"unknown children in the body and in a wrapper",
       [](auto& w) { w.WriteTaggedInt32(530, 1), Wrapper(w, 506, {1, 2}), w.WriteTaggedInt32(525, 9); }, ""},
      {"an empty camera wrapper", [](auto& w) { Wrapper(w, 506), w.WriteTaggedInt32(525, 9); }, ""},
      {"two class records", [](auto& w) { Wrapper(w, 506, {13500, 13500}); },
       "Too many tags found inside a wrapper tag"},
      {"two attribute containers", [](auto& w) { Wrapper(w, 521, {14001, 14001}); },
       "Too many tags found inside a wrapper tag"},
      {"514 before 513", [](auto& w) { w.WriteTaggedId(514, 77), Wrapper(w, 513); },
       "Found a referenced object which wasn't already read"},
      {"a metadata path without parts", [](auto& w) { w.WriteTaggedString(522, "meta/meta.dat"); },
       "Could not read metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVellomarModel model(true);
    QdxTaggedArchiveReader reader(ModelContainerBody(c.fill));
    std::string error;
    try {
      ReadModelBody(model, reader);
      EXPECT_EQ(model.nextSectionPlaneNumber, 9);
    } catch (const TaggedArchiveException& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (*c.error == 0) {
      EXPECT_EQ(error, "");
    }
  }

  // A part the model lacks cannot take a class record.
  {
    CVellomarModel model(true);
    if (CFontManager* fonts = model.SetFontManager(nullptr)) fonts->Erase();
    QdxTaggedArchiveReader reader(ModelContainerBody([](auto& w) { Wrapper(w, 509), Wrapper(w, 509, {20000}); }));
    try {
      ReadModelBody(model, reader);
      ADD_FAILURE() << "read";
    } catch (const TaggedArchiveException& e) {
      EXPECT_NE(std::string(e.what()).find("Null object pointer on read"), std::string::npos) << e.what();
    }
  }

  // A body without 521 keeps the attribute container; an empty 521 removes it.
  CVellomarModel model(true);
  model.SetDescription(u"kept");
  ASSERT_NE(model.GetAttributeContainer(), nullptr);
  QdxTaggedArchiveReader without(ModelContainerBody([](auto& w) { Wrapper(w, 506); }));
  ReadModelBody(model, without);
  EXPECT_NE(model.GetAttributeContainer(), nullptr);
  QdxTaggedArchiveReader empty(ModelContainerBody([](auto& w) { Wrapper(w, 521); }));
  ReadModelBody(model, empty);
  EXPECT_EQ(model.GetAttributeContainer(), nullptr);
}

TEST(ModelContainerTest, TheStylesLetGoOfTheirFontsBeforeTheBodyIsRead) {
  CVellomarModel model(true);
  ASSERT_NE(model.GetTextStyle()->GetFont(), nullptr);
  model.GetDimensionStyle()->EnsureDefaultFont();
  ASSERT_NE(model.GetDimensionStyle()->GetFontIfAny(), nullptr);
  QdxTaggedArchiveReader reader(ModelContainerBody([](auto& w) { Wrapper(w, 506); }));
  ReadModelBody(model, reader);
  EXPECT_EQ(model.GetTextStyle()->GetFontIfAny(), nullptr);
  EXPECT_EQ(model.GetTextStyle()->GetScreenFontIfAny(), nullptr);
  EXPECT_EQ(model.GetDimensionStyle()->GetFontIfAny(), nullptr);
  EXPECT_FALSE(model.GetUndoManager() != nullptr && model.GetUndoManager()->CanUndo());
}

TEST(ModelContainerTest, MetadataInlineOrAsAPartReadsTheSame) {
  CVellomarModel model(true);
  model.SetThumbnail(ModelContainerPicture(mirova::imageutils::kFormatPng));
  model.SetName(u"House");
  model.validated = true;
  MemoryParts parts;
  std::vector<ModelMetadataRecord> records;
  for (QdxExternalBinaryWriter* external : {static_cast<QdxExternalBinaryWriter*>(nullptr),
                                            static_cast<QdxExternalBinaryWriter*>(&parts)}) {
    QdxTaggedArchiveWriter writer(external);
    writer.WriteTagBegin(QdxTag::VellomarModel);
    WriteModelMetadata(writer, model);
    writer.WriteTagEnd(QdxTag::VellomarModel);
    std::vector<uint8_t> bytes = writer.TakeOutput();
    // Inline without parts, by path with them.
    EXPECT_EQ(bytes[6], external == nullptr ? 523 % 256 : 522 % 256);
    QdxTaggedArchiveReader reader(std::move(bytes), external != nullptr ? &parts : nullptr);
    records.emplace_back();
    ASSERT_TRUE(ReadMetadataFromBody(reader, records.back()));
  }
  EXPECT_EQ(parts.parts.count(u"meta/meta.dat"), 1u);
  EXPECT_EQ(parts.parts.count(u"meta/model_thumbnail.png"), 1u);
  for (const ModelMetadataRecord& record : records) {
    EXPECT_EQ(record.name, mirova_ustring(u"House"));
    EXPECT_EQ(ModelContainerBytes(record.thumbnail.get()), ModelContainerBytes(model.GetThumbnail()));
    EXPECT_EQ(record.previewThumbnail, nullptr);
    EXPECT_TRUE(record.validityChecked);
    EXPECT_EQ(record.clientVersion, mirova_ustring(u"21.1.332"));
    EXPECT_EQ(record.formatMinorVersion, 11);
  }
  // A body without metadata has none to give.
  QdxTaggedArchiveReader bare(ModelContainerBody([](auto& w) { Wrapper(w, 506); }));
  ModelMetadataRecord none;
  EXPECT_FALSE(ReadMetadataFromBody(bare, none));

  // A client version of two numbers leaves the running version; a record of
  // another library generation is not taken as validity checked.
  ModelMetadataRecord record;
  record.clientVersion = u"20.3";
  CVellomarModel target(true);
  target.GetVersionInfo() = CVersionInfo(8, 0, 1);
  ApplyModelMetadata(record, target);
  EXPECT_EQ(target.GetVersionInfo().ToString(), mirova_ustring(u"21.1.332"));
}

// An inline metadata record whose size claims half a gigabyte, in a body of a
// few bytes, is refused before any room is made for what it claims.
TEST(ModelContainerTest, AnInlineMetadataRecordLongerThanItsBodyIsRefusedWithoutTakingItsRoom) {
  const auto le = [](std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  std::vector<uint8_t> body;
  le(body, QdxTag::VellomarModel, 2);
  le(body, 6 + 4, 4);
  le(body, QdxTag::VellomarModelMetadataBuffer, 2);
  le(body, uint64_t{512} << 20, 4);
  le(body, 0x01020304, 4);
  const bool measured = filetest::ResetPeakMemory();
  const uint64_t before = filetest::ResidentMemory();
  QdxTaggedArchiveReader reader(std::move(body));
  ModelMetadataRecord record;
  EXPECT_THROW(ReadMetadataFromBody(reader, record), TaggedArchiveException);
  if (measured) {
    EXPECT_LT(filetest::PeakGrowthSince(before), uint64_t{64} << 20) << "bytes at the peak";
  }
}

TEST(ModelContainerTest, ImageRecordsInlineAsPartsAndMissingParts) {
  std::unique_ptr<CDib> jpeg(ModelContainerPicture(mirova::imageutils::kFormatJpeg));
  std::unique_ptr<CDib> png(ModelContainerPicture(mirova::imageutils::kFormatPng));
  MemoryParts parts;
  QdxTaggedArchiveWriter writer(&parts);
  WriteDibRecord(writer, *jpeg->GetEncodedBuffer(), u"meta/a.jpg");
  WriteDibRecord(writer, *png->GetEncodedBuffer(), u"");
  writer.WriteTagBegin(QdxTag::Dib);
  writer.WriteTaggedString(QdxTag::DibExternalBuffer, "meta/missing.png");
  writer.WriteTagEnd(QdxTag::Dib);
  std::vector<uint8_t> bytes = writer.TakeOutput();
  QdxTaggedArchiveReader reader(std::move(bytes), &parts);
  struct Expected {
    const char16_t* path;
    std::string bytes;
  };
  const Expected expected[] = {{u"meta/a.jpg", ModelContainerBytes(jpeg.get())}, {u"", ModelContainerBytes(png.get())}, {u"", "none"}};
  for (const Expected& e : expected) {
    CDib dib;
    mirova_ustring path = u"stale";
    ReadDibRecord(reader, dib, path);
    EXPECT_EQ(path, mirova_ustring(e.path));
    EXPECT_EQ(ModelContainerBytes(&dib), e.bytes);
  }
  EXPECT_EQ(parts.parts.size(), 1u);
  EXPECT_EQ(parts.modes[u"meta/a.jpg"], 0);
}

// A bomb of each part kind, sizes that lie, and a package in the zip that is
// a bomb itself: each file is refused having unpacked no more than the
// limits allow. Each bomb inflates to
// 192 MiB, well above every limit of a file this small; before the limits,
// the whole of it was unpacked (twice, for a document). A document just
// within its limit costs the parser's tree some sixty times its size.
TEST(ModelContainerTest, HostilePartsAreRefusedWithinTheirLimits) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  mirova::testing::TempDir dir;
  const fs::path file = dir / "house.qdx";
  {
    BuiltModel built;
    ASSERT_TRUE(built.model.SaveAs(ModelContainerU(file), 21000));
  }
  const std::string script = std::string(source) + "/model/file/tests/hostile_containers.py";
  const auto made = mirova::testing::RunPython(
      "import runpy, sys\nsys.argv = ['hostile_containers.py'] + sys.stdin.read().split('\\n')\n"
      "runpy.run_path('" + script + "', run_name='__main__')\n",
      file.string() + "\n" + std::to_string(mirova::zip::kEntryChecksumConstant) + "\n" + dir.path().string() +
          "\n192");
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(*made,
            "body\nmaterial\nstyle\ntexture\nmetadata\nbody_lie\nmaterial_lie\nbody_zip64\nnested\nmaterial_full\n");

  // The body's floor is the largest limit that applies to a file this small.
  const uint64_t bound = QdxPartLimit(QdxPartKind::kBody).floor + (uint64_t{32} << 20);
  // The parser's tree is made of small blocks, which the address sanitizer's
  // guards at least double, and whose every page the thread sanitizer
  // shadows several times over.
#if defined(__SANITIZE_ADDRESS__)
  const uint64_t treeBound = 3 * bound;
#elif defined(__SANITIZE_THREAD__)
  const uint64_t treeBound = 5 * bound;
#else
  const uint64_t treeBound = bound;
#endif
  const bool measured = filetest::ResetPeakMemory();
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case cases[] = {
      {"body", 5},     {"material", 4}, {"style", 4},       {"texture", 4},   {"metadata", 4},
      {"body_lie", 7}, {"material_lie", 4}, {"body_zip64", 5}, {"nested", 4},  {"material_full", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    filetest::ResetPeakMemory();
    const uint64_t before = filetest::ResidentMemory();
    {
      CVellomarModel model(true);
      EXPECT_EQ(model.LoadFromPath(ModelContainerU(dir / (std::string(c.name) + ".qdx")), {}), c.result);
    }
    if (measured) {
      EXPECT_LT(filetest::PeakGrowthSince(before), std::string(c.name) == "material_full" ? treeBound : bound)
          << "bytes at the peak";
    }
  }
  if (!measured) GTEST_SKIP() << "the kernel keeps no resettable peak here; only the results were checked";
}

// A second body behind a name that other readers take for "model.dat" (cut
// at a NUL, or the same name again): the file is refused, where the index
// used to let the later body replace the real one and show another model.
// So is a file of more entries than a model has use for (kQdxMaxEntries).
TEST(ModelContainerTest, PackagesWithAmbiguousPartNamesOrTooManyEntriesAreRefused) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  mirova::testing::TempDir dir;
  const fs::path house = dir / "house.qdx";
  const fs::path other = dir / "other.qdx";
  {
    BuiltModel built;
    ASSERT_TRUE(built.model.SaveAs(ModelContainerU(house), 21000));
    CVellomarModel empty(true);
    ASSERT_TRUE(empty.SaveAs(ModelContainerU(other), 21000));
  }
  const auto made = mirova::testing::RunPython(
      "import io, os, sys, zipfile, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "source, house, other, k, outdir = sys.stdin.read().split('\\n')\n"
      "sys.path.insert(0, os.path.join(source, 'model/file/tests'))\n"
      "from container_check import container, split\n"
      "data = open(house, 'rb').read()\n"
      "z = zipfile.ZipFile(io.BytesIO(split(data)[2]))\n"
      "entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]\n"
      "body = zipfile.ZipFile(io.BytesIO(split(open(other, 'rb').read())[2])).read('model.dat')\n"
      "fill = lambda total: [('extra/%d' % i, b'') for i in range(total - len(entries))]\n"
      "for name, extra in [('plain', []), ('nul', [('model.dat\\0' + 'A' * 65525, body)]),\n"
      "                    ('same', [('model.dat', body)]), ('bounded', fill(4096)), ('many', fill(4097))]:\n"
      "    out = io.BytesIO()\n"
      "    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as w:\n"
      "        for n, d in entries + extra:\n"
      "            info = zipfile.ZipInfo('x', (1980, 1, 1, 0, 0, 0))\n"
      "            info.filename = n\n"
      "            info.compress_type = zipfile.ZIP_DEFLATED\n"
      "            w.writestr(info, d)\n"
      "    open(os.path.join(outdir, name + '.qdx'), 'wb').write(container(data, out.getvalue(), int(k)))\n"
      "print('ok')\n",
      std::string(source) + "\n" + house.string() + "\n" + other.string() + "\n" +
          std::to_string(mirova::zip::kEntryChecksumConstant) + "\n" + dir.path().string());
  ASSERT_EQ(made.value_or("python failed"), "ok\n");
  struct Case {
    const char* name;
    int32_t result;
  };
  const Case cases[] = {{"plain", 0}, {"nul", 5}, {"same", 5}, {"bounded", 0}, {"many", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVellomarModel model(true);
    EXPECT_EQ(model.LoadFromPath(ModelContainerU(dir / (std::string(c.name) + ".qdx")), {}), c.result);
  }
}

// Names of materials and schema packages read from a file may hold half of
// a surrogate pair (found by fuzzing the round trip: a classic model whose
// schema name began with a lone low surrogate). Parts are named after them,
// and a zip entry name must be UTF-8 text, so such a save used to be refused
// on reading ("cannot open"). The part names now carry "_" in its place; the
// names in the model are kept whole.
TEST(ModelContainerTest, NamesThatUtf8CannotCarryStillMakePartsThatReadBack) {
  mirova::testing::TempDir dir;
  const mirova_ustring low(std::u16string_view(u"\xDF76" u"ellomar", 8));
  const mirova_ustring high(std::u16string_view(u"Paint\xD800", 6));
  CVellomarModel model(true);
  auto* material = new CMaterial;
  material->SetName(high);
  model.GetRootComponent()->GetMaterialManager()->AddMaterial(material);
  const fs::path xsd = dir / "schema.xsd";
  ASSERT_TRUE(mirova::testing::WriteFile(
      xsd, R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="N"><xs:element name="Wall"/></xs:schema>)"));
  CSchema* schema = CSchema::CreateFromFile(ModelContainerU(xsd), nullptr, nullptr, nullptr);
  ASSERT_NE(schema, nullptr);
  schema->GetZipFile()->SetPath(u"x/" + low + u".qdc");
  model.GetSchemaManager()->AddSchema(schema);
  const fs::path path = dir / "names.qdx";
  ASSERT_TRUE(model.SaveAs(ModelContainerU(path), 21000));

  CVellomarModel read(true);
  ASSERT_EQ(read.LoadFromPath(ModelContainerU(path), {}), 0);
  CMaterialManager* readMaterials = read.GetRootComponent()->GetMaterialManager();
  ASSERT_EQ(readMaterials->Count(), 1);
  EXPECT_EQ(readMaterials->GetAt(0)->GetName(), high);
  std::vector<CSchema*> schemas;
  read.GetSchemaManager()->CollectActiveSchemas(schemas);
  ASSERT_EQ(schemas.size(), 1u);
  EXPECT_EQ(schemas[0]->GetZipFile()->GetName(), low);
  EXPECT_EQ(schemas[0]->GetZipFile()->GetSize(), schema->GetZipFile()->GetSize());
}

// The zip form names an anchor's entities by their persistent ids. A classic
// file may hang a dimension on an entity that has none (found by fuzzing the
// round trip: an edge use), and such a model opened but its zip-based save
// failed ("Unassigned PID when writing entity."). The anchor is written as
// the point where it stands, and the model reads back equal.
TEST(ModelContainerTest, AnAnchorOnAnEntityWithoutAnIdIsWrittenAsItsPoint) {
  topologytest::Curves parts;
  CFace* face = parts.Face({parts.Vertex(0, 0, 0), parts.Vertex(4, 0, 0), parts.Vertex(4, 4, 0), parts.Vertex(0, 4, 0)});
  CVellomarModel model(true);
  for (CEdge* edge : parts.edges) model.GetRootComponent()->Add(edge);
  model.GetRootComponent()->Add(face);
  CEdgeUse* use = face->GetOuterLoop()->GetFirstEdgeUse();
  ASSERT_NE(use, nullptr);
  ASSERT_EQ(use->GetPersistentId(), 0u);
  model.GetRootComponent()->Add(new CDimensionLinear(AnchorPoint(parts.vertices[2]), AnchorPoint(use, use)));
  const filetest::ModelSummary expected = filetest::SummarizeModel(model);

  mirova::mfc::CMemFile file(1024);
  ASSERT_EQ(model.SaveVffFile(21000, file), 0);
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, mirova::mfc::CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  CVellomarModel read(true);
  ASSERT_EQ(read.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}), 0);
  const filetest::ModelSummary again = filetest::SummarizeModel(read);
  EXPECT_TRUE(again == expected) << expected.Describe() << "\n--\n" << again.Describe();
  model.GetRootComponent()->EraseContentsAndDefinitions();
}

TEST(ModelContainerTest, FailedSavesWriteNoHeader) {
  // Too small for the zip: every write past 300 bytes fails.
  std::vector<uint8_t> room(300, 0xAA);
  mirova::mfc::CMemFile small(room.data(), room.size(), 0);
  CVellomarModel model(true);
  EXPECT_EQ(model.SaveVffFile(21000, small), 1);
  EXPECT_EQ(std::vector<uint8_t>(room.begin(), room.begin() + 69), std::vector<uint8_t>(69, 0xAA));

  mirova::testing::TempDir dir;
  // A writer let go without a finish still stores the body it collected.
  {
    std::unique_ptr<VffZipWriter> writer = VffZipWriter::Open(ModelContainerU(dir / "dropped.zip"));
    ASSERT_NE(writer, nullptr);
    writer->GetModelWriter().WriteTaggedInt32(QdxTag::VellomarModelNextSectionPlaneId, 3);
  }
  mirova::zip::ZipReader dropped(ModelContainerU(dir / "dropped.zip"));
  std::vector<uint8_t> body;
  EXPECT_TRUE(dropped.ReadEntry(u"model.dat", body));
  EXPECT_EQ(body.size(), 10u);

  // A zip that cannot start: no writer.
  EXPECT_EQ(VffZipWriter::Open(ModelContainerU(dir / "missing" / "folder" / "x.zip")), nullptr);
}

}  // namespace
