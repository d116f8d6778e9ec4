/*
 * Prepares toolbar pictures in four forms (small, large, and a disabled version of both) and
 * provides a toolbar that uses them and can lay its buttons out in a fixed number of columns. The
 * Add functions put a picture into the shared lists and remember its index by id, and
 * SetButtonsWithImages() looks the ids up, so pictures are added before the bars that show them. A
 * picture that cannot be made is replaced by the fallback. A column count above zero switches
 * size, placement and drawing to the grid; otherwise the base toolbar does the work.
 */
#include "ui/controls/tool_bar_wrapper.h"

#include <cairo.h>

#include <algorithm>

#include "common/serialization/archive.h"
#include "common/utils/color.h"
#include "common/utils/image/svg_icons.h"
#include "common/utils/image/win_bmp.h"
#include "common/utils/mfc/exceptions.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/resource_loader.h"

namespace mirova::controls {

using mfc::CMFCToolBar;

namespace {

// One map serves the whole program and is created on first use. SVG image ids and small resource
// ids share it as keys, so the two kinds must not use the same number for different pictures.
std::map<uint32_t, int>& ImageCache() {
  static std::map<uint32_t, int> cache;
  return cache;
}
// It stays at -1, meaning no picture, until SetFallbackImage() succeeds.
int& FallbackIndex() {
  static int fallback = -1;
  return fallback;
}

// Four prepared pictures made into surfaces and added to the four shared
// lists; the small list's index, or −1 when any is missing.
int AddFour(bmputils::CWinBmp* images[4]) {
  cairo_surface_t* surfaces[4] = {};
  bool complete = true;
  for (int i = 0; i < 4; ++i) {
    surfaces[i] = images[i]->IsValid() ? images[i]->CreateDIBSection() : nullptr;
    complete = complete && surfaces[i] != nullptr;
  }
  int index = -1;
  // Either all four pictures are added or none is. The lists therefore grow in step, and the small
  // list's index can stand for the other three.
  if (complete) {
    index = CMFCToolBar::GetImages().AddImage(surfaces[0]);
    CMFCToolBar::GetLargeImages().AddImage(surfaces[1]);
    CMFCToolBar::GetDisabledImages().AddImage(surfaces[2]);
    CMFCToolBar::GetLargeDisabledImages().AddImage(surfaces[3]);
  }
  for (cairo_surface_t* surface : surfaces)
    if (surface != nullptr) cairo_surface_destroy(surface);
  return index;
}

mfc::CSize SmallSize() { return CMFCToolBar::GetImages().GetImageSize(); }
mfc::CSize LargeSize() { return CMFCToolBar::GetLargeImages().GetImageSize(); }

}  // namespace

// Changes the image in place: blended onto the button face colour, or turned into its disabled
// look against that colour. It is then fitted to the size.
void PrepareToolbarImage(bmputils::CWinBmp& image, mfc::CSize size, bool blend) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const utils::CColor background(GetRValue(face), GetGValue(face), GetBValue(face), 255);
  if (blend)
    image.BlendIntoBackground(background);
  else
    image.MakeDisabled(background);
  const int w = image.GetWidth(), h = image.GetHeight();
  // Only an image smaller in both directions is centred: 16 by 16 in 24 by 24 lands at (4, 4). One
  // of 16 by 24 is stretched to 24 by 24 instead.
  if (w < size.cx && h < size.cy) {
    bmputils::CWinBmp canvas;
    canvas.CreateFilled(size.cx, size.cy, background);
    canvas.CompositeImage(image, (size.cx - w) / 2, (size.cy - h) / 2);
    image.CopyFrom(canvas);
  } else if (w != size.cx || h != size.cy) {
    image.Resize(size.cx, size.cy);
  }
}

