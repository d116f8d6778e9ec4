// What the view layer needs of the application shell above it: the cursor
// service, the view that commands act on and the refresh of every view. The
// shell fills the hooks in at start-up; until then each answers null or
// false, or does nothing.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/framework/window_types.h"

class IDesignView;

class ViewerHooks {
 public:
  struct Functions {
    // The cursor of an id (0: the default cursor); null when none loads.
    std::function<mirova::mfc::HCURSOR(int32_t id)> getCursor;
    // Makes the cursor current; whether it did.
    std::function<bool(mirova::mfc::HCURSOR cursor)> setCursor;
    // The application's current view.
    std::function<IDesignView*()> getActiveView;
    // Every view of the active document updates.
    std::function<void()> refreshAllViews;
  };

  // Replaces every hook; an empty one answers as before start-up.
  static void Install(Functions functions);
  static void Reset();

  static mirova::mfc::HCURSOR GetViewerCursor(int32_t id);
  static bool SetViewerCursor(mirova::mfc::HCURSOR cursor);
  static IDesignView* GetActiveView();
  static void RefreshAllViews();
};
