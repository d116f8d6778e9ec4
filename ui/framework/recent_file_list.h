// The recent-file list: the last opened paths, newest first, kept in the profile.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::mfc {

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
  // To the top; an equal path already listed moves up, the oldest falls off.
  void Add(const utils::mirova_ustring& path);
  // Throws std::invalid_argument outside the list.
  void Remove(int index);

  void ReadList(CWinApp& app);
  void WriteList(CWinApp& app) const;

  utils::mirova_ustring EntryName(int index) const;

 private:
  uint32_t start_;
  utils::mirova_ustring section_;
  utils::mirova_ustring entryFormat_;
  int size_;
  std::vector<utils::mirova_ustring> paths_;
};

}  // namespace mirova::mfc
