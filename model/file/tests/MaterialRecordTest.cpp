// Materials and the bitmaps they share with the body, through real containers:
// the record, its "material.xml" part, the Dib fields and placeholders, and
// the parts as Python's zipfile and xml.etree see them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/components/background_image.h"
#include "model/components/image_reference.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/model_file_path.h"
#include "model/file/dib_record.h"
#include "model/file/image_reference_record.h"
#include "model/file/material_part.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/memory_parts.h"
#include "model/file/vff_zip_reader.h"
#include "model/file/vff_zip_writer.h"
#include "model/file/xml_helpers.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::mirova_ustring;

mirova_ustring MaterialRecordU(const fs::path& path) { return mirova_ustring(path.string()); }

// A 6 x 4 picture of the kind, encoded as the model keeps it.
CDib* Picture(int32_t kind, int32_t quality = 85, int32_t width = 6) {
  // Nothing is painted into the image, so kind, quality and size are what set pictures apart.
  // Callers that need bytes unlike those of the 6-wide picture pass a width of 7 or 8.
  mirova::imageutils::ImageRep image;
  image.Create(width, 4, mirova::imageutils::ImageRep::kRGB);
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, kind, quality));
  return dib;
}

// Gives the encoded bytes as a string, so that pictures compare by content and not by address. A
// null picture and one without an encoded buffer both give "none", so two missing pictures count
// as equal.
std::string MaterialRecordBytes(const CDib* dib) {
  if (dib == nullptr || dib->GetEncodedBuffer() == nullptr) return "none";
  const auto* buffer = dib->GetEncodedBuffer();
  return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength());
}

// The caller must erase the returned material. The picture is handed to the texture, and the same
// picture may be given to several materials.
CMaterial* Textured(const mirova_ustring& name, const mirova_ustring& file, CDib* dib) {
  auto* material = new CMaterial;
  material->SetName(name);
  material->SetTexture(new CTexture(file, dib, 2.0, 3.0));
  material->SetType(CMaterial::kTextured);
  return material;
}

// Runs container_check.py with the arguments, one a line.
std::string CheckContainer(const std::string& args) {
  // Without the variable the script cannot be found; the text returned then differs from the
  // expected output, so the test fails and shows the reason.
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  if (source == nullptr) return "no source dir";
  const std::string script = std::string(source) + "/model/file/tests/container_check.py";
  // The arguments travel on standard input and are split at line breaks into sys.argv, so an
  // argument cannot itself contain one. "entries", a line break and a path become argv[1] and
  // argv[2]. Running the script as __main__ makes it act as if started from the command line.
  auto out = mirova::testing::RunPython(
      "import runpy, sys\nsys.argv = ['container_check.py'] + sys.stdin.read().split('\\n')\n"
      "runpy.run_path('" + script + "', run_name='__main__')\n",
      args);
  return out ? *out : std::string("python failed");
}

// Erases its materials when the scope ends, which also covers a test left early by a failed
// ASSERT. It must not be copied, since both copies would erase the same pointers.
struct Materials {
  ~Materials() {
    for (CMaterial* m : list) m->Erase();
  }
  std::vector<CMaterial*> list;
};

