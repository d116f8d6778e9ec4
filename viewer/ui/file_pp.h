// The "File" page of the model information window: where the model's file is, how big, its name, description, ID and alignment behaviour, read-only.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/label.h"
#include "ui/controls/stacked_page.h"
#include "ui/framework/controls.h"

class CVellomarModel;

namespace mirova::viewer {

// The file name of the model's path (after its last separator); empty for a
// model never saved.
utils::mirova_ustring GetModelFileName(const CVellomarModel* model);

class CFilePP : public controls::CStackedPage {
 public:
  static constexpr uint32_t kTemplateId = 244;
  static constexpr uint32_t kGeneralHeading = 1383, kLocation = 2220, kSize = 2221, kName = 1177,
                            kDescription = 2127, kRedefineThumbnail = 2344, kIdLabel = 2257, kId = 2121,
                            kAlignmentHeading = 1384, kGlueTo = 2128, kAlwaysFaceCamera = 1308,
                            kShadowsFaceSun = 1328, kCutOpening = 2134;

  // Takes the model (null for none) at once; the controls get the values
  // with the first set-model.
  explicit CFilePP(CVellomarModel* model, mfc::CWnd* parent = nullptr);

  bool OnInitDialog() override;
  // Takes the model, moves the values into the controls and disables the
  // editable ones: the page only shows.
  void UpdateFromModel(CVellomarModel* model) override;

  const utils::mirova_ustring& GetFileName() const { return fileName_; }
  const utils::mirova_ustring& GetLocationText() const { return location_; }
  const utils::mirova_ustring& GetSizeText() const { return size_; }
  const utils::mirova_ustring& GetIdText() const { return id_; }
  const utils::mirova_ustring& GetNameText() const { return name_; }
  const utils::mirova_ustring& GetDescriptionText() const { return description_; }
  bool GetThumbnailFlag() const { return thumbnail_ != 0; }
  bool GetCutOpening() const { return cutOpening_ != 0; }
  int GetGlueIndex() const { return glueIndex_; }
  bool GetAlwaysFaceCamera() const { return faceCamera_ != 0; }
  bool GetShadowsFaceSun() const { return shadowsFaceSun_ != 0; }
  CVellomarModel* GetModel() const { return model_; }

 protected:
  void DoDataExchange(mfc::CDataExchange* dx) override;

 private:
  void TakeModel(CVellomarModel* model);

  utils::mirova_ustring fileName_;
  utils::mirova_ustring location_;
  utils::mirova_ustring size_;
  utils::mirova_ustring id_;
  utils::mirova_ustring name_;
  utils::mirova_ustring description_;
  int thumbnail_ = 1;
  int cutOpening_ = 0;
  int glueIndex_ = 0;
  int faceCamera_ = 0;
  int shadowsFaceSun_ = 0;
  CVellomarModel* model_ = nullptr;
  controls::CLabel generalHeading_;
  controls::CLabel alignmentHeading_;
  mfc::CComboBox glueTo_;
};

}  // namespace mirova::viewer
