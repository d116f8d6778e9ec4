/*
 * Holds a file dialog's settings and result, while a registered service does the showing. The
 * constructor parses the filter text into names and patterns; DoModal hands the dialog to the
 * service, which stores the chosen path in it, and then completes a saved name with the default
 * extension. The service pointer is shared by the whole process and is not owned here.
 */
#include "ui/framework/file_dialog.h"

#include "ui/framework/message_box.h"

namespace mirova::mfc {

namespace {

IFileDialogService* g_fileDialogService = nullptr;

std::u16string Trim(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u" \t");
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u" \t");
  return std::u16string(text.substr(first, last - first + 1));
}

}  // namespace

// Returning the previous service lets a caller put it back later; null unregisters.
IFileDialogService* AfxSetFileDialogService(IFileDialogService* service) {
  IFileDialogService* previous = g_fileDialogService;
  g_fileDialogService = service;
  return previous;
}

IFileDialogService* AfxGetFileDialogService() { return g_fileDialogService; }

std::vector<FileFilter> ParseFileFilter(const utils::mirova_ustring& text) {
  std::vector<std::u16string_view> fields;
  const std::u16string_view all(text);
  for (size_t start = 0;;) {
    const size_t bar = all.find(u'|', start);
    // "A|*.a;*.b||" splits into "A", "*.a;*.b" and two empty fields, so the pair loop below reads
    // one filter and stops at the third field.
    fields.push_back(all.substr(start, bar == std::u16string_view::npos ? std::u16string_view::npos : bar - start));
    if (bar == std::u16string_view::npos) break;
    start = bar + 1;
  }
  std::vector<FileFilter> filters;
  for (size_t i = 0; i < fields.size() && !fields[i].empty(); i += 2) {
    // An empty field ends the list wherever it stands, as a double NUL would.
    if (i + 1 >= fields.size() || fields[i + 1].empty()) break;
    FileFilter filter;
    filter.name = utils::mirova_ustring(fields[i]);
    {
      const std::u16string_view patterns = fields[i + 1];
      // With a trailing semicolon `start` reaches the size once, giving an empty pattern that is
      // dropped; the next step passes the size and ends the loop.
      for (size_t start = 0; start <= patterns.size();) {
        const size_t semicolon = patterns.find(u';', start);
        const size_t end = semicolon == std::u16string_view::npos ? patterns.size() : semicolon;
        if (std::u16string pattern = Trim(patterns.substr(start, end - start)); !pattern.empty())
          filter.patterns.emplace_back(pattern);
        start = end + 1;
      }
    }
    if (!filter.patterns.empty()) filters.push_back(std::move(filter));
  }
  return filters;
}

CFileDialog::CFileDialog(bool openFileDialog, const utils::mirova_ustring& defaultExt,
                         const utils::mirova_ustring& fileName, uint32_t flags, const utils::mirova_ustring& filter,
                         CWnd* parent)
    : open_(openFileDialog),
      defaultExt_(defaultExt),
      initialName_(fileName),
      flags_(flags),
      filters_(ParseFileFilter(filter)),
      parent_(parent) {}

int CFileDialog::DoModal() {
  if (g_fileDialogService == nullptr) return IDCANCEL;
  // Clears the path of an earlier run, so a service that answers IDOK without setting one counts
  // as cancelled.
  path_.clear();
  if (g_fileDialogService->RunFileDialog(*this) != IDOK || path_.empty()) return IDCANCEL;
  // Applies to saving only. "report" becomes "report.txt" whether the default is "txt" or ".txt";
  // "report.md" is kept.
  if (!open_ && !defaultExt_.empty() && GetFileExt().empty()) {
    const bool dotted = defaultExt_[0] == u'.';
    path_ += dotted ? defaultExt_ : utils::mirova_ustring(u"." + defaultExt_);
  }
  return IDOK;
}

utils::mirova_ustring CFileDialog::GetFileName() const {
  const size_t slash = path_.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path_ : utils::mirova_ustring(path_.substr(slash + 1));
}

utils::mirova_ustring CFileDialog::GetFileExt() const {
  // Searches the file name alone, so a dot in a folder does not count: "/a.b/c" has no extension.
  const utils::mirova_ustring name = GetFileName();
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? utils::mirova_ustring() : utils::mirova_ustring(name.substr(dot + 1));
}

}  // namespace mirova::mfc