TEST(MaterialRecordTest, MaterialsRoundTripThroughAContainerAndPassAnIndependentReader) {
  mirova::testing::TempDir dir;
  const fs::path file = dir / "materials.zip";
  CDib* shared = Picture(mirova::imageutils::kFormatPng);
  CDib* jpeg = Picture(mirova::imageutils::kFormatJpeg, 63);
  // The names are chosen to collide. "a/b" and "a_b" both lead to the folder a_b, so the second
  // document goes to a_b_1. Both use one picture, which is stored once, under brick.png without
  // its Windows folder. The last texture is named like the document itself, yet holds a PNG and
  // ends up as material.png.
  Materials written;
  written.list = {Textured(u"a/b", u"C:\\maps\\brick.png", shared), Textured(u"a_b", u"brick.png", shared),
                  Textured(u"Stone", u"site.jpg", jpeg), Textured(u"Odd", u"material.xml", Picture(mirova::imageutils::kFormatPng, 0, 7))};
  // The quality travels in the record, not in the JPEG bytes.
  written.list[2]->GetTextureDib()->SetJpegQuality(63);
  auto* plain = new CMaterial;
  plain->SetName(u"Plain");
  plain->SetHidden(true);
  plain->SetLoadedFrom(u"lib/plain.mat");
  written.list.push_back(plain);
  {
    // The writer lives in this inner block, so it is finished and destroyed before the container
    // is opened for checking and reading.
    auto zip = VffZipWriter::Open(MaterialRecordU(file));
    ASSERT_NE(zip, nullptr);
    for (CMaterial* m : written.list) m->WriteTagged(zip->GetModelWriter());
    // The body's own field names the texture the documents stored.
    WriteTaggedDib(zip->GetModelWriter(), shared, QdxTag::ThumbnailDib, u"thumbs", u"x.png");
    // An image named like its document, given with a folder: the document keeps its name.
    QdxTaggedArchiveWriter& writer = zip->GetModelWriter();
    // Takes the document's path before the picture is written. The picture asks for the same name
    // and must therefore move aside to material_1.xml.
    writer.ReserveExternalPath(MaterialXmlPartPath(u"Direct"));
    XMLHelpers::WriteCDibXMLAdapter adapter(writer, u"materials", u"Direct");
    uint32_t id = 0;
    mirova_ustring reference;
    CDib* named = Picture(mirova::imageutils::kFormatPng, 0, 8);
    // A reference of the test's own keeps the picture alive across the adapter calls; the Release
    // below gives it up.
    named->Retain();
    ASSERT_TRUE(adapter.WriteBinary(u"C:\\maps\\material.xml", named, id, reference));
    // A picture stored next to its document is named relative to that document.
    EXPECT_EQ(reference, u"./material_1.xml");
    EXPECT_EQ(id, 1u);
    ASSERT_TRUE(adapter.WriteBinary(u"again.png", shared, id, reference));
    // This picture was already stored with the first material, so the adapter hands back its path
    // from the container's root and ignores the new name.
    EXPECT_EQ(reference, u"materials/a_b/brick.png");
    named->Release();
    ASSERT_TRUE(zip->Finish());
  }
  EXPECT_EQ(CheckContainer("parts\n" + file.string() + "\n" + std::string(mirova::xmlns::View(mirova::xmlns::kMaterialNamespace))),
            "ok\n");
  // The entries appear in the order they were written: a picture comes before its document, and
  // the model body comes last. There is no picture under a_b_1 because that material shares the
  // one in a_b, and no document under Direct because its path was merely reserved.
  EXPECT_EQ(CheckContainer("entries\n" + file.string()),
            "materials/a_b/brick.png\nmaterials/a_b/material.xml\nmaterials/a_b_1/material.xml\n"
            "materials/Stone/site.jpg\nmaterials/Stone/material.xml\nmaterials/Odd/material.png\n"
            "materials/Odd/material.xml\nmaterials/Plain/material.xml\nmaterials/Direct/material_1.xml\nmodel.dat\n");

  auto zip = VffZipReader::Open(MaterialRecordU(file));
  ASSERT_NE(zip, nullptr);
  ASSERT_NE(zip->GetModelReader(), nullptr);
  QdxTaggedArchiveReader& reader = *zip->GetModelReader();
  Materials read;
  // The reads follow the order of the writes: the five materials first, then the thumbnail field.
  for (size_t k = 0; k < written.list.size(); ++k) {
    // The material joins the list before it is read, so it is erased even if the read throws.
    read.list.push_back(new CMaterial);
    read.list.back()->ReadTagged(reader);
  }
  CDib* thumb = ReadTaggedDib(reader, QdxTag::ThumbnailDib);
  for (size_t k = 0; k < written.list.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(read.list[k]->GetName(), written.list[k]->GetName());
    EXPECT_EQ(read.list[k]->GetType(), written.list[k]->GetType());
    // Compares content, since reading makes new pictures. For the plain material both sides give
    // "none".
    EXPECT_EQ(MaterialRecordBytes(read.list[k]->GetTextureDib()), MaterialRecordBytes(written.list[k]->GetTextureDib()));
  }
  // One image for both documents and the body's field.
  EXPECT_EQ(read.list[0]->GetTextureDib(), read.list[1]->GetTextureDib());
  EXPECT_EQ(thumb, read.list[0]->GetTextureDib());
  // The written side is checked too, which shows that writing left its quality alone.
  EXPECT_EQ(written.list[2]->GetTextureDib()->GetJpegQuality(), 63);
  EXPECT_EQ(read.list[2]->GetTextureDib()->GetJpegQuality(), 63);
  EXPECT_TRUE(read.list[4]->IsHidden());
  EXPECT_EQ(read.list[4]->GetLoadedFrom(), u"lib/plain.mat");
  EXPECT_EQ(read.list[4]->GetTexture(), nullptr);
}

