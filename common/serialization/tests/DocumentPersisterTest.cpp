/*
 * Exercises saving and loading of document packages through a small concrete persister whose
 * content is one stroke set and one picture under two holders. SavePackage and LoadFile drive the
 * overrides of TestPersister, which write or read the elements in a fixed order and record what
 * they were given in public fields for the tests to inspect. Python's zipfile acts as the
 * independent party: it lists and parses packages the persister saved, and builds packages from
 * hand-written parts for it to load. Images are plain pointers, so each test has to keep track of
 * who deletes which one.
 */
#include "common/serialization/xml/document_persister.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/serialization/dib.h"
#include "common/serialization/xml/dib_document_persister.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova {
namespace {

namespace fs = std::filesystem;
using mirova::testing::ReadFile;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using utils::mirova_ustring;

mirova_ustring P(const fs::path& p) { return mirova_ustring(p.string()); }

const std::string kNs = "http://example.invalid/test";
const std::string kDpNs = "http://vellomar.mirova.com/schemas/1.0/documentproperties";

// Makes a 2 x 1 image: a white pixel with the given alpha, then an opaque black one. The alpha is
// what tells pictures apart, and it sits at byte 3 of the pixels. The caller owns the returned
// object.
CDib* Picture(uint8_t alpha) {
  const uint8_t rgba[] = {255, 255, 255, alpha, 0, 0, 0, 255};
  imageutils::ImageRep image;
  EXPECT_TRUE(image.CreateFromRGBAPixels(2, 1, rgba));
  auto* dib = new CDib;
  EXPECT_TRUE(dib->SetImage(&image, imageutils::kFormatPng, 4));
  return dib;
}

// A document of one stroke set and one picture referred to twice.
class TestPersister : public CBaseDibDocumentPersister {
 public:
  // The root element name, the entry name in the package, the prefix, the namespace and its schema
  // name. The hand-made packages bind the same namespace to the prefix t instead of tst and still
  // load, so elements are matched by namespace and not by prefix.
  TestPersister()
      : CBaseDibDocumentPersister(DocumentPartInfo(u"testDocument", u"document.xml", u"tst", mirova_ustring(kNs),
                                                   mirova_ustring(kNs) + u".xsd")) {}
  // Frees the images the load handed out. The list holds each pointer once and leaves out
  // modelImage, so nothing is deleted twice and the model's image stays with the test that made
  // it.
  ~TestPersister() override {
    for (CDib* image : read) delete image;
  }

  // Writes the strokes first and then the two holders, the order in which ReadDocumentContent asks
  // for them. The result is taken from contentResult after everything has been written, which lets
  // a test fail a save at its last content step.
  bool WriteDocumentContent(IXMLOutput& output) override {
    const mirova_ustring ns(kNs);
    if (output.BeginElement(ns + u":nprEdge")) {
      edge.Write(output);
      output.EndElement(ns + u":nprEdge");
    }
    // Both holders refer to the same picture object, so the package must end up with one image
    // file and two references to it.
    for (const char16_t* holder : {u":first", u":second"}) {
      output.BeginElement(ns + holder);
      WriteImages(output, kNs, picture, u"wood.png");
      output.EndElement(ns + holder);
    }
    return contentResult;
  }

  // A missing element ends the read at once with false. When all are present the result is that of
  // the strokes alone: a picture that comes back null is recorded but does not fail the read.
  bool ReadDocumentContent(IXMLInput& input) override {
    const mirova_ustring ns(kNs);
    if (!input.BeginElement(ns + u":nprEdge")) return false;
    const bool edgeRead = edge.Read(input);
    input.EndElement(ns + u":nprEdge");
    for (const char16_t* holder : {u":first", u":second"}) {
      if (!input.BeginElement(ns + holder)) return false;
      bool found = false;
      CDib* image = ReadImages(input, kNs, found);
      // The second holder can return the pointer the first one did, and either can return the
      // model's image. Filtering both cases out here is what makes the loop in the destructor
      // correct.
      if (image != nullptr && image != modelImage && std::find(read.begin(), read.end(), image) == read.end())
        read.push_back(image);
      // Recorded even when null or repeated, so that pictures has one entry for each holder and
      // the tests can compare them.
      pictures.push_back(image);
      input.EndElement(ns + holder);
    }
    return edgeRead;
  }

