/*
 * Puts a framework toolbar on screen as a toolkit row laid inside the bar's own window. Rebuild
 * reads the bar's visible buttons, converts their pictures and lends their control windows to the
 * row; ReturnControls undoes the lending and has to run before the items that hold those windows
 * go. An idle updater compares ShownButtons with the list kept from the last build, rebuilds on a
 * difference, then refreshes the command states. Size requests are answered from the toolkit's own
 * measurements, and without a widget the methods do nothing or answer zero.
 */
#include "ui/controls/gtk/tool_bar_skin.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <vector>

#include "ui/framework/cmd_target.h"
#include "ui/framework/command_strings.h"
#include "ui/framework/messages.h"
#include "ui/framework/mfc_tool_bar.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/rgba_image.h"
#include "ui/gtk/tool_bar_widget.h"

namespace mirova::controls::gtk {

namespace {

using ::mirova::gtk::RgbaImage;

// Premultiplied ARGB32 rows into straight RGBA; an invalid picture for anything else.
RgbaImage ToRgba(cairo_surface_t* surface) {
  RgbaImage image;
  if (surface == nullptr || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return image;
  // Drawing still pending on the surface must reach memory before its bytes are read directly.
  cairo_surface_flush(surface);
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return image;
  image.width = cairo_image_surface_get_width(surface);
  image.height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // Returns a fresh picture, so the width and height already stored do not survive without pixels.
  if (data == nullptr || image.width <= 0 || image.height <= 0) return {};
  image.pixels.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4);
  for (int y = 0; y < image.height; ++y) {
    // Rows are stepped by the stride, which cairo may pad beyond width * 4; the output rows are
    // packed.
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
    for (int x = 0; x < image.width; ++x) {
      const uint32_t pixel = row[x];
      // Cairo leaves the top byte of an RGB24 pixel undefined, so it is taken as opaque instead of
      // being read.
      const uint32_t alpha = format == CAIRO_FORMAT_RGB24 ? 255 : pixel >> 24;
      // Undoes the premultiplication with rounding: channel 64 at alpha 128 gives (64 * 255 + 64)
      // / 128 = 128. Alpha 0 would divide by zero and gives 0; the cap holds a channel larger than
      // its alpha at 255.
      auto straight = [alpha](uint32_t channel) {
        return static_cast<uint8_t>(alpha == 0 ? 0 : std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
      };
      uint8_t* out = &image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(image.width) + x) * 4];
      out[0] = straight((pixel >> 16) & 0xFF);
      out[1] = straight((pixel >> 8) & 0xFF);
      out[2] = straight(pixel & 0xFF);
      out[3] = static_cast<uint8_t>(alpha);
    }
  }
  return image;
}

// The toolkit's picture index of a framework image index, converted once.
int SharedImage(int index) {
  // Kept across all bars for the life of the process, so a picture index is added to the shared
  // toolkit list once and every later bar gets the same number back. Negative indexes, a button
  // without a picture, stay -1.
  static std::map<int, int> converted;
  if (index < 0) return -1;
  if (auto found = converted.find(index); found != converted.end()) return found->second;
  auto pick = [index](mfc::CMFCToolBarImages& list, mfc::CMFCToolBarImages& fallback) {
    // A list that lacks this picture falls back to the small normal one, so a button without
    // disabled or large art still shows something.
    cairo_surface_t* surface = list.GetImage(index);
    return ToRgba(surface != nullptr ? surface : fallback.GetImage(index));
  };
  mfc::CMFCToolBarImages& small = mfc::CMFCToolBar::GetImages();
  const int shared = ::mirova::gtk::ToolBarImages::Shared().Add(
      pick(small, small), pick(mfc::CMFCToolBar::GetDisabledImages(), small),
      pick(mfc::CMFCToolBar::GetLargeImages(), small), pick(mfc::CMFCToolBar::GetLargeDisabledImages(), small));
  converted[index] = shared;
  return shared;
}

}  // namespace

struct ToolBarSkinSignals {
  // The bar's window was sized: the toolkit's bar fills it.
  static void OnClientAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* skin = static_cast<ToolBarSkin*>(data);
    if (skin->widget_ == nullptr) return;
    // The class handler of size-allocate runs before this one, so this allocation is the one that
    // stays. Sizes are held to at least 1 for a bar that is collapsed to nothing.
    GtkAllocation fill{0, 0, std::max(allocation->width, 1), std::max(allocation->height, 1)};
    if (skin->hostsControls_) {
      // With a natural width of 240, a bar 600 wide gives the row 240, and a bar 200 wide gives it
      // 200 with the rest behind the overflow arrow.
      const mfc::CSize natural = skin->GetPreferredSize();
      fill.width = std::min(fill.width, std::max(natural.cx, 1));
    }
    gtk_widget_size_allocate(skin->widget_->GetWidget(), &fill);
  }
};

