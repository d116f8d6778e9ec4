// vellomar-viewer as the user starts it: a program of a few pages that runs
// the viewer in its own place with the heap's huge pages asked for. The
// allocator reads that wish only as a process starts, and the viewer's
// shared libraries take a large part of a second to load; asked for here,
// before they are, it costs no second load.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/utils/huge_page_heap.h"

namespace {

// The viewer lies beside this program.
std::string ViewerBesideThisProgram() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (length <= 0) return "vellomar-viewer-program";
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1) + "vellomar-viewer-program";
}

}  // namespace

int main(int, char** argv) {
  const std::string viewer = ViewerBesideThisProgram();
  mirova::utils::StartWithHugePageHeap(viewer.c_str(), argv);
  std::fprintf(stderr, "vellomar-viewer: cannot start %s: %s\n", viewer.c_str(), std::strerror(errno));
  return 127;
}