  // Writes no file and only remembers the path, which lets a test check afterwards that the path
  // is set and that nothing is left there.
  bool WriteThumbnail(const mirova_ustring& path) override {
    thumbnailPath = path;
    return true;
  }
  bool ReadThumbnail(const mirova_ustring& path) override {
    thumbnailPath = path;
    return true;
  }

  // A non-null answer makes the load use the model's image in place of the one from the package;
  // null keeps the loaded one.
  CDib* FindEquivalentImage(CDib* image) override {
    return modelImage != nullptr && modelImage->IsSameImage(image) ? modelImage : nullptr;
  }

  NPREdge edge;
  CDib* picture = nullptr;
  CDib* modelImage = nullptr;
  bool contentResult = true;
  // Distinct images owned by this object.
  std::vector<CDib*> read;
  // One pointer for each holder read, in order; not owned, and the same pointer may appear twice.
  std::vector<CDib*> pictures;
  mirova_ustring thumbnailPath;
};

// One prototype with two lengths needs two images: alpha 10 for length 100 and alpha 20 for length
// 200. They become Stroke_0_100 and Stroke_0_200 in the package.
void FillEdge(NPREdge& edge) {
  edge.SetWidth(5);
  edge.SetNumProtos(1);
  edge.SetLengths({100, 200});
  edge.SetImages({Picture(10), Picture(20)});
}

// Prints the sorted entry names followed by the result of testzip, which is None when the checksum
// of each entry is right. The path goes in through standard input, so it needs no quoting inside
// the script.
std::string ListWithPython(const fs::path& package) {
  auto out = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip())\n"
      "print(sorted(z.namelist()), z.testzip())\n",
      package.string() + "\n");
  return out ? *out : "python failed";
}

// Prints whether the root element has the expected name and namespace, the child names in file
// order, the revision and the generator's name. The tests compare this text, so the order of the
// property elements is checked too.
std::string RevisionWithPython(const fs::path& package) {
  auto out = RunPython(
      "import sys, zipfile, xml.etree.ElementTree as ET\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip())\n"
      "root = ET.fromstring(z.read('documentProperties.xml'))\n"
      "ns = '{" + kDpNs + "}'\n"
      "print(root.tag == ns + 'documentProperties', [c.tag[len(ns):] for c in root], root.find(ns + 'revision').text,\n"
      "      root.find(ns + 'generator').get(ns + 'name'))\n",
      package.string() + "\n");
  return out ? *out : "python failed";
}

TEST(DocumentPersisterTest, PackageRoundTripWithImagesAndRevisions) {
  TempDir dir;
  const fs::path package = dir / "doc.style";
  CDib* picture = Picture(128);
  {
    TestPersister saver;
    FillEdge(saver.edge);
    saver.picture = picture;
    saver.GetProperties().title = u"Title";
    // The current persister is set for the duration of a save at most: it must be null before and
    // after.
    EXPECT_EQ(DocumentPersister::GetCurrentPersister(), nullptr);
    ASSERT_TRUE(saver.SavePackage(P(package)));
    EXPECT_EQ(DocumentPersister::GetCurrentPersister(), nullptr);
    EXPECT_FALSE(saver.thumbnailPath.empty());
    EXPECT_FALSE(fs::exists(saver.thumbnailPath.ToUtf8()));  // the working folder is gone
    // The revision goes up after it has been written. The first save stores 0 and leaves 1 in
    // memory, the second stores 1, and the loader below therefore reads 1.
    EXPECT_EQ(saver.GetProperties().revision, 1u);
    EXPECT_EQ(RevisionWithPython(package),
              "True ['title', 'description', 'creator', 'keywords', 'lastModifiedBy', 'revision', 'created', "
              "'modified', 'thumbnail', 'generator'] 0 unknown\n");
    ASSERT_TRUE(saver.SavePackage(P(package)));
    EXPECT_EQ(RevisionWithPython(package).substr(0, 4), "True");
    EXPECT_NE(RevisionWithPython(package).find("] 1 unknown"), std::string::npos);
  }
  // The picture written twice is one file; the strokes are named by hint and id.
  EXPECT_EQ(ListWithPython(package),
            "['document.xml', 'documentProperties.xml', 'ref/Stroke_0_100_1.png', 'ref/Stroke_0_200_2.png', "
            "'ref/wood_3.png', 'references.xml'] None\n");

  TestPersister loader;
  loader.modelImage = Picture(128);  // equal to the picture: the model's copy is used
  ASSERT_TRUE(loader.LoadFile(P(package), false));
  EXPECT_EQ(loader.GetLoadedPath(), P(package));
  EXPECT_EQ(loader.GetProperties().title, u"Title");
  EXPECT_EQ(loader.GetProperties().revision, 1u);
  EXPECT_EQ(loader.edge.GetImages().size(), 2u);
  // Byte 3 is the alpha of the first pixel, so the second stroke, made with alpha 20, came back
  // with its alpha intact.
  EXPECT_EQ(loader.edge.GetImage(1)->GetImageRep()->GetPixels()[3], 20);
  ASSERT_EQ(loader.pictures.size(), 2u);
  EXPECT_EQ(loader.pictures[0], loader.modelImage);
  EXPECT_EQ(loader.pictures[1], loader.modelImage);
  EXPECT_FALSE(fs::exists(loader.thumbnailPath.ToUtf8()));
  // The loader is still alive here, but its destructor does not touch this image because
  // ReadDocumentContent kept it out of the read list.
  delete loader.modelImage;
  delete picture;

  // Kept on request, removed with the persister.
  mirova_ustring kept;
  {
    TestPersister keeper;
    ASSERT_TRUE(keeper.LoadFile(P(package), true));
    // Copied out because the persister is gone when the folder is checked again after the block.
    kept = keeper.GetWorkingFolder();
    EXPECT_TRUE(fs::exists(fs::path(kept.ToUtf8()) / "ref" / "wood_3.png"));
    ASSERT_EQ(keeper.pictures.size(), 2u);
    EXPECT_EQ(keeper.pictures[0], keeper.pictures[1]);  // one file, loaded once
    EXPECT_NE(keeper.pictures[0], nullptr);
  }
  EXPECT_FALSE(fs::exists(kept.ToUtf8()));
}

