/*
 * Checks the file helpers on real files in scratch folders, with sizes, modes and contents read
 * back by other means. The helpers mostly report failure through a false, empty, zero or null
 * result, and the tests look just as closely at what a failed call leaves behind: old contents
 * intact, no temporary files, no open descriptors. Several helpers take a name that is both input
 * and output, a prefix going in and a full path coming out. Process-wide settings such as the
 * umask, the file-size limit and XDG_DATA_HOME are changed only around the calls that need them.
 */
#include "common/utils/file_utils.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/utils/path_utils.h"
#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

namespace fs = std::filesystem;
using mirova::testing::ReadFile;
using mirova::testing::TempDir;
using mirova::testing::WriteFile;

mirova_ustring P(const fs::path& p) { return mirova_ustring(p.string()); }

// Folder entries come in no fixed order, so listings are sorted before they are compared.
std::vector<std::string> Sorted(const std::vector<mirova_ustring>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) out.push_back(p.ToUtf8());
  std::sort(out.begin(), out.end());
  return out;
}

// The mask 07777 keeps the permission, set-id and sticky bits and drops the file type. When stat
// fails the zeroed struct makes the result 0.
mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(FileUtilsTest, Queries) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f.txt", "hello"));
  fs::create_directory(dir / "d");

  struct Case {
    const char* name;
    bool exists, directory, regular;
  };
  const Case cases[] = {{"f.txt", true, false, true}, {"d", true, true, false}, {"missing", false, false, false}};
  for (const auto& c : cases) {
    const mirova_ustring path = P(dir / c.name);
    EXPECT_EQ(FileExists(path), c.exists) << c.name;
    EXPECT_EQ(IsDirectory(path), c.directory) << c.name;
    EXPECT_EQ(IsRegularFile(path), c.regular) << c.name;
  }
  // A socket is not a regular file, though its type shares the 0x8000 bit.
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "sock").string();
    // sun_path is a small fixed array. The path must be strictly shorter so that the zeroed array
    // keeps a closing NUL.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(FileExists(P(dir / "sock")));
    // On Linux a socket's type is 0xC000 and a regular file's 0x8000, so testing that one bit
    // would accept both; the whole type field has to be compared.
    EXPECT_FALSE(IsRegularFile(P(dir / "sock")));
    EXPECT_FALSE(DeleteFileForced(P(dir / "sock")));
    close(fd);
  }
  EXPECT_FALSE(FileExists(u""));
  EXPECT_FALSE(IsDirectory(u""));
  EXPECT_FALSE(IsDirectory(P(dir / "f.txt" / "below")));  // a file in the way counts as missing

  EXPECT_EQ(GetFileSize(P(dir / "f.txt")), 5u);
  // A missing file gives the same 0 as an empty one, so the size alone cannot tell them apart.
  EXPECT_EQ(GetFileSize(P(dir / "missing")), 0u);
  const FileSizeAndTime st = GetFileSizeAndTime(P(dir / "f.txt"));
  EXPECT_EQ(st.size, 5u);
  // Five seconds of slack cover the time between writing the file and reading the clock.
  EXPECT_LE(std::llabs(st.lastWriteTime - time(nullptr)), 5);
  EXPECT_EQ(GetFileSizeAndTime(P(dir / "missing")).lastWriteTime, 0);

  // Missing files: the current time for the status times, 0 for the stream's.
  EXPECT_LE(std::llabs(GetFileModifiedTime(P(dir / "missing")) - time(nullptr)), 5);
  EXPECT_LE(std::llabs(GetFileCreationTime(u"") - time(nullptr)), 5);
  EXPECT_EQ(GetFileTimestamp(P(dir / "missing")), 0);
  EXPECT_EQ(GetFileTimestamp(P(dir / "f.txt")), st.lastWriteTime);

  // IsFileInFolder returns a predicate for the folder, which is then applied to a path. Doubled
  // separators do not matter, but a subfolder is not a file and gives false.
  EXPECT_TRUE(IsFileInFolder(P(dir.path()))(P(dir / "f.txt")));
  EXPECT_TRUE(IsFileInFolder(P(dir.path()))(P(dir.path()) + u"//f.txt"));
  EXPECT_FALSE(IsFileInFolder(P(dir.path()))(P(dir / "d")));
  EXPECT_FALSE(IsFileInFolder(P(dir / "d"))(P(dir / "f.txt")));
}

