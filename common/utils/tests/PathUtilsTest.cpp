/*
 * Checks the path helpers against tables of inputs and expected results, first the functions that
 * take a path apart or rewrite it, then those that relate one path to another, and last those that
 * list or shorten its components. Most results pass through U8, so they are compared and printed
 * as plain UTF-8 text. Apart from the test of the current directory, the paths are made up and the
 * checks concern text alone. That one test changes the working directory, which the whole process
 * shares, and has to put it back.
 */
#include "common/utils/path_utils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/utils/file_utils.h"
#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

std::string U8(const mirova_ustring& s) { return s.ToUtf8(); }

TEST(PathUtilsTest, NormalizePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A run of slashes is halved, rounding up, rather than reduced to one: four become two, and
  // three also become two. Two slashes at the very start survive, because they mark a server path.
  // One trailing slash goes, except in "C:/", while "/" alone becomes empty. Characters unfit for
  // a file name turn into underscores, but not in the first two places, so "*abc" stays and
  // "a:b:c" loses only its second colon.
  const Case cases[] = {
      {"", ""},
      {"C:\\Users\\ann\\model.qdx", "C:/Users/ann/model.qdx"},
      {"C:/a//b///c/", "C:/a/b//c"},
      {"a////b", "a//b"},
      {"C:/", "C:/"},
      {"C:", "C:"},
      {"C://a", "C://a"},
      {"a/b/", "a/b"},
      {"/", ""},
      {"\\\\server\\share\\dir\\\\", "//server/share/dir"},
      {"//server//share", "//server/share"},
      {"http://host//a//b/", "http://host/a/b"},
      {"http:///x", "http:///x"},
      {"file:///C:/temp/a.txt", "file:///C_/temp/a.txt"},
      {"smb://nas/share//x", "smb://nas/share/x"},
      {"ms-appx:///Assets//logo.png", "ms-appx:///Assets/logo.png"},
      {"a:b:c", "a:b_c"},
      {"dir/what?.txt", "dir/what_.txt"},
      {"x/a<b>*c", "x/a_b__c"},
      {"x/a\"b|c\x01", "x/a_b_c_"},
      {"./a/../b", "./a/../b"},
      {"C:/tmp/log-2021-01-01-10:20:30.log", "C:/tmp/log-2021-01-01-10_20_30.log"},
      {"*abc", "*abc"},
      {"HTTP://h:1/x", "HTTP_/h_1/x"},  // scheme tests are case-sensitive
      // A URL keeps its scheme and authority, the port's colon included.
      {"http://host:8080/x", "http://host:8080/x"},
      {"http://host:8080/a:b", "http://host:8080/a_b"},
      {"https://host:443//a", "https://host:443/a"},
      {"smb://nas:445/s", "smb://nas:445/s"},
      {"/home/ann/a.qdx", "/home/ann/a.qdx"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(NormalizePath(c.in)), c.out) << c.in;
}

TEST(PathUtilsTest, JoinAndSplit) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  // The seam gets exactly one separator whether the pieces bring none or two, and an empty piece
  // adds none. The joined path is also normalised, so "x\\y" comes out as "x/y".
  const Case joins[] = {
      {"C:/a", "b", "C:/a/b"}, {"C:/a/", "/b", "C:/a/b"}, {"", "x\\y", "x/y"},
      {"C:", "b", "C:/b"},     {"C:/a", "", "C:/a"},      {"/home/ann", "m.qdx", "/home/ann/m.qdx"},
  };
  for (const auto& c : joins) EXPECT_EQ(U8(JoinPath(c.folder, c.name)), c.joined) << c.folder << "+" << c.name;

  EXPECT_EQ(U8(JoinPaths({})), "");
  EXPECT_EQ(U8(JoinPaths({u"a\\\\b"})), "a\\\\b");  // a single piece comes back as it is
  EXPECT_EQ(U8(JoinPaths({u"C:", u"a", u"b.txt"})), "C:/a/b.txt");

  struct Split {
    const char* path;
    const char* folder;
    const char* folderNoDrive;
    const char* drive;
    const char* name;
    const char* nameExt;
    const char* extDot;
    const char* ext;
  };
  // Only the last dot of the last component starts an extension: "b.tar.gz" gives ".gz", while the
  // dot in "a.b/c" belongs to the folder. A name such as ".profile" is all extension and leaves an
  // empty file name, and a final dot gives "." with an empty extension. The folder of a file
  // directly under a drive keeps its slash, "C:/".
  const Split splits[] = {
      {"C:/data/a.qdx", "C:/data", "/data", "C:", "a", "a.qdx", ".qdx", "qdx"},
      {"C:\\x\\y.QDX", "C:/x", "/x", "C:", "y", "y.QDX", ".QDX", "QDX"},
      {"a/b.tar.gz", "a", "", "", "b.tar", "b.tar.gz", ".gz", "gz"},
      {".profile", "", "", "", "", ".profile", ".profile", "profile"},
      {"a.b/c", "a.b", "", "", "c", "c", "", ""},
      {"a/b.", "a", "", "", "b", "b.", ".", ""},
      {"C:/a.qdx", "C:/", "", "C:", "a", "a.qdx", ".qdx", "qdx"},
      {"/home/ann/m.qdx", "/home/ann", "/home/ann", "", "m", "m.qdx", ".qdx", "qdx"},
  };
  for (const auto& s : splits) {
    EXPECT_EQ(U8(GetFolder(s.path)), s.folder) << s.path;
    EXPECT_EQ(U8(GetDrive(s.path)), s.drive) << s.path;
    EXPECT_EQ(U8(GetFileName(s.path, false)), s.name) << s.path;
    EXPECT_EQ(U8(GetFileName(s.path, true)), s.nameExt) << s.path;
    EXPECT_EQ(U8(GetExtensionWithDot(s.path)), s.extDot) << s.path;
    EXPECT_EQ(U8(GetExtension(s.path)), s.ext) << s.path;
  }
  EXPECT_EQ(U8(GetFolderWithoutDrive("C:/data/a.qdx")), "/data");
  // The extension is compared without regard to case but as a whole, so "qdx2" does not match
  // "qdx".
  EXPECT_TRUE(HasExtension("C:/x/y.QDX", u"qdx"));
  EXPECT_FALSE(HasExtension("C:/x/y.qdx2", u"qdx"));
}

