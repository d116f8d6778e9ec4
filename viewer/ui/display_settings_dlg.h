// The Display Settings tray panel: shows the current model's face style,
// edge effects, edge colour and face options, writes every change straight
// into the model's rendering options and follows changes made elsewhere
// while it is shown.
#pragma once

#include <cstdint>

#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "ui/framework/controls.h"
#include "viewer/app/svg_button.h"
#include "viewer/ui/details_button.h"
#include "viewer/ui/panel_content.h"

namespace mirova::mfc {
class CMenu;
}

namespace mirova::viewer {

class CDisplaySettingsDlg : public CPanelContent, public mirova::IObserver {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 365;
  // Face style buttons.
  static constexpr uint32_t kXray = 1008;
  static constexpr uint32_t kBackEdges = 1013;
  static constexpr uint32_t kWireframe = 1005;
  static constexpr uint32_t kHiddenLine = 1006;
  static constexpr uint32_t kShaded = 1007;
  static constexpr uint32_t kTextures = 1027;
  static constexpr uint32_t kMonochrome = 1287;
  static constexpr uint32_t kDetails = 1306;
  // Edge effects.
  static constexpr uint32_t kEdges = 1327;
  static constexpr uint32_t kProfiles = 1031;
  static constexpr uint32_t kProfileWidth = 1033;
  static constexpr uint32_t kDepthCue = 1043;
  static constexpr uint32_t kDepthCueWidth = 1040;
  static constexpr uint32_t kExtension = 1030;
  static constexpr uint32_t kExtensionLength = 1032;
  static constexpr uint32_t kEndpoints = 1041;
  static constexpr uint32_t kEndpointLength = 1028;
  static constexpr uint32_t kJitter = 1009;
  static constexpr uint32_t kDashes = 3296;
  // The short form ends at this hidden separator's bottom.
  static constexpr uint32_t kShortFormEnd = 1310;
  static constexpr uint32_t kEdgeColor = 1311;
  static constexpr uint32_t kSunShading = 1313;
  static constexpr uint32_t kTransparency = 1316;
  static constexpr uint32_t kQuality = 1312;
  static constexpr uint32_t kStyleSeparator = 1174;
  static constexpr uint32_t kFacesSeparator = 1175;
  // Debug popup menu commands.
  static constexpr uint32_t kHideSoftEdges = 1284;
  static constexpr uint32_t kAverageNormals = 1288;

  // Face styles.
  static constexpr int kStyleWireframe = 0;
  static constexpr int kStyleHiddenLine = 1;
  static constexpr int kStyleShaded = 2;
  static constexpr int kStyleMonochrome = 3;

  CDisplaySettingsDlg();
  ~CDisplaySettingsDlg() override;

  // CPanelContent
  void GetTitle(utils::mirova_ustring& title) const override;
  void OnPanelShown() override;
  void OnPanelHidden() override;
  void UpdatePanel() override;
  utils::mirova_ustring GetToolTipText(uint32_t controlId) const override;
  int GetPanelHeight(bool expanded) const override;
  bool OnInitDialog() override;
  // Enter commits the pending boxes, Escape takes them back; the panel stays.
  void OnOK() override;
  void OnCancel() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;

  // IObserver
  void OnNotification(const char* name, void* data) override;

  // Nothing without a current model with rendering options.
  void UpdateFromOptions();
  void RefreshStyleButtons();
  // The debug menu's items, checked by the current options' flags; false
  // (the menu left empty) without options.
  bool BuildDebugMenu(mfc::CMenu& menu) const;

  // What the panel holds, for its owner and tests.
  int GetFaceStyle() const { return faceStyle_; }
  bool IsTextured() const { return textured_ != 0; }
  int GetEdgeColorMode() const { return edgeColorMode_; }
  int GetQuality() const { return quality_; }
  bool IsBoxPending(uint32_t boxId) const;
  CSVGFlatButton* GetStyleButton(uint32_t id);
  CDetailsButton& GetDetailsButton() { return detailsButton_; }

  // User actions.
  void OnWireframe();
  void OnHiddenLine();
  void OnShaded();
  void OnTextures();
  void OnMonochrome();
  void OnXray();
  void OnBackEdges();
  void OnEdgeCheck(uint32_t id);
  void OnSunShading();
  void OnTransparency();
  void OnEdgeColorChange();
  void OnQualityChange();
  void OnDetails();
  void OnBoxChange(uint32_t id);
  void OnBoxKillFocus(uint32_t id);

 protected:
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnRButtonUp(uint32_t flags, mfc::CPoint point) override;

 private:
  void OnRenderingOptionsChange(int32_t code);
  void SetFaceStyleOption(int32_t renderMode, int texture);
  void EnableDependentControls();
  void TransferToControls();
  void SelectEdgeColorItem();
  void SelectQualityItem();
  void SetBoxText(uint32_t boxId, int value);
  bool CommitBox(uint32_t boxId);
  int* BoxVariable(uint32_t boxId);
  bool* BoxPendingFlag(uint32_t boxId);
  // The option behind a box as the panel reads it (clamped).
  int BoxOptionValue(uint32_t boxId) const;

  CSVGFlatButton xrayButton_;
  CSVGFlatButton backEdgesButton_;
  CSVGFlatButton wireframeButton_;
  CSVGFlatButton hiddenLineButton_;
  CSVGFlatButton shadedButton_;
  CSVGFlatButton texturesButton_;
  CSVGFlatButton monochromeButton_;
  CDetailsButton detailsButton_;
  mfc::CComboBox edgeColorList_;
  mfc::CComboBox qualityList_;

  int faceStyle_ = kStyleShaded;
  int jitter_ = 0;
  int dashes_ = 0;
  int edges_ = 0;
  int textured_ = 0;
  int extension_ = 0;
  int endpoints_ = 0;
  int profiles_ = 0;
  int depthCue_ = 0;
  int extensionLength_ = 0;
  int profileWidth_ = 1;
  int depthCueWidth_ = 1;
  int endpointLength_ = 1;
  int transparency_ = 0;
  int sunShading_ = 0;
  int shortHeight_ = 0;
  int fullHeight_ = 0;
  int edgeColorMode_ = 1;
  int xray_ = 0;
  int backEdges_ = 0;
  int quality_ = 0;
  // Set while the panel itself changes a control's text or selection.
  bool updating_ = false;
  bool profileWidthPending_ = false;
  bool depthCueWidthPending_ = false;
  bool endpointLengthPending_ = false;
  bool extensionLengthPending_ = false;
};

}  // namespace mirova::viewer