TEST(FileUtilsTest, ReadOnlyIsTheOwnerWriteBit) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f", "x"));
  fs::permissions(dir / "f", fs::perms(0664));
  EXPECT_TRUE(IsWritable(P(dir / "f")));
  EXPECT_TRUE(IsReadable(P(dir / "f")));
  EXPECT_TRUE(SetReadOnly(P(dir / "f")));
  // SetReadOnly takes the write bit from owner and group alike: 0664 becomes 0444.
  EXPECT_EQ(ModeOf(dir / "f"), 0444u);
  EXPECT_FALSE(IsWritable(P(dir / "f")));
  EXPECT_TRUE(SetReadOnly(P(dir / "f")));  // already read-only: still true
  EXPECT_TRUE(ClearReadOnly(P(dir / "f")));
  // Only the owner's write bit comes back, giving 0644. The group's bit from the original 0664 is
  // not restored, so the two calls are not exact inverses.
  EXPECT_EQ(ModeOf(dir / "f"), 0644u);
  EXPECT_FALSE(SetReadOnly(P(dir.path())));
  EXPECT_FALSE(ClearReadOnly(P(dir / "missing")));
}

TEST(FileUtilsTest, CreateDirectoriesAndTimestampFolders) {
  TempDir dir;
  EXPECT_TRUE(CreateDirectories(P(dir / "x" / "y" / "z")));
  EXPECT_TRUE(fs::is_directory(dir / "x" / "y" / "z"));
  EXPECT_TRUE(CreateDirectories(P(dir / "x")));  // already there
  // Backslashes count as separators, and doubled or trailing ones add no empty names: the path
  // comes down to p/q.
  EXPECT_TRUE(CreateDirectories(P(dir.path()) + u"\\p\\\\q\\"));
  EXPECT_TRUE(fs::is_directory(dir / "p" / "q"));
  ASSERT_TRUE(WriteFile(dir / "file", ""));
  EXPECT_FALSE(CreateDirectories(P(dir / "file" / "sub")));
  EXPECT_FALSE(CreateDirectories(u""));

  mirova_ustring first = u"run";
  // The name goes in as the prefix "run" and comes back as the full path of the folder made.
  ASSERT_TRUE(CreateTimestampFolder(P(dir.path()), first));
  mirova_ustring second = u"run";
  ASSERT_TRUE(CreateTimestampFolder(P(dir.path()), second));
  const std::string a = first.ToUtf8(), b = second.ToUtf8();
  // Searching backward from position 0 can match only at the start, so a result of 0 means that
  // the path begins with this text.
  EXPECT_EQ(a.rfind(dir.path().string() + "/run", 0), 0u);
  EXPECT_TRUE(fs::is_directory(b));
  // Within the same second the second folder is the first one plus "0";
  // across a second boundary it has a new stamp.
  if (b.size() == a.size() + 1) {
    EXPECT_EQ(b, a + "0");
  }
}

TEST(FileUtilsTest, PrivateFoldersAreNewAndOnlyOurs) {
  TempDir dir;
  mirova_ustring first = u"st", second = u"st";
  ASSERT_TRUE(CreatePrivateFolder(P(dir.path()), first));
  ASSERT_TRUE(CreatePrivateFolder(P(dir.path()), second));
  EXPECT_NE(first.ToUtf8(), second.ToUtf8());
  for (const auto& folder : {first, second}) {
    const fs::path path = folder.ToUtf8();
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_EQ(path.filename().string().rfind("st", 0), 0u);
    // symlink_status does not follow links, so this proves a real folder and not a link to one.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(path)));
    EXPECT_EQ(ModeOf(path), 0700u);
  }

  mirova_ustring name = u"st";
  EXPECT_FALSE(CreatePrivateFolder(P(dir / "missing"), name));
  EXPECT_FALSE(CreatePrivateFolder(u"", name));
  // A failed call leaves the caller's name as it was; only success replaces it with a path.
  EXPECT_EQ(name, u"st");
}