// Ids count up from 1 in order of registration, and the stored name is the hint's file name with
// the id put before the extension. The three images are all empty, yet get ids of their own, so an
// image is known by its address and not by its content.
TEST(DocumentPersisterTest, ImageIdsAndFileNames) {
  TestPersister persister;
  CDib a, b, c;
  bool isNew = false;
  EXPECT_EQ(persister.RegisterImage(&a, isNew, u"50%.png"), 1u);
  EXPECT_TRUE(isNew);
  // A percent sign in the hint reaches the name unchanged.
  EXPECT_EQ(persister.GetImageName(1), u"50%_1.png");
  // An empty hint still uses up an id, but leaves the image without a file name.
  EXPECT_EQ(persister.RegisterImage(&b, isNew, u""), 2u);
  EXPECT_EQ(persister.GetImageName(2), u"");
  EXPECT_EQ(persister.RegisterImage(&c, isNew, u"dir/wood.jpg"), 3u);
  // The folder part of the hint is dropped: dir/wood.jpg with id 3 becomes wood_3.jpg.
  EXPECT_EQ(persister.GetImageName(3), u"wood_3.jpg");
  // A known image keeps its first id and is not new, whatever hint comes with it.
  EXPECT_EQ(persister.RegisterImage(&a, isNew, u"other.png"), 1u);
  EXPECT_FALSE(isNew);

  // An image without a file name cannot be stored.
  uint32_t id = 9;
  mirova_ustring path = u"x";
  CDib* picture = Picture(1);
  EXPECT_FALSE(persister.WriteBinary(u"", picture, id, path));
  // Both outputs were preset to other values, so this shows that a failed write clears them.
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(path, u"");
  EXPECT_FALSE(persister.WriteBinary(u"a.png", picture, id, path));  // registered without a name
  EXPECT_FALSE(persister.WriteBinary(u"a.png", nullptr, id, path));
  CDib* second = Picture(2);
  EXPECT_TRUE(persister.WriteBinary(u"a.png", second, id, path));
  // The nameless picture took id 4 on its first failed write and kept it on the second. The null
  // image took none, so this one gets 5.
  EXPECT_EQ(id, 5u);
  EXPECT_EQ(path, u"a_5.png");
  EXPECT_TRUE(fs::exists(fs::path(persister.GetRefFolder().ToUtf8()) / "a_5.png"));
  delete picture;
  delete second;
  // Reset forgets the registered images and restarts the numbering, so the same object is new
  // again with id 1.
  persister.Reset();
  EXPECT_EQ(persister.RegisterImage(&a, isNew, u"a.png"), 1u);
  EXPECT_TRUE(isNew);
}

