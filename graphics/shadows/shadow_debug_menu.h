// The debug switches of the stencil shadows, the popup menu that shows and
// toggles them, and the command that adds an eye/sun ray to the model.
// Menus, views and their refresh belong to the shell, which installs its
// machinery here as a ShadowDebugUI.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"

class CVellomarModel;
class CViewDefinition;

namespace vellomar::graphics {

// "Use Zpass+": 1 always, 2 when the eye may be inside a volume, 0 never.
extern int zppMode;
// Lets the Z-pass+ computation tilt a light level with the view plane.
extern bool zppTweak;
// Polygon offset of kind 3 around the stencil pass.
extern bool usePolygonOffset;
// Shown and toggled only; nothing draws differently.
extern bool stencilSnapshot;
// 1 front sides, 2 back sides, 4 Z-pass+ caps.
extern int debugVolumeFlags;

inline constexpr uint32_t kShadowMenuChecked = 8;
inline constexpr uint32_t kShadowMenuGrayed = 1;

using ShadowMenuCommand = void (*)();

// A popup menu of the shell.
class ShadowDebugMenu {
 public:
  virtual ~ShadowDebugMenu() = default;
  virtual void AppendItem(const mirova::utils::mirova_ustring& text, ShadowMenuCommand command, uint32_t flags) = 0;
  // The sub-menu stays the menu's; null when none could be made.
  virtual ShadowDebugMenu* AppendSubMenu(const mirova::utils::mirova_ustring& text) = 0;
  // Shows the menu at a screen point until it is dismissed.
  virtual void Track(int x, int y) = 0;
};

// What the shell lends the shadow debug commands.
class ShadowDebugUI {
 public:
  virtual ~ShadowDebugUI() = default;
  // Null when no menu can be made.
  virtual std::unique_ptr<ShadowDebugMenu> CreateMenu() = 0;
  virtual void RefreshAllViews() = 0;
  // The view commands act on: its definition and model; null when none.
  virtual CViewDefinition* GetCommandTargetViewDefinition() = 0;
  virtual CVellomarModel* GetCommandTargetModel() = 0;
};

// Not owned; set once at start-up.
void SetShadowDebugUI(ShadowDebugUI* ui);
ShadowDebugUI* GetShadowDebugUI();

// Null without a UI or when it makes no menu.
std::unique_ptr<ShadowDebugMenu> BuildShadowDebugMenu();
// A guide line from the eye towards the sun and a wire frustum of the near
// plane, in one undoable operation "Test", in the active component.
void AddEyeSunRay();

}  // namespace vellomar::graphics
