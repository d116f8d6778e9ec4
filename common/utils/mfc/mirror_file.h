// A file that, when it would replace an existing one, writes a temporary
// file beside it and swaps it in on Close: the target changes only when the
// new contents are complete.
#pragma once

#include "common/utils/mfc/file.h"

namespace mirova::mfc {

class CMirrorFile : public CFile {
  MIROVA_DECLARE_DYNAMIC(CMirrorFile)
 public:
  CMirrorFile() = default;

  bool Open(const mirova_ustring& path, uint32_t flags, CFileException* exception = nullptr) override;
  // Flushes and closes the temporary file and renames it over the target.
  // On any failure the target keeps its old contents, the temporary file is
  // removed and the failure is thrown.
  void Close() override;
  // Drops the temporary file; the target is untouched. True when there was
  // none or it was deleted.
  bool Abort() override;

  // The temporary file receiving the writes; empty when writing directly.
  const mirova_ustring& GetMirrorPath() const { return m_strMirrorName; }

 protected:
  mirova_ustring m_strMirrorName;
};

}  // namespace mirova::mfc
