#include "common/utils/huge_page_heap.h"

#include <gnu/libc-version.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace mirova::utils {

namespace {

constexpr const char* kTunables = "GLIBC_TUNABLES";
// Huge pages for the heap, and the allocator's limits set from the start.
// Left to rise on their own, the large-block limits let the hundreds of
// blocks of a few hundred KiB that the GL driver and the start-up make and
// free be mapped apart, each on fresh pages and a fault per page, until the
// first model is on the screen: blocks below 4 MiB come from the heap, and
// freed room of up to 64 MiB stays there for the next. A block of 4 MiB or
// more (a frame's edge-style lists, the scene's item lists) has pages of its
// own, given back whole when it is freed, instead of leaving its room in
// the heap at the first frame's peak. One heap serves every thread: a
// thread's own heap keeps what the thread freed, which no other thread
// reuses and which, with a 64 MiB trim limit, it never gives back either;
// a million-face model's first frame otherwise holds over 10 MB so.
constexpr struct {
  const char* name;
  const char* value;
} kHeapTunables[] = {
    {"glibc.malloc.hugetlb", "1"},
    {"glibc.malloc.mmap_threshold", "4194304"},
    {"glibc.malloc.trim_threshold", "67108864"},
    {"glibc.malloc.arena_max", "1"},
};
// Set in the process started again: "-" when the tunables were unset
// before, else "+" and what they were.
constexpr const char* kRestartedFrom = "MIROVA_HUGE_PAGE_HEAP_FROM";

bool SanitizedBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

// Huge pages only where asked for: with "always" the heap has them already,
// with "never" asking changes nothing.
bool KernelGivesHugePagesOnRequest() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return text.find("[madvise]") != std::string::npos;
}

// The tunable came with glibc 2.35.
bool LibraryKnowsTheTunable() {
  int major = 0, minor = 0;
  if (std::sscanf(gnu_get_libc_version(), "%d.%d", &major, &minor) != 2) return false;
  return major > 2 || (major == 2 && minor >= 35);
}

}  // namespace

namespace {

// Entries are name=value, separated by colons.
bool NamesTunable(std::string_view text, std::string_view name) {
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find(':', at), text.size());
    const std::string_view entry = text.substr(at, end - at);
    if (entry.substr(0, entry.find('=')) == name) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> TunablesWithHugePages(const char* current) {
  const std::string_view text = current != nullptr ? current : "";
  // The huge pages are what the others serve: when the user chose them, the
  // user chose the heap.
  if (NamesTunable(text, kHeapTunables[0].name)) return std::nullopt;
  std::string out(text);
  for (const auto& tunable : kHeapTunables) {
    if (NamesTunable(text, tunable.name)) continue;
    if (!out.empty()) out += ':';
    out = out + tunable.name + "=" + tunable.value;
  }
  return out;
}

bool RestoreEnvironmentAfterRestart() {
  const char* from = std::getenv(kRestartedFrom);
  if (from == nullptr) return false;
  if (from[0] == '+') setenv(kTunables, from + 1, 1);
  else unsetenv(kTunables);
  unsetenv(kRestartedFrom);
  return true;
}

namespace {

// Marks the environment as handed on by a start of ours (so that the next
// image neither starts again nor keeps the tunable for its own children),
// with the tunable added where it helps; false when nothing was added.
bool HandOnTunables() {
  const char* current = std::getenv(kTunables);
  const std::string from = current != nullptr ? std::string("+") + current : std::string("-");
  const bool helps = !SanitizedBuild() && LibraryKnowsTheTunable() && KernelGivesHugePagesOnRequest();
  const std::optional<std::string> tunables = helps ? TunablesWithHugePages(current) : std::nullopt;
  setenv(kRestartedFrom, from.c_str(), 1);
  if (tunables) setenv(kTunables, tunables->c_str(), 1);
  return tunables.has_value();
}

}  // namespace

void RestartWithHugePageHeap(char** argv) {
  if (RestoreEnvironmentAfterRestart()) return;
  if (argv == nullptr || argv[0] == nullptr) return;
  if (HandOnTunables()) execv("/proc/self/exe", argv);
  // Nothing to gain, or still this process: go on as it is.
  RestoreEnvironmentAfterRestart();
}

void StartWithHugePageHeap(const char* program, char** argv) {
  HandOnTunables();
  execv(program, argv);
  const int failure = errno;
  RestoreEnvironmentAfterRestart();
  errno = failure;
}

}  // namespace mirova::utils