TEST(FileUtilsTest, ListingAndSearch) {
  TempDir dir;
  const fs::path f = dir / "F";
  fs::create_directories(f / "s");
  ASSERT_TRUE(WriteFile(f / "a", "1") && WriteFile(f / "b.QDX", "2") && WriteFile(f / "s" / "c.qdx", "3"));
  const std::string F = f.string();

  std::vector<mirova_ustring> list;
  ListFolder(P(f), list, false);
  // Without recursion the subfolder s is listed as an entry. With recursion, below, its files take
  // its place and the folder itself is left out.
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{F + "/a", F + "/b.QDX", F + "/s"}));
  list.clear();
  ListFolder(P(f), list, true);
  EXPECT_EQ(Sorted(list), (std::vector<std::string>{F + "/a", F + "/b.QDX", F + "/s/c.qdx"}));
  ListFolder(P(dir / "missing"), list, true);  // adds nothing
  // ListFolder appends to the list it is given, so the three entries from the call before are
  // still there. Callers that want a fresh list must clear it first.
  EXPECT_EQ(list.size(), 3u);

  std::vector<mirova_ustring> qdx;
  ListFolderFilesWithExtension(P(f), u"qdx", qdx);
  // The extension is matched without regard to case, and s/c.qdx is missing because this call does
  // not go into subfolders.
  EXPECT_EQ(Sorted(qdx), (std::vector<std::string>{F + "/b.QDX"}));

  struct Case {
    bool recursive, caseSensitive;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {true, false, {F + "/b.QDX", F + "/s/c.qdx"}},
      {true, true, {F + "/s/c.qdx"}},
      {false, false, {F + "/b.QDX"}},
  };
  for (const auto& c : cases) {
    // The stale entry shows that this search, unlike ListFolder, empties the list before filling
    // it.
    std::vector<mirova_ustring> out = {u"stale"};
    FindFilesWithExtension(P(f), u"qdx", out, c.recursive, c.caseSensitive);
    EXPECT_EQ(Sorted(out), c.found) << c.recursive << c.caseSensitive;
  }
  EXPECT_TRUE(FindFilesWithExtensions(P(f), {}, true, false).empty());

  mirova_ustring found;
  EXPECT_TRUE(FindFileInTree(P(f), u"c.qdx", found));
  EXPECT_EQ(found.ToUtf8(), F + "/s/c.qdx");
  EXPECT_TRUE(FindFileInTree(P(f), u"c.*", found));
  EXPECT_EQ(found.ToUtf8(), F + "/s/c.*");  // the candidate as built, wildcards kept
  EXPECT_FALSE(FindFileInTree(P(f), u"nothing?", found));
  EXPECT_TRUE(FindFileOnRemoteOrCdDrive(u"a").empty());
  EXPECT_TRUE(ResolveShortcut(P(f / "a")).empty());
}