ToolBarSkin::ToolBarSkin(mfc::CMFCToolBar& bar, mfc::HWND commandWindow, bool vertical)
    : bar_(bar), commandWindow_(commandWindow) {
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  GtkWidget* client = backend != nullptr ? backend->GetClientWidget(bar.m_hWnd) : nullptr;
  if (client == nullptr) return;
  // Made for the bar's own window, which has no rows: the widget stays ours to place.
  widget_ = std::make_unique<::mirova::gtk::ToolBarWidget>(
      bar.m_hWnd, vertical ? ::mirova::gtk::ToolBarWidget::kLeftColumn : ::mirova::gtk::ToolBarWidget::kTopRow);
  widget_->SetCommandWindow(commandWindow);
  // The prompt of the button under the pointer goes to the command window's message pane.
  widget_->SetPromptHandler([commandWindow](const utils::mirova_ustring& prompt) {
    mfc::CWnd* target = mfc::CWnd::FromHandle(commandWindow);
    if (target == nullptr) return;
    // An empty prompt means the pointer left the button. The text pointer is good only during the
    // call, which SendMessage allows because it returns after the message is handled.
    if (prompt.empty()) target->SendMessage(mfc::WM_POPMESSAGESTRING, 0, 0);
    else target->SendMessage(mfc::WM_SETMESSAGESTRING, 0, reinterpret_cast<mfc::LPARAM>(prompt.c_str()));
  });
  ::mirova::gtk::ToolBarWidget* widget = widget_.get();
  // The states come from the command window's handlers, not the bar's.
  backend->AddIdleUpdater(widget, [this, widget, commandWindow] {
    // The rebuild comes first, so that items made in this pass get their states in the same pass.
    if (ShownButtons() != shown_) Rebuild();
    if (mfc::CWnd* target = mfc::CWnd::FromHandle(commandWindow)) widget->UpdateCommandStates(target);
  });
  GtkWidget* toolbar = widget_->GetWidget();
  gtk_toolbar_set_show_arrow(GTK_TOOLBAR(toolbar), TRUE);
  gtk_toolbar_set_icon_size(GTK_TOOLBAR(toolbar), GTK_ICON_SIZE_SMALL_TOOLBAR);
  gtk_fixed_put(GTK_FIXED(client), toolbar, 0, 0);
  // Filled below, never first squeezed to its smallest by the client area.
  ::mirova::gtk::GtkBackend::SetSizedByOwner(toolbar);
  // The handler holds a bare pointer to this skin; the destructor disconnects it by that pointer.
  g_signal_connect(client, "size-allocate", G_CALLBACK(ToolBarSkinSignals::OnClientAllocate), this);
  Rebuild();
}

ToolBarSkin::~ToolBarSkin() {
  // Nothing was connected or lent when the constructor stopped early.
  if (widget_ == nullptr) return;
  // The controls' windows outlive the row that shows them.
  ReturnControls();
  if (::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance())
    if (GtkWidget* client = backend->GetClientWidget(bar_.m_hWnd)) g_signal_handlers_disconnect_by_data(client, this);
}

// The result is compared element by element, so a button shown, hidden, moved or given another
// control window triggers a rebuild. A changed text or picture does not show up here and needs an
// explicit Rebuild.
std::vector<std::pair<uint32_t, mfc::HWND>> ToolBarSkin::ShownButtons() const {
  std::vector<std::pair<uint32_t, mfc::HWND>> shown;
  for (int i = 0; i < bar_.GetCount(); ++i) {
    mfc::CMFCToolBarButton* button = bar_.GetButton(i);
    if (button != nullptr && button->IsVisible()) shown.emplace_back(button->m_nID, button->GetHwnd());
  }
  return shown;
}

// Needs widget_ still alive, since its address identifies the handlers to remove. The list is
// emptied at the end, so a second call finds nothing to return.
void ToolBarSkin::ReturnControls() {
  if (::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance()) {
    for (mfc::HWND window : lent_) {
      // The row's prompt handlers stay with the row.
      if (GtkWidget* client = backend->GetClientWidget(window)) g_signal_handlers_disconnect_by_data(client, widget_.get());
      backend->ReturnChildWidget(window);
    }
  }
  lent_.clear();
}

