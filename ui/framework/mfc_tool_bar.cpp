/*
 * Owns a tool bar's buttons, lays them out in a row or column, paints them, and keeps them in the
 * application profile. Layout runs in two passes with the same measurements: CalcSize finds the
 * bar's size, then AdjustLocations gives each visible button its rectangle, which painting relies
 * on. Buttons may be added before the window exists; they learn their parent when CreateEx
 * succeeds. Saving and loading both go through Serialize, with the archive's bytes kept as hex
 * text. Picture lists, command images and the list of live bars are shared between bars.
 */
#include "ui/framework/mfc_tool_bar.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/win_app.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

namespace {
// The cell offered to each button; a button may answer with another size in OnCalculateSize.
CSize Slot(CSize button, CSize extra) { return {button.cx + extra.cx, button.cy + extra.cy}; }
}  // namespace

CMFCToolBarImages::~CMFCToolBarImages() { Clear(); }

int CMFCToolBarImages::AddImage(cairo_surface_t* image) {
  if (image == nullptr) return -1;
  // Takes a reference of its own, so the caller still has to release the one it holds. Clear gives
  // this one back.
  images_.push_back(cairo_surface_reference(image));
  return GetCount() - 1;
}

// The pointer is borrowed: a caller that needs it beyond Clear must take its own reference.
cairo_surface_t* CMFCToolBarImages::GetImage(int index) const {
  return index >= 0 && index < GetCount() ? images_[static_cast<size_t>(index)] : nullptr;
}

void CMFCToolBarImages::Clear() {
  for (cairo_surface_t* image : images_) cairo_surface_destroy(image);
  images_.clear();
}

// Supplies the runtime class through which InsertButton and the archive create buttons.
MIROVA_IMPLEMENT_SERIAL(CMFCToolBarButton, CObject, 1)

CMFCToolBarButton::CMFCToolBarButton(uint32_t id, int image, const utils::mirova_ustring& text)
    : m_nID(id), m_iImage(image), m_strText(text) {}

// Copies what the button is, not where it is: the rectangle and parent window stay those of the
// target.
void CMFCToolBarButton::CopyFrom(const CMFCToolBarButton& source) {
  m_nID = source.m_nID;
  m_nStyle = source.m_nStyle;
  m_iImage = source.m_iImage;
  m_strText = source.m_strText;
  m_bVisible = source.m_bVisible;
}

// Both branches must list the fields in the same order, or saved bars can no longer be read. The
// image index travels as int32_t to fix its stored width.
void CMFCToolBarButton::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive << m_nID << m_nStyle << static_cast<int32_t>(m_iImage) << m_strText << m_bVisible;
  } else {
    int32_t image = 0;
    archive >> m_nID >> m_nStyle >> image >> m_strText >> m_bVisible;
    m_iImage = image;
  }
}

void CMFCToolBarButton::OnDraw(CDC*, const CRect&, bool, bool, bool) {}

CSize CMFCToolBarButton::OnCalculateSize(CDC*, const CSize& defaultSize, bool horizontal) {
  // A separator is kSeparatorWidth long along the bar and fills the slot across it.
  if (IsSeparator()) return horizontal ? CSize(kSeparatorWidth, defaultSize.cy) : CSize(defaultSize.cx, kSeparatorWidth);
  return defaultSize;
}

void CMFCToolBarButton::OnChangeParentWnd(CWnd* parent) { m_pWndParent = parent; }

void CMFCToolBarButton::EnableWindow(bool enable) {
  // Only a button that carries a control window has anything to enable; for the others this does
  // nothing.
  if (HWND window = GetHwnd()) {
    if (CWnd* control = CWnd::FromHandle(window)) control->EnableWindow(enable);
  }
}

void CMFCToolBarButton::SetRect(const CRect& rect) {
  m_rect = rect;
  // Called after the rectangle is stored, so OnMove can already read the new place.
  OnMove();
}

MIROVA_IMPLEMENT_DYNCREATE(CMFCToolBar, CWnd)

CMFCToolBarImages CMFCToolBar::images_[4];

// Joins the list that GetCommandButtons searches; the destructor must take the bar out again, or
// the list would keep a dangling pointer.
CMFCToolBar::CMFCToolBar() { bars_.push_back(this); }

CMFCToolBar::~CMFCToolBar() {
  RemoveAllButtons();
  bars_.erase(std::remove(bars_.begin(), bars_.end(), this), bars_.end());
}

