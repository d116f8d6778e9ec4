// Keeps a session in "login_session.dat". The file is SCRAMBLED, NOT
// ENCRYPTED: its JSON text is XORed with a fixed 40-byte key that ships with
// the program, which only keeps the text from being read at a glance. What
// protects the sign-in cookies inside is the file's mode: it is written
// through a temporary file readable by its owner alone (0600).
#pragma once

#include <cstdint>
#include <string>

#include "common/login/session_model.h"

namespace mirova::login {

class ObfuscatedFilePersister final : public SessionModel::Persister {
 public:
  // A damaged or foreign file larger than this is not read.
  static constexpr uint64_t kMaxFileBytes = 4u << 20;
  static constexpr size_t kKeyLength = 40;

  explicit ObfuscatedFilePersister(mirova_ustring path) : path_(std::move(path)) {}

  // A session that holds nothing makes no file, but empties one that is there.
  bool Save(const SessionModel& model) override;
  // Fails, with no values, when the file is missing, unreadable or holds no
  // JSON object.
  bool Load(SessionModel::Values& values) override;
  bool ChangedOnDisk() override;

  // Byte i of the UTF-8 text XORed with key byte i modulo 40; its own inverse.
  static std::string BuildSessionKey();
  static std::string ScrambleSessionText(const mirova_ustring& text);
  // Bytes that are no UTF-8 give the empty text.
  static mirova_ustring UnscrambleSessionBytes(const std::string& bytes);

  const mirova_ustring& path() const { return path_; }

 private:
  mirova_ustring path_;
  // The file's modification time (whole seconds) at the last save or load.
  int64_t lastWriteTime_ = 0;
};

}  // namespace mirova::login