TEST(FileUtilsTest, CopyFile) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "src", "source bytes"));
  fs::permissions(dir / "src", fs::perms(0640));

  // The destination's folder chain is created and the mode carried over.
  EXPECT_TRUE(CopyFileTo(P(dir / "src"), P(dir / "n" / "e" / "w"), true));
  EXPECT_EQ(ReadFile(dir / "n" / "e" / "w"), "source bytes");
  EXPECT_EQ(ModeOf(dir / "n" / "e" / "w"), 0640u);

  ASSERT_TRUE(WriteFile(dir / "old", "old"));
  // With true as the last argument an existing destination makes the copy fail and stay untouched;
  // with false it is overwritten.
  EXPECT_FALSE(CopyFileTo(P(dir / "src"), P(dir / "old"), true));
  EXPECT_EQ(ReadFile(dir / "old"), "old");
  EXPECT_TRUE(CopyFileTo(P(dir / "src"), P(dir / "old"), false));
  EXPECT_EQ(ReadFile(dir / "old"), "source bytes");

  // Never over a read-only file, never onto itself, never from a folder.
  ASSERT_TRUE(WriteFile(dir / "ro", "keep"));
  fs::permissions(dir / "ro", fs::perms(0444));
  EXPECT_FALSE(CopyFileTo(P(dir / "src"), P(dir / "ro"), false));
  EXPECT_EQ(ReadFile(dir / "ro"), "keep");
  // The same file under another spelling. Comparing the path texts would miss it, and truncating
  // the destination for writing would then empty the source.
  EXPECT_FALSE(CopyFileTo(P(dir / "src"), P(dir.path()) + u"/./src", false));
  EXPECT_EQ(ReadFile(dir / "src"), "source bytes");
  EXPECT_FALSE(CopyFileTo(P(dir / "n"), P(dir / "x"), false));
  EXPECT_FALSE(CopyFileTo(P(dir / "missing"), P(dir / "x"), false));

  EXPECT_TRUE(FilesHaveSameContents(P(dir / "src"), P(dir / "old")));
  EXPECT_FALSE(FilesHaveSameContents(P(dir / "src"), P(dir / "ro")));
  EXPECT_FALSE(FilesHaveSameContents(P(dir / "src"), P(dir / "missing")));
}

TEST(FileUtilsTest, CopyFolderContentsCutsTheCanonicalSource) {
  TempDir dir;
  fs::create_directories(dir / "src" / "sub");
  fs::create_directories(dir / "empty");
  ASSERT_TRUE(WriteFile(dir / "src" / "a", "A") && WriteFile(dir / "src" / "sub" / "b", "B"));

  // A source without files counts as success, since there is nothing that could fail to copy.
  EXPECT_TRUE(CopyFolderContents(P(dir / "empty"), P(dir / "out0"), true, true));

  // A source given with doubled and trailing separators lands the files
  // under the same relative names.
  const mirova_ustring messy = P(dir.path()) + u"//src\\";
  // Relative names come from cutting the source folder off the listed paths. The text given here
  // is two characters longer than its canonical form, so cutting by its own length would eat into
  // the file names.
  EXPECT_TRUE(CopyFolderContents(messy, P(dir / "out"), true, true));
  EXPECT_EQ(ReadFile(dir / "out" / "a"), "A");
  EXPECT_EQ(ReadFile(dir / "out" / "sub" / "b"), "B");

  // The third argument refuses existing destinations, and the files are still there from the call
  // above. The last argument, false in the next call, keeps the copy out of subfolders.
  EXPECT_FALSE(CopyFolderContents(P(dir / "src"), P(dir / "out"), true, true));  // both exist
  EXPECT_TRUE(CopyFolderContents(P(dir / "src"), P(dir / "flat"), true, false));
  EXPECT_TRUE(fs::exists(dir / "flat" / "a"));
  EXPECT_FALSE(fs::exists(dir / "flat" / "sub"));
}

TEST(FileUtilsTest, DeleteFilesAndFolders) {
  TempDir dir;
  fs::create_directories(dir / "t" / "s");
  fs::create_directories(dir / "outside");
  ASSERT_TRUE(WriteFile(dir / "t" / "ro", "x") && WriteFile(dir / "t" / "s" / "f", "y") &&
              WriteFile(dir / "outside" / "keep", "z"));
  fs::permissions(dir / "t" / "ro", fs::perms(0444));
  fs::create_directory_symlink(dir / "outside", dir / "t" / "link");

  EXPECT_FALSE(DeleteFileForced(P(dir / "t")));
  EXPECT_TRUE(fs::exists(dir / "t"));
  // Without the recursive flag a folder that still has contents is refused, and nothing inside it
  // is removed.
  EXPECT_FALSE(DeleteFolder(P(dir / "t"), false));
  EXPECT_TRUE(fs::exists(dir / "t" / "s" / "f"));

  // Recursive: read-only files go too; a linked folder is unlinked, not emptied.
  EXPECT_TRUE(DeleteFolder(P(dir / "t"), true));
  EXPECT_FALSE(fs::exists(dir / "t"));
  // Following the link while emptying t would have deleted this file, which lies outside the tree.
  EXPECT_EQ(ReadFile(dir / "outside" / "keep"), "z");

  ASSERT_TRUE(WriteFile(dir / "ro2", "x"));
  fs::permissions(dir / "ro2", fs::perms(0444));
  EXPECT_TRUE(DeleteFileForced(P(dir / "ro2")));
  EXPECT_FALSE(fs::exists(dir / "ro2"));
  EXPECT_FALSE(DeleteFileForced(P(dir / "ro2")));
  EXPECT_FALSE(DeleteFolder(P(dir / "missing"), true));
}