bool CMFCToolBar::CreateEx(CWnd* parent, uint32_t, uint32_t style, const CRect& borders, uint32_t id) {
  // The bar's own bits (the gripper shares its bit with WS_BORDER) stay off the window.
  constexpr uint32_t kBarBits = 0x0040FFFF;
  // Style 0x50402034 splits into 0x00402034 for the bar and 0x50000000 for the window.
  barStyle_ = style & kBarBits;
  borders_ = borders;
  const uint32_t windowStyle = (style & ~kBarBits) | WS_CHILD;
  // The one-pixel size is a placeholder until AdjustLayout measures the buttons.
  if (!CWnd::CreateEx(0, {}, windowStyle, CRect(0, 0, 1, 1), parent, id)) return false;
  // Buttons added before the window existed were passed over by Adopt and get their parent here.
  for (CMFCToolBarButton* button : buttons_) button->OnChangeParentWnd(this);
  return true;
}

void CMFCToolBar::Adopt(CMFCToolBarButton* button) {
  if (m_hWnd != nullptr) button->OnChangeParentWnd(this);
}

bool CMFCToolBar::SetButtons(const uint32_t* ids, int count) {
  if (count < 0 || (ids == nullptr && count > 0)) return false;
  RemoveAllButtons();
  for (int i = 0; i < count; ++i) {
    // Id 0 stands for a separator, which has no picture; other ids take the command's default
    // image, or -1 if none is set.
    auto* button = new CMFCToolBarButton(ids[i], ids[i] != 0 ? GetDefaultCommandImage(ids[i]) : -1);
    if (ids[i] == 0) button->m_nStyle = TBBS_SEPARATOR;
    buttons_.push_back(button);
    Adopt(button);
  }
  if (m_hWnd != nullptr) AdjustLayout();
  return true;
}

// Inserts a copy and leaves the argument with the caller. The copy is made through the runtime
// class, so a derived button keeps its type. No layout runs here; the caller does that once its
// changes are done.
int CMFCToolBar::InsertButton(const CMFCToolBarButton& button, int index) {
  CObject* object = button.GetRuntimeClass()->CreateObject();
  auto* copy = DynamicDowncast<CMFCToolBarButton>(object);
  // The class cannot be created dynamically or is not a button; the bar stays as it was.
  if (copy == nullptr) {
    delete object;
    return -1;
  }
  copy->CopyFrom(button);
  // An index outside the bar appends: -1 or 9 in a bar of four both become 4.
  if (index < 0 || index > GetCount()) index = GetCount();
  buttons_.insert(buttons_.begin() + index, copy);
  Adopt(copy);
  return index;
}

int CMFCToolBar::ReplaceButton(uint32_t id, const CMFCToolBarButton& button) {
  int replaced = 0;
  for (int i = 0; i < GetCount(); ++i) {
    if (buttons_[static_cast<size_t>(i)]->m_nID != id) continue;
    CMFCToolBarButton* old = buttons_[static_cast<size_t>(i)];
    // The old button leaves the list but stays alive until its successor is in, so a failed insert
    // can put it back. One out and one in keeps the other indices unchanged, and the loop moves
    // past the new button even if it has the same id.
    buttons_.erase(buttons_.begin() + i);
    if (InsertButton(button, i) < 0) {
      buttons_.insert(buttons_.begin() + i, old);
      continue;
    }
    old->OnChangeParentWnd(nullptr);
    delete old;
    ++replaced;
  }
  if (replaced > 0 && m_hWnd != nullptr) AdjustLayout();
  return replaced;
}

void CMFCToolBar::RemoveAllButtons() {
  std::vector<CMFCToolBarButton*> buttons;
  // The bar is emptied before any button is told or deleted, so code that looks at the bar from
  // OnChangeParentWnd finds no half-removed buttons.
  buttons.swap(buttons_);
  for (CMFCToolBarButton* button : buttons) {
    button->OnChangeParentWnd(nullptr);
    delete button;
  }
}

