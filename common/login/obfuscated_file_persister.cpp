#include "common/login/obfuscated_file_persister.h"

#include "common/utils/file_utils.h"

namespace mirova::login {

namespace {

// The key is assembled at run time from these pieces, so that it does not
// stand in the program as one string.
constexpr const char* kKeyPieces[] = {"q7Rm2LxV9d", "Hs4TzP0wEk", "b8NcYj3UfA", "Wg6oKe1XrM",
                                      "t5ZiQv9SnC", "Lp2DyF7hJu", "x0GaBw4VeR", "Mk3NsT8qPz"};
constexpr int kKeyPieceOrder[] = {6, 1, 4, 3};

std::string XorWithSessionKey(std::string bytes) {
  const std::string key = ObfuscatedFilePersister::BuildSessionKey();
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
  return bytes;
}

// Whole seconds; 0 when there is no file. From the status alone: opening a
// pipe put in the file's place would block.
int64_t ModifiedTime(const mirova_ustring& path) {
  utils::FileStatus status;
  return utils::GetFileStatus(path, status) ? status.modificationTime : 0;
}

}  // namespace

std::string ObfuscatedFilePersister::BuildSessionKey() {
  std::string key;
  key.reserve(kKeyLength);
  for (int piece : kKeyPieceOrder) key.append(kKeyPieces[piece], 10);
  return key;
}

std::string ObfuscatedFilePersister::ScrambleSessionText(const mirova_ustring& text) {
  return XorWithSessionKey(text.ToUtf8());
}

mirova_ustring ObfuscatedFilePersister::UnscrambleSessionBytes(const std::string& bytes) {
  const std::string text = XorWithSessionKey(bytes);
  return mirova_ustring(text.data(), text.size());
}

bool ObfuscatedFilePersister::Save(const SessionModel& model) {
  // A session file comes with a sign-in: a program that nobody signed in to
  // leaves none behind. One already there is written, emptied by a sign-out.
  if (model.HoldsNothing() && !utils::FileExists(path_)) {
    lastWriteTime_ = 0;
    return true;
  }
  const std::string bytes = ScrambleSessionText(model.ToJson());
  // The file holds sign-in cookies: only its owner may read it.
  const bool ok = utils::WritePrivateFileContents(bytes.data(), static_cast<int32_t>(bytes.size()), path_);
  lastWriteTime_ = ModifiedTime(path_);
  return ok;
}

bool ObfuscatedFilePersister::Load(SessionModel::Values& values) {
  values.clear();
  if (!utils::FileExists(path_)) return false;
  std::string bytes;
  // Only a regular file of bounded size: a pipe or a huge file put in its
  // place neither blocks nor fills the memory.
  const bool read = utils::ReadRegularFile(path_, kMaxFileBytes, bytes);
  lastWriteTime_ = ModifiedTime(path_);
  if (!read) return false;
  bool success = false;
  values = SessionModel::FromJson(UnscrambleSessionBytes(bytes), success);
  return success;
}

bool ObfuscatedFilePersister::ChangedOnDisk() {
  return utils::FileExists(path_) && lastWriteTime_ < ModifiedTime(path_);
}

}  // namespace mirova::login
