// What the viewer's print dialog decides, without its window: the printed
// size in the user's units, the true scale of a parallel view along an axis
// or isometric, the sheets the area tiles into, the scene range, and which
// controls are enabled. It edits the current print options while the user
// types and keeps the units and the size in the preferences.
#pragma once

#include <cstdint>
#include <map>

#include "common/utils/ustring.h"

class CRenderPrintView;
class CVellomarModel;
class CCamera;

class PrintDialogController {
 public:
  // The program's controls of the dialog.
  enum ControlId : uint32_t {
    kAllTiles = 1056,
    kTilePages = 1058,
    kSceneFrom = 1155,
    kSceneTo = 1156,
    kTileFrom = 1157,
    kTileTo = 1158,
    kCurrentView = 1257,
    kScenes = 1258,
    kHighAccuracy = 1261,
    kWidthLabel = 1266,
    kHeightLabel = 1267,
    kPrintoutLabel = 1268,
    kModelLabel = 1269,
    kSectionSlice = 1274,
    kModelExtents = 1275,
    kQuality = 1276,
    kQualityLabel = 1277,
    kScaleLabel = 1278,
    kPageSizeLabel = 1279,
    kWidth = 2328,
    kHeight = 2329,
    kHeightUnit = 2398,
    kWidthUnit = 2399,
    kPrintout = 2450,
    kModel = 2451,
    kPrintoutUnit = 2452,
    kModelUnit = 2453,
    kFitToPage = 2455,
  };
  // Inches per unit of the lists' entries: inches, feet, mm, cm, m.
  static constexpr int kUnitCount = 5;
  static constexpr double kUnitFactors[kUnitCount] = {1.0, 12.0, 0.03937007874015748, 0.39370078740157477,
                                                      39.37007874015748};
  static constexpr double kIsometricAdjustment = 1.2247448714;

  // The set-up: scenes, section plane and true scale from the model and the
  // view's camera; units and size from the preferences.
  PrintDialogController(CRenderPrintView* printView, CVellomarModel* model, const CCamera& camera);

  // The dialog's first showing; answers the title ("Print Preview" for a preview, else empty).
  mirova::utils::mirova_ustring InitDialog();
  // After every change; nothing while it runs or without a print view.
  void Update();

  // --- the user's doing ---------------------------------------------------------
  // An edit's text as typed; its kill-focus handling follows separately.
  void SetText(uint32_t id, const mirova::utils::mirova_ustring& text) { texts_[id] = text; }
  void KillFocus(uint32_t id);
  void SelectUnit(uint32_t listId, int index);
  void SelectQuality(int index);
  void Click(uint32_t id, bool checked = true);
  // The scene range when the dialog closes with OK: false (with the
  // message shown) keeps it open.
  bool ValidateSceneRange();

  // --- what the dialog shows ------------------------------------------------------
  mirova::utils::mirova_ustring GetText(uint32_t id) const;
  bool IsEnabled(uint32_t id) const;
  bool GetCheck(uint32_t id) const;
  int GetUnit(uint32_t listId) const;

  // --- members ------------------------------------------------------------------------
  int32_t m_nTileFrom = 0;
  int32_t m_nTileTo = 0;
  int32_t m_nPrintWhat = 0;
  int32_t m_nSceneFrom = 1;
  int32_t m_nSceneTo = 1;
  CRenderPrintView* m_pPrintView;
  bool m_bHasSectionPlane = false;
  bool m_bPreview = false;
  uint32_t m_nPrintoutUnit = 0;
  uint32_t m_nModelUnit = 0;
  uint32_t m_nWidthUnit = 0;
  uint32_t m_nHeightUnit = 0;
  bool m_bTrueScale = false;
  bool m_bSectionFacesCamera = false;
  double m_dWidth = 0.0;
  double m_dHeight = 0.0;
  bool m_bNoScenes = false;
  double m_dFitScale = 1.0;
  double m_dAspect = 1.0;
  int32_t m_nSceneCount = 1;

 private:
  // From the print view: the area's shape (1 for an area without size) and its model size.
  void ReadArea(double& width, double& height);
  double Aspect();
  void PaperSize(double& width, double& height);
  mirova::utils::mirova_ustring FormatLength(double inches, uint32_t unit) const;
  // False for text that does not parse or a length not above 0.001.
  bool ParseLength(uint32_t id, uint32_t unit, double& inches) const;
  // Width and height from the printout and model lengths and the area.
  void SizeFromScale();
  void StoreSize();
  void StoreUnits();
  void Enable(uint32_t id, bool on) { enabled_[id] = on; }

  CVellomarModel* model_;
  int32_t precision_ = 4;
  int quality_ = 0;
  std::map<uint32_t, mirova::utils::mirova_ustring> texts_;
  std::map<uint32_t, bool> enabled_;
  std::map<uint32_t, bool> checks_;
};
