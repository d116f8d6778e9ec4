// Small helpers shared by the test programs: scratch folders and the
// independent Python counterpart that some tests compare against.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mirova::testing {

// A fresh folder under the temporary folder, removed with everything in it
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The Debian python3 that carries numpy, Pillow and friends.
std::string PythonPath();

// Runs `script` with Python, feeding `input` on standard input. Returns the
// standard output, or nothing when Python could not be run or exited non-zero.
std::optional<std::string> RunPython(const std::string& script, const std::string& input = {});

// The byte strings of a script's output written as one hex string per
// record, separated by white space; none when the script did not run.
std::vector<std::string> HexLines(const std::optional<std::string>& output);

// Writes `bytes` to `path`, replacing it; returns false on any failure.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Reads the whole file; nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Sets (or, for a null value, removes) an environment variable and puts the
// old state back when the object goes away.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Makes a folder the working directory and returns to the old one when the
// object goes away.
class ScopedWorkingDirectory {
 public:
  explicit ScopedWorkingDirectory(const std::filesystem::path& folder);
  ~ScopedWorkingDirectory();
  ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
  ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

 private:
  std::filesystem::path old_;
};

// Lowers the file-size limit, with the signal that crossing it raises
// ignored, so that a write past `bytes` fails: a full disk without filling
// one. Both are put back when the object goes away.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(uint64_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

  bool applied() const { return applied_; }

 private:
  bool saved_ = false;
  bool applied_ = false;
  uint64_t oldLimit_ = 0;
  void (*oldHandler_)(int) = nullptr;
};

// The number of descriptors this process holds open, to show that a failed
// operation gives back what it opened.
int OpenDescriptorCount();

}  // namespace mirova::testing
