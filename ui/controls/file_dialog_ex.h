// File dialogs that take a full path as their initial file name: the folder
// becomes where the dialog opens and only the name stays in the name box.
#pragma once

#include <cstdint>

#include "ui/framework/file_dialog.h"

namespace mirova::controls {

inline constexpr uint32_t OFN_EXPLORER = 0x00080000;

class CFileDialogEx : public mfc::CFileDialog {
 public:
  // The longest name the name box keeps, in UTF-16 units.
  static constexpr size_t kMaxFileName = 259;

  CFileDialogEx(bool openFileDialog, const utils::mirova_ustring& defaultExt = {},
                const utils::mirova_ustring& fileName = {},
                uint32_t flags = mfc::OFN_HIDEREADONLY | mfc::OFN_OVERWRITEPROMPT,
                const utils::mirova_ustring& filter = {}, mfc::CWnd* parent = nullptr, uint32_t structSize = 0,
                bool vistaStyle = true);

  // With "\" separators and the last one kept ("C:\a\"); empty when the
  // initial name had no folder.
  const utils::mirova_ustring& GetInitialFolder() const { return initialFolder_; }
  const utils::mirova_ustring& GetFilter() const { return filter_; }

  // The default extension of the filter's index-th pattern (1-based):
  // "*.qdx" gives ".qdx". The index is clamped to the patterns there are and
  // written back; a filter without patterns gives "" and index 0.
  static utils::mirova_ustring GetFilterExtension(const utils::mirova_ustring& filter, int& filterIndex);
  int GetFilterIndex() const { return m_filterIndex; }

  struct SplitName {
    utils::mirova_ustring folder;  // up to and including the last "\"
    utils::mirova_ustring name;    // what the name box shows
  };
  // "/" becomes "\" and the text splits at the last "\"; the name keeps at
  // most kMaxFileName units, as the name box holds no more.
  static SplitName SplitInitialName(const utils::mirova_ustring& fileName);

 private:
  utils::mirova_ustring initialFolder_;
  utils::mirova_ustring filter_;
};

// The viewer's dialog for opening a model.
class CFileOpenDialog : public CFileDialogEx {
 public:
  static constexpr uint32_t kFlags = mfc::OFN_HIDEREADONLY | mfc::OFN_FILEMUSTEXIST | OFN_EXPLORER;

  CFileOpenDialog(const utils::mirova_ustring& defaultExt, const utils::mirova_ustring& fileName,
                  const utils::mirova_ustring& title, const utils::mirova_ustring& filter,
                  mfc::CWnd* parent = nullptr);
};

}  // namespace mirova::controls