CMFCToolBarButton* CMFCToolBar::GetButton(int index) const {
  return index >= 0 && index < GetCount() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

// Returns the first match only; separators made by SetButtons share id 0.
int CMFCToolBar::CommandToIndex(uint32_t id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (buttons_[static_cast<size_t>(i)]->m_nID == id) return i;
  return -1;
}

// Searches every live bar, not just one. The pointers still belong to their bars and go stale when
// a button is removed or replaced.
std::vector<CMFCToolBarButton*> CMFCToolBar::GetCommandButtons(uint32_t id) {
  std::vector<CMFCToolBarButton*> found;
  for (CMFCToolBar* bar : bars_)
    for (CMFCToolBarButton* button : bar->buttons_)
      if (button->m_nID == id) found.push_back(button);
  return found;
}

CSize CMFCToolBar::GetButtonSize() const { return largeIcons_ ? largeButtonSize_ : buttonSize_; }
CSize CMFCToolBar::GetImageSize() const { return largeIcons_ ? largeImageSize_ : imageSize_; }

void CMFCToolBar::SetSizes(CSize button, CSize image) {
  buttonSize_ = button;
  imageSize_ = image;
  // Lists 0 and 2 hold the normal size, 1 and 3 the large one. Bars are not laid out again here.
  images_[0].SetImageSize(image);
  images_[2].SetImageSize(image);
}

void CMFCToolBar::SetLargeSizes(CSize button, CSize image) {
  largeButtonSize_ = button;
  largeImageSize_ = image;
  images_[1].SetImageSize(image);
  images_[3].SetImageSize(image);
}

int CMFCToolBar::GetDefaultCommandImage(uint32_t id) {
  auto found = commandImages_.find(id);
  return found != commandImages_.end() ? found->second : -1;
}

// Empties the shared lists but leaves bars and their buttons alone, so image indices held by
// buttons may no longer find a picture.
void CMFCToolBar::ResetShared() {
  for (CMFCToolBarImages& list : images_) list.Clear();
  commandImages_.clear();
  protected_.clear();
}

// Adds up lengths along the bar and takes the largest size across it. Three 24 by 22 buttons in a
// horizontal bar with borders of 1 need 74 by 24.
CSize CMFCToolBar::CalcSize(bool vertical) {
  const CSize slot = Slot(GetButtonSize(), GetExtraButtonSize());
  CSize size(0, 0);
  for (CMFCToolBarButton* button : buttons_) {
    if (!button->IsVisible()) continue;
    const CSize one = button->OnCalculateSize(nullptr, slot, !vertical);
    if (vertical) {
      size.cx = std::max(size.cx, one.cx);
      size.cy += one.cy;
    } else {
      size.cx += one.cx;
      size.cy = std::max(size.cy, one.cy);
    }
  }
  return {size.cx + borders_.left + borders_.right, size.cy + borders_.top + borders_.bottom};
}

// Must measure just as CalcSize does, or buttons would end up outside the window. Hidden buttons
// take no room and keep their old rectangle.
void CMFCToolBar::AdjustLocations() {
  const CSize slot = Slot(GetButtonSize(), GetExtraButtonSize());
  const bool horizontal = IsHorizontal();
  int x = borders_.left, y = borders_.top;
  for (CMFCToolBarButton* button : buttons_) {
    if (!button->IsVisible()) continue;
    const CSize one = button->OnCalculateSize(nullptr, slot, horizontal);
    // With a left border of 1 and buttons 24 wide, the first spans 1 to 25 and the second 25 to
    // 49.
    button->SetRect(CRect(x, y, x + one.cx, y + one.cy));
    (horizontal ? x : y) += horizontal ? one.cx : one.cy;
  }
}

void CMFCToolBar::DrawButton(CDC* dc, CMFCToolBarButton* button, int, bool highlight) {
  button->OnDraw(dc, button->Rect(), IsHorizontal(), IsCustomizeMode(), highlight);
}

void CMFCToolBar::Paint(CDC* dc) {
  CRect clip;
  // Without a device there is no clip box, and all visible buttons go to DrawButton.
  if (dc != nullptr) dc->GetClipBox(&clip);
  for (int i = 0; i < GetCount(); ++i) {
    CMFCToolBarButton* button = buttons_[static_cast<size_t>(i)];
    if (!button->IsVisible()) continue;
    const CRect& r = button->Rect();
    // Right and bottom edges are exclusive, so a button that merely touches the clip box is
    // skipped.
    if (dc != nullptr && (r.right <= clip.left || r.left >= clip.right || r.bottom <= clip.top || r.top >= clip.bottom))
      continue;
    DrawButton(dc, button, i, false);
  }
}

void CMFCToolBar::OnPaint() {
  CRect client;
  GetClientRect(&client);
  CDC dc(this, client);
  if (IWindowBackend* backend = AfxGetWindowBackend()) dc.SetCairoContext(backend->GetPaintContext(m_hWnd));
  Paint(&dc);
  ValidateRect(nullptr);
}

void CMFCToolBar::AdjustLayout() {
  if (m_hWnd == nullptr) return;
  const CSize size = CalcSize(!IsHorizontal());
  CRect rect;
  GetWindowRect(&rect);
  // GetWindowRect answers in screen coordinates, while a child window is moved in those of its
  // parent.
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
  if (rect.Width() != size.cx || rect.Height() != size.cy)
    MoveWindow(CRect(rect.left, rect.top, rect.left + size.cx, rect.top + size.cy));
  // Needed even when the size stayed the same, because then no OnSize comes to place the buttons.
  AdjustLocations();
  Invalidate();
}

void CMFCToolBar::OnSize(uint32_t type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // Only places the buttons; calling AdjustLayout here would resize the window from within its own
  // resize.
  AdjustLocations();
}

void CMFCToolBar::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    archive << static_cast<uint32_t>(buttons_.size());
    for (CMFCToolBarButton* button : buttons_) archive.WriteObject(button);
    return;
  }
  uint32_t count = 0;
  archive >> count;
  // Every button takes at least a class reference.
  archive.CheckAvailable(count, 2);
  // Buttons collect here until all have been read. If the archive throws midway, they are freed
  // and the bar keeps its present ones.
  std::vector<std::unique_ptr<CMFCToolBarButton>> loaded;
  for (uint32_t i = 0; i < count; ++i) {
    CObject* object = archive.ReadObject(CMFCToolBarButton::GetThisClass());
    if (object == nullptr) AfxThrowArchiveException(CArchiveException::badClass);
    loaded.emplace_back(static_cast<CMFCToolBarButton*>(object));
  }
  RemoveAllButtons();
  for (auto& button : loaded) {
    // Ownership passes from the smart pointer to the bar's raw list, which RemoveAllButtons
    // deletes.
    buttons_.push_back(button.release());
    Adopt(buttons_.back());
  }
  if (m_hWnd != nullptr) AdjustLayout();
}

