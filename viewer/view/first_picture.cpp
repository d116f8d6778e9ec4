#include "viewer/view/first_picture.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "ui/framework/wnd.h"
#include "viewer/view/design_view.h"

namespace firstpicture {

namespace {

struct ProbeState {
  bool done = false;
  std::function<void(CDesignView&)> next;
  bool pictureShown = false;
  std::vector<std::function<void()>> whenPictureShown;
};

ProbeState& State() {
  static ProbeState state;
  return state;
}

const char* WantedValue() {
  static const char* const value = std::getenv(kEnvironmentName);
  return value;
}

// This program image's own peak ("VmHWM"): the rusage figure also holds
// what the process had before an exec, which for a process started through
// vfork is its parent's peak.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1e3;  // kilobytes
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1e3;  // kilobytes on Linux
}

}  // namespace

bool IsWanted() { return WantedValue() != nullptr; }

void WhenFirstPictureShown(std::function<void()> work) {
  ProbeState& state = State();
  if (state.pictureShown) {
    work();
    return;
  }
  state.whenPictureShown.push_back(std::move(work));
}

void SetAfterFirstPicture(std::function<void(CDesignView&)> next) { State().next = std::move(next); }

double SecondsSinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text;
  std::getline(stat, text);
  // The command's name comes in parentheses and may hold spaces; the start
  // time is the 22nd field, the 20th after the name.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  for (int at = 3; at < 22; ++at) rest >> field;
  unsigned long long startTicks = 0;
  rest >> startTicks;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 -
         static_cast<double>(startTicks) / ticksPerSecond;
}

void FramePresented(CDesignView& view) {
  ProbeState& state = State();
  if (!state.pictureShown && view.GetModel() != nullptr && view.IsFullDetail()) {
    state.pictureShown = true;
    // Taken out first: a piece of work may ask for more.
    std::vector<std::function<void()>> works = std::move(state.whenPictureShown);
    state.whenPictureShown.clear();
    for (const auto& work : works) work();
  }
  if (state.done || !IsWanted() || view.GetModel() == nullptr || !view.IsFullDetail()) return;
  state.done = true;
  const double seconds = SecondsSinceProcessStart();
  int width = 0;
  int height = 0;
  view.GetViewportSize(width, height);
  std::printf("first_picture_seconds %.3f view %dx%d peak_MB %.1f\n", seconds, width, height, PeakMegabytes());
  std::fflush(stdout);
  const std::string_view value(WantedValue());
  // Drawn again off screen: the window's front buffer cannot be read back
  // on every X server.
  if (value.size() > 4 && value.substr(value.size() - 4) == ".png")
    view.RenderToImageFile(mirova::utils::mirova_ustring(WantedValue()), width, height, false, 0, false, false);
  if (state.next) {
    state.next(view);
  } else if (mirova::mfc::CWnd* main = mirova::mfc::AfxGetMainWnd()) {
    main->PostMessage(mirova::mfc::WM_CLOSE, 0, 0);
  }
}

}  // namespace firstpicture
