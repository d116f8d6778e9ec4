/*
 * Works on paths and URLs purely as text; only the helpers that relate a path to the current
 * directory ask the system for anything. Split cuts a path into drive, folder, name and extension
 * for the getters, while Components cuts it into bare pieces for the prefix, relative and
 * resolving functions. Those rebuild their results through JoinPaths and JoinPath, which end in
 * NormalizePath, so joined results have '/' separators. No state is kept between calls.
 */
#include "common/utils/path_utils.h"

#include "common/utils/file_utils.h"

namespace mirova::utils {

namespace {

constexpr size_t npos = mirova_ustring::npos;

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool StartsWith(const mirova_ustring& text, std::u16string_view prefix) {
  return std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

// Characters a file name cannot hold.
bool IsReplaced(char16_t c) {
  // The separators are not in this set: by the time it is applied '\\' has become '/', which
  // divides the path.
  return c < 32 || c == u'"' || c == u'*' || c == u':' || c == u'<' || c == u'>' || c == u'?' ||
         c == u'|';
}

// Length of a URL's scheme when the text begins with "scheme://", else 0.
// Schemes are lower case and at least two characters, so a drive letter
// never counts.
size_t UrlSchemeLength(const mirova_ustring& p) {
  size_t i = 0;
  if (p.empty() || p[0] < u'a' || p[0] > u'z') return 0;
  while (i < p.size() && ((p[i] >= u'a' && p[i] <= u'z') || (p[i] >= u'0' && p[i] <= u'9') ||
                          p[i] == u'+' || p[i] == u'-' || p[i] == u'.'))
    ++i;
  if (i < 2 || p.compare(i, 3, u"://") != 0) return 0;
  return i;
}

// End of the scheme and authority of a URL ("http://host:8080"), 0 when the
// text is not one: the colon of a port must survive.
size_t UrlAuthorityEnd(const mirova_ustring& p) {
  const size_t scheme = UrlSchemeLength(p);
  if (scheme == 0) return 0;
  const size_t end = p.find(u'/', scheme + 3);
  return end == npos ? p.size() : end;
}

// Length of the part that normalisation keeps untouched.
size_t LeadingPartLength(const mirova_ustring& p) {
  if (StartsWith(p, u"http://") || StartsWith(p, u"file://")) return 7;
  if (StartsWith(p, u"smb://")) return 6;
  // This must come before the plain colon test, which "C:/a" would also pass; that would leave the
  // root slash out of the kept part.
  if (p.find(u":/") == 1) return 3;
  if (p.find(u':') == 1) return 2;
  if (StartsWith(p, u"ms-appx:///")) return 11;
  // Any other URL keeps its "scheme://" whole.
  if (const size_t scheme = UrlSchemeLength(p)) return scheme + 3;
  // One character is kept, so the doubled slash of "//server/share" is never seen as a pair: the
  // scan starts at its second slash.
  return 1;
}

struct SplitParts {
  mirova_ustring drive, dir, name, ext;
};

// The four parts put together give the path back. "C:/a/b.txt" becomes "C:", "/a/", "b" and
// ".txt"; a name such as ".profile" is all extension with an empty name.
SplitParts Split(const mirova_ustring& path) {
  SplitParts parts;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == u':') {
    parts.drive = path.substr(0, 2);
    pos = 2;
  }
  size_t lastSep = path.find_last_of(u"/\\");
  // In "/:a" the only separator lies at 0, inside the drive part; without the second test lastSep
  // + 1 - pos would wrap below zero.
  if (lastSep != npos && lastSep >= pos) {
    parts.dir = path.substr(pos, lastSep + 1 - pos);
    pos = lastSep + 1;
  }
  mirova_ustring rest = path.substr(pos);
  size_t dot = rest.rfind(u'.');
  if (dot != npos) {
    parts.name = rest.substr(0, dot);
    parts.ext = rest.substr(dot);
  } else {
    parts.name = rest;
  }
  return parts;
}

// Components split at both separators, empty ones dropped.
std::vector<mirova_ustring> Components(const mirova_ustring& path) {
  std::vector<mirova_ustring> out;
  size_t start = 0;
  // A leading separator leaves no trace in the result, so "/a" and "a" give the same list and a
  // caller that needs the root must add it again.
  while (start <= path.size()) {
    size_t end = path.find_first_of(u"/\\", start);
    if (end == npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool IsDriveSpec(const mirova_ustring& c) { return c.size() == 2 && c[1] == u':'; }

// The join rule without the final canonicalisation.
mirova_ustring RawJoin(const mirova_ustring& folder, const mirova_ustring& name) {
  // Without this return a relative name joined to an empty folder would gain a leading '/' and
  // become rooted.
  if (folder.empty()) return name;
  mirova_ustring out = folder;
  if (!IsSeparator(out.back())) out += u'/';
  if (!name.empty() && IsSeparator(name[0]))
    out.append(name, 1, npos);
  else
    out += name;
  return out;
}

// The relative and resolving functions drop the last component of their base as a file name;
// "dummy" is there to be dropped, so that the directory itself stays whole.
mirova_ustring CurrentDirectoryWithDummy() { return GetCurrentDirectory() + u"\\dummy"; }

}  // namespace

mirova_ustring NormalizePath(const mirova_ustring& path) {
  if (path.empty()) return {};
  mirova_ustring p = path;
  for (auto& c : p)
    if (c == u'\\') c = u'/';

  const size_t lead = std::min(LeadingPartLength(p), p.size());
  mirova_ustring out = p.substr(0, lead);
  out.reserve(p.size());
  for (size_t i = lead; i < p.size();) {
    // Each pair becomes one slash and the scan moves past both, so a run of three comes out as
    // two: "a///b" gives "a//b".
    if (p[i] == u'/' && i + 1 < p.size() && p[i + 1] == u'/') {
      out += u'/';
      i += 2;
    } else {
      out += p[i++];
    }
  }

  if (!out.empty() && out.back() == u'/') {
    // "C:/" keeps its slash because "C:" alone is a different place. A lone "/" becomes the empty
    // string, which callers such as AbbreviatePath have to expect.
    if (out.size() == 1 || out[out.size() - 2] != u':') out.pop_back();
  }

  // The scheme and authority of a URL keep their colons; everything after
  // them (and every file path) follows the replacement rule.
  const size_t keep = std::max(lead, UrlAuthorityEnd(out));
  // Running down from the end does nothing when trimming left the text shorter than the kept part.
  // "C:/a:b" keeps 3 characters and becomes "C:/a_b".
  for (size_t i = out.size(); i > keep; --i)
    if (IsReplaced(out[i - 1])) out[i - 1] = u'_';
  return out;
}

// One leading separator of the name is dropped, so "/b" joined to "a" lands below it as "a/b" and
// does not replace it.
mirova_ustring JoinPath(const mirova_ustring& folder, const mirova_ustring& name) {
  return NormalizePath(RawJoin(folder, name));
}

mirova_ustring JoinPaths(const std::vector<mirova_ustring>& pieces) {
  if (pieces.empty()) return {};
  // A single piece comes back exactly as given, since only JoinPath normalises.
  mirova_ustring out = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) out = JoinPath(out, pieces[i]);
  return out;
}

mirova_ustring GetFolder(const mirova_ustring& path) {
  SplitParts s = Split(path);
  return NormalizePath(s.drive + s.dir);
}

mirova_ustring GetFolderWithoutDrive(const mirova_ustring& path) {
  return NormalizePath(Split(path).dir);
}

mirova_ustring GetDrive(const mirova_ustring& path) { return Split(path).drive; }

mirova_ustring GetFileName(const mirova_ustring& path, bool withExtension) {
  SplitParts s = Split(path);
  return withExtension ? s.name + s.ext : s.name;
}

mirova_ustring GetExtensionWithDot(const mirova_ustring& path) { return Split(path).ext; }

mirova_ustring GetExtension(const mirova_ustring& path) {
  // Normalising first drops a trailing separator, so "x/a.b/" has the extension "b" here but none
  // in GetExtensionWithDot, which splits the raw text.
  mirova_ustring p = NormalizePath(path);
  size_t dot = p.rfind(u'.');
  size_t slash = p.rfind(u'/');
  // A dot before the last slash belongs to a folder: "a.b/c" has no extension.
  if (dot == npos || (slash != npos && slash > dot)) return {};
  return p.substr(dot + 1);
}

bool HasExtension(const mirova_ustring& path, const mirova_ustring& extension) {
  // The extension is given without its dot, as GetExtension returns it; an empty one matches a
  // path that has none.
  return GetExtension(path).CompareNoCase(extension) == 0;
}

mirova_ustring AppendExtension(const mirova_ustring& path, const mirova_ustring& extension) {
  if (extension.empty()) return path;
  mirova_ustring out = path;
  if (extension[0] != u'.') out += u'.';
  out += extension;
  return out;
}

mirova_ustring RemoveExtension(const mirova_ustring& path) {
  if (path.empty() || IsSeparator(path.back())) return path;
  mirova_ustring name = GetFileName(path, true);
  size_t dot = path.rfind(u'.');
  size_t nameAt = name.empty() ? npos : path.rfind(name);
  // The dot must lie behind the first character of the name. In "a.b/c" it belongs to the folder,
  // and in ".profile" dot and name both start at 0, so both paths stay unchanged.
  if (dot != npos && nameAt != npos && nameAt < dot) return path.substr(0, dot);
  return path;
}

mirova_ustring RemoveTrailingSeparator(const mirova_ustring& path) {
  if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

mirova_ustring ToBackslashes(const mirova_ustring& path) {
  mirova_ustring out = path;
  for (auto& c : out)
    if (c == u'/') c = u'\\';
  return out;
}

bool IsRelativePath(const mirova_ustring& path) {
  if (path.find(u":\\") != npos || path.find(u":/") != npos) return false;
  return !StartsWith(path, u"\\\\");
}

// Whole components are compared, so "/a/b" is a prefix of "/a/b/c" and of itself but not of
// "/a/bc". An empty folder is a prefix of nothing.
bool IsPathPrefixOf(const mirova_ustring& folder, const mirova_ustring& path) {
  auto f = Components(folder);
  auto p = Components(path);
  if (f.empty() || p.size() < f.size()) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i].Compare(p[i]) != 0) return false;
  return true;
}

int ComparePaths(const mirova_ustring& a, const mirova_ustring& b, bool caseSensitive) {
  mirova_ustring na = NormalizePath(a), nb = NormalizePath(b);
  return caseSensitive ? na.Compare(nb) : na.CompareNoCase(nb);
}

int ComparePathsNoCase(const mirova_ustring& a, const mirova_ustring& b) {
  return ComparePaths(a, b, false);
}

mirova_ustring MakeRelativePath(const mirova_ustring& from, const mirova_ustring& to) {
  if (from.empty() || to.empty()) return {};
  auto a = Components(from);
  auto b = Components(to);
  if (a.empty() || b.empty()) return {};
  if (IsDriveSpec(a[0]) && IsDriveSpec(b[0]) && a[0][0] != b[0][0]) return {};
  size_t common = 0;
  while (common < a.size() && common < b.size() && a[common].Compare(b[common]) == 0) ++common;
  // The extra 1 is the file name at the end of `from`. From "/a/b/f.txt" to "/a/c/g.txt" one
  // component is shared, 3 - 1 - 1 leaves one step up, and the result is "../c/g.txt".
  const long up = static_cast<long>(a.size()) - static_cast<long>(common) - 1;
  // Negative when all of `from` is shared, its file name included, so there is no folder to start
  // from.
  if (up < 0) return {};
  std::vector<mirova_ustring> pieces;
  if (up == 0) pieces.emplace_back(u".");
  for (long i = 0; i < up; ++i) pieces.emplace_back(u"..");
  pieces.insert(pieces.end(), b.begin() + static_cast<long>(common), b.end());
  return JoinPaths(pieces);
}

mirova_ustring ResolveRelativePath(const mirova_ustring& base, const mirova_ustring& relative) {
  if (base.empty() || relative.empty()) return {};
  auto b = Components(base);
  auto r = Components(relative);
  if (b.empty() || r.empty()) return {};
  const bool hasDrive = b.size() > 1 && IsDriveSpec(b[0]);
  std::vector<mirova_ustring> stack(b.begin(), b.end() - 1);
  for (const auto& c : r) {
    if (c == ".") continue;
    if (c == "..") {
      // Climbing above the root fails with an empty result; the drive at the bottom of the stack
      // must not be popped.
      if (stack.empty() || (hasDrive && stack.size() == 1)) return {};
      stack.pop_back();
      continue;
    }
    stack.push_back(c);
  }
  mirova_ustring joined = JoinPaths(stack);
  // Components dropped the leading '/', so it is put back when no drive marks the root.
  return hasDrive ? joined : "/" + joined;
}

mirova_ustring MakeAbsolutePath(const mirova_ustring& path) {
  if (path.empty()) return {};
  // Only text that starts with a dot is resolved: "./a" is, while "a/b" comes back unchanged.
  if (path[0] != u'.') return path;
  return ResolveRelativePath(CurrentDirectoryWithDummy(), path);
}

mirova_ustring MakeRelativeToCurrentDirectory(const mirova_ustring& path) {
  if (path.empty()) return {};
  if (path[0] == u'.') return path;
  return MakeRelativePath(CurrentDirectoryWithDummy(), path);
}

std::vector<mirova_ustring> SplitPathComponents(const mirova_ustring& path) {
  mirova_ustring folder = RemoveTrailingSeparator(GetFolder(path));
  // A bare drive ("C:") is its own folder: stop there rather than recurse.
  if (folder.empty() || folder.size() >= path.size()) return {path};
  std::vector<mirova_ustring> out = SplitPathComponents(folder);
  out.push_back(GetFileName(path, true));
  return out;
}

mirova_ustring AbbreviatePath(const mirova_ustring& path, int maxLength) {
  if (maxLength <= 0) return {};
  mirova_ustring name = GetFileName(path, true);
  mirova_ustring root = GetDrive(path);
  mirova_ustring folder = GetFolderWithoutDrive(path);

  // The leading slashes move into the root, which the shortening loop leaves alone; otherwise it
  // would take them for the first two folder separators.
  if (folder.size() >= 2 && folder.compare(0, 2, u"//") == 0) {
    root += u"//";
    folder.erase(0, 2);
  }
  if (folder.empty()) {
    root += u'/';
  } else if (folder[0] == u'/') {
    root += u'/';
    folder.erase(0, 1);
  }

  const long room = maxLength - static_cast<long>(root.size());
  long folderRoom = room - static_cast<long>(name.size());
  // Each round removes the earlier ellipsis and then swallows one more folder. With maxLength 18,
  // "C:/aaa/bbb/ccc/f.txt" has 10 characters of room for the folder: "aaa/bbb/ccc" becomes
  // "aaa/.../ccc", still 11, then ".../ccc", and the result is "C:/.../ccc/f.txt".
  while (folderRoom < static_cast<long>(folder.size())) {
    for (size_t at; (at = folder.find(u".../")) != npos;) folder.erase(at, 4);
    size_t first = folder.find(u'/');
    size_t second = first == npos ? npos : folder.find(u'/', first + 1);
    // A folder already starting with "..." and one '/' left cannot shrink
    // by another step; end as with no separator.
    if (first == npos || (second == npos && folder.compare(0, 3, u"...") == 0)) {
      folder = u"...";
      break;
    }
    if (second == npos)
      folder = u"..." + folder.substr(first);
    else
      folder = folder.substr(0, first + 1) + u"..." + folder.substr(second);
  }
  if (folderRoom < static_cast<long>(folder.size())) {
    // By now the folder is just "...", so the name gives way: 3 characters go to the folder's dots
    // and 3 to its own. A room of 10 keeps 4 characters of the name; below 6 the name is dropped.
    if (room - 3 < 3)
      name.clear();
    else
      name = name.substr(0, static_cast<size_t>(room - 6)) + u"...";
    folderRoom = room - static_cast<long>(name.size());
  }
  if (folderRoom < static_cast<long>(folder.size())) folder.clear();
  // Still negative only when the root alone is longer than maxLength: "C:/" with a limit of 2
  // gives "C:".
  if (folderRoom < 0) return root.substr(0, static_cast<size_t>(maxLength));
  return root + JoinPath(folder, name);
}

}  // namespace mirova::utils
