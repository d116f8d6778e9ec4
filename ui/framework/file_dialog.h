// The file open and save dialog: its settings, the filter text, the chosen path, and the service that shows it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::mfc {

class CWnd;

inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x00001000;

struct FileFilter {
  utils::mirova_ustring name;
  std::vector<utils::mirova_ustring> patterns;  // "*.a", "*.b"
  bool operator==(const FileFilter&) const = default;
};

// "Name|*.a;*.b|Other|*.c||": a display name and its ";"-separated patterns,
// pair after pair, up to the first empty field (name or patterns) or the
// end. A pair whose patterns are all blank is dropped; blanks around
// patterns are not part of them.
std::vector<FileFilter> ParseFileFilter(const utils::mirova_ustring& text);

class CFileDialog {
 public:
  CFileDialog(bool openFileDialog, const utils::mirova_ustring& defaultExt = {},
              const utils::mirova_ustring& fileName = {}, uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
              const utils::mirova_ustring& filter = {}, CWnd* parent = nullptr);
  virtual ~CFileDialog() = default;

  // IDOK with a path chosen, IDCANCEL otherwise (and without a service). A
  // saved name without an extension gets the default one.
  virtual int DoModal();

  utils::mirova_ustring GetPathName() const { return path_; }
  // The last component of the path, and what follows its last dot.
  utils::mirova_ustring GetFileName() const;
  utils::mirova_ustring GetFileExt() const;

  bool IsOpenDialog() const { return open_; }
  const utils::mirova_ustring& GetDefaultExt() const { return defaultExt_; }
  const utils::mirova_ustring& GetInitialFileName() const { return initialName_; }
  uint32_t GetFlags() const { return flags_; }
  const std::vector<FileFilter>& GetFilters() const { return filters_; }
  CWnd* GetOwner() const { return parent_; }

  // Shown as the title when set (the service's own otherwise), and where the dialog starts.
  utils::mirova_ustring m_title;
  utils::mirova_ustring m_initialDir;
  // 1-based: the filter shown first, then the one chosen.
  int m_filterIndex = 1;

  // For services: the path the user chose.
  void SetPathName(const utils::mirova_ustring& path) { path_ = path; }

 private:
  bool open_;
  utils::mirova_ustring defaultExt_;
  utils::mirova_ustring initialName_;
  uint32_t flags_;
  std::vector<FileFilter> filters_;
  CWnd* parent_;
  utils::mirova_ustring path_;
};

// Shows one file dialog: IDOK after setting its path, or IDCANCEL.
class IFileDialogService {
 public:
  virtual ~IFileDialogService() = default;
  virtual int RunFileDialog(CFileDialog& dialog) = 0;
};

// The process-wide service (null until one is registered); answers the previous.
IFileDialogService* AfxSetFileDialogService(IFileDialogService* service);
IFileDialogService* AfxGetFileDialogService();

}  // namespace mirova::mfc
