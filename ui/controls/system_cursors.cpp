/*
 * Hands cursor requests to one replaceable function, kept in a function-local static so that it is
 * built before its first use.
 */
#include "ui/controls/system_cursors.h"

#include <utility>

namespace mirova::controls {
namespace {

std::function<mfc::HCURSOR(SystemCursor)>& Source() {
  static std::function<mfc::HCURSOR(SystemCursor)> source;
  return source;
}

}  // namespace

mfc::HCURSOR GetSystemCursor(SystemCursor kind) { return Source() ? Source()(kind) : nullptr; }

void SetSystemCursorSource(std::function<mfc::HCURSOR(SystemCursor)> source) { Source() = std::move(source); }

}  // namespace mirova::controls