int AddSvgImage(uint32_t imageId, const utils::mirova_ustring& svgPath, float scale) {
  auto& cache = ImageCache();
  // A known id returns at once, whatever path and scale are passed. Failures are not remembered,
  // so a later call with that id tries again.
  if (auto found = cache.find(imageId); found != cache.end()) return found->second;
  const mfc::CSize smallSize = SmallSize(), largeSize = LargeSize();
  bmputils::CWinBmp small, large;
  small.Create(smallSize.cx, smallSize.cy, imageutils::ImageRep::kRGBA);
  large.Create(largeSize.cx, largeSize.cy, imageutils::ImageRep::kRGBA);
  if (!imageutils::RasterizeSvgFileToImages(svgPath, 96.0f * scale, {&small, &large})) return FallbackIndex();
  // Flipping comes before the copies are taken, so the disabled versions get the same orientation.
  small.FlipVertical();
  large.FlipVertical();
  bmputils::CWinBmp copy, smallDisabled, largeDisabled;
  // The copy is taken before blending, because blending changes the image in place and the
  // disabled version has to start from the picture as it was drawn.
  if (copy.CopyFrom(small) && copy.IsValid()) {
    PrepareToolbarImage(small, smallSize, true);
    smallDisabled.CopyFrom(copy);
    PrepareToolbarImage(smallDisabled, smallSize, false);
  }
  if (copy.CopyFrom(large) && copy.IsValid()) {
    PrepareToolbarImage(large, largeSize, true);
    largeDisabled.CopyFrom(copy);
    PrepareToolbarImage(largeDisabled, largeSize, false);
  }
  bmputils::CWinBmp* four[4] = {&small, &large, &smallDisabled, &largeDisabled};
  const int index = AddFour(four);
  if (index < 0) return FallbackIndex();
  cache[imageId] = index;
  return index;
}

// Only the small id is the key, so on a repeat call the large id is not looked at.
int AddResourceImages(uint16_t smallId, uint16_t largeId, const utils::mirova_ustring& type) {
  auto& cache = ImageCache();
  if (auto found = cache.find(smallId); found != cache.end()) return found->second;
  bmputils::CWinBmp small, large, smallDisabled, largeDisabled;
  struct Step {
    bmputils::CWinBmp* image;
    uint16_t id;
    mfc::CSize size;
    bool blend;
  };
  // Both resources are loaded twice, since preparing an image changes it and the normal and
  // disabled forms need a fresh start.
  const Step steps[] = {{&small, smallId, SmallSize(), true},
                        {&large, largeId, LargeSize(), true},
                        {&smallDisabled, smallId, SmallSize(), false},
                        {&largeDisabled, largeId, LargeSize(), false}};
  for (const Step& step : steps) {
    if (!LoadImageResource(step.image, step.id, type) || !step.image->IsValid()) return FallbackIndex();
    PrepareToolbarImage(*step.image, step.size, step.blend);
  }
  bmputils::CWinBmp* four[4] = {&small, &large, &smallDisabled, &largeDisabled};
  const int index = AddFour(four);
  if (index < 0) return FallbackIndex();
  cache[smallId] = index;
  return index;
}

// Fills just the given list and keeps no record by id, so calling it twice adds the picture twice.
// Failure gives -1, not the fallback.
int AddImageFromResource(mfc::CMFCToolBarImages& list, uint16_t id, const utils::mirova_ustring& type,
                         mfc::CSize size, bool blend) {
  bmputils::CWinBmp image;
  if (!LoadImageResource(&image, id, type) || !image.IsValid()) return -1;
  PrepareToolbarImage(image, size, blend);
  cairo_surface_t* surface = image.CreateDIBSection();
  if (surface == nullptr) return -1;
  const int index = list.AddImage(surface);
  cairo_surface_destroy(surface);
  return index;
}

// When the picture cannot be made, AddSvgImage() returns the current fallback, so the earlier one
// stays in place.
void SetFallbackImage(uint32_t imageId, const utils::mirova_ustring& svgPath, float scale) {
  FallbackIndex() = AddSvgImage(imageId, svgPath, scale);
}

int GetFallbackImage() { return FallbackIndex(); }

int GetCachedImage(uint32_t imageId) { return ImageCache()[imageId]; }

// Forgets the indices only; the pictures stay in the shared lists.
void ResetToolbarImageCache() {
  ImageCache().clear();
  FallbackIndex() = -1;
}

MIROVA_IMPLEMENT_DYNCREATE(CToolBarWrapper, CMFCToolBar)