// A body made by hand in a container whose other parts are given.
struct MaterialRecordCrafted {
  // The function writes the model body; the parts pair a path in the container with its raw bytes.
  std::function<void(QdxTaggedArchiveWriter&)> body;
  std::vector<std::pair<mirova_ustring, std::string>> parts;
};

TEST(MaterialRecordTest, CraftedRecords) {
  // Takes a document from the writer itself, by way of the in-memory parts, so the cases start
  // from the real written form. The bytes are copied before the parts go out of scope.
  const std::string document = [] {
    MemoryParts parts;
    QdxTaggedArchiveWriter writer(&parts);
    CMaterial* m = Textured(u"M", u"t.jpg", Picture(mirova::imageutils::kFormatJpeg, 40));
    m->WriteTagged(writer);
    m->Erase();
    const auto& bytes = parts.parts.at(u"materials/M/material.xml");
    return std::string(bytes.begin(), bytes.end());
  }();
  const std::string jpegBytes = [] {
    CDib* dib = Picture(mirova::imageutils::kFormatJpeg, 40);
    const std::string bytes = MaterialRecordBytes(dib);
    delete dib;
    return bytes;
  }();
  const auto wrongRoot = [&] {
    std::string text = document;
    // Both words have 16 letters, so the replacement fits exactly. Changing every occurrence keeps
    // opening and closing tags in step: the text is still well-formed XML and differs just in its
    // root name.
    for (size_t at = text.find("materialDocument"); at != std::string::npos;
         at = text.find("materialDocument", at + 1))
      text.replace(at, 16, "somethingElseDoc");
    return text;
  }();
  // Returns a function that writes one material record with the given fields in the given order.
  // The list is captured by value because that function outlives this call. A tag other than the
  // two handled here writes nothing.
  const auto materialRecord = [](std::vector<uint16_t> order) {
    return [order](QdxTaggedArchiveWriter& w) {
      w.WriteTagBegin(QdxTag::Material);
      for (uint16_t tag : order) {
        // The field holds just the folder name M, from which the reader has to reach
        // materials/M/material.xml.
        if (tag == QdxTag::MaterialXMLPath) w.WriteTaggedUString(tag, u"M");
        if (tag == QdxTag::MaterialTextureJpgQuality) w.WriteTaggedInt32(tag, 77);
      }
      w.WriteTagEnd(QdxTag::Material);
    };
  };
  const std::vector<std::pair<mirova_ustring, std::string>> withDocument = {
      {u"materials/M/material.xml", document}, {u"materials/M/t.jpg", jpegBytes}};

  struct Case {
    const char* name;
    MaterialRecordCrafted crafted;
    const char* error;  // empty: reads
    int quality;        // -1: no material read
  };
  // Tag 13004 is the document path and 13005 the JPEG quality. When the path comes first, the
  // picture exists by the time 77 arrives and takes it. In the reverse order there is no picture
  // yet, the 77 is lost, and the picture later reports -1, not the 40 it was encoded with.
  const Case cases[] = {
      {"quality after the document", {materialRecord({13004, 13005}), withDocument}, "", 77},
      {"quality before the document is dropped", {materialRecord({13005, 13004}), withDocument}, "", -1},
      {"missing part", {materialRecord({13004}), {}}, "Error reading material", -1},
      {"not XML", {materialRecord({13004}), {{u"materials/M/material.xml", "<<not xml"}}}, "Error reading material",
       -1},
      {"wrong root", {materialRecord({13004}), {{u"materials/M/material.xml", wrongRoot}}}, "Error reading material",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryParts parts;
    for (const auto& [path, bytes] : c.crafted.parts) parts.parts[path].assign(bytes.begin(), bytes.end());
    // The writer has no parts of its own; the crafted ones go to the reader alone.
    QdxTaggedArchiveWriter writer;
    c.crafted.body(writer);
    QdxTaggedArchiveReader reader(writer.TakeOutput(), &parts);
    auto* material = new CMaterial;
    try {
      material->ReadTagged(reader);
      // Reached when the read did not throw, so a case that expects an error fails here.
      EXPECT_STREQ(c.error, "");
      ASSERT_NE(material->GetTextureDib(), nullptr);
      EXPECT_EQ(material->GetTextureDib()->GetJpegQuality(), c.quality);
    } catch (const TaggedArchiveException& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      // Catches a throw in a case that was meant to read, which the search in the message would
      // let pass.
      EXPECT_NE(*c.error, 0);
    }
    material->Erase();
  }
}

TEST(MaterialRecordTest, DibFieldsPlaceholdersAndInMemoryCopies) {
  CDib* png = Picture(mirova::imageutils::kFormatPng);
  // The test's own reference has to last through both rounds; it is given up at the end of the
  // test.
  png->Retain();
  // With parts: the first field stores, the second names it; without: both inline.
  for (bool withParts : {true, false}) {
    SCOPED_TRACE(withParts);
    MemoryParts parts;
    QdxTaggedArchiveWriter writer(withParts ? &parts : nullptr);
    WriteTaggedDib(writer, png, QdxTag::ThumbnailDib, u"pics", u"");
    WriteTaggedDib(writer, png, QdxTag::WatermarkDib, u"pics", u"");
    // A null picture may be written too. It must add neither a part nor an inline image, so the
    // counts below stay at those of the two real fields.
    WriteTaggedDib(writer, nullptr, QdxTag::WatermarkDib, u"pics", u"");
    EXPECT_EQ(parts.parts.size(), withParts ? 1u : 0u);
    if (withParts) {
      EXPECT_EQ(parts.modes[u"pics/unnamed.png"], 0);
    }
    std::vector<uint8_t> body = writer.TakeOutput();
    const std::string text(body.begin(), body.end());
    const std::string pattern = std::string("\x2b\x23", 2);  // 9003, little-endian
    // Counts the tag in the raw bytes: 0x23 * 256 + 0x2b is 35 * 256 + 43 = 9003. It occurs once
    // for each picture kept inline, so twice without parts and not at all with them.
    size_t inlineCount = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1)) ++inlineCount;
    EXPECT_EQ(inlineCount, withParts ? 0u : 2u);
    // The reader gets the parts in both rounds. In the second they are empty, so the pictures have
    // to come from the body. The text searched above is a copy, which is why the body can be moved
    // here.
    QdxTaggedArchiveReader reader(std::move(body), &parts);
    CDib* first = ReadTaggedDib(reader, QdxTag::ThumbnailDib);
    // Each result gets a reference of the test's own. With parts both fields yield the same
    // picture, which is then retained twice and released twice.
    first->Retain();
    CDib* second = ReadTaggedDib(reader, QdxTag::WatermarkDib);
    second->Retain();
    EXPECT_EQ(first == second, withParts);
    EXPECT_EQ(MaterialRecordBytes(first), MaterialRecordBytes(png));
    EXPECT_EQ(MaterialRecordBytes(second), MaterialRecordBytes(png));
    first->Release();
    second->Release();
  }
  // A placeholder before its record, and a part that is missing.
  {
    QdxTaggedArchiveWriter writer;
    writer.WriteTagBegin(QdxTag::ThumbnailDib);
    // The field names a path, but no earlier record in this body has stored a picture under it, so
    // there is nothing to refer to and the read must throw.
    writer.WriteTaggedUString(QdxTag::DibPathReference, u"pics/a.png");
    writer.WriteTagEnd(QdxTag::ThumbnailDib);
    MemoryParts parts;
    QdxTaggedArchiveReader reader(writer.TakeOutput(), &parts);
    EXPECT_THROW(ReadTaggedDib(reader, QdxTag::ThumbnailDib), TaggedArchiveException);
  }
  {
    QdxTaggedArchiveWriter writer;
    writer.WriteTagBegin(QdxTag::ThumbnailDib);
    writer.WriteTagBegin(QdxTag::Dib);
    writer.WriteTaggedInt32(QdxTag::DibFormat, 4);
    // Here the record itself is complete and just its external part is absent. Unlike the case
    // above, the read succeeds and returns a picture without an encoded image.
    writer.WriteTaggedUString(QdxTag::DibExternalBuffer, u"pics/gone.png");
    writer.WriteTagEnd(QdxTag::Dib);
    writer.WriteTagEnd(QdxTag::ThumbnailDib);
    MemoryParts parts;
    QdxTaggedArchiveReader reader(writer.TakeOutput(), &parts);
    CDib* dib = ReadTaggedDib(reader, QdxTag::ThumbnailDib);
    ASSERT_NE(dib, nullptr);
    EXPECT_FALSE(dib->HasEncodedImage());
    delete dib;
  }
  png->Release();
}

