// Paths, file names and URLs as text: the canonical form, joining, splitting,
// relative and absolute paths, comparison and a shortened display form.
#pragma once

#include <vector>

#include "common/utils/ustring.h"

namespace mirova::utils {

// Canonical form: '/' separators, doubled separators after the leading part
// collapsed once, no trailing separator except after a drive colon, and the
// characters a file name cannot hold replaced by '_'. The scheme and
// authority of a URL ("http://host:8080") are kept as they are.
mirova_ustring NormalizePath(const mirova_ustring& path);

mirova_ustring JoinPath(const mirova_ustring& folder, const mirova_ustring& name);
mirova_ustring JoinPaths(const std::vector<mirova_ustring>& pieces);

// Splitting as the classic drive/dir/name/ext splitter does it.
mirova_ustring GetFolder(const mirova_ustring& path);
mirova_ustring GetFolderWithoutDrive(const mirova_ustring& path);
mirova_ustring GetDrive(const mirova_ustring& path);
mirova_ustring GetFileName(const mirova_ustring& path, bool withExtension);
mirova_ustring GetExtensionWithDot(const mirova_ustring& path);

mirova_ustring GetExtension(const mirova_ustring& path);
bool HasExtension(const mirova_ustring& path, const mirova_ustring& extension);
mirova_ustring AppendExtension(const mirova_ustring& path, const mirova_ustring& extension);
mirova_ustring RemoveExtension(const mirova_ustring& path);
mirova_ustring RemoveTrailingSeparator(const mirova_ustring& path);
mirova_ustring ToBackslashes(const mirova_ustring& path);

// Pure text test: only drive-rooted ("C:\", "C:/") and "\\" paths are
// absolute, so "/abs" and "//server/share" count as relative.
bool IsRelativePath(const mirova_ustring& path);
bool IsPathPrefixOf(const mirova_ustring& folder, const mirova_ustring& path);

int ComparePaths(const mirova_ustring& a, const mirova_ustring& b, bool caseSensitive);
int ComparePathsNoCase(const mirova_ustring& a, const mirova_ustring& b);

// `from` and `base` name a file: their last component is dropped.
mirova_ustring MakeRelativePath(const mirova_ustring& from, const mirova_ustring& to);
mirova_ustring ResolveRelativePath(const mirova_ustring& base, const mirova_ustring& relative);
mirova_ustring MakeAbsolutePath(const mirova_ustring& path);
mirova_ustring MakeRelativeToCurrentDirectory(const mirova_ustring& path);

std::vector<mirova_ustring> SplitPathComponents(const mirova_ustring& path);
mirova_ustring AbbreviatePath(const mirova_ustring& path, int maxLength);

}  // namespace mirova::utils
