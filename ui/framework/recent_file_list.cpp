/*
 * Keeps a list of file paths, newest first, without duplicates and no longer than size_. ReadList
 * fills it from the application's profile, Add and Remove change it, UpdateMenu shows it as
 * numbered menu items, and WriteList stores it again. Changes stay in memory until WriteList is
 * called.
 */
#include "ui/framework/recent_file_list.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/menu.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {

// A negative size becomes 0, with which Add does nothing and the profile is neither read nor
// written.
CRecentFileList::CRecentFileList(uint32_t start, const utils::mirova_ustring& section,
                                 const utils::mirova_ustring& entryFormat, int size)
    : start_(start), section_(section), entryFormat_(entryFormat), size_(std::max(size, 0)) {}

const utils::mirova_ustring& CRecentFileList::operator[](int index) const {
  if (index < 0 || index >= GetCount()) throw std::invalid_argument("recent file index out of range");
  return paths_[static_cast<size_t>(index)];
}

void CRecentFileList::Add(const utils::mirova_ustring& given) {
  if (given.empty() || size_ == 0) return;
  // A path given relative to the working folder would name another file
  // after a start from elsewhere.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(given.ToUtf8(), error);
  // Normalising makes "/a/x/../b.txt" and "/a/b.txt" one entry. It works on the text alone, so
  // symbolic links are not resolved.
  const utils::mirova_ustring path = error ? given : utils::mirova_ustring(absolute.lexically_normal().string());
  // Removing before inserting moves a known path to the front: adding c to a, b, c gives c, a, b.
  std::erase(paths_, path);
  paths_.insert(paths_.begin(), path);
  if (GetCount() > size_) paths_.resize(static_cast<size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= GetCount()) throw std::invalid_argument("recent file index out of range");
  paths_.erase(paths_.begin() + index);
}

utils::mirova_ustring CRecentFileList::GetDisplayName(int index) const {
  namespace fs = std::filesystem;
  const fs::path path((*this)[index].ToUtf8());
  std::error_code error;
  const fs::path here = fs::current_path(error);
  // A file directly in the working folder needs no folder in its name.
  if (!error && path.has_parent_path() && path.parent_path() == here) return utils::mirova_ustring(path.filename().string());
  const std::string full = path.string();
  if (static_cast<int>(full.size()) <= kMaxDisplayLength) return utils::mirova_ustring(full);
  // The first folder and the file name stay; the folders between give way.
  const std::string name = path.filename().string();
  std::string first;
  for (const fs::path& part : path.relative_path()) {
    first = part.string();
    break;
  }
  // "/home/u/docs/a.txt" becomes "/home/.../a.txt". It is used only when shorter than the full
  // path; a file directly under the root, whose first part is its own name, shows the name alone.
  const std::string shortened = path.root_path().string() + first + "/.../" + name;
  if (!first.empty() && first != name && shortened.size() < full.size()) return utils::mirova_ustring(shortened);
  return utils::mirova_ustring(name);
}

void CRecentFileList::UpdateMenu(CCmdUI* cmdUI) {
  CMenu* menu = cmdUI != nullptr ? cmdUI->m_pMenu : nullptr;
  if (menu == nullptr) {
    if (cmdUI != nullptr) cmdUI->Enable(!paths_.empty());
    return;
  }
  const uint32_t first = cmdUI->m_nID;
  const int at = static_cast<int>(cmdUI->m_nIndex);
  // Taken at the first showing, before the loop below removes that item; it returns as the greyed
  // text when the list is empty.
  if (originalText_.empty()) originalText_ = menu->GetMenuString(at);
  // The entries of the last showing go, wherever they are after this one.
  for (int i = menu->GetMenuItemCount() - 1; i >= at; --i) {
    // Counting down, a removal does not shift the items still to be checked.
    const uint32_t id = menu->GetMenuItemID(i);
    if (id >= first && id < first + static_cast<uint32_t>(size_)) menu->RemoveMenu(i);
  }
  if (paths_.empty()) {
    menu->InsertMenu(at, MF_STRING | MF_GRAYED, first, originalText_);
    cmdUI->m_nIndex = static_cast<uint32_t>(at);
  } else {
    for (int i = 0; i < GetCount(); ++i) {
      utils::mirova_ustring name = GetDisplayName(i);
      name.Replace(u"&", u"&&");  // a literal ampersand, not a mnemonic
      const utils::mirova_ustring text =
          utils::mirova_ustring("&" + std::to_string(i + 1) + " ") + name;
      menu->InsertMenu(at + i, MF_STRING, first + static_cast<uint32_t>(i), text);
    }
    // The last item inserted: three entries from position 2 give 4.
    cmdUI->m_nIndex = static_cast<uint32_t>(at + GetCount() - 1);
  }
  cmdUI->m_nIndexMax = static_cast<uint32_t>(menu->GetMenuItemCount());
  cmdUI->m_bEnableChanged = true;
}

utils::mirova_ustring CRecentFileList::EntryName(int index) const {
  utils::mirova_ustring name = entryFormat_;
  // Numbers count from start_ plus one: with start_ 0, "File%d" gives File1 for index 0.
  name.Replace(u"%d", utils::mirova_ustring(std::to_string(static_cast<int>(start_) + index + 1)));
  return name;
}

void CRecentFileList::ReadList(CWinApp& app) {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    utils::mirova_ustring path = app.GetProfileString(section_, EntryName(i), {});
    // Empty slots and repeats are skipped, so later entries move up.
    if (!path.empty() && std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
  }
}

void CRecentFileList::WriteList(CWinApp& app) const {
  // Slots past the end are written empty, or entries dropped from the list would return at the
  // next ReadList.
  for (int i = 0; i < size_; ++i)
    app.WriteProfileString(section_, EntryName(i), i < GetCount() ? paths_[static_cast<size_t>(i)] : utils::mirova_ustring());
}

}  // namespace mirova::mfc
