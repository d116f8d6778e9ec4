// What the document and start-up ask of the main frame (scene tabs, trays),
// each a no-op when the main window is some other frame.
#pragma once

#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"

namespace mirova::viewer {

const mfc::CRuntimeClass* GetMainFrameClass();
bool IsMainFrame(const mfc::CWnd* window);
void ShowPageTabs(mfc::CWnd* mainWindow, bool show);
void ClearPageTabSelection(mfc::CWnd* mainWindow);
void UpdateAndRefreshTrays(mfc::CWnd* mainWindow);
// The toolbar layout stored in the profile section; may throw on a damaged one.
void LoadBarState(mfc::CWnd* mainWindow, const utils::mirova_ustring& section);

}  // namespace mirova::viewer
