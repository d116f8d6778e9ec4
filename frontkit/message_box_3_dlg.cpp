/*
 * Shows a message with one to three buttons and returns the number of the one pressed. The
 * CustomMessageBox overloads put their texts in the rightmost of three fixed slots and leave the
 * others empty. RunMessageBox runs a MessageBox3Dlg with them and subtracts the empty slots from
 * the result, so callers count from 1. OnInitDialog fills the registered template's controls and
 * hides buttons without text; a press stores its slot number and ends the dialog.
 */
#include "frontkit/message_box_3_dlg.h"

#include <cairo.h>

#include <vector>

#include "frontkit/application.h"
#include "frontkit/custom_message_box.h"
#include "frontkit/module_state.h"
#include "ui/controls/resource_loader.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"

namespace mirova::ui {

namespace {

using mfc::ControlKind;

// The rectangles give left, top, right and bottom. Each button is 94 wide, and the last ends at
// 304, 7 short of the box's width of 311; hiding slots from the left keeps the remaining buttons
// at the right edge.
const mfc::DialogTemplateRegistration kMessageBoxTemplate(mfc::DialogTemplate{
    MessageBox3Dlg::IDD,
    u"Dialog",
    u"MS Shell Dlg",
    8,
    {311, 107},
    {
        {MessageBox3Dlg::kIconId, ControlKind::kStatic, u"", mfc::WS_VISIBLE | mfc::SS_BITMAP, {7, 7, 27, 27}},
        {MessageBox3Dlg::kMessageId, ControlKind::kStatic, u"Message", mfc::WS_VISIBLE, {63, 17, 304, 76}},
        {MessageBox3Dlg::kButton1Id, ControlKind::kPushButton, u"Button 1", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {7, 86, 101, 100}},
        {MessageBox3Dlg::kButton2Id, ControlKind::kPushButton, u"Button 2", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {109, 86, 203, 100}},
        {MessageBox3Dlg::kButton3Id, ControlKind::kPushButton, u"Button 3", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {210, 86, 304, 100}},
    }});

// A read position in bytes it does not own, so the vector must outlive it.
struct PngReader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  // The position never passes the end, so the subtraction cannot wrap. With 10 bytes and the
  // position at 8, a request for 2 is served and one for 3 is an error, because cairo needs the
  // full length.
  if (reader->bytes->size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::copy_n(reader->bytes->data() + reader->at, length, data);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

// Icon 126 of frontkit's own resources (never a language bundle's), drawn at
// the box's icon size; null when there is none or it cannot be read.
cairo_surface_t* LoadBoxIcon() {
  std::vector<uint8_t> bytes;
  if (!controls::ResourceBundle::Program().FindResource(u"#126", u"ICON", bytes) || bytes.empty()) return nullptr;
  PngReader reader{&bytes};
  // The picture is decoded completely within this call, so the reader and the bytes may be locals.
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPng, &reader);
  // On failure cairo returns a surface in an error state, not null, and that too has to be
  // destroyed. The size checks keep the scaling below from dividing by zero.
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(image) <= 0 ||
      cairo_image_surface_get_height(image) <= 0) {
    cairo_surface_destroy(image);
    return nullptr;
  }
  const int size = MessageBox3Dlg::kIconSize;
  cairo_surface_t* icon = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(icon);
  // Each axis has its own factor, so a 64 by 32 picture is stretched to fill the square.
  cairo_scale(cr, static_cast<double>(size) / cairo_image_surface_get_width(image),
              static_cast<double>(size) / cairo_image_surface_get_height(image));
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  // The caller owns the surface; the dialog keeps it in icon_ and frees it in its destructor.
  return icon;
}

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(MessageBox3Dlg, mfc::CDialog)
  MIROVA_ON_BN_CLICKED(MessageBox3Dlg::kButton1Id, OnButton1)
  MIROVA_ON_BN_CLICKED(MessageBox3Dlg::kButton2Id, OnButton2)
  MIROVA_ON_BN_CLICKED(MessageBox3Dlg::kButton3Id, OnButton3)
MIROVA_END_MESSAGE_MAP()

MessageBox3Dlg::MessageBox3Dlg(const mirova_ustring& caption, const mirova_ustring& message,
                               const mirova_ustring& text1, const mirova_ustring& text2, const mirova_ustring& text3,
                               mfc::CWnd* parent)
    : mfc::CDialog(IDD, parent != nullptr ? parent : mfc::CWnd::FromHandle(common::application::GetMainWindowHandle())),
      caption(caption),
      message(message),
      button1Text(text1),
      button2Text(text2),
      button3Text(text3) {}

MessageBox3Dlg::~MessageBox3Dlg() {
  if (icon_ != nullptr) cairo_surface_destroy(static_cast<cairo_surface_t*>(icon_));
}

bool MessageBox3Dlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  // Loaded only once, so a second initialisation would not leak the first surface.
  if (icon_ == nullptr) icon_ = LoadBoxIcon();
  if (mfc::CWnd* icon = GetDlgItem(kIconId); icon != nullptr && icon_ != nullptr)
    icon->SendMessage(mfc::STM_SETIMAGE, 0, reinterpret_cast<mfc::LPARAM>(icon_));
  SetWindowText(caption);
  if (mfc::CWnd* text = GetDlgItem(kMessageId)) text->SetWindowText(message);
  // Pairs each control with a pointer to its text in the dialog, so nothing is copied.
  const struct {
    uint32_t id;
    const mirova_ustring* text;
  } buttons[] = {{kButton1Id, &button1Text}, {kButton2Id, &button2Text}, {kButton3Id, &button3Text}};
  for (const auto& button : buttons) {
    mfc::CWnd* control = GetDlgItem(button.id);
    if (control == nullptr) continue;
    // Hiding the button also keeps the template's placeholder caption from being seen.
    if (button.text->empty()) control->ShowWindow(mfc::SW_HIDE);
    else control->SetWindowText(*button.text);
  }
  return true;
}