TEST(MaterialRecordTest, ImageReferencesAndBackgroundImages) {
  // Names below the model's folder travel as ".\\<rest>"; the state 2 keeps
  // the picture in the preview slot; others stay as they are.
  struct Case {
    const char* name;
    const char16_t* modelPath;
    const char16_t* file;
    int32_t state;
    const char* stored;  // the 11001 text
  };
  // In the first case the model's folder is /work/house, so /work/house/photos/site.JPG is stored
  // as .\photos\site.JPG. The second file lies outside that folder, and in the third there is no
  // folder to be below, so both are stored in full.
  const Case cases[] = {
      {"below the model", u"/work/house/model.qdx", u"/work/house/photos/site.JPG", ImageReference::kEmbedded,
       ".\\photos\\site.JPG"},
      {"elsewhere", u"/work/house/model.qdx", u"/other/site.jpg", ImageReference::kEmbedded, "/other/site.jpg"},
      {"no model path", u"", u"/work/house/site.jpg", ImageReference::kPreviewOnly, "/work/house/site.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The model path must hold for the read as well as the write, because the reader needs it to
    // turn the shortened name back into the full one.
    ModelFilePathScope path(c.modelPath);
    CDib* picture = Picture(mirova::imageutils::kFormatJpeg);
    ImageReference written;
    written.Set(c.file, picture, c.state);
    if (c.state == ImageReference::kPreviewOnly) written.SetPreviewDib(picture);
    MemoryParts parts;
    QdxTaggedArchiveWriter writer(&parts);
    WriteImageReference(writer, written);
    EXPECT_EQ(parts.parts.size(), 1u);
    // All three cases arrive at the same part name: the file's own folder is left out, and
    // site.JPG becomes site.jpg.
    EXPECT_EQ(parts.parts.begin()->first, u"matched_photos/site.jpg");
    std::vector<uint8_t> body = writer.TakeOutput();
    const std::string text(body.begin(), body.end());
    EXPECT_NE(text.find(c.stored), std::string::npos);
    QdxTaggedArchiveReader reader(std::move(body), &parts);
    ImageReference read;
    ReadImageReference(reader, read);
    EXPECT_EQ(read.GetFileName(), c.file);
    EXPECT_EQ(read.GetState(), c.state);
    // The state decides which slot the picture returns in, so the comparison looks in the matching
    // one.
    CDib* slot = c.state == ImageReference::kPreviewOnly ? read.GetPreviewDib() : read.GetDib();
    EXPECT_EQ(MaterialRecordBytes(slot), MaterialRecordBytes(picture));
  }
  // A current picture whose part is gone is dropped; a second reference in
  // one background image is refused.
  {
    CDib* picture = Picture(mirova::imageutils::kFormatPng);
    ImageReference written;
    written.Set(u"a.png", picture, ImageReference::kEmbedded);
    MemoryParts parts;
    QdxTaggedArchiveWriter writer(&parts);
    WriteImageReference(writer, written);
    // Emptying the parts after the write leaves a body that names a picture the reader cannot
    // fetch. The read must still go through and leave the reference without a picture.
    parts.parts.clear();
    QdxTaggedArchiveReader reader(writer.TakeOutput(), &parts);
    ImageReference read;
    ReadImageReference(reader, read);
    EXPECT_EQ(read.GetDib(), nullptr);
  }
  {
    QdxTaggedArchiveWriter writer;
    ImageReference empty;
    writer.WriteTagBegin(QdxTag::BackgroundImage);
    // The records are properly nested and closed; what the reader must object to is the second
    // reference inside a single wrapper.
    writer.WriteTagBegin(QdxTag::BackgroundImageReference);
    WriteImageReference(writer, empty);
    WriteImageReference(writer, empty);
    writer.WriteTagEnd(QdxTag::BackgroundImageReference);
    writer.WriteTagEnd(QdxTag::BackgroundImage);
    QdxTaggedArchiveReader reader(writer.TakeOutput());
    auto* image = new CBackgroundImage;
    try {
      image->ReadTagged(reader);
      ADD_FAILURE() << "read";
    } catch (const TaggedArchiveException& e) {
      EXPECT_NE(std::string(e.what()).find("Too many tags found inside a wrapper tag"), std::string::npos);
    }
    // Runs after a throw as well as after a read that succeeded, so the image is erased either
    // way.
    image->Erase();
  }
}

}  // namespace
