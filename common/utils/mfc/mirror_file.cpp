#include "common/utils/mfc/mirror_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"

namespace mirova::mfc {

MIROVA_IMPLEMENT_DYNAMIC(CMirrorFile, CFile)

bool CMirrorFile::Open(const mirova_ustring& path, uint32_t flags, CFileException* exception) {
  m_strMirrorName.clear();
  struct stat target {};
  if ((flags & modeCreate) && utils::FileExists(path) && stat(path.ToUtf8().c_str(), &target) == 0) {
    mirova_ustring temp = u"qdx";
    utils::CreateTempFile(utils::GetFolder(path), temp);
    m_strMirrorName = utils::NormalizePath(temp);
  }
  if (m_strMirrorName.empty() || !CFile::Open(m_strMirrorName, flags, exception)) {
    if (!m_strMirrorName.empty()) unlink(m_strMirrorName.ToUtf8().c_str());
    m_strMirrorName.clear();
    return CFile::Open(path, flags, exception);
  }
  // The replacement keeps the target's permissions.
  fchmod(m_hFile, target.st_mode & 07777);
  m_strFileName = path;
  return true;
}

void CMirrorFile::Close() {
  const mirova_ustring target = m_strFileName;
  if (m_strMirrorName.empty()) {
    CFile::Close();
    return;
  }
  const mirova_ustring mirror = m_strMirrorName;
  m_strMirrorName.clear();
  const std::string mirrorNative = mirror.ToUtf8();
  try {
    Flush();
    CFile::Close();
  } catch (CException*) {
    CFile::Abort();
    unlink(mirrorNative.c_str());
    throw;
  }
  // One rename: the target is either the old file or the whole new one.
  if (rename(mirrorNative.c_str(), target.ToUtf8().c_str()) != 0) {
    const int error = errno;
    unlink(mirrorNative.c_str());
    ThrowErrno(error, target);
  }
}

bool CMirrorFile::Abort() {
  CFile::Abort();
  if (m_strMirrorName.empty()) return true;
  const bool deleted = utils::DeleteFileForced(m_strMirrorName);
  m_strMirrorName.clear();
  return deleted;
}

}  // namespace mirova::mfc