TEST(FileUtilsTest, MovesCheckTheSourceFirst) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "dst", "old"));
  // The destination must not be removed until the source is known to exist, or a mistaken move
  // would lose the old file.
  EXPECT_FALSE(MoveFileTo(P(dir / "missing"), P(dir / "dst")));
  EXPECT_EQ(ReadFile(dir / "dst"), "old");

  ASSERT_TRUE(WriteFile(dir / "src", "new"));
  fs::permissions(dir / "dst", fs::perms(0444));
  // A read-only destination does not stop the move.
  EXPECT_TRUE(MoveFileTo(P(dir / "src"), P(dir / "dst")));
  EXPECT_EQ(ReadFile(dir / "dst"), "new");
  EXPECT_FALSE(fs::exists(dir / "src"));

  // The name has no extension yet, so txt is added. The call is checked only by its effect on the
  // disk.
  ChangeExtension(P(dir / "dst"), u"txt");
  EXPECT_EQ(ReadFile(dir / "dst.txt"), "new");

  fs::create_directories(dir / "to" / "inner");
  ASSERT_TRUE(WriteFile(dir / "to" / "inner" / "f", "keep"));
  EXPECT_FALSE(MoveFolder(P(dir / "nothing"), P(dir / "to")));
  EXPECT_EQ(ReadFile(dir / "to" / "inner" / "f"), "keep");

  fs::create_directories(dir / "from");
  ASSERT_TRUE(WriteFile(dir / "from" / "g", "moved"));
  // The destination folder is replaced, not merged: its old subfolder inner is gone afterwards.
  EXPECT_TRUE(MoveFolder(P(dir / "from"), P(dir / "to")));
  EXPECT_EQ(ReadFile(dir / "to" / "g"), "moved");
  EXPECT_FALSE(fs::exists(dir / "to" / "inner"));
  EXPECT_FALSE(fs::exists(dir / "from"));
  // Two entries also mean that no folder set aside during the replacement was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // to, dst.txt
}

