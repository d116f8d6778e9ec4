// Path text from model files and preferences goes through the path
// operations: none of them may crash or loop on any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/path_utils.h"
#include "testsupport/FuzzDriver.h"

using mirova::utils::mirova_ustring;

namespace {

// Bytes below 0x80 stand for themselves; the others pick units that paths
// care about (separators, colons, dots, wildcards, surrogates, NUL).
mirova_ustring ToUnits(const uint8_t* data, size_t size) {
  static const char16_t special[] = {u'/', u'\\', u':', u'.', u'*', u'?', u'"', 0,
                                     0xD800, 0xDC00, u'\x01', u' ', u'C', u'~', 0xFFFF, u'|'};
  mirova_ustring out;
  for (size_t i = 0; i < size; ++i)
    out += data[i] < 0x80 ? static_cast<char16_t>(data[i]) : special[data[i] & 15];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t cut = 0;
  while (cut < size && data[cut] != '\n') ++cut;
  const mirova_ustring a = ToUnits(data, cut);
  const mirova_ustring b = cut < size ? ToUnits(data + cut + 1, size - cut - 1) : mirova_ustring();

  using namespace mirova::utils;
  NormalizePath(a);
  JoinPath(a, b);
  JoinPaths({a, b, a});
  GetFolder(a);
  GetFolderWithoutDrive(a);
  GetDrive(a);
  GetFileName(a, true);
  GetExtensionWithDot(a);
  GetExtension(a);
  HasExtension(a, b);
  AppendExtension(a, b);
  RemoveExtension(a);
  RemoveTrailingSeparator(a);
  IsRelativePath(a);
  IsPathPrefixOf(a, b);
  ComparePaths(a, b, true);
  ComparePathsNoCase(a, b);
  MakeRelativePath(a, b);
  ResolveRelativePath(a, b);
  SplitPathComponents(a);
  for (int max : {-1, 0, 1, 3, 7, 12, 20, 40, 200}) AbbreviatePath(a, max);
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  return {"C:\\Users\\ann\\Documents\\Projects\\model.qdx\n../c/tex.png",
          "\\\\srv\\share\\dir\\sub\\f.qdx\nC:/a",
          "http://host:8080//a//b/\nx",
          "/...a/b/c/model.qdx\n./a/./b",
          "file:///C:/temp/a.txt\n..",
          "/h/u/m.qdx\n/h/v/t.png"};
}
