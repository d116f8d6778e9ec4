/*
 * Takes styles through their three stored forms, an XML element, a zip package and a binary
 * archive record, and checks that they come back equal or fail in a defined way. Small helpers
 * write and read each form, and the tests compare the result with the style that went in. Python
 * serves as an independent second opinion: it parses what was written and builds packages and
 * records that the writer would not produce. The archive helpers depend on global state, the save
 * file version and the current version map, which has to be set before a record is handled and put
 * back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/styles/style.h"
#include "model/styles/style_archive.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::NPREdge;
using mirova::Style;
using mirova::XmlVariant;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

std::string StyleNs() { return std::string(mirova::xmlns::View(mirova::xmlns::kStyleNamespace)); }
std::string TypesNs() { return std::string(mirova::xmlns::View(mirova::xmlns::kTypesNamespace)); }
mirova_ustring P(const fs::path& path) { return mirova_ustring(path.string()); }

// The text of a "doc" root holding the style element.
std::string WriteXml(Style& style) {
  std::ostringstream stream;
  // The stream is declared before the output that writes to it and so outlives it. The text is
  // taken only after Commit.
  std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  EXPECT_TRUE(output->WriteObject(&style));
  EXPECT_TRUE(output->Commit());
  return stream.str();
}

// Reads the style element of a "doc" root into `style`; the Read result.
bool ReadXml(const std::string& text, Style& style) {
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  // The reader has to be inside the root before ReadObject can find the style element. The return
  // value reports on the style alone.
  EXPECT_TRUE(input->BeginElement(u"doc"));
  return input->ReadObject(&style);
}

// A stroke set with two prototypes of one length, white with alpha 80 and 200.
NPREdge* StrokesWithImages() {
  auto* edge = new NPREdge;
  // Two prototypes of one length call for two images, which is the number the tests look for after
  // reading.
  edge->SetNumProtos(2);
  edge->SetLengths({128});
  edge->SetDropoutLength(0.25);
  std::vector<CDib*> images;
  for (uint8_t alpha : {80, 200}) {
    auto* dib = new CDib;
    // One row of two pixels with four bytes each; only the fourth byte, the alpha, differs between
    // the images.
    const uint8_t pixels[] = {255, 255, 255, alpha, 255, 255, 255, alpha};
    dib->CreateFromPixels(2, 1, 32, 0, pixels);
    images.push_back(dib);
  }
  edge->SetImages(images);
  return edge;
}

// Takes the fourth byte of the first pixel, which is the alpha only while the image has 32 bits
// per pixel.
uint8_t AlphaOf(CDib* dib) { return dib->GetPixels()[3]; }

// Width and height differ, so a test that finds a width of 4 knows it has this picture with its
// sides in the right order.
mirova::imageutils::ImageRep* StyleFilesSmallImage() {
  auto* image = new mirova::imageutils::ImageRep;
  image->CreateFilled(4, 3, mirova::utils::CColor(10, 20, 30, 255));
  return image;
}

// ----- XML -----

TEST(StyleFilesTest, DefaultStyleXmlAsPythonAndXmllintSeeIt) {
  Style style;
  style.SetName(u"Plain & <simple>");
  style.SetDescription(u"für alle");
  style.SetProperty(Style::kXrayOpacity, 0.1 + 0.2);  // needs all 17 digits
  const std::string text = WriteXml(style);
  TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "style.xml", text));
  // The script gets the path on standard input and has xmllint check the file before it parses it.
  // It prints the name, the description and then one line of id, type and value for each item.
  // Doubles go through repr, whose digits read back to the same double.
  const auto out = RunPython(R"(
import subprocess, sys, xml.etree.ElementTree as ET
path = sys.stdin.readline().strip()
subprocess.run(['xmllint', '--noout', path], check=True)
root = ET.parse(path).getroot()
s = root.find('{)" + StyleNs() + R"(}style')
print(s.get('name')); print(s.get('desc'))
for item in s:
    assert item.tag == 'item', item.tag
    (v,) = list(item)
    assert v.tag == '{)" + TypesNs() + R"(}variant', v.tag
    value = repr(float(v.text)) if v.get('type') == '7' else v.text
    print(item.get('id'), v.get('type'), value)
)",
                             (dir / "style.xml").string() + "\n");
  ASSERT_TRUE(out.has_value());
  std::istringstream lines(*out);
  std::string name, desc;
  // The name contains spaces, so the first two lines are read whole; the item lines after them
  // split into three words each.
  std::getline(lines, name);
  std::getline(lines, desc);
  EXPECT_EQ(name, "Plain & <simple>");
  EXPECT_EQ(desc, "für alle");
  std::vector<int32_t> ids;
  int32_t id = 0;
  int kind = 0;
  std::string value;
  // The loop ends at the first line that does not parse. The comparison of ids further down would
  // notice items lost that way.
  while (lines >> id >> kind >> value) {
    ids.push_back(id);
    const XmlVariant stored = style.GetProperty(id);
    EXPECT_EQ(kind, static_cast<int>(stored.GetKind())) << id;
    // Exact equality is intended: 0.1 + 0.2 is 0.30000000000000004, and a writer using fewer
    // digits would give back a different double.
    if (kind == XmlVariant::kDouble)
      EXPECT_EQ(std::stod(value), stored.AsDouble()) << id;
    else
      EXPECT_EQ(std::stoll(value), kind == XmlVariant::kBool ? stored.AsBool() : stored.AsInt32()) << id;
  }
  // The ids must appear in the file in the order in which GetProperties lists them, and none may
  // be missing or extra.
  std::vector<int32_t> expected;
  for (const auto& [key, v] : style.GetProperties()) expected.push_back(key);
  EXPECT_EQ(ids, expected);  // increasing, no 1013 or 5001

  Style back;
  EXPECT_TRUE(ReadXml(text, back));
  EXPECT_TRUE(back == style);
}

TEST(StyleFilesTest, XmlReadingOfOlderAndDamagedDocuments) {
  // The start tag is left open, so that each case can add its own attributes, or leave one out,
  // before closing it.
  const std::string head = "<doc><sty:style xmlns:sty=\"" + StyleNs() + "\" xmlns:t=\"" + TypesNs() + "\" ";
  const auto item = [](int id, int type, const char* text) {
    return "<item id=\"" + std::to_string(id) + "\"><t:variant type=\"" + std::to_string(type) + "\">" + text +
           "</t:variant></item>";
  };
  {
    // Only the joint switch: both hidden switches follow it.
    Style style;
    // Only 7010 is in the document, yet 7017 and 7018 must both read as true.
    EXPECT_TRUE(ReadXml(head + "name=\"n\" desc=\"d\">" + item(7010, 1, "1") + "</sty:style></doc>", style));
    EXPECT_TRUE(style.GetProperty(7017).AsBool());
    EXPECT_TRUE(style.GetProperty(7018).AsBool());
  }
  {
    // A document that names them keeps its own values.
    Style style;
    // 7017 is present with 0, so the 1 of 7010 must not overwrite it.
    EXPECT_TRUE(ReadXml(head + "name=\"n\" desc=\"d\">" + item(7010, 1, "1") + item(7017, 1, "0") +
                            "</sty:style></doc>",
                        style));
    EXPECT_FALSE(style.GetProperty(7017).AsBool());
  }
  {
    // An item without id, a missing description: false, the rest loads.
    Style style;
    // The thumbnail and description set beforehand show what a read does to old contents: a
    // missing description leaves the old one, while the thumbnail is dropped.
    style.SetThumbnail(StyleFilesSmallImage());
    style.SetDescription(u"old");
    // The item without id comes first, so finding 4001 and 9000 afterwards proves that reading
    // went on past it.
    const std::string text = head + "name=\"Kept\">" + "<item><t:variant type=\"4\">5</t:variant></item>" +
                             item(4001, 4, "12345") + item(9000, 7, "2.5") + "</sty:style></doc>";
    // False here does not mean that nothing was loaded; the values that could be read are in the
    // style all the same.
    EXPECT_FALSE(ReadXml(text, style));
    EXPECT_EQ(style.GetName().ToUtf8(), "Kept");
    EXPECT_EQ(style.GetDescription().ToUtf8(), "old");
    EXPECT_EQ(style.GetProperty(4001).AsInt32(), 12345);
    EXPECT_EQ(style.GetProperty(9000).AsDouble(), 2.5);
    EXPECT_EQ(style.GetThumbnail(false), nullptr);
  }
}

// ----- Packages -----

TEST(StyleFilesTest, PackageHoldsTheFourPartsAndReadsBackEqual) {
  TempDir dir;
  Style style;
  style.SetName(u"Sketchy");
  style.SetDescription(u"Strokes and a logo");
  // The stroke set gives the package two images of its own, so it has parts beyond the fixed four.
  style.SetProperty(Style::kNPREdge, XmlVariant(StrokesWithImages()));
  style.SetProperty(Style::kDrawSilhouettes, false);
  style.SetThumbnail(StyleFilesSmallImage());
  const fs::path package = dir / "sketchy.style";
  ASSERT_TRUE(style.SaveFile(P(package), true));
  // The stroke images keep their in-memory form.
  EXPECT_EQ(AlphaOf(style.GetNPREdge()->GetImage(0)), 80);

  // Opening the package with both unzip and zipfile shows that it is an ordinary zip archive. The
  // script then prints the number of PNG parts besides the thumbnail, the first document property,
  // the root tag of the document and the title.
  const auto out = RunPython(R"(
import subprocess, sys, zipfile, xml.etree.ElementTree as ET
path = sys.stdin.readline().strip()
listing = subprocess.run(['unzip', '-l', path], check=True, capture_output=True, text=True).stdout
z = zipfile.ZipFile(path)
names = set(z.namelist())
for part in ['document.xml', 'documentProperties.xml', 'references.xml', 'doc_thumbnail.png']:
    assert part in names and part in listing, part
print(len([n for n in names if n.endswith('.png') and n != 'doc_thumbnail.png']))
props = ET.fromstring(z.read('documentProperties.xml'))
first = list(props)[0]
print(first.tag, first.text)
doc = ET.fromstring(z.read('document.xml'))
print(doc.tag)
print(props.find('{)" + std::string(mirova::xmlns::View(mirova::xmlns::kDocumentPropertiesNamespace)) +
                                 R"(}title').text)
)",
                             package.string() + "\n");
  ASSERT_TRUE(out.has_value());
  const std::string dpStyle(mirova::xmlns::View(mirova::xmlns::kStyleDocumentPropertiesNamespace));
  // The lines expected in order: 2 for the two stroke images, the fast modeling flag as 1 or 0,
  // the styleDocument tag, and the style's name as the title.
  EXPECT_EQ(*out, "2\n{" + dpStyle + "}fastModeling " + (style.IsFastModeling() ? "1" : "0") + "\n{" + StyleNs() +
                      "}styleDocument\nSketchy\n");

  Style back;
  back.SetProperty(9000, 1);  // gone after reading: reading starts from the defaults
  ASSERT_TRUE(back.LoadFile(P(package), false));
  EXPECT_TRUE(back == style);
  EXPECT_EQ(back.GetLoadedFromPath().ToUtf8(), package.string());
  ASSERT_NE(back.GetNPREdge(), nullptr);
  ASSERT_EQ(back.GetNPREdge()->GetImages().size(), 2u);
  // Image 1 is the one stored with alpha 200; a difference of one level is accepted after the trip
  // through the file.
  EXPECT_NEAR(AlphaOf(back.GetNPREdge()->GetImage(1)), 200, 1);
  // Reading properties drops the thumbnail read before them; the package still has it.
  EXPECT_EQ(back.GetThumbnail(false), nullptr);
  // The loader works from the path alone, without a Style, and its result is deleted here by the
  // unique_ptr.
  std::unique_ptr<mirova::imageutils::ImageRep> thumbnail(Style::LoadThumbnailFromPackage(P(package)));
  ASSERT_NE(thumbnail, nullptr);
  EXPECT_EQ(thumbnail->GetWidth(), 4);
}

TEST(StyleFilesTest, ThumbnailFlag) {
  TempDir dir;
  Style style;
  // Asked for a thumbnail it does not have (and no maker): the save fails.
  EXPECT_FALSE(style.SaveFile(P(dir / "a.style"), true));
  ASSERT_TRUE(style.SaveFile(P(dir / "b.style"), false));
  // A package saved without a thumbnail gives null, and the style itself still loads and compares
  // equal.
  EXPECT_EQ(Style::LoadThumbnailFromPackage(P(dir / "b.style")), nullptr);
  Style back;
  EXPECT_TRUE(back.LoadFile(P(dir / "b.style"), false));
  EXPECT_TRUE(back == style);
  EXPECT_FALSE(back.LoadFile(P(dir / "missing.style"), false));
}

TEST(StyleFilesTest, HostilePackagesWriteAndReadNothingOutside) {
  TempDir dir;
  const fs::path tmp = dir / "tmp";
  fs::create_directories(tmp);
  // Sends temporary files to a folder of the test's own, so that anything left behind can be found
  // there at the end.
  mirova::testing::ScopedEnvironment tmpdir("TMPDIR", tmp.string().c_str());
  Style good;
  // The strokes put a PNG into the package, which the script below needs as the picture to point
  // at.
  good.SetProperty(Style::kNPREdge, XmlVariant(StrokesWithImages()));
  ASSERT_TRUE(good.SaveFile(P(dir / "good.style"), false));
  // A real picture beside the packages, which an image path could name.
  ASSERT_TRUE(fs::copy_file(dir / "good.style", dir / "copy.style"));
  // The script copies the good package three times with one change each: extra entries whose names
  // climb with "../", an extra entry with an absolute name, and a document whose first stroke
  // image path leads to outside.png. The "old" attribute takes up the rest of the replaced value
  // so that the XML stays well formed, and the assert confirms that the replacement found its
  // place.
  const auto out = RunPython(R"(
import sys, zipfile
d = sys.stdin.readline().strip()
src = zipfile.ZipFile(d + '/good.style')
parts = {n: src.read(n) for n in src.namelist()}
stroke = [n for n in parts if n.endswith('.png')][0]
open(d + '/outside.png', 'wb').write(parts[stroke])
def make(name, extra, doc=None):
    with zipfile.ZipFile(d + '/' + name, 'w') as z:
        for n, b in parts.items():
            if n == 'document.xml' and doc is not None: b = doc
            z.writestr(n, b)
        for n, b in extra: z.writestr(zipfile.ZipInfo(n), b)
make('dotdot.style', [('../escaped_dotdot', b'x'), ('../../escaped_dotdot2', b'x')])
make('absolute.style', [(d + '/escaped_absolute', b'x')])
doc = parts['document.xml'].decode()
base = stroke.split('/')[-1]
doc = doc.replace('path="' + base, 'path="../../../outside.png" old="').replace('path="ref/' + base, 'path="../../../outside.png" old="')
assert 'outside.png' in doc, doc
make('imagepath.style', [], doc.encode())
print(stroke)
)",
                             dir.path().string() + "\n");
  ASSERT_TRUE(out.has_value());
  const std::vector<std::string> escapes = {"escaped_dotdot", "escaped_dotdot2", "escaped_absolute"};
  for (const char* name : {"dotdot.style", "absolute.style", "imagepath.style"}) {
    SCOPED_TRACE(name);
    Style style;
    // The result is ignored on purpose: refusing the package and loading the rest of it are both
    // acceptable, as long as nothing appears outside.
    style.LoadFile(P(dir / name), false);
    // Several places are searched because the landing spot depends on the working folder. From a
    // folder directly under tmp, "../" leads to tmp and "../../" to dir.
    for (const std::string& escape : escapes) {
      EXPECT_FALSE(fs::exists(dir / escape)) << escape;
      EXPECT_FALSE(fs::exists(tmp / escape)) << escape;
      EXPECT_FALSE(fs::exists(fs::path("/") / escape)) << escape;
    }
    // outside.png holds the bytes of a real stroke image, so a null image means the path was not
    // followed, not that decoding failed. There may be no stroke set at all if the load was
    // refused.
    if (std::string(name) == "imagepath.style" && style.GetNPREdge() != nullptr) {
      for (CDib* image : style.GetNPREdge()->GetImages()) EXPECT_EQ(image, nullptr);
    }
  }
  // Every working folder went away.
  EXPECT_TRUE(fs::is_empty(tmp));
}

// ----- Archive -----

std::string StoreStyle(Style& style, int32_t generation) {
  // The save version is global and decides whether a record is written, so it goes back to the
  // default before the next test runs.
  SetSaveFileVersion(generation);
  const std::string bytes = Store([&](CArchive& archive) { mirova::SerializeStyle(archive, style); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  return bytes;
}

// The archive reader's exception cause; -1 when the record read. The
// classes are read at the versions of `generation`, as a file of it has them.
int ReadStyle(const std::string& bytes, Style& style, int32_t generation = 6000) {
  // Installs a copy of the generation's map before the read and takes it out again afterwards, so
  // that no later read picks up these class versions.
  SetCurrentVersionMap(new CVersionMap(*CVersionMap::GetFormatMap(generation)));
  const int cause = mirova::serialization::testing::CauseOf(
      bytes, [&](CArchive& archive) { mirova::SerializeStyle(archive, style); });
  SetCurrentVersionMap(nullptr);
  return cause;
}

TEST(StyleFilesTest, ArchiveRoundTripAndOldGenerations) {
  Style style;
  style.SetName(u"Archived");
  style.SetProperty(Style::kNPREdge, XmlVariant(StrokesWithImages()));
  // Two watermarks go in, one with true and one with false, but the list read back has three
  // entries: a null separator sits at index 1 between them.
  auto* list = new CWatermarkList;
  list->Add(watermarktest::Make("Back", true), true);
  list->Add(watermarktest::Make("Front", false), false);
  style.SetProperty(Style::kWatermarkList, XmlVariant(list));
  style.SetProperty(9000, mirova_ustring(u"text is not stored"));
  // Styles have no record in these generations, so the writer must produce no bytes at all.
  for (int32_t generation : {3000, 4000, 5000}) EXPECT_TRUE(StoreStyle(style, generation).empty()) << generation;

  const std::string bytes = StoreStyle(style, 6000);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(AlphaOf(style.GetNPREdge()->GetImage(0)), 80);  // turned back after the write
  Style back;
  ASSERT_EQ(ReadStyle(bytes, back), -1);
  EXPECT_FALSE(back.HasProperty(9000));  // text comes back empty
  // Text is the one value that does not survive the archive, so it is removed from the original
  // before the two are compared.
  style.RemoveProperty(9000);
  EXPECT_TRUE(back == style);
  EXPECT_NEAR(AlphaOf(back.GetNPREdge()->GetImage(0)), 80, 1);
  ASSERT_NE(back.FindWatermarkList(), nullptr);
  EXPECT_EQ(back.FindWatermarkList()->GetCount(), 3);
  EXPECT_EQ(back.FindWatermarkList()->GetAt(1), nullptr);

  // Values of another kind under the object ids stay out of the record.
  Style odd;
  // A number and a bool stand where a stroke set and a watermark list belong. Both are left out
  // when writing, hence the count of two fewer, and the other properties still arrive.
  odd.SetProperty(Style::kNPREdge, 5);
  odd.SetProperty(Style::kWatermarkList, true);
  Style oddBack;
  ASSERT_EQ(ReadStyle(StoreStyle(odd, 6000), oddBack), -1);
  EXPECT_FALSE(oddBack.HasProperty(Style::kNPREdge));
  EXPECT_FALSE(oddBack.HasProperty(Style::kWatermarkList));
  EXPECT_EQ(oddBack.GetPropertyCount(), odd.GetPropertyCount() - 2);

  // Every shortened record fails cleanly.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    Style partial;
    EXPECT_NE(ReadStyle(bytes.substr(0, cut), partial), -1) << cut;
  }
}

TEST(StyleFilesTest, ArchiveStrokeImagesAreStoredInGreyForm) {
  auto* edge = StrokesWithImages();
  // The stroke set is stored directly, without StoreStyle, so the version has to be set and put
  // back here.
  SetSaveFileVersion(6000);
  const std::string bytes = Store([&](CArchive& archive) { mirova::SerializeNPREdge(archive, *edge); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  EXPECT_EQ(AlphaOf(edge->GetImage(1)), 200);
  edge->Release();
  Load(bytes, [](CArchive& archive) {
    int32_t version = 0, width = 0, halo = 0, protos = 0, count = 0, length = 0;
    double dropout = 0, fade = 0;
    uint8_t useHalo = 0;
    // count is read twice: first the number of lengths, 1, followed by the length 128, and then
    // the number of images, which is the value checked below.
    archive >> version >> dropout >> fade >> width >> useHalo >> halo >> protos >> count >> length >> count;
    EXPECT_EQ(version, 2);
    EXPECT_EQ(dropout, 0.25);
    ASSERT_EQ(count, 2);
    CDib* first = nullptr;
    archive >> first;
    ASSERT_NE(first, nullptr);
    const uint8_t* pixel = first->GetPixels();
    // White with alpha 80 is stored as grey 255 - 80 = 175, so a more opaque stroke becomes
    // darker. Any fourth byte is then fully opaque.
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(pixel[channel], 255 - 80);
    if (first->GetBitsPerPixel() == 32) {
      EXPECT_EQ(pixel[3], 255);
    }
    delete first;
  });
}

// Records hand-built with Python's struct, read back.
std::string Python(const std::string& body) {
  // Supplies the script with two helpers: s packs a short text as the marker ff fe ff, a length
  // byte and UTF-16 characters; i packs little-endian 32-bit integers. The body has to leave its
  // record in data, which comes back as hex because the output is handled as text.
  const auto out = RunPython("import struct, sys\n"
                             "def s(t): e = t.encode('utf-16-le'); return b'\\xff\\xfe\\xff' + bytes([len(t)]) + e\n"
                             "def i(*v): return struct.pack('<%di' % len(v), *v)\n" +
                             body + "\nsys.stdout.write(data.hex())\n");
  EXPECT_TRUE(out.has_value());
  std::string bytes;
  // Two hex digits make one byte, so "2a" becomes 42. If the script failed, the loop is skipped
  // and the result is empty.
  for (size_t at = 0; out && at + 1 < out->size(); at += 2)
    bytes.push_back(static_cast<char>(std::stoi(out->substr(at, 2), nullptr, 16)));
  return bytes;
}

TEST(StyleFilesTest, HandBuiltStyleRecordsOfEveryVersion) {
  // For a cause other than -1 the id lists stay empty, since the contents of a style are not
  // looked at after a failed read.
  struct Case {
    const char* what;
    const char* body;
    int cause;                       // -1: reads
    std::vector<int32_t> present;    // ids held afterwards
    std::vector<int32_t> absent;
  };
  // After the version and the two texts, version 1 has a thumbnail flag; then come the number of
  // properties and each id with its value. In the version 2 case the count is 2, but 5001 has no
  // data behind it and 9000 follows at once. Negative counts end with cause 1, while a huge count
  // runs out of data and ends with cause 3.
  const std::vector<Case> cases = {
      {"version 1 without thumbnail", "data = i(1) + s('A') + s('B') + b'\\x00' + i(1, 9000, 1, 4, 42)", -1, {9000}, {}},
      {"version 2 drops the list", "data = i(2) + s('A') + s('B') + i(2, 5001, 9000, 1, 4, 7)", -1, {9000}, {5001}},
      {"version 3 list with the separator",
       "data = i(3) + s('A') + s('B') + i(1, 5001, 1) + struct.pack('<H', 0)", -1, {5001}, {}},
      {"kind 8 reads absent", "data = i(3) + s('A') + s('B') + i(1, 9000, 1, 8)", -1, {}, {9000}},
      {"kind 13 reads absent", "data = i(3) + s('A') + s('B') + i(1, 9001, 1, 13)", -1, {}, {9001}},
      {"double", "data = i(3) + s('A') + s('B') + i(1, 2008, 1, 7) + struct.pack('<d', 0.125)", -1, {2008}, {}},
      {"negative count", "data = i(3) + s('A') + s('B') + i(-1)", 1, {}, {}},
      {"huge count, short data", "data = i(3) + s('A') + s('B') + i(0x7fffffff, 9000, 1, 4, 1)", 3, {}, {}},
      {"negative list count", "data = i(3) + s('A') + s('B') + i(1, 5001, -5)", 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style style;
    // Removed first, so that finding 2008 after the double case is not owed to the style's state
    // before the read.
    style.RemoveProperty(2008);
    EXPECT_EQ(ReadStyle(Python(c.body), style), c.cause);
    if (c.cause != -1) continue;
    EXPECT_EQ(style.GetName().ToUtf8(), "A");
    for (int32_t id : c.present) EXPECT_TRUE(style.HasProperty(id)) << id;
    for (int32_t id : c.absent) EXPECT_FALSE(style.HasProperty(id)) << id;
  }
  // Reads the version 3 record once more to look inside the list: the 16-bit 0 stands for a null
  // object and must be kept as an entry, not skipped.
  Style style;
  ASSERT_EQ(ReadStyle(Python("data = i(3) + s('A') + s('B') + i(1, 5001, 1) + struct.pack('<H', 0)"), style), -1);
  ASSERT_NE(style.FindWatermarkList(), nullptr);
  EXPECT_EQ(style.FindWatermarkList()->GetCount(), 1);
  EXPECT_EQ(style.FindWatermarkList()->GetAt(0), nullptr);
}

TEST(StyleFilesTest, HandBuiltStrokeRecords) {
  // In i(6, 2, 1, 128, 0) the halo length is 6, with 2 prototypes, one length of 128 and no
  // images. Version 1 stores lengths, and the fade expected for 44 and 88 equals 88 / 44 = 2.0.
  // With a minimum of 0 there is no such ratio and the fade is 1.5. Values out of range give 0.01
  // and 1.5 in both versions.
  struct Case {
    const char* what;
    const char* body;
    int cause;
    double dropout;
    double fade;
  };
  // Version, (dropout, fade | minLength, fadeLength), width, useHalo, haloLength, numProtos, lengths, images.
  const std::vector<Case> cases = {
      {"version 1 lengths", "data = i(1, 44, 88, 16) + b'\\x01' + i(6, 2, 1, 128, 0)", -1, 0.02, 2.0},
      {"version 1 out of range", "data = i(1, 4400, 11, 16) + b'\\x01' + i(6, 2, 1, 128, 0)", -1, 0.01, 1.5},
      {"version 1 fade without dropout", "data = i(1, 0, 88, 16) + b'\\x01' + i(6, 2, 1, 128, 0)", -1, 0.0, 1.5},
      {"version 2 in range", "data = i(2) + struct.pack('<dd', 0.5, 3.0) + i(16) + b'\\x01' + i(6, 2, 1, 128, 0)",
       -1, 0.5, 3.0},
      {"version 2 out of range",
       "data = i(2) + struct.pack('<dd', 2.0, 0.5) + i(16) + b'\\x01' + i(6, 2, 1, 128, 0)", -1, 0.01, 1.5},
      {"negative numProtos", "data = i(2) + struct.pack('<dd', 0.5, 3.0) + i(16) + b'\\x01' + i(6, -1, 0, 0)", 1,
       0, 0},
      {"images without prototypes",
       "data = i(2) + struct.pack('<dd', 0.5, 3.0) + i(16) + b'\\x01' + i(6, 0, 0, 1) + struct.pack('<H', 0)", 1,
       0, 0},
      {"negative image count", "data = i(2) + struct.pack('<dd', 0.5, 3.0) + i(16) + b'\\x01' + i(6, 2, 0, -3)", 1,
       0, 0},
      {"huge length count", "data = i(2) + struct.pack('<dd', 0.5, 3.0) + i(16) + b'\\x01' + i(6, 2, 0x7fffffff)",
       3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* edge = new NPREdge;
    edge->AddRef();
    EXPECT_EQ(mirova::serialization::testing::CauseOf(
                  Python(c.body), [&](CArchive& archive) { mirova::SerializeNPREdge(archive, *edge); }),
              c.cause);
    // The dropout and fade columns count only for records that read; the rejected cases just fill
    // them with 0.
    if (c.cause == -1) {
      EXPECT_DOUBLE_EQ(edge->GetDropoutLength(), c.dropout);
      EXPECT_DOUBLE_EQ(edge->GetFadeFactor(), c.fade);
      EXPECT_EQ(edge->GetLengths(), std::vector<int32_t>{128});
    }
    edge->Release();
  }
}

TEST(StyleFilesTest, SerializeImageKeepsPixels) {
  mirova::imageutils::ImageRep image;
  std::vector<uint8_t> rgba;
  // The three colour channels follow different patterns from pixel to pixel, so swapped channels,
  // rows or columns would show. Alpha stays at 255.
  for (int p = 0; p < 5 * 3; ++p) rgba.insert(rgba.end(), {uint8_t(p * 7), uint8_t(255 - p), uint8_t(p * 13), 255});
  ASSERT_TRUE(image.CreateFromRGBAPixels(5, 3, rgba.data()));
  ASSERT_TRUE(image.CopyPixelsTo(rgba.data(), rgba.size()));  // in the image's own channel order
  const std::string bytes = Store([&](CArchive& archive) { mirova::SerializeImage(archive, &image); });
  ASSERT_GT(bytes.size(), 13u);
  // One flag byte and four length bytes come first. The PNG signature starts at offset 5 with a
  // byte that is not a letter, so its letters are at offset 6.
  EXPECT_EQ(bytes.substr(5 + 1, 3), "PNG");
  mirova::imageutils::ImageRep back;
  Load(bytes, [&](CArchive& archive) { EXPECT_TRUE(mirova::SerializeImage(archive, &back)); });
  ASSERT_EQ(back.GetWidth(), 5);
  ASSERT_EQ(back.GetHeight(), 3);
  // Brings the decoded image into RGBA form before its bytes are compared, whatever form the
  // decoder produced.
  ASSERT_TRUE(back.ConvertToRGBA());
  std::vector<uint8_t> pixels(rgba.size());
  ASSERT_TRUE(back.CopyPixelsTo(pixels.data(), pixels.size()));
  EXPECT_EQ(pixels, rgba);

  const std::string none = Store([](CArchive& archive) { mirova::SerializeImage(archive, nullptr); });
  // A null image is just the flag byte 0, with no length after it.
  EXPECT_EQ(none, std::string(1, '\0'));
  // A forged length fails on the data.
  EXPECT_EQ(mirova::serialization::testing::CauseOf(std::string("\x01\xff\xff\xff\x7f" "abc", 8),
                                                    [&](CArchive& archive) { mirova::SerializeImage(archive, &back); }),
            3);
}

}  // namespace