TEST(FileUtilsTest, ReadWholeFiles) {
  TempDir dir;
  // The length is given because the text contains a NUL, at which the plain constructor would
  // stop.
  ASSERT_TRUE(WriteFile(dir / "f", std::string("ab\0c", 4)));
  uint64_t size = 0;
  // The buffer is released with free, hence the custom deleter; a plain unique_ptr would use
  // delete.
  std::unique_ptr<char, decltype(&free)> data(ReadFileContents(P(dir / "f"), &size), &free);
  ASSERT_TRUE(data);
  EXPECT_EQ(size, 4u);
  // Reads one byte past the reported size of 4: the buffer carries an extra closing NUL that size
  // does not count.
  EXPECT_EQ(std::string(data.get(), 5), std::string("ab\0c\0", 5));
  EXPECT_EQ(ReadFileContents(P(dir / "missing")), nullptr);
  EXPECT_EQ(ReadFileContents(P(dir.path())), nullptr);

  // 4 GiB or more is refused, not cut to the low 32 bits of its size.
  {
    std::ofstream(dir / "huge").put('x');
    // The low 32 bits of this size are 3, so a cut-off size would look like a valid three-byte
    // file.
    fs::resize_file(dir / "huge", (1ull << 32) + 3);  // sparse
    EXPECT_EQ(ReadFileContents(P(dir / "huge"), &size), nullptr);
    fs::remove(dir / "huge");
  }

  std::string bytes = "stale";
  ASSERT_TRUE(WriteFile(dir / "empty", ""));
  // The string held "stale" before, so an empty file must clear it and still count as success.
  EXPECT_TRUE(ReadFileToString(P(dir / "empty"), bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(ReadFileToString(P(dir / "missing"), bytes));

  // A small file under a large limit costs about its own size, not the
  // limit's; a file over the limit is refused.
  ASSERT_TRUE(WriteFile(dir / "small", "abc"));
  EXPECT_TRUE(ReadRegularFile(P(dir / "small"), uint64_t{1} << 30, bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_LT(bytes.capacity(), 4096u);
  // The limit is inclusive: three bytes pass under a limit of 3 and are refused under 2.
  EXPECT_TRUE(ReadRegularFile(P(dir / "small"), 3, bytes));
  EXPECT_EQ(bytes, "abc");
  EXPECT_FALSE(ReadRegularFile(P(dir / "small"), 2, bytes));
  EXPECT_TRUE(ReadRegularFile(P(dir / "empty"), 100, bytes));
  EXPECT_EQ(bytes, "");
  EXPECT_FALSE(ReadRegularFile(P(dir.path()), 100, bytes));

  ASSERT_TRUE(WriteFile(dir / "utf8", "gr\xC3\xBC\xC3\x9F"));
  EXPECT_EQ(ReadTextFile(P(dir / "utf8")), mirova_ustring(u"grüß"));
  ASSERT_TRUE(WriteFile(dir / "bad", "a\xC3"));
  // C3 opens a two-byte UTF-8 sequence that never ends. The whole result is empty, without the
  // valid "a" before it, and so looks the same as for a missing file.
  EXPECT_TRUE(ReadTextFile(P(dir / "bad")).empty());
  EXPECT_TRUE(ReadTextFile(P(dir / "missing")).empty());
  EXPECT_TRUE(WriteTextFile(u"grüß", P(dir / "out")));
  EXPECT_EQ(ReadFile(dir / "out"), "gr\xC3\xBC\xC3\x9F");
  EXPECT_TRUE(AppendTextFile(u"ß\n", P(dir / "out")));
  // Appending creates the file when it does not exist.
  EXPECT_TRUE(AppendTextFile(u"a", P(dir / "new")));
  EXPECT_EQ(ReadFile(dir / "out"), "gr\xC3\xBC\xC3\x9F\xC3\x9F\n");
  EXPECT_EQ(ReadFile(dir / "new"), "a");
  EXPECT_FALSE(AppendTextFile(u"a", P(dir.path())));

  FILE* file = OpenFile(P(dir / "f"), u"rb");
  ASSERT_NE(file, nullptr);
  fclose(file);
  EXPECT_EQ(OpenFile(P(dir / "f"), u""), nullptr);
  EXPECT_EQ(OpenFile(u"", u"r"), nullptr);
}

TEST(FileUtilsTest, WriteReplacesWholeOrNotAtAll) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ro", "old"));
  fs::permissions(dir / "ro", fs::perms(0444));
  // The old file's 0444 mode does not matter, because new contents replace the file as a whole;
  // what counts is write access to the folder.
  EXPECT_TRUE(WriteFileContents("new", 3, P(dir / "ro")));
  EXPECT_EQ(ReadFile(dir / "ro"), "new");

  ASSERT_TRUE(WriteFile(dir / "keep", "old contents"));
  // A parent that is a regular file: nothing can be written there.
  EXPECT_FALSE(WriteFileContents("x", 1, P(dir / "keep" / "child")));
  // A negative length is refused before the file is touched, as the unchanged contents below
  // confirm.
  EXPECT_FALSE(WriteFileContents("x", -1, P(dir / "keep")));
  EXPECT_FALSE(WriteFileContents("x", 1, P(dir.path())));  // a folder is not replaced

  // A write cut short (the file-size limit stands in for a full disk) leaves
  // the old file byte for byte, and no temporary file behind.
  const std::string big(1 << 16, 'b');
  {
    testing::ScopedFileSizeLimit limit(1024);
    ASSERT_TRUE(limit.applied());
    EXPECT_FALSE(WriteFileContents(big.data(), static_cast<int32_t>(big.size()), P(dir / "keep")));
  }
  EXPECT_EQ(ReadFile(dir / "keep"), "old contents");
  // Only ro and keep remain; a leftover temporary file would make it three.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(FileUtilsTest, PrivateWriteLeavesOnlyTheOwnerAccess) {
  TempDir dir;
  // Even with no umask and an old file that everyone could read, the
  // new file is the owner's alone.
  const mode_t oldMask = umask(0);
  ASSERT_TRUE(WriteFile(dir / "secret", "old"));
  fs::permissions(dir / "secret", fs::perms(0666));
  EXPECT_TRUE(WritePrivateFileContents("new", 3, P(dir / "secret")));
  EXPECT_TRUE(WritePrivateFileContents("x", 1, P(dir / "fresh")));
  // The ordinary write is the contrast: with the umask at 0 its file comes out as 0666, so the
  // 0600 of the other two is the private variant's own doing.
  EXPECT_TRUE(WriteFileContents("y", 1, P(dir / "shared")));
  // The umask belongs to the whole process, so it is put back as soon as the writes are done.
  umask(oldMask);
  EXPECT_EQ(ReadFile(dir / "secret"), "new");
  EXPECT_EQ(fs::status(dir / "secret").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(dir / "fresh").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(dir / "shared").permissions(), fs::perms(0666));
}

TEST(FileUtilsTest, FailedWritesGiveEveryDescriptorBack) {
  TempDir dir;
  const std::string big(1 << 16, 'b');
  ASSERT_TRUE(WriteFile(dir / "big", big));
  // Taken before the failing calls, so a descriptor left open on an error path shows up as a
  // higher count afterwards. The source file is written earlier still, because the size limit
  // would cut it short too.
  const int before = testing::OpenDescriptorCount();
  {
    testing::ScopedFileSizeLimit limit(1024);
    ASSERT_TRUE(limit.applied());
    EXPECT_FALSE(WriteFileContents(big.data(), static_cast<int32_t>(big.size()), P(dir / "new")));
    EXPECT_FALSE(CopyFileTo(P(dir / "big"), P(dir / "copy"), false));
  }
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
  // The part that did fit under the limit must not stay behind as a seemingly complete file.
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_FALSE(fs::exists(dir / "copy"));
}

TEST(FileUtilsTest, TemporaryAndUniqueNames) {
  TempDir dir;
  mirova_ustring folder;
  GetTempFolder(folder);
  EXPECT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), u'/');
  EXPECT_TRUE(IsDirectory(folder));

  mirova_ustring name = u"qdxfile";
  CreateTempFile(P(dir.path()), name);
  const std::string made = name.ToUtf8();
  ASSERT_FALSE(made.empty());
  // Of the given name only the first three letters are required here. The empty file already
  // exists on return, which reserves the name against later calls.
  EXPECT_EQ(made.rfind(dir.path().string() + "/qdx", 0), 0u);
  EXPECT_EQ(made.substr(made.size() - 4), ".tmp");
  EXPECT_EQ(fs::file_size(made), 0u);
  mirova_ustring again = u"qdx";
  CreateTempFile(P(dir.path()), again);
  EXPECT_NE(again, name);
  mirova_ustring failing = u"qdx";
  CreateTempFile(P(dir / "missing"), failing);
  // Failure empties the name, whereas CreatePrivateFolder leaves it as it came. The empty string
  // is the only sign of failure here.
  EXPECT_TRUE(failing.empty());

  ASSERT_TRUE(WriteFile(dir / "report.txt", "") && WriteFile(dir / "report(2).txt", ""));
  // The plain name and (2) are taken, so (3) is next; numbering starts at 2. The extension may be
  // given with or without its dot, as the next check shows.
  EXPECT_EQ(MakeUniqueFilePath(P(dir.path()), u"report", u"txt").ToUtf8(),
            (dir / "report(3).txt").string());
  EXPECT_EQ(MakeUniqueFilePath(P(dir.path()), u"other", u".txt").ToUtf8(), (dir / "other.txt").string());

  const mirova_ustring written = WriteUniqueTempFile("abc", 3, u"mirova-unique-test", u"bin");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(ReadFile(written.ToUtf8()), "abc");
  // This file was not made in the scratch folder, so the test has to remove it itself.
  fs::remove(written.ToUtf8());
}

TEST(FileUtilsTest, WriteLockKeepsOthersOut) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f", "x"));
  EXPECT_FALSE(IsFileLockedByOtherProcess(P(dir / "f")));
  EXPECT_FALSE(IsFileLockedByOtherProcess(P(dir / "missing")));
  EXPECT_FALSE(fs::exists(dir / "missing"));

  FileHandle handle = OpenFileForWriting(P(dir / "f"));
  ASSERT_NE(handle, kInvalidFileHandle);
  EXPECT_TRUE(IsFileLockedByOtherProcess(P(dir / "f")));
  // Even a second open in the same process is refused, so the lock belongs to the open handle and
  // not to the process.
  EXPECT_EQ(OpenFileForWriting(P(dir / "f")), kInvalidFileHandle);
  // Closing takes the handle's address and resets it to the invalid value, so a second close
  // returns false and cannot hit a descriptor number that has since been reused.
  EXPECT_TRUE(CloseFileHandle(&handle));
  EXPECT_EQ(handle, kInvalidFileHandle);
  EXPECT_FALSE(CloseFileHandle(&handle));
  EXPECT_FALSE(CloseFileHandle(nullptr));
  EXPECT_FALSE(IsFileLockedByOtherProcess(P(dir / "f")));
  // Opening for writing does not create a missing file.
  EXPECT_EQ(OpenFileForWriting(P(dir / "missing")), kInvalidFileHandle);
}

