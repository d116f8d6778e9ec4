/*
 * Implements the scratch folders, file access, Python runs and scoped process settings that tests
 * rely on. The scoped classes save the old state in the constructor and restore it in the
 * destructor, so nested scopes unwind in reverse order. RunPython builds on TempDir, WriteFile and
 * ReadFile, and its output can go straight into HexLines, which accepts a missing result.
 * Environment, working directory and file-size limit belong to the whole process, so they affect
 * other threads too.
 */
#include "testsupport/TestSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace mirova::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() /
                         ("mirova-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory answers false for a folder that already exists, so a name in use leads to
    // another attempt instead of being shared.
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string PythonPath() {
#ifdef MIROVA_PYTHON
  // An empty macro counts as not set and falls through to the python3 found on the PATH.
  if (*MIROVA_PYTHON) return MIROVA_PYTHON;
#endif
  return "python3";
}

std::optional<std::string> RunPython(const std::string& script, const std::string& input) {
  TempDir dir;
  const fs::path scriptFile = dir / "script.py";
  const fs::path inputFile = dir / "input";
  const fs::path outputFile = dir / "output";
  if (!WriteFile(scriptFile, script) || !WriteFile(inputFile, input)) return std::nullopt;

  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // Files instead of pipes mean neither process can block on a full pipe. The child leaves with
    // _exit so that it neither flushes the parent's copied stdio buffers nor runs the TempDir
    // destructor on the shared folder.
    if (!freopen(inputFile.c_str(), "rb", stdin) || !freopen(outputFile.c_str(), "wb", stdout)) _exit(127);
    const std::string python = PythonPath();
    execlp(python.c_str(), python.c_str(), scriptFile.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // A script killed by a signal has no exit status, so it counts as failed just like a non-zero
  // exit.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ReadFile(outputFile);
}

bool WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out errors that buffering would otherwise delay until the stream is
  // destroyed, where they would be lost. A failed open also ends up as false.
  return static_cast<bool>(out.flush());
}

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string, which differs from the nothing of a failed open.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  // The value is copied because setenv may invalidate the pointer from getenv. An unset variable
  // leaves old_ empty, which makes the destructor remove the variable again.
  if (const char* old = std::getenv(name)) old_ = old;
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnvironment::~ScopedEnvironment() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const fs::path& folder) : old_(fs::current_path()) {
  fs::current_path(folder);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(uint64_t bytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return;
  saved_ = true;
  oldLimit_ = limit.rlim_cur;
  // By default SIGXFSZ ends the process; ignored, the write returns an error instead.
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit moves. The hard limit stays, so the destructor may raise the soft one
  // again without privileges.
  limit.rlim_cur = bytes;
  applied_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  // Tests saved_ and not applied_, because the signal handler was already replaced even if
  // setrlimit then failed.
  if (!saved_) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
    limit.rlim_cur = oldLimit_;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  signal(SIGXFSZ, oldHandler_);
}

int OpenDescriptorCount() {
  int count = 0;
  // The descriptor that the iterator itself opens is counted too, so compare two counts instead of
  // reading one as exact.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

std::vector<std::string> HexLines(const std::optional<std::string>& output) {
  std::vector<std::string> records;
  if (!output) return records;
  std::istringstream lines(*output);
  std::string hex;
  while (lines >> hex) {
    std::string bytes;
    // Takes two digits at a time: "48690a" gives the bytes 0x48, 0x69, 0x0a. An odd last digit is
    // dropped, and a pair such as "zz" makes std::stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    records.push_back(bytes);
  }
  return records;
}

}  // namespace mirova::testing
