/*
 * Answers for a plain CFrameWnd main window: its runtime class is the one given, no window counts
 * as the main frame, and the other calls do nothing.
 */
#include "viewer/main_frame_link.h"

#include "ui/framework/frame_wnd.h"

namespace mirova::viewer {

const mfc::CRuntimeClass* GetMainFrameClass() { return MIROVA_RUNTIME_CLASS(mfc::CFrameWnd); }
bool IsMainFrame(const mfc::CWnd*) { return false; }
void ShowPageTabs(mfc::CWnd*, bool) {}
void ClearPageTabSelection(mfc::CWnd*) {}
void UpdateAndRefreshTrays(mfc::CWnd*) {}
void LoadBarState(mfc::CWnd*, const utils::mirova_ustring&) {}

}  // namespace mirova::viewer
