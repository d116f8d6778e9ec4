// A font of the model's annotations; one is shared by every holder of the
// same description, and it goes when its last holder lets go.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CQdFont : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CQdFont)

 public:
  CQdFont() = default;
  // The undo snapshot: the description and the use count, not the tag.
  CQdFont(const CQdFont& other);
  CQdFont& operator=(const CQdFont&) = delete;
  ~CQdFont() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int GetType() const override;

  // The holders' count, each step announced. A release that reaches exactly
  // 0 takes the font out of its manager (recorded) and erases it.
  virtual int AddUse();
  virtual int ReleaseUse();
  virtual int GetUseCount() const { return useCount_; }
  virtual void SetUseCount(int count);

  // One change notice, and none when nothing differs.
  void SetDescription(const mirova::utils::mirova_ustring& face, bool bold, bool italic, int32_t pointSize,
                      bool useWorldSize, double worldSize);
  // Never stored, and changed without notice.
  void SetTag(int32_t tag) { tag_ = tag; }

  const mirova::utils::mirova_ustring& GetFaceName() const { return face_; }
  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }
  int32_t GetPointSize() const { return pointSize_; }
  bool GetUseWorldSize() const { return useWorldSize_; }
  double GetWorldSize() const { return worldSize_; }
  int32_t GetTag() const { return tag_; }

 private:
  mirova::utils::mirova_ustring face_;
  bool bold_ = false;
  bool italic_ = false;
  int32_t pointSize_ = 0;
  bool useWorldSize_ = false;
  double worldSize_ = 10.0;
  int32_t useCount_ = 0;
  int32_t tag_ = 0;
};

// An object reference of class CQdFont or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CQdFont*& font);
