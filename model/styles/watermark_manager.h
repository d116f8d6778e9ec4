// The model's watermarks in drawing order, and the lists that fade
// watermarks out and in while a scene transition runs.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/name_counter.h"
#include "common/utils/ustring.h"
#include "model/core/db_listener.h"
#include "model/core/entity.h"

class CWatermark;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
namespace mirova::gl {
class IDrawingHelper;
}

// Both the manager and the style lists keep this arrangement: empty, or the
// background watermarks, one null separator (the model's place in the
// drawing order), the foreground watermarks.
using WatermarkEntries = std::vector<CWatermark*>;

using mirova::utils::StripTrailingDigits;
// The base followed by the first number from 1 that no watermark of the
// entries carries (ignoring case); a number is always appended.
mirova::utils::mirova_ustring MakeUniqueNameAmong(const mirova::utils::mirova_ustring& name,
                                                  const WatermarkEntries& entries);
// No watermark but `ignore` carries the name, ignoring case.
bool IsNameUniqueAmong(const mirova::utils::mirova_ustring& name, const WatermarkEntries& entries,
                       const CWatermark* ignore = nullptr);

// The six lists of a running transition; every entry holds a reference.
struct WatermarkTransitionLists {
  enum : int {
    kBackgroundOut = 0,
    kBackgroundIn = 1,
    kBackgroundKept = 2,
    kForegroundOut = 3,
    kForegroundKept = 4,
    kForegroundIn = 5,
  };
  WatermarkEntries lists[6];
};

class CWatermarkManager : public CEntity, public CDBListener {
  MIROVA_DECLARE_DYNCREATE(CWatermarkManager)

 public:
  static constexpr int32_t kSchema = 2;

  CWatermarkManager() = default;
  explicit CWatermarkManager(CVellomarModel* model) : model_(model) {}
  // Takes only the other's model.
  CWatermarkManager(const CWatermarkManager& other) : CEntity(), CDBListener(), model_(other.model_) {}
  CWatermarkManager& operator=(const CWatermarkManager&) = delete;
  // Frees the storage only: Clear and Erase release the watermarks.
  ~CWatermarkManager() override;

  // --- entity ----------------------------------------------------------------
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model file: the watermarks, background ones
  // first, and how many of them are. Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // --- listener ----------------------------------------------------------------
  void OnOperationStart(int32_t kind, int32_t code) override;
  void OnOperationEnd(int32_t kind, int32_t code, int32_t flags) override;
  void OnEntityChanged(CEntity* entity) override;
  void OnEntityErased(CEntity* entity) override;
  bool IsReplayingUndo() const { return replayingUndo_; }

  // --- access ----------------------------------------------------------------
  int GetCount() const { return static_cast<int>(watermarks_.size()); }
  CWatermark* GetAt(int index) const;
  const WatermarkEntries& GetEntries() const { return watermarks_; }
  bool Contains(const CWatermark* watermark) const;
  // Case counts here.
  CWatermark* FindByName(const mirova::utils::mirova_ustring& name) const;
  CWatermark* FindEqual(const CWatermark& watermark) const;
  bool IsNameUnique(const mirova::utils::mirova_ustring& name) const;
  mirova::utils::mirova_ustring MakeUniqueName(const mirova::utils::mirova_ustring& name) const;

  // --- changes -----------------------------------------------------------------
  void AddWatermark(CWatermark* watermark);
  void RemoveWatermark(CWatermark* watermark);
  // Silent; the entries come in the arrangement above.
  void SetWatermarks(const WatermarkEntries& entries);
  // Silent.
  void ReleaseAll();
  // Posts code 7 with the first entry when there is one; drops any
  // transition lists too.
  void Clear();
  void ReleaseDrawingCaches(mirova::gl::IDrawingHelper* helper);
  // Takes the record (null allowed); the previous one is torn down.
  void SetTransitionState(WatermarkTransitionLists* lists);
  const WatermarkTransitionLists* GetTransitionState() const { return transition_; }

 private:
  void Adopt(CWatermark* watermark);
  void DropTransitionState(mirova::gl::IDrawingHelper* helper);

  WatermarkEntries watermarks_;
  CVellomarModel* model_ = nullptr;
  bool replayingUndo_ = false;
  WatermarkTransitionLists* transition_ = nullptr;
};

// The manager of the active model, or null.
CWatermarkManager* GetActiveWatermarkManager();

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CWatermarkManager*& manager);

// Drives the manager's transition lists from one arrangement to another.
class CWatermarkTransition {
 public:
  // Null when both lists are empty.
  static CWatermarkTransition* Create(CWatermarkManager* manager, const WatermarkEntries& from,
                                      const WatermarkEntries& to);
  virtual ~CWatermarkTransition() = default;

  // t runs from 0 to 1.
  void SetProgress(double t);
  void Finish();

 private:
  explicit CWatermarkTransition(CWatermarkManager* manager) : manager_(manager) {}
  CWatermarkManager* manager_;
};
