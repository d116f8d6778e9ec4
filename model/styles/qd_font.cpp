#include "model/styles/qd_font.h"

#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"

using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_SERIAL(CQdFont, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

CQdFont::CQdFont(const CQdFont& other)
    : CEntity(other),
      face_(other.face_),
      bold_(other.bold_),
      italic_(other.italic_),
      pointSize_(other.pointSize_),
      useWorldSize_(other.useWorldSize_),
      worldSize_(other.worldSize_),
      useCount_(other.useCount_) {}

CEntity* CQdFont::Clone() { return new CQdFont(*this); }

void CQdFont::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* font = static_cast<CQdFont*>(other);
  std::swap(face_, font->face_);
  std::swap(bold_, font->bold_);
  std::swap(italic_, font->italic_);
  std::swap(pointSize_, font->pointSize_);
  std::swap(useWorldSize_, font->useWorldSize_);
  std::swap(worldSize_, font->worldSize_);
  std::swap(useCount_, font->useCount_);
}

int CQdFont::GetType() const { return EntityType::kQdFont; }

void CQdFont::Erase() {
  NotifyChanged(true);
  CEntity::Erase();
}

int CQdFont::AddUse() {
  NotifyChanged(true);
  return ++useCount_;
}

int CQdFont::ReleaseUse() {
  NotifyChanged(true);
  const int count = --useCount_;
  if (count == 0) {
    CEntity* parent = GetParent();
    if (parent != nullptr && parent->IsKindOf(&CFontManager::classCFontManager))
      static_cast<CFontManager*>(parent)->RemoveRecorded(this);
    Erase();
  }
  return count;
}

void CQdFont::SetUseCount(int count) {
  NotifyChanged(true);
  useCount_ = count;
}

void CQdFont::SetDescription(const mirova_ustring& face, bool bold, bool italic, int32_t pointSize,
                             bool useWorldSize, double worldSize) {
  if (face == face_ && bold == bold_ && italic == italic_ && pointSize == pointSize_ &&
      useWorldSize == useWorldSize_ && worldSize == worldSize_)
    return;
  NotifyChanged(true);
  face_ = face;
  bold_ = bold;
  italic_ = italic;
  pointSize_ = pointSize;
  useWorldSize_ = useWorldSize;
  worldSize_ = worldSize;
}

void CQdFont::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive << face_ << italic_ << bold_ << pointSize_;
    if (GetSaveFileVersion() >= 6000) archive << useWorldSize_ << worldSize_;
    return;
  }
  try {
    mirova_ustring face;
    bool italic = false;
    bool bold = false;
    int32_t pointSize = 0;
    archive >> face >> italic >> bold >> pointSize;
    face_ = std::move(face);
    bold_ = bold;
    italic_ = italic;
    pointSize_ = pointSize;
    if (GetClassVersion(&classCQdFont) >= 1) archive >> useWorldSize_ >> worldSize_;
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

CArchive& operator>>(CArchive& archive, CQdFont*& font) {
  font = static_cast<CQdFont*>(archive.ReadObject(&CQdFont::classCQdFont));
  return archive;
}
