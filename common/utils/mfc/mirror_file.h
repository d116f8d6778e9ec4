// A file that replaces its target only when the new contents are complete:
// the writes go to a temporary file beside the target, which is renamed over
// it on Close, whether the target existed or not.
#pragma once

#include "common/utils/mfc/file.h"

namespace mirova::mfc {

class CMirrorFile : public CFile {
  MIROVA_DECLARE_DYNAMIC(CMirrorFile)
 public:
  CMirrorFile() = default;
  ~CMirrorFile() override;

  // With modeCreate: refuses a target marked read-only (no write permission
  // bit, or not writable by us; cause CFileException::accessDenied) and a
  // folder without room for the temporary file; never opens the target
  // itself. Temporary files that an earlier save of the same target left
  // behind when it was killed are removed first. Without modeCreate, the
  // target is opened as by CFile.
  bool Open(const mirova_ustring& path, uint32_t flags, CFileException* exception = nullptr) override;
  // Writes the temporary file through to the disk, closes it and renames it
  // over the target. On any failure the target keeps its old contents (or
  // stays missing), the temporary file is removed and the failure is thrown.
  void Close() override;
  // Drops the temporary file; the target is untouched. True when there was
  // none or it was deleted.
  bool Abort() override;

  // The temporary file receiving the writes; empty when writing directly.
  const mirova_ustring& GetMirrorPath() const { return m_strMirrorName; }

  // Whether `name` (a file name without folder) is a temporary file that a
  // save of the target named `targetName` makes: "." + the target's name
  // (cut to fit) + ".saving-" + eight hexadecimal digits.
  // An existing file without any write permission bit, or one we may not
  // write: the user's word that it is not to be replaced.
  static bool IsMarkedReadOnly(const mirova_ustring& path);

  static bool IsMirrorNameOf(const mirova_ustring& name, const mirova_ustring& targetName);

 protected:
  mirova_ustring m_strMirrorName;

 private:
  void ReleaseLock();

  // Held on the temporary file while it is written, so that another save of
  // the same target tells a live temporary file from one left by a save
  // that was killed (whose lock the system released).
  int lockFd_ = -1;
};

}  // namespace mirova::mfc
