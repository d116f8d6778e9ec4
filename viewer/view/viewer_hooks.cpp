/*
 * Keeps one process-wide set of callbacks and forwards each call to its entry. Install and Reset
 * replace the whole set, so an entry left empty does not keep its former callback.
 */
#include "viewer/view/viewer_hooks.h"

#include <utility>

namespace {

ViewerHooks::Functions& InstalledViewerHooks() {
  // Built on first use, so it exists however early Install is called.
  static ViewerHooks::Functions functions;
  return functions;
}

}  // namespace

void ViewerHooks::Install(Functions functions) { InstalledViewerHooks() = std::move(functions); }

void ViewerHooks::Reset() { InstalledViewerHooks() = Functions(); }

mirova::mfc::HCURSOR ViewerHooks::GetViewerCursor(int32_t id) {
  const Functions& hooks = InstalledViewerHooks();
  // Calling an empty std::function throws, so the entry is tested first.
  return hooks.getCursor ? hooks.getCursor(id) : nullptr;
}

bool ViewerHooks::SetViewerCursor(mirova::mfc::HCURSOR cursor) {
  const Functions& hooks = InstalledViewerHooks();
  return hooks.setCursor ? hooks.setCursor(cursor) : false;
}

IDesignView* ViewerHooks::GetActiveView() {
  const Functions& hooks = InstalledViewerHooks();
  return hooks.getActiveView ? hooks.getActiveView() : nullptr;
}

void ViewerHooks::RefreshAllViews() {
  const Functions& hooks = InstalledViewerHooks();
  if (hooks.refreshAllViews) hooks.refreshAllViews();
}