bool CToolBarWrapper::CreateBar(mfc::CWnd* parent, uint32_t id, const utils::mirova_ustring& name, uint32_t count,
                                const ToolBarButtonRecord* records) {
  m_nControlId = id;
  const uint32_t style = mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::CBRS_GRIPPER | mfc::CBRS_TOOLTIPS | mfc::CBRS_FLYBY |
                         mfc::CBRS_SIZE_DYNAMIC | GetAlignStyle();
  if (!CreateEx(parent, mfc::TBSTYLE_FLAT, style, mfc::CRect(1, 1, 1, 1), id)) return false;
  m_strBarName = name;
  SetWindowText(name);
  return SetButtonsWithImages(count, records);
}

bool CToolBarWrapper::SetButtonsWithImages(uint32_t count, const ToolBarButtonRecord* records) {
  // Null records mean an empty bar, whatever count says.
  if (records == nullptr) count = 0;
  m_buttons.clear();
  // The commands are kept in their original order because RestoreOriginalState() rebuilds the bar
  // from them.
  for (uint32_t i = 0; i < count; ++i) m_buttons.push_back(records[i].command);
  m_nButtonCount = count;
  // Separators have command 0 and get no picture. Entries from an earlier call stay in the map,
  // and ApplyCommandImages() passes over commands that are not on the bar.
  for (uint32_t i = 0; i < count; ++i)
    if (records[i].command != 0 && records[i].image > 0)
      m_commandImages[records[i].command] = GetCachedImage(static_cast<uint32_t>(records[i].image));
  SetButtons(m_buttons.data(), static_cast<int>(m_buttons.size()));
  // The buttons have to exist by now, since pictures are assigned through their index on the bar.
  ApplyCommandImages(true);
  return true;
}

void CToolBarWrapper::ApplyCommandImages(bool defaultTable) {
  for (const auto& [command, image] : m_commandImages) {
    const int index = CommandToIndex(command);
    if (index < 0) continue;
    // The map keeps the -1 itself, so a fallback set later is picked up the next time this runs.
    const int shown = image == -1 ? GetFallbackImage() : image;
    GetButton(index)->m_iImage = shown;
    if (defaultTable) SetDefaultCommandImage(command, shown);
  }
}

bool CToolBarWrapper::RestoreOriginalState() {
  if (!m_buttons.empty())
    SetButtons(m_buttons.data(), static_cast<int>(m_buttons.size()));
  else
    RemoveAllButtons();
  // Rebuilding the buttons means their pictures must be assigned again; the default table was
  // already filled when the bar was set up.
  ApplyCommandImages(false);
  RecalcBarPlacement();
  return true;
}

bool CToolBarWrapper::LoadState(const utils::mirova_ustring& profileName, int index, uint32_t id) {
  // The window text is put back afterwards, so a stored state cannot rename the bar.
  const utils::mirova_ustring text = GetWindowText();
  const bool loaded = CMFCToolBar::LoadState(profileName, index, id);
  SetWindowText(text);
  return loaded;
}

void CToolBarWrapper::Serialize(mfc::CArchive& archive) {
  CMFCToolBar::Serialize(archive);
  try {
    if (archive.IsStoring()) {
      archive << m_nColumns;
    } else {
      // Reading into a local leaves m_nColumns untouched if the read throws. The value comes after
      // the base toolbar's data, in the same order as it is written.
      int32_t columns = m_nColumns;
      archive >> columns;
      m_nColumns = columns;
      if (m_hWnd != nullptr) AdjustLayout();
    }
  } catch (mfc::CArchiveException* exception) {
    // A state stored before the bar had columns ends here: keep the ones it has.
    exception->Delete();
  }
}

// Zero or less turns the grid off. Before the window exists this only stores the number.
void CToolBarWrapper::SetColumns(int columns) {
  m_nColumns = columns;
  RecalcBarPlacement();
}

void CToolBarWrapper::ToggleVisible() { ShowPane(!IsWindowVisible(), false, true); }

void CToolBarWrapper::ShowBar(bool show) { ShowPane(show, false, true); }

void CToolBarWrapper::RecalcBarPlacement() {
  if (m_hWnd == nullptr) return;
  AdjustLayout();
  // The parent is redrawn because a bar that shrinks uncovers part of it.
  if (mfc::CWnd* parent = GetParent()) parent->Invalidate();
  UpdateWindow();
}

