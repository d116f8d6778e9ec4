// The OpenGL page of the preferences: multisampling, fast feedback and the
// maximum texture size, the start-up warning badge and the way to the
// graphics card's details. Applying a new multisample or fast-feedback
// choice replaces the main view by one made with the new pixel format.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "ui/controls/label.h"
#include "ui/controls/stacked_page.h"
#include "ui/framework/controls.h"

class CViewerView;
typedef struct _cairo_surface cairo_surface_t;

namespace mirova::viewer {

// How the page makes the main view that replaces the old one: `new CViewerView`
// unless replaced. Answers the previous factory; an empty one puts the default back.
using ViewerViewFactory = std::function<CViewerView*()>;
ViewerViewFactory SetViewerViewFactory(ViewerViewFactory factory);

class CGraphicsCardPP : public controls::CStackedPage {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 310;
  static constexpr uint32_t kSettingsHeading = 1381, kSampleCounts = 1178, kSampleCountsLabel = 1179,
                            kFastFeedback = 1386, kMaxTextureSize = 1387, kCapabilitiesHeading = 1382,
                            kDetails = 1205, kBadge = 1181, kBadgeText = 1182;

  explicit CGraphicsCardPP(mfc::CWnd* parent = nullptr);
  ~CGraphicsCardPP() override;

  bool OnInitDialog() override;
  // Saving applies the values (see the page's rules); a refusal fails the exchange.
  void DoDataExchange(mfc::CDataExchange* dx) override;
  // UpdateData(true).
  bool Apply() override;

  // Replaces the frame's active main view by a new one made with the
  // preferred pixel format, keeping its camera; false leaves the old view.
  bool DestroyAndRebuildView();

  const std::vector<int32_t>& GetSampleCounts() const { return sampleCounts_; }
  mfc::CComboBox& GetSampleCountList() { return sampleCountList_; }
  // The badge's picture while it has one (a cairo image surface, owned).
  cairo_surface_t* GetBadge() const { return badge_; }

 private:
  void OnDetails();
  void OnFastFeedback();
  void OnMaxTextureSize();
  void OnSelChangeSampleCount();
  void ShowBaselines();
  void SelectSampleCount(int32_t samples, bool firstWhenMissing);
  bool ApplyValues();

  mfc::CComboBox sampleCountList_;
  controls::CLabel settingsHeading_;
  controls::CLabel capabilitiesHeading_;
  // As exchanged with the controls.
  int maxTextureBox_ = 0;
  int fastFeedbackBox_ = 0;
  int selection_ = -1;
  int32_t sampleCount_ = 0;
  // As applied last.
  int baselineMaxTextureBox_ = 0;
  bool baselineFastFeedback_ = false;
  int32_t baselineSampleCount_ = 0;
  std::vector<int32_t> sampleCounts_;
  std::set<bool> fastFeedbackOptions_;
  cairo_surface_t* badge_ = nullptr;
};

}  // namespace mirova::viewer
