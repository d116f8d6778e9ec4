// The Play command's dialog as start-up installs it.
#include "viewer/play_dialog.h"

#include <gtest/gtest.h>

#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/play_animation.h"
#include "viewer/view/slideshow.h"
#include "viewer/view/tests/support/RecordingRenderer.h"

namespace {

namespace mfc = mirova::mfc;

// The runner is fetched back and called directly, so the installed function itself is exercised
// without going through the Play command.
TEST(PlayDialog, TheInstalledRunnerShowsThePlayDialogAndStopsTheSlideshowWhenItCloses) {
  mfc::RecordingBackend backend;
  CVellomarModel model(false);
  model.GetPageList()->InsertPage(new CViewPage(u"One"));
  model.GetPageList()->InsertPage(new CViewPage(u"Two"));
  mirova::testing::RecordingDesignView view;
  view.SetModel(&model);
  CSlideshow* slideshow = view.StartSlideshow(true);
  ASSERT_NE(slideshow, nullptr);

  mirova::viewer::InstallPlayDialog();
  // Setting a null runner hands back the installed one and leaves none behind for later tests in
  // this process.
  const CViewerView::PlayDialogRunner runner = CViewerView::SetPlayDialogRunner(nullptr);
  // The answer is queued before the runner is called, so the dialog closes with OK without a user.
  backend.ScriptDialog(CPlayAnimation::kTemplateId, {}, mfc::IDOK);
  runner(&view, slideshow, nullptr);
  ASSERT_EQ(backend.Dialogs().size(), 1u);
  // The slideshow was started above, so this holds only if the runner stopped it.
  EXPECT_FALSE(view.IsAnimating());
}

}  // namespace