// Walks the visible buttons from left to right and gives one place for each, in button order. With
// 3 columns of 24 by 22 and five equal buttons, the fourth would reach 96, past the row width of
// 72, so it starts a second row at y 23; the size is 72 by 45.
std::vector<CToolBarWrapper::GridPlace> CToolBarWrapper::LayGrid(mfc::CSize* size) {
  const mfc::CSize slot(GetButtonSize().cx + GetExtraButtonSize().cx, GetButtonSize().cy + GetExtraButtonSize().cy);
  const int rowWidth = m_nColumns * slot.cx;
  std::vector<GridPlace> places;
  int x = 0, y = 1, rowHeight = 0, total = 0;
  bool firstRow = true, afterSeparator = false, anyPlaced = false;
  mfc::CSize previous;
  for (int i = 0; i < GetCount(); ++i) {
    mfc::CMFCToolBarButton* button = GetButton(i);
    if (!button->IsVisible()) continue;
    GridPlace place;
    mfc::CSize one;
    if (button->IsSeparator()) {
      const mfc::CSize measured = button->OnCalculateSize(nullptr, slot, false);
      // A separator in the first row, or straight after another one, gets an empty hidden place.
      // It still takes an entry, so that places and visible buttons stay matched.
      if (firstRow || afterSeparator) {
        place.hidden = true;
        place.rect = mfc::CRect(x, y, x, y);
        places.push_back(place);
        afterSeparator = true;
        continue;
      }
      // A separator is stretched over the columns. The change in size then starts a new row at it,
      // and another at the button that follows.
      one = mfc::CSize(measured.cx * m_nColumns, measured.cy);
    } else {
      one = button->OnCalculateSize(nullptr, slot, true);
    }
    // A button of a different size from the one before it also starts a row, so a row holds
    // buttons of one size. The first one placed cannot break a row.
    if (anyPlaced && (x + one.cx > rowWidth || one.cx != previous.cx || one.cy != previous.cy)) {
      total += rowHeight;
      y += rowHeight;
      x = 0;
      rowHeight = 0;
      firstRow = false;
    }
    place.rect = mfc::CRect(x, y, x + one.cx, y + one.cy);
    places.push_back(place);
    x += one.cx;
    rowHeight = std::max(rowHeight, one.cy);
    previous = one;
    anyPlaced = true;
    afterSeparator = button->IsSeparator();
  }
  // The extra 1 is the pixel left free above the first row, where y starts.
  if (size != nullptr) *size = mfc::CSize(rowWidth, total + rowHeight + 1);
  return places;
}

mfc::CSize CToolBarWrapper::CalcSize(bool vertical) {
  if (m_nColumns <= 0) return CMFCToolBar::CalcSize(vertical);
  mfc::CSize size;
  LayGrid(&size);
  return size;
}

void CToolBarWrapper::AdjustLocations() {
  if (m_nColumns <= 0) {
    for (int i = 0; i < GetCount(); ++i)
      if (GetButton(i)->IsHidden()) {
        // The grid may have hidden separators, so they are shown again before the base toolbar
        // places the buttons.
        GetButton(i)->SetHidden(false);
        GetButton(i)->OnShow(true);
      }
    CMFCToolBar::AdjustLocations();
    return;
  }
  const std::vector<GridPlace> places = LayGrid(nullptr);
  size_t next = 0;
  for (int i = 0; i < GetCount() && next < places.size(); ++i) {
    mfc::CMFCToolBarButton* button = GetButton(i);
    // LayGrid() passes over the same buttons with the same test. If the two differed, the places
    // would go to the wrong buttons.
    if (!button->IsVisible()) continue;
    const GridPlace& place = places[next++];
    // OnShow() is called only when the state changes, not on each layout.
    if (button->IsHidden() != place.hidden) {
      button->SetHidden(place.hidden);
      button->OnShow(!place.hidden);
    }
    button->SetRect(place.rect);
  }
}

void CToolBarWrapper::DrawButton(mfc::CDC* dc, mfc::CMFCToolBarButton* button, int index, bool highlight) {
  // Buttons hidden by the grid have an empty rectangle, so they are left out of the drawing.
  if (m_nColumns > 0 && (!button->IsVisible() || button->IsHidden())) return;
  CMFCToolBar::DrawButton(dc, button, index, highlight);
}

}  // namespace mirova::controls
