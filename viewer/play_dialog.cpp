/*
 * Registers with the view class a function that builds the play dialog on the stack and runs it
 * modally, returning once it closes.
 */
#include "viewer/play_dialog.h"

#include "viewer/app/viewer_view.h"
#include "viewer/ui/play_animation.h"
#include "viewer/view/slideshow.h"

namespace mirova::viewer {

namespace {
void RunPlayDialog(IDesignView* view, CSlideshow* slideshow, mfc::CWnd* parent) {
  CPlayAnimation dialog(view, slideshow, parent);
  dialog.DoModal();
}
}  // namespace

void InstallPlayDialog() { CViewerView::SetPlayDialogRunner(&RunPlayDialog); }

}  // namespace mirova::viewer