void ToolBarSkin::Rebuild() {
  if (widget_ == nullptr) return;
  // The items about to go would take the controls' windows with them.
  ReturnControls();
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  std::vector<::mirova::gtk::ToolBarButton> buttons;
  std::vector<std::pair<uint32_t, GtkWidget*>> controls;
  hostsControls_ = false;
  for (int i = 0; i < bar_.GetCount(); ++i) {
    mfc::CMFCToolBarButton* button = bar_.GetButton(i);
    if (button == nullptr || !button->IsVisible()) continue;
    if (mfc::HWND window = button->GetHwnd(); window != nullptr) {
      // Set before the control is taken, so the row keeps its natural width even if the window
      // could not be lent.
      hostsControls_ = true;
      GtkWidget* control = backend != nullptr ? backend->TakeChildWidget(window) : nullptr;
      if (control == nullptr) continue;
      // Only windows really taken are listed, so ReturnControls gives back exactly those.
      lent_.push_back(window);
      controls.emplace_back(button->m_nID, control);
    }
    ::mirova::gtk::ToolBarButton shown;
    // A separator goes in with id 0 and may have an empty text; the fallback to the command's
    // string is skipped for it.
    shown.id = button->IsSeparator() ? 0 : button->m_nID;
    shown.image = SharedImage(button->m_iImage);
    // "prompt\ntooltip": the button's own text, else its command's.
    shown.text = button->m_strText.empty() && !button->IsSeparator() ? mfc::LoadCommandString(button->m_nID)
                                                                       : button->m_strText;
    shown.checkable = true;
    buttons.push_back(shown);
  }
  // The items must exist before the controls are hosted, because HostWidget finds its place by
  // command id.
  widget_->SetButtons(buttons);
  for (const auto& [id, control] : controls) {
    widget_->HostWidget(id, control);
    // Our reference is dropped only after hosting, so the control is held throughout the move
    // between parents.
    g_object_unref(control);
  }
  widget_->SetLargeIcons(mfc::CMFCToolBar::IsLargeIcons());
  // Taken from the bar and not from the items built, so a control that could not be lent does not
  // cause a rebuild at every idle.
  shown_ = ShownButtons();
}

mfc::CSize ToolBarSkin::GetPreferredSize() const {
  if (widget_ == nullptr) return {0, 0};
  GtkRequisition minimum{0, 0}, natural{0, 0};
  gtk_widget_get_preferred_size(widget_->GetWidget(), &minimum, &natural);
  return {natural.width, natural.height};
}

// Only the length along the bar is worked out here; the other dimension stays the toolkit's
// minimum.
mfc::CSize ToolBarSkin::GetMinimumSize() const {
  if (widget_ == nullptr) return {0, 0};
  GtkWidget* toolbar = widget_->GetWidget();
  GtkRequisition minimum{0, 0}, natural{0, 0};
  gtk_widget_get_preferred_size(toolbar, &minimum, &natural);
  // The first button, and beside it the overflow arrow when there are more:
  // a bar at its smallest still shows what it is for. The toolkit counts the
  // arrow only while it shows; it is no larger than a button.
  const bool vertical = gtk_orientable_get_orientation(GTK_ORIENTABLE(toolbar)) == GTK_ORIENTATION_VERTICAL;
  int buttons = 0, first = 0;
  const int count = gtk_toolbar_get_n_items(GTK_TOOLBAR(toolbar));
  for (int i = 0; i < count; ++i) {
    GtkWidget* item = GTK_WIDGET(gtk_toolbar_get_nth_item(GTK_TOOLBAR(toolbar), i));
    if (GTK_IS_SEPARATOR_TOOL_ITEM(item) || !gtk_widget_get_visible(item)) continue;
    // Every visible item is counted, but only the first is measured.
    if (buttons++ > 0) continue;
    GtkRequisition itemMinimum{0, 0}, itemNatural{0, 0};
    gtk_widget_get_preferred_size(item, &itemMinimum, &itemNatural);
    first = vertical ? itemNatural.height : itemNatural.width;
  }
  // The bar's own frame around them, the same whether the arrow shows or not.
  GtkStyleContext* style = gtk_widget_get_style_context(toolbar);
  GtkBorder padding{}, border{};
  gtk_style_context_get_padding(style, gtk_style_context_get_state(style), &padding);
  gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
  // A second button's length stands in for the arrow. With a first button of 30 and a frame of 6
  // in all, five buttons give 2 * 30 + 6 = 66 and a lone one 36; the natural size caps both, so
  // the minimum never exceeds the preferred size.
  const int wanted = first * (buttons > 1 ? 2 : 1);
  if (vertical)
    minimum.height = std::min(padding.top + padding.bottom + border.top + border.bottom + wanted, natural.height);
  else
    minimum.width = std::min(padding.left + padding.right + border.left + border.right + wanted, natural.width);
  return {minimum.width, minimum.height};
}

}  // namespace mirova::controls::gtk