TEST(PathUtilsTest, ExtensionsAndSeparators) {
  struct Case {
    const char* path;
    const char* removed;
  };
  // Removal cuts the given text without normalising it, so the backslash in "C:\\m.qdx" and the
  // slash ending "dir/" remain. Unlike GetFileName, it leaves ".profile" whole instead of reducing
  // the name to nothing.
  const Case removals[] = {
      {"a/b.tar.gz", "a/b.tar"}, {"a/b", "a/b"},       {".profile", ".profile"},
      {"a.b/c", "a.b/c"},        {"dir/", "dir/"},     {"", ""},
      {"x/.profile", "x/.profile"}, {"C:\\m.qdx", "C:\\m"},
  };
  for (const auto& c : removals) EXPECT_EQ(U8(RemoveExtension(c.path)), c.removed) << c.path;

  EXPECT_EQ(U8(AppendExtension("a/b", u"qdx")), "a/b.qdx");
  // A dot supplied with the extension is not doubled, and an empty extension leaves the path as it
  // was.
  EXPECT_EQ(U8(AppendExtension("a/b", u".qdx")), "a/b.qdx");
  EXPECT_EQ(U8(AppendExtension("a\\b", u"")), "a\\b");
  EXPECT_EQ(U8(RemoveTrailingSeparator("a/b//")), "a/b/");
  EXPECT_EQ(U8(RemoveTrailingSeparator("a\\")), "a");
  EXPECT_EQ(U8(ToBackslashes("C:/a/b")), "C:\\a\\b");
}