void MessageBox3Dlg::OnButton1() { Press(1); }
void MessageBox3Dlg::OnButton2() { Press(2); }
void MessageBox3Dlg::OnButton3() { Press(3); }

void MessageBox3Dlg::Press(int button) {
  // Stored before OnOK ends the dialog. All three buttons end it the same way, so this number is
  // what tells them apart.
  pressedButton = button;
  OnOK();
}

namespace {

// The box with its texts; the button number less `offset` (the hidden
// buttons on its left), or -1 without a press.
int RunMessageBox(const mirova_ustring& caption, const mirova_ustring& message, const mirova_ustring& text1,
                  const mirova_ustring& text2, const mirova_ustring& text3, int offset) {
  frontkit::ModuleStateSwitch moduleState;
  // Runs before the box is constructed, as the constructor already looks up the owner window.
  frontkit::EnsureDialogBackend();
  MessageBox3Dlg box(caption, message, text1, text2, text3);
  // Covers both a box that could not be run and one closed without a press.
  if (box.DoModal() == -1 || box.pressedButton < 1) return -1;
  return box.pressedButton - offset;
}

}  // namespace

int CustomMessageBox(const mirova_ustring& caption, const mirova_ustring& message, const mirova_ustring& text1,
                     const mirova_ustring& text2, const mirova_ustring& text3) {
  // No slots are taken off here, so the result is the slot number itself, even if one of the texts
  // is empty.
  return RunMessageBox(caption, message, text1, text2, text3, 0);
}

int CustomMessageBox(const mirova_ustring& caption, const mirova_ustring& message, const mirova_ustring& text1,
                     const mirova_ustring& text2) {
  // The texts go to slots 2 and 3; a press on the first gives 2 - 1 = 1.
  return RunMessageBox(caption, message, {}, text1, text2, 1);
}

int CustomMessageBox(const mirova_ustring& caption, const mirova_ustring& message, const mirova_ustring& text1) {
  // The single text goes to slot 3, and its press gives 3 - 2 = 1.
  return RunMessageBox(caption, message, {}, {}, text1, 2);
}

}  // namespace mirova::ui
