// Toolbars declared as command and image pairs, with one shared rendering of each image id and an optional grid of columns kept with the bar's state.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/mfc_tool_bar.h"

namespace mirova::bmputils {
class CWinBmp;
}

namespace mirova::controls {

struct ToolBarButtonRecord {
  uint32_t command = 0;  // 0: a separator
  int32_t image = 0;     // image id; 0 or less: the framework's own image
};

// The bar binds each command to the image registered under its image id
// (shared by all bars, see AddSvgImage). With columns > 0 the buttons sit
// in a grid of that many button widths per row; the columns travel with the
// bar's stored state.
class CToolBarWrapper : public mfc::CMFCToolBar {
  MIROVA_DECLARE_DYNCREATE(CToolBarWrapper)
 public:
  CToolBarWrapper() = default;

  bool CreateBar(mfc::CWnd* parent, uint32_t id, const utils::mirova_ustring& name, uint32_t count,
                 const ToolBarButtonRecord* records);
  bool SetButtonsWithImages(uint32_t count, const ToolBarButtonRecord* records);
  bool RestoreOriginalState() override;
  // The loaded state never renames the bar.
  bool LoadState(const utils::mirova_ustring& profileName = {}, int index = -1, uint32_t id = 0xFFFFFFFF) override;
  // The framework's part, then the columns (32 bits); an archive error in the
  // columns is swallowed and leaves them as they were.
  void Serialize(mfc::CArchive& archive) override;
  void SetColumns(int columns);
  int GetColumns() const { return m_nColumns; }
  void ToggleVisible();
  void ShowBar(bool show);
  void RecalcBarPlacement();

  mfc::CSize CalcSize(bool vertical) override;
  void AdjustLocations() override;
  void DrawButton(mfc::CDC* dc, mfc::CMFCToolBarButton* button, int index, bool highlight) override;

  const utils::mirova_ustring& GetBarName() const { return m_strBarName; }
  const std::map<uint32_t, int32_t>& GetCommandImages() const { return m_commandImages; }

 protected:
  // The dock side the bar is made with.
  virtual uint32_t GetAlignStyle() const { return mfc::CBRS_TOP; }

 private:
  struct GridPlace {
    mfc::CRect rect;
    bool hidden = false;
  };
  // The grid walk: each button's place (visible buttons only) and the bar's size.
  std::vector<GridPlace> LayGrid(mfc::CSize* size);
  void ApplyCommandImages(bool defaultTable);

  utils::mirova_ustring m_strBarName = u"ToolBar";
  uint32_t m_nControlId = 0;
  uint32_t m_nButtonCount = 0;
  int32_t m_nColumns = 0;
  std::vector<uint32_t> m_buttons;
  std::map<uint32_t, int32_t> m_commandImages;
};

// The shared image service: each image id is rendered once into the four
// shared lists (small, large, small disabled, large disabled) at the lists'
// sizes; the index is the small list's. Failures answer the fallback index
// (−1 until SetFallbackImage).
int AddSvgImage(uint32_t imageId, const utils::mirova_ustring& svgPath, float scale);
int AddResourceImages(uint16_t smallId, uint16_t largeId, const utils::mirova_ustring& type);
// One resource image, prepared, into the list; −1 on failure.
int AddImageFromResource(mfc::CMFCToolBarImages& list, uint16_t id, const utils::mirova_ustring& type,
                         mfc::CSize size, bool blend);
void SetFallbackImage(uint32_t imageId, const utils::mirova_ustring& svgPath, float scale);
int GetFallbackImage();
// The cached index; an unknown id is entered as 0.
int GetCachedImage(uint32_t imageId);
// Forgets the cache and the fallback (the lists are the framework's).
void ResetToolbarImageCache();
// Blended into the button face (or given the disabled look against it),
// then centred on a face-coloured image of the size when smaller both ways,
// else scaled to it.
void PrepareToolbarImage(bmputils::CWinBmp& image, mfc::CSize size, bool blend);

}  // namespace mirova::controls