TEST(PathUtilsTest, RelativeAndAbsolute) {
  struct Rel {
    const char* path;
    bool relative;
  };
  // A drive or a leading pair of backslashes makes a path absolute, but leading forward slashes do
  // not. The colon and slash count wherever they stand, which is why "a/b:/c" is not relative.
  const Rel rels[] = {{"C:\\x", false}, {"C:/x", false}, {"\\\\srv\\x", false}, {"//srv/x", true},
                      {"/x", true},     {"x", true},     {"a/b:/c", false}};
  for (const auto& r : rels) EXPECT_EQ(IsRelativePath(r.path), r.relative) << r.path;

  struct Make {
    const char* from;
    const char* to;
    const char* result;
  };
  // The first path names a file, so its last component is dropped before the folders are compared.
  // From "C:/a/b/model.qdx" to "C:/a/c/tex.png" the shared part is "C:/a"; one step up leaves "b",
  // giving "../c/tex.png". An empty result means that no relative form is given, as between two
  // drives.
  const Make makes[] = {
      {"C:/a/b/model.qdx", "C:/a/c/tex.png", "../c/tex.png"},
      {"C:/a/b/model.qdx", "C:/a/b/tex.png", "./tex.png"},
      {"C:/a/b/m.qdx", "D:/x.png", ""},
      {"C:/a/b", "C:/a/b/c", ""},
      {"/h/u/m.qdx", "/h/v/t.png", "../v/t.png"},
      {"C:\\a\\b\\m.qdx", "C:/a//x/y/t.png", "../x/y/t.png"},
      {"", "x", ""},
      {"//", "x", ""},
  };
  for (const auto& m : makes) EXPECT_EQ(U8(MakeRelativePath(m.from, m.to)), m.result) << m.from << " -> " << m.to;

  // The base is again a file whose name is dropped, so a bare folder needs a filler such as
  // "dummy". For "C:/work/x/dummy" and "../y/z.txt", "dummy" goes first, then ".." removes "x",
  // leaving "C:/work/y/z.txt". Climbing above the drive gives an empty result.
  const Make resolves[] = {
      {"C:/w/x/dummy", "./a/./b", "C:/w/x/a/b"},
      {"C:/work/x/dummy", "../y/z.txt", "C:/work/y/z.txt"},
      {"C:/dummy", "../a", ""},
      {"h/dummy", "..", "/"},
      {"/home/ann/dummy", "a/b", "/home/ann/a/b"},
      {"//srv/share/dummy", "f.qdx", "/srv/share/f.qdx"},
      {"dummy", "..", ""},
      {"C:/a/dummy", "", ""},
  };
  for (const auto& r : resolves)
    EXPECT_EQ(U8(ResolveRelativePath(r.from, r.to)), r.result) << r.from << " + " << r.to;

  // Round trip: a path made relative to a file resolves back to itself.
  EXPECT_EQ(U8(ResolveRelativePath("/p/q/m.qdx", MakeRelativePath("/p/q/m.qdx", "/p/r/s/t.png"))),
            "/p/r/s/t.png");
}

TEST(PathUtilsTest, AgainstCurrentDirectory) {
  testing::TempDir dir;
  const mirova_ustring saved = GetCurrentDirectory();
  ASSERT_TRUE(SetCurrentDirectory(dir.path().string().c_str()));
  // The folder is read back instead of taken from dir, since the system may report it under
  // another spelling when links are involved. The checks that follow are non-fatal, so a failure
  // still reaches the line that restores the saved folder.
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(U8(MakeAbsolutePath("./a/b.txt")), cwd + "/a/b.txt");
  // A path with a leading slash is kept as it is, although IsRelativePath calls such a path
  // relative.
  EXPECT_EQ(U8(MakeAbsolutePath("/x/y")), "/x/y");
  EXPECT_EQ(U8(MakeAbsolutePath("")), "");
  EXPECT_EQ(U8(MakeRelativeToCurrentDirectory((cwd + "/sub/f.txt").c_str())), "./sub/f.txt");
  EXPECT_EQ(U8(MakeRelativeToCurrentDirectory("./kept")), "./kept");
  EXPECT_TRUE(SetCurrentDirectory(u""));
  EXPECT_FALSE(SetCurrentDirectory((cwd + "/missing").c_str()));
  ASSERT_TRUE(SetCurrentDirectory(saved));
}

