// How a definition's instances sit in the model (snapping, flatness, openings, facing the camera);
// the model keeps one more for itself.
#pragma once

#include <cstdint>

#include "model/core/entity.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CComponentDefinition;

class CComponentBehavior : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CComponentBehavior)

 public:
  CComponentBehavior() = default;
  // The model's own behaviour has no owner.
  explicit CComponentBehavior(CComponentDefinition* owner) : owner_(owner) {}
  CComponentBehavior(const CComponentBehavior& other);
  CComponentBehavior& operator=(const CComponentBehavior&) = delete;
  ~CComponentBehavior() override = default;

  // The fields a generation knows, after the entity part; reading follows
  // the class version and, for the sun-facing flag, the program that wrote
  // the file.
  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // The owners stay.
  void Swap(CEntity* other) override;
  CVellomarModel* GetModel() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  bool GetIs2d() const { return is2d_; }
  // The flat kind glues its instances to the face they are placed on.
  bool GetGluesToFaces() const { return is2d_; }
  int32_t GetSnapTo() const { return snapTo_; }
  bool GetCutsOpening() const { return cutsOpening_; }
  int32_t GetNoScale() const { return noScale_; }
  bool GetAlwaysFaceCamera() const { return alwaysFaceCamera_; }
  bool GetShadowsFaceSun() const { return shadowsFaceSun_; }
  CComponentDefinition* GetOwner() const { return owner_; }

  // Each records the change when the value differs.
  void SetIs2d(bool value);
  void SetSnapTo(int32_t value);
  void SetCutsOpening(bool value);
  void SetAlwaysFaceCamera(bool value);
  void SetShadowsFaceSun(bool value);
  // Every differing value but NoScale is recorded and copied, in field
  // order; NoScale is copied as it stands.
  void CopyValues(const CComponentBehavior& other);
  // Every value 0, with one change record.
  void Reset();

 private:
  template <class T>
  void Store(T& field, T value) {
    if (field == value) return;
    NotifyChanged(true);
    field = value;
  }

  bool is2d_ = false;
  int32_t snapTo_ = 0;
  bool cutsOpening_ = false;
  int32_t noScale_ = 0;
  bool alwaysFaceCamera_ = false;
  bool shadowsFaceSun_ = false;
  CComponentDefinition* owner_ = nullptr;
};

// An object reference of this class; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CComponentBehavior*& behavior);
