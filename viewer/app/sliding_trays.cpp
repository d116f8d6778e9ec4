/*
 * Keeps one process-wide callable in a function-local static, so it is constructed before its
 * first use, whichever function comes first.
 */
#include "viewer/app/sliding_trays.h"

#include <utility>

namespace mirova::viewer {

namespace {

SlidingTraysCloser& Closer() {
  static SlidingTraysCloser closer;
  return closer;
}

}  // namespace

SlidingTraysCloser SetSlidingTraysCloser(SlidingTraysCloser closer) {
  return std::exchange(Closer(), std::move(closer));
}

void CloseSlidingTraysFor(mfc::CWnd* focus) {
  if (Closer()) Closer()(focus);
}

}  // namespace mirova::viewer
