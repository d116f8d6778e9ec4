/*
 * Supplies cursors from three sources: the GTK theme, a resource module and picture files.
 * Pictures are decoded or rendered to an image, then turned into a GTK cursor with a scaled
 * hotspot. SVG pictures are drawn at the recorded cursor metrics, so InitViewerCursors has to run
 * before they are loaded.
 */
#include "viewer/app/viewer_cursors.h"

#include <vector>

#include "common/utils/image/image_rep.h"
#include "common/utils/resource_module.h"
#include "common/utils/system_info.h"
#include "ui/framework/window_backend.h"
#include "ui/gtk/gtk_cursors.h"
#include "viewer/app/svg_icons.h"

namespace {

// Borrowed, so the module must outlive its use here or be replaced with null first.
const mirova::utils::IResourceModule* g_cursorResources = nullptr;

mirova::gtk::RgbaImage ToRgba(const mirova::imageutils::ImageRep& image) {
  mirova::gtk::RgbaImage rgba;
  rgba.width = image.GetWidth();
  rgba.height = image.GetHeight();
  // Four bytes per pixel; widening before the multiplication keeps the product out of int range
  // limits.
  rgba.pixels.reserve(static_cast<size_t>(rgba.width) * static_cast<size_t>(rgba.height) * 4);
  for (int y = 0; y < rgba.height; ++y) {
    for (int x = 0; x < rgba.width; ++x) {
      const mirova::utils::CColor color = image.GetPixelColor(x, y);
      rgba.pixels.push_back(static_cast<uint8_t>(color.GetRed()));
      rgba.pixels.push_back(static_cast<uint8_t>(color.GetGreen()));
      rgba.pixels.push_back(static_cast<uint8_t>(color.GetBlue()));
      rgba.pixels.push_back(static_cast<uint8_t>(color.GetAlpha()));
    }
  }
  return rgba;
}

// The hotspot of the 32 by 32 design grid on the picture's real size.
HCURSOR MakeCursor(const mirova::imageutils::ImageRep& image, int32_t hotspotX, int32_t hotspotY) {
  if (!image.IsValid()) return nullptr;
  // Multiplying before dividing keeps the fraction: hotspot 5 on a 48-pixel picture gives 5 * 48 /
  // 32 = 7, whereas 48 / 32 first would truncate to 1 and give 5.
  return mirova::gtk::GtkCursors::CreateImageCursor(ToRgba(image), hotspotX * image.GetWidth() / 32,
                                                    hotspotY * image.GetHeight() / 32);
}

}  // namespace

const char* SystemCursorName(int32_t id) {
  switch (id) {
    case 32512: return "default";       // arrow
    case 32514: return "wait";
    case 32515: return "crosshair";
    case 32516: return "default";       // up arrow
    case 32640: return "move";          // size
    case 32641: return "default";       // icon
    case 32642: return "nwse-resize";
    case 32643: return "nesw-resize";
    case 32644: return "ew-resize";
    case 32645: return "ns-resize";
    case 32646: return "move";          // size all
    case 32648: return "not-allowed";
    case 32650: return "progress";      // app starting
    case 32651: return "help";
    // Null lets GetSystemCursor return null without asking the theme.
    default: return nullptr;
  }
}

bool ViewerCursorsWin::SetCursor(HCURSOR cursor) {
  mirova::mfc::IWindowBackend* backend = mirova::mfc::AfxGetWindowBackend();
  if (cursor == nullptr || backend == nullptr) return false;
  backend->SetCursor(cursor);
  return true;
}

HCURSOR ViewerCursorsWin::GetSystemCursor(int32_t id) {
  const char* name = SystemCursorName(id);
  return name != nullptr ? mirova::gtk::GtkCursors::LoadSystemCursor(name) : nullptr;
}

HCURSOR ViewerCursorsWin::GetDefaultCursor() { return mirova::gtk::GtkCursors::LoadSystemCursor("default"); }

HCURSOR ViewerCursorsWin::LoadTableCursor(const CursorEntry& entry) {
  if (g_cursorResources != nullptr) {
    std::vector<uint8_t> bytes;
    mirova::imageutils::ImageRep picture;
    // Numeric ids are looked up in "#" form, so id 105 becomes "#105". A failed lookup or decode
    // falls through to the SVG picture.
    if (g_cursorResources->FindResource(mirova::utils::mirova_ustring("#" + std::to_string(entry.id)), u"CURSOR",
                                        bytes) &&
        picture.LoadFromBytes(bytes.data(), bytes.size())) {
      picture.ConvertToRGBA();
      if (HCURSOR cursor = MakeCursor(picture, entry.hotspotX, entry.hotspotY)) return cursor;
    }
  }
  int32_t width = 0;
  int32_t height = 0;
  int32_t dpi = 0;
  GetCursorMetrics(width, height, dpi);
  mirova::imageutils::ImageRep picture;
  if (!LoadSvgCursorImage(mirova::utils::mirova_ustring(entry.name + ".svg"), width, height, dpi, picture)) {
    return nullptr;
  }
  return MakeCursor(picture, entry.hotspotX, entry.hotspotY);
}

int32_t ViewerCursorsWin::RegisterCursorFile(const mirova::utils::mirova_ustring& path, int32_t hotspotX,
                                             int32_t hotspotY) {
  mirova::imageutils::ImageRep picture;
  // The length test comes first so that a path shorter than the extension is never treated as SVG;
  // the comparison ignores case, so ".SVG" matches too.
  const bool svg = path.size() >= 4 && path.Right(4).CompareNoCase(u".svg") == 0;
  bool loaded = false;
  if (svg) {
    int32_t width = 0;
    int32_t height = 0;
    int32_t dpi = 0;
    GetCursorMetrics(width, height, dpi);
    loaded = RenderSvgFile(path, width, height, dpi, picture);
  } else {
    // The picture keeps its own size here, but its hotspot is still read on the 32-unit grid: 10
    // on a 64-pixel picture lands at 20.
    loaded = picture.LoadFromFile(path) && picture.ConvertToRGBA();
  }
  HCURSOR cursor = loaded ? MakeCursor(picture, hotspotX, hotspotY) : nullptr;
  // Only a cursor that was really made is registered, with the hotspot as given, not scaled; a
  // failed load or conversion yields 0.
  return cursor != nullptr ? AddCustomCursor(path, hotspotX, hotspotY, cursor) : 0;
}

void ViewerCursorsWin::SetResourceModule(const mirova::utils::IResourceModule* module) { g_cursorResources = module; }

void InitViewerCursors() {
  // Static because SetCursorImpl is handed its address, which must stay valid after this function
  // returns. A second call installs the same object again.
  static ViewerCursorsWin cursors;
  SetCursorImpl(&cursors);
  const int32_t size = mirova::gtk::GtkCursors::DefaultCursorSize();
  SetCursorMetrics(size, size, mirova::utils::GetScreenDpi());
}
