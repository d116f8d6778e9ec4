// The recent-file list: the last opened paths, newest first, kept in the profile.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::mfc {

class CCmdUI;
class CWinApp;

class CRecentFileList {
 public:
  // Entries are stored as <entryFormat with %d = 1, 2, …> in the section.
  CRecentFileList(uint32_t start, const utils::mirova_ustring& section, const utils::mirova_ustring& entryFormat,
                  int size);

  int GetSize() const { return size_; }
  int GetCount() const { return static_cast<int>(paths_.size()); }
  // Throws std::invalid_argument outside 0 … GetCount() - 1.
  const utils::mirova_ustring& operator[](int index) const;
  // To the top, as an absolute path; an equal path already listed moves up,
  // the oldest falls off.
  void Add(const utils::mirova_ustring& path);
  // Throws std::invalid_argument outside the list.
  void Remove(int index);

  // The menu entry of the first command becomes one entry per path ("&1 …",
  // the first command's id upwards), or, with no path, the entry's own
  // text, greyed.
  void UpdateMenu(CCmdUI* cmdUI);
  // The text of an entry: the file name when it lies in the working folder,
  // else the path, shortened in its middle to the display length.
  utils::mirova_ustring GetDisplayName(int index) const;
  static constexpr int kMaxDisplayLength = 30;

  void ReadList(CWinApp& app);
  void WriteList(CWinApp& app) const;

  utils::mirova_ustring EntryName(int index) const;

 private:
  uint32_t start_;
  utils::mirova_ustring section_;
  utils::mirova_ustring entryFormat_;
  int size_;
  std::vector<utils::mirova_ustring> paths_;
  utils::mirova_ustring originalText_;  // the menu entry's text before the first update
};

}  // namespace mirova::mfc
