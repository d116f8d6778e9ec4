/*
 * Checks that a watermark list survives being written to a package and read back, and that its
 * in-memory operations keep order, names and reference counts right. ListPersister makes one list
 * the whole document of a package; Save and Read drive it, while Python scripts inspect a package
 * or replace its content between the two. In a list, background watermarks come first, then a null
 * entry as separator, then the foreground ones, and the tests print that null as "|". References
 * are counted by hand, so a list from NewList or Read has to be released by the test that got it,
 * after the last use of its entries.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/dib_document_persister.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;
using watermarktest::Make;
using watermarktest::Picture;

// Goes into element names as namespace, colon, local name, and is spliced into the Python scripts,
// so both sides look for the same qualified elements.
const std::string kNs(mirova::xmlns::View(mirova::xmlns::kWatermarkListNamespace));

mirova_ustring WatermarkListXmlP(const fs::path& path) { return mirova_ustring(path.string()); }

// A package whose document is one watermark list.
class ListPersister : public mirova::CBaseDibDocumentPersister {
 public:
  ListPersister()
      : CBaseDibDocumentPersister(mirova::DocumentPartInfo(u"wmDocument", u"document.xml", u"wm", mirova_ustring(kNs),
                                                           mirova_ustring(kNs) + u".xsd")) {}
  // Gives up one reference on the list, so whoever sets that field must hand over a reference of
  // its own.
  ~ListPersister() override {
    for (CDib* image : read) image->Release();
    if (list != nullptr) list->Release();
  }

  // Fails at once if the element can't be opened; after that the element is closed even when the
  // list fails to write, and the list's result is what gets returned.
  bool WriteDocumentContent(mirova::IXMLOutput& output) override {
    const mirova_ustring name = mirova_ustring(kNs) + u":wmlist";
    if (!output.BeginElement(name)) return false;
    const bool ok = list->Write(output);
    output.EndElement(name);
    return ok;
  }
  // Returns true even when the list reports a failed read. That outcome goes to readResult
  // instead, so a test can expect the package to load while the list itself rejects its content.
  bool ReadDocumentContent(mirova::IXMLInput& input) override {
    const mirova_ustring name = mirova_ustring(kNs) + u":wmlist";
    if (!input.BeginElement(name)) return false;
    readResult = list->Read(input);
    input.EndElement(name);
    return true;
  }
  // Both thumbnail hooks do nothing and report success, as these packages need no thumbnail.
  bool WriteThumbnail(const mirova_ustring&) override { return true; }
  bool ReadThumbnail(const mirova_ustring&) override { return true; }

  CWatermarkList* list = nullptr;
  bool readResult = false;
  std::vector<CDib*> read;
};

// The reference taken here belongs to the caller, who ends it with Release.
CWatermarkList* NewList() {
  auto* list = new CWatermarkList;
  list->AddRef();
  return list;
}

// The extra AddRef pays for the Release in the saver's destructor; without it, the caller's own
// reference would be gone after saving.
bool Save(CWatermarkList* list, const fs::path& package) {
  ListPersister saver;
  list->AddRef();
  saver.list = list;
  return saver.SavePackage(WatermarkListXmlP(package));
}

// What the reading gives: the read result and the names and sections.
struct ReadBack {
  bool result = false;
  std::vector<std::string> names;  // "|" for the separator
  // Borrowed pointers without a reference of their own, valid only while the list handed out
  // beside them is alive. The separator is stored as null.
  std::vector<CWatermark*> entries;
};

// Loads a package into a fresh list and passes that list out through keep. A failed load is
// recorded but does not stop the function, so the result and names are still collected for the
// caller's checks.
ReadBack Read(const fs::path& package, CWatermarkList*& keep) {
  ListPersister loader;
  loader.list = NewList();
  ReadBack back;
  EXPECT_TRUE(loader.LoadFile(WatermarkListXmlP(package), false));
  back.result = loader.readResult;
  for (CWatermark* entry : loader.list->GetEntries()) {
    back.names.push_back(entry == nullptr ? "|" : entry->GetName().ToUtf8());
    back.entries.push_back(entry);
  }
  keep = loader.list;
  // Must come before the loader is destroyed, because its destructor releases the list; this
  // second reference keeps the list and the entries in back alive for the caller.
  keep->AddRef();
  return back;
}

TEST(WatermarkListXmlTest, WrittenListReadsInPythonInAttributeOrder) {
  TempDir dir;
  CWatermarkList* list = NewList();
  CWatermark* back = Make("Back", true, 10);
  // This path and the one for Front differ only in folder. The number added to each stored name
  // keeps them apart in the package: logo_1.png and logo_2.png.
  back->SetFileInfo(mirova_ustring(u"a/logo.png"), true, 1234567);
  back->SetPositioned(true);
  back->SetPosition(2);
  // 0.1 has no exact binary form, so the expected text 0.10000000000000001 shows that enough
  // digits are written to get the same double back.
  back->SetAlphaScale(0.1);
  CWatermark* sameName = Make("Front", false, 20);
  sameName->SetFileInfo(mirova_ustring(u"b/logo.png"), false, -5);
  CWatermark* unnamed = Make("Unnamed", false, 30);
  CWatermark* gif = Make("Gif", false, 40);
  gif->SetFileInfo(mirova_ustring(u"c:/pics/anim.gif"), true, 0);
  for (CWatermark* w : {back, sameName, unnamed, gif}) list->Add(w, w->IsForBackground());
  const fs::path package = dir.path() / "list.style";
  ASSERT_TRUE(Save(list, package));

  // The raw string is closed and reopened around kNs to splice in the namespace. Attribute names
  // are printed for Back alone; other rows print an empty string first, which explains the leading
  // blank in their expected lines.
  const auto out = RunPython(R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.stdin.readline().strip())
ns = '{)" + kNs + R"(}'
root = ET.fromstring(z.read('document.xml'))
wm = root.find('.//' + ns + 'wmlist')
print(wm.attrib)
names = set(z.namelist())
for si in wm.find(ns + 'screenimages').findall(ns + 'screenimage'):
    print(list(si.attrib.keys()) if si.get('name') == 'Back' else '', si.get('name'), si.get('info_time'), si.get('alphaScale'), end=' ')
    image = si.find(ns + 'images/' + ns + 'image')
    print('-' if image is None else (image.get('path'), 'ref/' + image.get('path') in names))
)",
                             package.string() + "\n");
  ASSERT_TRUE(out.has_value());
  // The count is 5 because the separator counts as an entry beside the four watermarks. Its row
  // has no time, scale or image. Unnamed was given no file info, so its time is taken from the
  // object, and its picture is stored under the fallback name watermark_3.png; the gif's picture
  // is stored as a png.
  EXPECT_EQ(*out,
            "{'count': '5'}\n"
            "['name', 'info_found', 'info_filename', 'info_time', 'position', 'tiled', 'stretched', 'maintainAR', "
            "'background', 'intensForAlpha', 'alphaScale', 'scale'] Back 1234567 0.10000000000000001 "
            "('logo_1.png', True)\n"
            " <MODEL SPACE> None None -\n"
            " Front -5 1 ('logo_2.png', True)\n"
            " Unnamed " + std::to_string(static_cast<int32_t>(unnamed->GetFileModifiedTime())) +
                " 1 ('watermark_3.png', True)\n"
                " Gif 0 1 ('anim_4.png', True)\n");

  // Every image comes back as its own.
  CWatermarkList* again = nullptr;
  const ReadBack read = Read(package, again);
  EXPECT_TRUE(read.result);
  EXPECT_EQ(read.names, (std::vector<std::string>{"Back", "|", "Front", "Unnamed", "Gif"}));
  ASSERT_EQ(read.entries.size(), 5u);
  // Index 1 is left out because it is the separator, whose null pointer can't be dereferenced.
  // Both lists have the same order, so one index serves for both.
  for (size_t i : {0u, 2u, 3u, 4u}) EXPECT_TRUE(read.entries[i]->IsEqual(*list->GetAt(static_cast<int>(i)))) << i;
  EXPECT_TRUE(again->IsEqual(*list));
  EXPECT_EQ(read.entries[0]->GetPosition(), 2);
  EXPECT_TRUE(read.entries[0]->IsPositioned());
  EXPECT_EQ(read.entries[2]->GetFileModifiedTime(), -5);
  again->Release();
  list->Release();

  // An empty list writes only its count.
  CWatermarkList* empty = NewList();
  ASSERT_TRUE(Save(empty, dir.path() / "empty.style"));
  const auto emptyOut = RunPython(R"(
import sys, zipfile, xml.etree.ElementTree as ET
z = zipfile.ZipFile(sys.stdin.readline().strip())
wm = ET.fromstring(z.read('document.xml')).find('.//{)" + kNs + R"(}wmlist')
print(wm.attrib, len(list(wm)))
)",
                                  (dir.path() / "empty.style").string() + "\n");
  // If Python fails, value_or gives an empty string, which shows up as a plain mismatch.
  EXPECT_EQ(emptyOut.value_or(""), "{'count': '0'} 0\n");
  empty->Release();
}

// Rewrites a saved package: the list's element gets the given count and
// children (written with the prefix w), and "ref" gets two pictures made by
// Pillow (logo_1.png red, logo_2.png blue); a copy of the red one also lies
// beside the package and in the package's root.
std::string Rewrite(const fs::path& from, const fs::path& to, const std::string& count, const std::string& children) {
  std::ostringstream script;
  // Reads four lines, then takes the rest of the input as children, which may therefore contain
  // line breaks. An empty count leaves the attribute out altogether. The children use the prefix w
  // without declaring it, so they are parsed inside a wrap element that binds it, and only its
  // child elements are moved into the list.
  script << R"(
import io, sys, zipfile, xml.etree.ElementTree as ET
from PIL import Image
src, dst, outside, count = [sys.stdin.readline().rstrip('\n') for _ in range(4)]
children = sys.stdin.read()
ns = ')" << kNs << R"('
ET.register_namespace('w', ns)
def png(colour):
    b = io.BytesIO()
    Image.new('RGB', (4, 2), colour).save(b, 'PNG')
    return b.getvalue()
zin = zipfile.ZipFile(src)
root = ET.fromstring(zin.read('document.xml'))
wm = root.find('.//{' + ns + '}wmlist')
for child in list(wm):
    wm.remove(child)
wm.attrib.clear()
if count:
    wm.set('count', count)
for child in ET.fromstring('<wrap xmlns:w="' + ns + '">' + children + '</wrap>'):
    wm.append(child)
open(outside, 'wb').write(png('red'))
with zipfile.ZipFile(dst, 'w') as zout:
    for name in zin.namelist():
        if name != 'document.xml' and not name.startswith('ref/'):
            zout.writestr(name, zin.read(name))
    zout.writestr('document.xml', ET.tostring(root))
    zout.writestr('ref/logo_1.png', png('red'))
    zout.writestr('ref/logo_2.png', png('blue'))
    zout.writestr('logo_1.png', png('red'))
print('ok')
)";
  // Lies in the target's folder, and the absolute path case builds this same path for itself; the
  // two have to stay the same for that case to point at an existing picture.
  const fs::path outside = to.parent_path() / "outside.png";
  // The order of the input lines has to match the order in which the script reads them. A script
  // that fails yields a text other than "ok\n", which the callers assert on.
  return RunPython(script.str(), from.string() + "\n" + to.string() + "\n" + outside.string() + "\n" + count + "\n" +
                                     children)
      .value_or("python failed");
}

// A package whose list is empty, for Rewrite to fill.
bool SaveBlank(const fs::path& package) {
  CWatermarkList* empty = NewList();
  const bool saved = Save(empty, package);
  empty->Release();
  return saved;
}

// The time -2, alpha scale 0.5 and scale 0.25 are checked again after reading, so change them in
// both places. The extra argument supplies the tiled and stretched attributes.
std::string Element(const std::string& name, const std::string& extra, const std::string& path = "logo_1.png",
                    const std::string& id = "1") {
  return "<w:screenimage name=\"" + name +
         "\" info_found=\"1\" info_filename=\"logo.png\" info_time=\"-2\" position=\"3\" " + extra +
         " maintainAR=\"1\" background=\"0\" intensForAlpha=\"0\" alphaScale=\"0.5\" scale=\"0.25\">"
         "<w:images><w:image id=\"" + id + "\" path=\"" + path + "\"/></w:images></w:screenimage>";
}

// Selects stretched and not tiled, which is what the loop over the cases expects of each
// watermark.
const std::string kTiled = "tiled=\"0\" stretched=\"1\"";
// The name is the escaped form of <MODEL SPACE>, and the element needs no other attribute.
const std::string kSeparator = "<w:screenimage name=\"&lt;MODEL SPACE&gt;\"/>";

TEST(WatermarkListXmlTest, ReadingRepairsNamesAndSkipsWhatItCannotUse) {
  TempDir dir;
  const fs::path blank = dir.path() / "blank.style";
  ASSERT_TRUE(SaveBlank(blank));

  const std::string outside = (dir.path() / "outside.png").string();
  // The result field is what the list's own Read returned; loading the package is expected to
  // succeed in every case, even where this is false.
  struct Case {
    const char* what;
    std::string count;
    std::string children;
    bool result;
    std::vector<std::string> names;
  };
  // The count is held against the entries kept, not the elements present: with count 2, a
  // separator, the incomplete Half and Logo still give true, since two entries remain. An unusable
  // image path drops its watermark, leaving 2 against a count of 3, hence false. A separator on
  // its own is read successfully but leaves an empty list. When names clash ignoring case, the
  // later one changes, so logo becomes logo1.
  const std::vector<Case> cases = {
      {"lone separator", "1", "<w:screenimages>" + kSeparator + "</w:screenimages>", true, {}},
      {"two named Logo", "3",
       "<w:screenimages>" + kSeparator + Element("Logo", kTiled) + Element("logo", kTiled, "logo_2.png", "2") +
           "</w:screenimages>",
       true, {"|", "Logo", "logo1"}},
      {"count mismatch keeps what was read", "4",
       "<w:screenimages>" + kSeparator + Element("Logo", kTiled) + "</w:screenimages>", false, {"|", "Logo"}},
      {"missing count", "", "<w:screenimages>" + kSeparator + "</w:screenimages>", false, {}},
      {"negative count", "-1", "", false, {}},
      {"missing attribute skips the element", "2",
       "<w:screenimages>" + kSeparator + "<w:screenimage name=\"Half\" info_found=\"1\"/>" +
           Element("Logo", kTiled) + "</w:screenimages>",
       true, {"|", "Logo"}},
      // As the list writes a watermark whose picture is gone.
      {"a watermark without a picture", "2",
       "<w:screenimages>" + kSeparator +
           "<w:screenimage name=\"Bare\" info_found=\"1\" info_filename=\"logo.png\" info_time=\"-2\" "
           "position=\"3\" " + kTiled +
           " maintainAR=\"1\" background=\"0\" intensForAlpha=\"0\" alphaScale=\"0.5\" scale=\"0.25\">"
           "<w:images/></w:screenimage></w:screenimages>",
       true, {"|", "Bare"}},
      {"second separator dropped", "2",
       "<w:screenimages>" + kSeparator + kSeparator + Element("Logo", kTiled) + "</w:screenimages>", true,
       {"|", "Logo"}},
      // Image paths stay inside the package's image folder.
      {"parent folder path", "3",
       "<w:screenimages>" + kSeparator + Element("Logo", kTiled) + Element("Evil", kTiled, "../logo_1.png", "2") +
           "</w:screenimages>",
       false, {"|", "Logo"}},
      {"absolute path", "3",
       "<w:screenimages>" + kSeparator + Element("Logo", kTiled) + Element("Evil", kTiled, outside, "2") +
           "</w:screenimages>",
       false, {"|", "Logo"}},
      {"unknown image", "3",
       "<w:screenimages>" + kSeparator + Element("Logo", kTiled) + Element("Gone", kTiled, "logo_9.png", "9") +
           "</w:screenimages>",
       false, {"|", "Logo"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path package = dir.path() / ("case" + std::to_string(n++) + ".style");
    ASSERT_EQ(Rewrite(blank, package, c.count, c.children), "ok\n");
    CWatermarkList* list = nullptr;
    const ReadBack read = Read(package, list);
    EXPECT_EQ(read.result, c.result);
    EXPECT_EQ(read.names, c.names);
    for (CWatermark* entry : read.entries) {
      if (entry == nullptr) continue;
      EXPECT_TRUE(entry->IsStretched());
      EXPECT_EQ(entry->GetFileModifiedTime(), -2);
      EXPECT_EQ(entry->GetAlphaScale(), 0.5);
      EXPECT_EQ(entry->GetScale(), 0.25);
      // The list holds the one reference, which shows that reading leaves no surplus reference
      // behind; the pointers in read.entries don't count.
      EXPECT_EQ(entry->GetRefCount(), 1u);
      // Bare has an empty images element, so it has to leave the loop before the assertion that a
      // picture exists.
      if (entry->GetName() == mirova::utils::mirova_ustring(u"Bare")) {
        EXPECT_EQ(entry->GetImage(), nullptr);
        continue;
      }
      ASSERT_NE(entry->GetImage(), nullptr);
      // Matches the 4 by 2 pictures that the rewriting script draws.
      EXPECT_EQ(entry->GetImage()->GetWidth(), 4);
    }
    list->Release();
  }
}

TEST(WatermarkListXmlTest, TiledAndStretchedTogetherReadAsStretched) {
  TempDir dir;
  const fs::path blank = dir.path() / "blank.style";
  ASSERT_TRUE(SaveBlank(blank));
  struct Case {
    std::string flags;
    bool tiled, stretched, positioned;
  };
  // Stretched wins when both flags are set, and a watermark with neither flag reads as positioned.
  // The package is overwritten on each pass.
  for (const Case& c : {Case{"tiled=\"1\" stretched=\"1\"", false, true, false},
                        Case{"tiled=\"0\" stretched=\"0\"", false, false, true},
                        Case{"tiled=\"1\" stretched=\"0\"", true, false, false}}) {
    SCOPED_TRACE(c.flags);
    const fs::path package = dir.path() / "flags.style";
    ASSERT_EQ(Rewrite(blank, package, "2", "<w:screenimages>" + kSeparator + Element("Logo", c.flags) +
                                               "</w:screenimages>"),
              "ok\n");
    CWatermarkList* list = nullptr;
    const ReadBack read = Read(package, list);
    // Has to stop the test on failure, because the next line takes index 1, the watermark after
    // the separator.
    ASSERT_EQ(read.entries.size(), 2u);
    const CWatermark* w = read.entries[1];
    EXPECT_EQ(w->IsTiled(), c.tiled);
    EXPECT_EQ(w->IsStretched(), c.stretched);
    EXPECT_EQ(w->IsPositioned(), c.positioned);
    list->Release();
  }
}

}  // namespace

namespace {

// --- list operations ------------------------------------------------------------

std::string Shape(const CWatermarkList& list) {
  // Gives one character for each entry in list order, so "B|F" is a background watermark, the
  // separator and a foreground one.
  std::string shape;
  for (const CWatermark* entry : list.GetEntries())
    shape += entry == nullptr ? "|" : entry->IsForBackground() ? "B" : "F";
  return shape;
}

TEST(WatermarkListTest, AddRefusesEqualWatermarksAndRenamesClashes) {
  CVellomarModel model(false);
  ActiveModelScope active(&model);
  CWatermarkManager& manager = *model.GetWatermarkManager();
  // Occupies Logo1 in the active model but not in the list, so that a later clash on "logo" has to
  // skip 1 and end up as logo2.
  manager.AddWatermark(Make("Logo1", false, 99));

  CWatermarkList list;
  CWatermark* first = Make("Logo", false, 1);
  list.Add(first, false);
  // The list was empty, so adding the first watermark also brought in the separator, in front of
  // it.
  EXPECT_EQ(Shape(list), "|F");
  EXPECT_EQ(first->GetRefCount(), 1u);

  // Equal: same image data, names equal ignoring case, same settings.
  CWatermark* equal = Make("LOGO", false, 1);
  list.Add(equal, false);
  EXPECT_EQ(list.GetCount(), 2);
  // A refused watermark gets no reference from the list, so the test still has to dispose of it.
  EXPECT_EQ(equal->GetRefCount(), 0u);
  equal->Release();

  // Only the name clashes: renamed through the model's manager.
  CWatermark* clash = Make("logo", true, 2);
  list.Add(clash, true);
  EXPECT_EQ(Shape(list), "B|F");
  EXPECT_TRUE(clash->GetName() == "logo2");

  CWatermarkList other(list);
  EXPECT_TRUE(other.IsEqual(list));
  // Copying a list shares its watermarks instead of cloning them, so the count goes from 1 to 2.
  // Replace then gives up the copy's reference and takes one on the replacement.
  EXPECT_EQ(first->GetRefCount(), 2u);
  CWatermark* replacement = Make("New", false, 3);
  other.Replace(first, replacement);
  EXPECT_FALSE(other.IsEqual(list));
  EXPECT_EQ(first->GetRefCount(), 1u);
  EXPECT_EQ(replacement->GetRefCount(), 1u);

  // Merging keeps each watermark in its section and refuses the equal ones.
  CWatermarkList merged;
  merged.AddAll(&other);
  // The background watermark is already in merged and is refused, while first was replaced in the
  // other list and so is new here. That gives one B and two F.
  merged.AddAll(&list);
  merged.AddAll(nullptr);
  EXPECT_EQ(Shape(merged), "B|FF");

  EXPECT_TRUE(list.Remove(first));
  // The pointer is still valid for this second call, because merged holds a reference to the
  // watermark.
  EXPECT_FALSE(list.Remove(first));
  EXPECT_TRUE(list.Remove(clash));
  EXPECT_EQ(Shape(list), "|");  // the separator left alone stays
  // Indexes outside the list give null, just as the separator does, so null alone doesn't tell a
  // caller which of the two it met.
  EXPECT_EQ(list.GetAt(-1), nullptr);
  EXPECT_EQ(list.GetAt(1), nullptr);
  manager.Clear();
}

TEST(WatermarkListTest, NamesAreMadeUniqueFromTheFirstOfEqualNames) {
  // Building a list from entries keeps equal names as they are; they stay until MakeNamesUnique is
  // called.
  CWatermarkList list(WatermarkEntries{Make("Logo", true, 1), Make("LOGO", true, 2), nullptr, Make("x", false, 3)});
  EXPECT_FALSE(list.HasUniqueNames());
  EXPECT_FALSE(IsWatermarkNameUnique(mirova_ustring(u"logo"), list));
  // The third argument leaves one entry out of the comparison. Without LOGO, the entry Logo still
  // clashes, so the name is not unique.
  EXPECT_FALSE(IsWatermarkNameUnique(mirova_ustring(u"logo"), list, list.GetAt(1)));
  list.MakeNamesUnique();
  // Here the earlier of the two equal names is changed and the later one stays, the reverse of
  // what reading a package does.
  EXPECT_TRUE(list.GetAt(0)->GetName() == "Logo1");
  EXPECT_TRUE(list.GetAt(1)->GetName() == "LOGO");
  EXPECT_TRUE(list.HasUniqueNames());
  // The trailing 7 is dropped and numbering starts afresh: Logo1 is taken, so the result is Logo2,
  // although Logo7 itself was free.
  EXPECT_TRUE(MakeUniqueWatermarkName(mirova_ustring(u"Logo7"), list) == "Logo2");
  // The entries were handed in unretained: the list's references are the only ones.
  for (CWatermark* entry : list.GetEntries()) {
    if (entry != nullptr) {
      EXPECT_EQ(entry->GetRefCount(), 1u);
    }
  }
}

}  // namespace
