/*
 * Splits a full path given as the initial file name into the folder where the dialog opens and the
 * name its box shows, and works out a default extension from a filter string. The constructor runs
 * SplitInitialName twice, because the base class needs the name before this class's own members
 * exist. CFileOpenDialog adds fixed flags and a title.
 */
#include "ui/controls/file_dialog_ex.h"

#include <algorithm>
#include <string_view>

namespace mirova::controls {

namespace {

// Cuts to at most `units` without leaving half a surrogate pair at the end.
utils::mirova_ustring CutName(std::u16string_view name, size_t units) {
  if (name.size() <= units) return utils::mirova_ustring(name);
  size_t length = units;
  // A high surrogate in the last kept place has lost its partner to the cut, so it goes too: the
  // result is then one unit shorter than the limit.
  if (length > 0 && name[length - 1] >= 0xD800 && name[length - 1] <= 0xDBFF) --length;
  return utils::mirova_ustring(name.substr(0, length));
}

}  // namespace

CFileDialogEx::SplitName CFileDialogEx::SplitInitialName(const utils::mirova_ustring& fileName) {
  std::u16string text(fileName);
  std::replace(text.begin(), text.end(), u'/', u'\\');
  SplitName split;
  const size_t last = text.rfind(u'\\');
  if (last == std::u16string::npos) {
    split.name = CutName(text, kMaxFileName);
    return split;
  }
  // The separator stays with the folder: "C:/a/b.qdx" gives "C:\a\" and "b.qdx".
  split.folder = utils::mirova_ustring(text.substr(0, last + 1));
  split.name = CutName(std::u16string_view(text).substr(last + 1), kMaxFileName);
  return split;
}

CFileDialogEx::CFileDialogEx(bool openFileDialog, const utils::mirova_ustring& defaultExt,
                             const utils::mirova_ustring& fileName, uint32_t flags,
                             const utils::mirova_ustring& filter, mfc::CWnd* parent, uint32_t structSize,
                             bool vistaStyle)
    : CFileDialog(openFileDialog, defaultExt, SplitInitialName(fileName).name, flags, filter, parent),
      initialFolder_(SplitInitialName(fileName).folder),
      filter_(filter) {
  // Only the common item dialog exists here: both leave nothing to choose.
  (void)structSize, (void)vistaStyle;
  // The dialog takes its folder with "/" separators, while GetInitialFolder keeps "\". Without a
  // folder, m_initialDir stays as the base class left it.
  if (!initialFolder_.empty()) {
    std::u16string folder(initialFolder_);
    std::replace(folder.begin(), folder.end(), u'\\', u'/');
    m_initialDir = utils::mirova_ustring(folder);
  }
}

utils::mirova_ustring CFileDialogEx::GetFilterExtension(const utils::mirova_ustring& filter, int& filterIndex) {
  // Description, pattern, description, pattern ... up to the first empty
  // field, which ends the list as the double NUL of a filter buffer does.
  std::vector<std::u16string_view> patterns;
  const std::u16string_view text(filter);
  size_t start = 0;
  for (size_t field = 0; start <= text.size(); ++field) {
    const size_t bar = text.find(u'|', start);
    const std::u16string_view part = text.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start);
    if (part.empty()) break;
    if (field % 2 == 1) patterns.push_back(part);
    // The last field has no bar after it; a trailing bar instead leads to an empty field, which
    // ends the loop above.
    if (bar == std::u16string_view::npos) break;
    start = bar + 1;
  }
  if (patterns.empty()) {
    filterIndex = 0;
    return {};
  }
  // The list is not empty here, so the clamp's bounds are in order. With two patterns, index 0
  // becomes 1 and index 5 becomes 2.
  filterIndex = std::clamp(filterIndex, 1, static_cast<int>(std::min<size_t>(patterns.size(), INT32_MAX)));
  // Drops the pattern's first character, the "*"; empty fields were never stored, so there is one
  // to drop.
  return utils::mirova_ustring(patterns[static_cast<size_t>(filterIndex - 1)].substr(1));
}

CFileOpenDialog::CFileOpenDialog(const utils::mirova_ustring& defaultExt, const utils::mirova_ustring& fileName,
                                 const utils::mirova_ustring& title, const utils::mirova_ustring& filter,
                                 mfc::CWnd* parent)
    : CFileDialogEx(true, defaultExt, fileName, kFlags, filter, parent, 0, true) {
  m_title = title;
}

}  // namespace mirova::controls