utils::mirova_ustring CMFCToolBar::StateSection(const utils::mirova_ustring& profileName, uint32_t id) const {
  utils::mirova_ustring section = profileName;
  section += u"-ToolBar-";
  // Profile name Main with id 7 gives Main-ToolBar-7; 0xFFFFFFFF means the bar's own control id.
  section += utils::mirova_ustring(std::to_string(id == 0xFFFFFFFF ? GetDlgCtrlID() : id));
  return section;
}

bool CMFCToolBar::SaveState(const utils::mirova_ustring& profileName, int, uint32_t id) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return false;
  CMemFile file;
  {
    // The archive is closed and gone before the buffer is read, so all buffered bytes have reached
    // the file.
    CArchive archive(&file, CArchive::store);
    Serialize(archive);
    archive.Close();
  }
  const uint64_t size = file.GetLength();
  const uint8_t* bytes = file.GetBuffer();
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (uint64_t i = 0; i < size; ++i) {
    // High digit first, as LoadState expects: byte 0x3F becomes 3F.
    hex.push_back(kHex[bytes[i] >> 4]);
    hex.push_back(kHex[bytes[i] & 15]);
  }
  const utils::mirova_ustring section = StateSection(profileName, id);
  // A bar without a window is saved as hidden.
  const bool visible = m_hWnd != nullptr && IsWindowVisible();
  return app->WriteProfileString(section, u"Buttons", utils::mirova_ustring(hex)) &&
         app->WriteProfileInt(section, u"Visible", visible ? 1 : 0);
}

bool CMFCToolBar::LoadState(const utils::mirova_ustring& profileName, int, uint32_t id) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return false;
  const utils::mirova_ustring section = StateSection(profileName, id);
  // Whether the bar was shown holds even when its buttons cannot be read.
  const int visible = app->GetProfileInt(section, u"Visible", -1);
  // The default -1 means nothing was saved, and the bar's visibility is then left alone.
  if (m_hWnd != nullptr && (visible == 0 || visible == 1)) ShowPane(visible == 1, false, false);
  const std::string hex = app->GetProfileString(section, u"Buttons", {}).ToUtf8();
  // Even an empty bar saves its button count, so empty text means no saved state. An odd length
  // cannot be whole bytes.
  if (hex.empty() || hex.size() % 2 != 0) return false;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    // Expects upper case, hence the toupper below: 3f becomes 3 * 16 + 15 = 63.
    auto digit = [](char c) { return c >= 'A' ? c - 'A' + 10 : c - '0'; };
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
      return false;
    bytes.push_back(static_cast<uint8_t>(digit(static_cast<char>(std::toupper(hex[i]))) << 4 |
                                         digit(static_cast<char>(std::toupper(hex[i + 1])))));
  }
  CMemFile file(bytes.data(), bytes.size(), 0);
  CArchive archive(&file, CArchive::load);
  try {
    Serialize(archive);
  } catch (CException* exception) {
    // Unreadable data ends here with the previous buttons still in place, though the visibility
    // above has already been applied.
    exception->Delete();
    archive.Abort();
    return false;
  }
  archive.Close();
  return true;
}

// Only shows or hides the window; the other two arguments are ignored.
void CMFCToolBar::ShowPane(bool show, bool, bool) { ShowWindow(show ? SW_SHOW : SW_HIDE); }

}  // namespace mirova::mfc