TEST(DocumentPersisterTest, SaveFailuresAreReported) {
  TempDir dir;
  {
    TestPersister persister;
    FillEdge(persister.edge);
    persister.contentResult = false;
    EXPECT_FALSE(persister.SavePackage(P(dir / "a.style")));
    // A failed save must also take back the current persister, or later code would find a pointer
    // to a destroyed object.
    EXPECT_EQ(DocumentPersister::GetCurrentPersister(), nullptr);
  }
  {
    TestPersister persister;
    FillEdge(persister.edge);
    // The folders above the target do not exist, and the save must report this instead of
    // succeeding.
    EXPECT_FALSE(persister.SavePackage(P(dir / "missing" / "folder" / "a.style")));
  }
  {
    // A thumbnail name that would leave the working folder.
    TestPersister persister;
    persister.GetProperties().thumbnail = u"../../outside.png";
    EXPECT_FALSE(persister.SavePackage(P(dir / "b.style")));
  }
}

// Packages made by Python's zipfile from hand-written parts.
class HandMadePackage {
 public:
  explicit HandMadePackage(const fs::path& path) : path_(path) {}

  // Builds the properties part with at most one piece left out. The name "dates" drops both
  // created and modified, and an empty string drops nothing. The thumbnail is written in each
  // case. Revision 7, generator gen and version 2.5 are the values the loading test expects back.
  static std::string Properties(const std::string& leaveOut, const std::string& thumbnail = "doc_thumbnail.png") {
    std::string text = "<?xml version='1.0'?><dp:documentProperties xmlns:dp='" + kDpNs + "'>";
    const char* names[] = {"title", "description", "creator", "keywords", "lastModifiedBy"};
    for (const char* name : names)
      if (leaveOut != name) text += std::string("<dp:") + name + ">x</dp:" + name + ">";
    if (leaveOut != "revision") text += "<dp:revision>7</dp:revision>";
    if (leaveOut != "dates")
      text += "<dp:created>2020-01-02T03:04:05Z</dp:created><dp:modified>2021-01-02T03:04:05Z</dp:modified>";
    text += "<dp:thumbnail>" + thumbnail + "</dp:thumbnail>";
    if (leaveOut != "generator") text += "<dp:generator dp:name='gen' dp:version='2.5'/>";
    return text + "</dp:documentProperties>";
  }

  // The strokes have a width, a prototype count and one length, which is enough to be read without
  // images. Both holders name the same image id and path.
  static std::string Document(const std::string& imagePath) {
    const std::string image = "<t:images><t:image id='1' path='" + imagePath + "'/></t:images>";
    return "<t:testDocument xmlns:t='" + kNs + "' xmlns:n='http://vellomar.mirova.com/schemas/vellomar/1.0/npr'>"
           "<t:nprEdge width='1' numProtos='1'><n:lengths><n:length>5</n:length></n:lengths></t:nprEdge>"
           "<t:first>" + image + "</t:first><t:second>" + image + "</t:second></t:testDocument>";
  }

  // entries: Python list of (name, text) pairs.
  void Write(const std::string& entries) {
    // The entries are pasted into the script as Python source, while the path is passed as input.
    auto out = RunPython(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.stdin.readline().strip(), 'w')\n"
        "for name, text in " + entries + ":\n"
        "    z.writestr(name, text)\n"
        "z.close()\n"
        "print('ok')\n",
        path_.string() + "\n");
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this function; the
    // calling test goes on.
    ASSERT_TRUE(out && *out == "ok\n");
  }

 private:
  fs::path path_;
};

// Triple quotes let the XML keep its single quotes. The text must not contain three of them in a
// row or end with one.
std::string Py(const std::string& text) { return "'''" + text + "'''"; }

