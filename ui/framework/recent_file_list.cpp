#include "ui/framework/recent_file_list.h"

#include <algorithm>
#include <stdexcept>

#include "ui/framework/win_app.h"

namespace mirova::mfc {

CRecentFileList::CRecentFileList(uint32_t start, const utils::mirova_ustring& section,
                                 const utils::mirova_ustring& entryFormat, int size)
    : start_(start), section_(section), entryFormat_(entryFormat), size_(std::max(size, 0)) {}

const utils::mirova_ustring& CRecentFileList::operator[](int index) const {
  if (index < 0 || index >= GetCount()) throw std::invalid_argument("recent file index out of range");
  return paths_[static_cast<size_t>(index)];
}

void CRecentFileList::Add(const utils::mirova_ustring& path) {
  if (path.empty() || size_ == 0) return;
  std::erase(paths_, path);
  paths_.insert(paths_.begin(), path);
  if (GetCount() > size_) paths_.resize(static_cast<size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= GetCount()) throw std::invalid_argument("recent file index out of range");
  paths_.erase(paths_.begin() + index);
}

utils::mirova_ustring CRecentFileList::EntryName(int index) const {
  utils::mirova_ustring name = entryFormat_;
  name.Replace(u"%d", utils::mirova_ustring(std::to_string(static_cast<int>(start_) + index + 1)));
  return name;
}

void CRecentFileList::ReadList(CWinApp& app) {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    utils::mirova_ustring path = app.GetProfileString(section_, EntryName(i), {});
    if (!path.empty() && std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  }
}

void CRecentFileList::WriteList(CWinApp& app) const {
  for (int i = 0; i < size_; ++i)
    app.WriteProfileString(section_, EntryName(i), i < GetCount() ? paths_[static_cast<size_t>(i)] : utils::mirova_ustring());
}

}  // namespace mirova::mfc
