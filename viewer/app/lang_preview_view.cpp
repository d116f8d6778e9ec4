/*
 * Relabels the print preview's toolbar with strings looked up by their English text. The fixed
 * buttons are set through the window backend when the view is activated, the one that switches
 * between one and two pages at each command update.
 */
#include "viewer/app/lang_preview_view.h"

#include "common/utils/string_table.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/window_backend.h"

namespace mfc = mirova::mfc;
using mirova::mfc::CPreviewView;

MIROVA_IMPLEMENT_DYNCREATE(CLangPreviewView, CPreviewView)

MIROVA_BEGIN_MESSAGE_MAP(CLangPreviewView, CPreviewView)
  MIROVA_ON_UPDATE_COMMAND_UI(mfc::AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
MIROVA_END_MESSAGE_MAP()

void CLangPreviewView::OnActivateView(bool activate, mfc::CView* /*activateView*/, mfc::CView* /*deactiveView*/) {
  mfc::IWindowBackend* backend = mfc::AfxGetWindowBackend();
  // A deactivated view keeps its texts, and without a backend or window there is no bar to label.
  if (!activate || backend == nullptr || m_hWnd == nullptr) return;
  static constexpr struct {
    uint32_t id;
    const char* text;
  } kButtons[] = {
      {mfc::AFX_ID_PREVIEW_PRINT, "&Print..."},    {mfc::AFX_ID_PREVIEW_NEXT, "&Next Page"},
      {mfc::AFX_ID_PREVIEW_PREV, "Pre&v Page"},    {mfc::AFX_ID_PREVIEW_ZOOMIN, "Zoom &In"},
      {mfc::AFX_ID_PREVIEW_ZOOMOUT, "Zoom &Out"}, {mfc::AFX_ID_PREVIEW_CLOSE, "&Close"},
  };
  for (const auto& button : kButtons)
    backend->SetPreviewBarText(m_hWnd, button.id, mirova::utils::GetString(button.text));
}

void CLangPreviewView::OnUpdateNumPageChange(mfc::CCmdUI* cmdUI) {
  CPreviewView::OnUpdateNumPageChange(cmdUI);
  // The text names the layout a press leads to: with one page showing it reads Two Page. It is set
  // after the base call so that it is the one that stays.
  cmdUI->SetText(mirova::utils::GetString(GetPageCount() == 1 ? "&Two Page" : "&One Page"));
}