TEST(DocumentPersisterTest, LoadingChecksEveryPartAndStaysInsideTheFolder) {
  const std::string references = Py("<r:references xmlns:r='http://vellomar.mirova.com/schemas/1.0/references'/>");
  // No entry called pic_1.png is put into the packages, so the cases that load also show that an
  // absent picture does not fail the load.
  const std::string document = Py(HandMadePackage::Document("pic_1.png"));
  struct Case {
    const char* what;
    std::string entries;
    bool loads;
  };
  // Each case but the empty one differs from the complete package by a single part, element or
  // path, so a wrong result points at its cause. The dates may be missing; the keywords, the
  // generator and the references may not.
  const Case cases[] = {
      {"complete", "[('documentProperties.xml', " + Py(HandMadePackage::Properties("")) +
                       "), ('references.xml', " + references + "), ('document.xml', " + document + ")]",
       true},
      {"without dates", "[('documentProperties.xml', " + Py(HandMadePackage::Properties("dates")) +
                            "), ('references.xml', " + references + "), ('document.xml', " + document + ")]",
       true},
      {"without keywords", "[('documentProperties.xml', " + Py(HandMadePackage::Properties("keywords")) +
                               "), ('references.xml', " + references + "), ('document.xml', " + document + ")]",
       false},
      {"without generator", "[('documentProperties.xml', " + Py(HandMadePackage::Properties("generator")) +
                                "), ('references.xml', " + references + "), ('document.xml', " + document + ")]",
       false},
      {"without references", "[('documentProperties.xml', " + Py(HandMadePackage::Properties("")) +
                                 "), ('document.xml', " + document + ")]",
       false},
      {"with an escaping entry", "[('documentProperties.xml', " + Py(HandMadePackage::Properties("")) +
                                     "), ('references.xml', " + references + "), ('document.xml', " + document +
                                     "), ('../evil.txt', 'x')]",
       false},
      {"with an escaping thumbnail",
       "[('documentProperties.xml', " + Py(HandMadePackage::Properties("", "../../evil.png")) +
           "), ('references.xml', " + references + "), ('document.xml', " + document + ")]",
       false},
      {"empty", "[]", false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    HandMadePackage(dir / "p.style").Write(c.entries);
    TestPersister persister;
    EXPECT_EQ(persister.LoadFile(P(dir / "p.style"), false), c.loads) << c.what;
    EXPECT_FALSE(fs::exists(dir / "evil.txt")) << c.what;
    // The loaded path is set exactly when the load succeeded.
    EXPECT_TRUE(persister.GetLoadedPath().empty() != c.loads) << c.what;
    if (c.loads) {
      EXPECT_EQ(persister.GetProperties().revision, 7u) << c.what;
      EXPECT_EQ(persister.GetProperties().generatorName, u"gen") << c.what;
      EXPECT_EQ(persister.GetProperties().generatorVersion, 2.5f) << c.what;
    }
    if (std::string(c.what) == "complete") {
      // 2020-01-02T03:04:05Z in seconds since 1970: 1577923200 for the midnight plus 11045 for 3 h
      // 4 min 5 s.
      EXPECT_EQ(persister.GetProperties().created, 1577934245) << c.what;
      // Saved again: writes 7, keeps 8.
      ASSERT_TRUE(persister.SavePackage(P(dir / "again.style")));
      EXPECT_EQ(persister.GetProperties().revision, 8u);
      EXPECT_NE(RevisionWithPython(dir / "again.style").find("] 7 gen"), std::string::npos);
    }
  }
  EXPECT_FALSE(TestPersister().LoadFile(u"/nonexistent/p.style", false));
}

TEST(DocumentPersisterTest, WorkingFoldersArePrivateToTheUser) {
  TestPersister one, two;
  const fs::path first = one.GetWorkingFolder().ToUtf8(), second = two.GetWorkingFolder().ToUtf8();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  struct stat st {};
  // lstat does not follow a link, so a symbolic link in place of the folder would fail the
  // directory check.
  ASSERT_EQ(lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask takes in the set-id and sticky bits as well, so the mode must be 0700 with no extra
  // bit set.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(DocumentPersisterTest, ImagePathsFromTheDocumentAreFileNamesOnly) {
  TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "secret.png", "x"));
  TestPersister persister;
  ASSERT_FALSE(persister.GetWorkingFolder().empty());
  // A relative route from the image folder to a file that really exists, so the first path tried
  // points at something and not into the void.
  const std::string outside = fs::relative(dir / "secret.png", persister.GetRefFolder().ToUtf8()).string();
  // Climbing, absolute, nested and empty paths must all give null; a plain file name is the one
  // form accepted from a document.
  const mirova_ustring paths[] = {mirova_ustring(outside), u"../x.png", u"/etc/passwd", u"sub/x.png", u""};
  for (const auto& path : paths) EXPECT_EQ(persister.ReadBinary(1, path), nullptr) << path.ToUtf8();
}

}  // namespace
}  // namespace mirova