TEST(FileUtilsTest, RecycleBinIsTheUserTrash) {
  TempDir dir;
  const fs::path data = dir / "data";
  // The user's trash lies under this folder, so the test works on a scratch trash and leaves the
  // real one alone.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  fs::create_directories(dir / "w");
  ASSERT_TRUE(WriteFile(dir / "w" / "a b%.txt", "1"));
  EXPECT_EQ(MoveToRecycleBin(P(dir / "w" / "a b%.txt")), 0);
  ASSERT_TRUE(WriteFile(dir / "w" / "a b%.txt", "2"));
  EXPECT_EQ(MoveToRecycleBin(P(dir / "w" / "a b%.txt")), 0);
  EXPECT_NE(MoveToRecycleBin(P(dir / "w" / "missing")), 0);
  unsetenv("XDG_DATA_HOME");

  EXPECT_FALSE(fs::exists(dir / "w" / "a b%.txt"));
  const fs::path trash = data / "Trash";
  EXPECT_EQ(ReadFile(trash / "files" / "a b%.txt"), "1");
  // The second file had the same name, so it gets the suffix .2 and the first one is kept.
  EXPECT_EQ(ReadFile(trash / "files" / "a b%.txt.2"), "2");
  const auto info = ReadFile(trash / "info" / "a b%.txt.trashinfo");
  ASSERT_TRUE(info);
  const std::string real = fs::canonical(dir / "w").string();
  // The recorded path is percent-encoded, with the space as %20 and the percent sign as %25, while
  // slashes stay. It is compared with the canonical folder because the scratch folder may itself
  // be reached through a link.
  EXPECT_EQ(info->rfind("[Trash Info]\nPath=" + real + "/a%20b%25.txt\nDeletionDate=", 0), 0u) << *info;
  // The info file repeats the suffix, since the two halves of a trash entry are paired by name.
  EXPECT_TRUE(fs::exists(trash / "info" / "a b%.txt.2.trashinfo"));
}

}  // namespace
}  // namespace mirova::utils
