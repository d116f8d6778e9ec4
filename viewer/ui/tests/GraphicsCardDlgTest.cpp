/*
 * Tests the details dialog against a faked graphics card and a recording window backend. The
 * fixture puts up a main frame with one view; the dialog reaches that view through the
 * application's main window and describes its renderer's pixel format. Each test sets the format
 * or the start-up warnings before it builds the dialog.
 */
#include "viewer/ui/graphics_card_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "ui/framework/control_state.h"
#include "viewer/ui/tests/DataFileOpener.h"
#include "viewer/ui/tests/GraphicsCardTestSupport.h"

namespace mirova::viewer {
namespace {

using DetailsDlg = CGraphicsCardDlg;
using utils::mirova_ustring;

class GraphicsCardDlgTest : public testing::GraphicsCardFixture {};

TEST_F(GraphicsCardDlgTest, ThePixelFormatOfTheMainViewAndNothingWithoutOne) {
  oldView->renderer.pixelFormat = vellomar::testing::CardFormat(4, true);
  oldView->renderer.pixelFormat.stencilBits = 0;
  DetailsDlg details;
  EXPECT_EQ(details.GetPixelFormat(), u"DBL RGBA:8-8-8-8 Depth:24 Stencil:0 MSAA:4 FF:1");
  ASSERT_TRUE(details.Create(DetailsDlg::kTemplateId, nullptr));
  EXPECT_EQ(details.GetDlgItem(DetailsDlg::kPixelFormat)->GetWindowText(), details.GetPixelFormat());
  EXPECT_EQ(details.GetWindowText(), u"OpenGL Details");
  EXPECT_EQ(details.GetWarnings().GetWindowText(), u"") << "no start-up warnings";

  // The fixture keeps its own pointer to the frame, so teardown still works after this. With no
  // main view to ask, the second dialog must answer with empty strings, even before it has a
  // window.
  app.m_pMainWnd = nullptr;
  DetailsDlg none;
  EXPECT_TRUE(none.GetPixelFormat().empty());
  EXPECT_TRUE(none.GetVendor().empty());
}

TEST_F(GraphicsCardDlgTest, TheWarningsEndInALinkThatOpensOnlyAWebAddress) {
  SetStartupWarnings(u"The following warnings were found when launching Vellomar:\n\n- Odd\n\n");
  testing::ScopedDataFileOpener data;

  DetailsDlg details;
  ASSERT_TRUE(details.Create(DetailsDlg::kTemplateId, nullptr));
  const mirova_ustring text = details.GetWarnings().GetWindowText();
  EXPECT_EQ(text, GetStartupWarnings() + u"See this Help Center article for more information.");
  mfc::ControlState* state = backend.Control(details.GetWarnings().m_hWnd);
  ASSERT_NE(state, nullptr);
  // The link covers the one word "this", four characters from this index. The click below lands
  // one character further in, still inside it.
  const int link = static_cast<int>(text.find(u"this Help"));
  mfc::CHARRANGE range;
  ASSERT_TRUE(state->LinkAt(link, &range));
  EXPECT_EQ(range.cpMax - range.cpMin, 4);

  for (const char* server : {"", "javascript:alert(1)//", "https://help.example"}) {
    SCOPED_TRACE(server);
    ASSERT_TRUE(data.WriteDataFile(std::string("{HELPCENTER_SERVER}=") + server));
    // Each click counts as handled, whatever the server; the set checked afterwards shows that
    // just the https one led to an opened page.
    EXPECT_TRUE(state->ClickLink(details.GetWarnings().m_hWnd, link + 1));
  }
  EXPECT_EQ(data.Opened(1), (std::multiset<std::string>{"https://help.example/en/contextinit\n"}));
}

}  // namespace
}  // namespace mirova::viewer