TEST(PathUtilsTest, PrefixAndCompare) {
  struct Case {
    const char* folder;
    const char* path;
    bool prefix;
  };
  // Whole components are compared, with case: "C:/ab" is no prefix of "C:/a/b". A path counts as
  // its own prefix, but an empty folder or "/" is a prefix of nothing.
  const Case cases[] = {{"C:/a", "C:\\a\\b.txt", true}, {"C:/a/", "C:/a", true}, {"C:/ab", "C:/a/b", false},
                        {"", "C:/a", false},            {"/", "/a", false},      {"C:/A", "C:/a/b", false},
                        {"a/b/c", "a/b", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPathPrefixOf(c.folder, c.path), c.prefix) << c.folder << " " << c.path;

  EXPECT_EQ(ComparePaths("C:\\A\\b", "C:/A/b/", true), 0);
  EXPECT_EQ(ComparePaths("C:/a", "C:/B", true), 1);  // 'a' > 'B' ordinally
  EXPECT_EQ(ComparePathsNoCase("C:/a", "C:/B"), -1);
  EXPECT_EQ(ComparePathsNoCase("c:\\x", "C:/X"), 0);
}

TEST(PathUtilsTest, SplitPathComponents) {
  struct Case {
    const char* path;
    std::vector<std::string> parts;
  };
  // A leading slash stays attached to the first component and does not produce an empty one.
  const Case cases[] = {
      {"a/b/c.txt", {"a", "b", "c.txt"}},
      {"/x/y", {"/x", "y"}},
      {"C:/a/b.txt", {"C:", "a", "b.txt"}},
      {"C:", {"C:"}},
      {"name", {"name"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& p : SplitPathComponents(c.path)) got.push_back(U8(p));
    EXPECT_EQ(got, c.parts) << c.path;
  }
}

TEST(PathUtilsTest, AbbreviatePath) {
  struct Case {
    const char* path;
    int max;
    const char* result;
  };
  const char* longPath = "C:/Users/ann/Documents/Projects/model.qdx";
  // Folders in the middle give way to "..." first, while the start and the file name stay. At 25
  // "Projects" still fits, making exactly 25 characters; at 20 it goes too, leaving 16. Smaller
  // limits cut the file name, then drop it, and at 3 or less only the first characters of the path
  // remain.
  const Case cases[] = {
      {longPath, 41, "C:/Users/ann/Documents/Projects/model.qdx"},
      {longPath, 30, "C:/Users/.../Projects/model.qdx"},
      {longPath, 25, "C:/.../Projects/model.qdx"},
      {longPath, 20, "C:/.../model.qdx"},
      {longPath, 12, "C:/.../mod..."},
      {longPath, 8, "C:/..."},
      {longPath, 3, "C:/"},
      {longPath, 2, "C:"},
      {longPath, 0, ""},
      {"\\\\srv\\share\\dir\\sub\\f.qdx", 18, "//srv/.../sub/f.qdx"},
      {"f.qdx", 10, "/f.qdx"},
      // A folder whose name starts with three dots still shortens and ends.
      {"/...a/b/c/model.qdx", 12, "/.../model..."},
      {"/a//b//c/d/e.txt", 10, "/.../e.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(AbbreviatePath(c.path, c.max)), c.result) << c.path << " " << c.max;
}

}  // namespace
}  // namespace mirova::utils
