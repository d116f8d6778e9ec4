// The base of every entity a view draws: display flags, one counted material and a tag.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "model/core/entity.h"
#include "model/core/entity_handle.h"

namespace mirova::geometry {
class CBoundedLine3d;
class CBoundingBox3d;
class CLine3d;
class CPoint3d;
class CRay3d;
class IGeomFilter;
}  // namespace mirova::geometry
namespace mirova::gl {
class IDrawingHelper;
}
class CComponent;
class CInstancePath;
class CLayer;
class CLayerManager;
class CMaterial;
class CMaterialManager;
class CRenderingOptions;
class IDesignView;
class IPickHelper;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Display flag bits; bits 0-5 are saved, 6-13 are working marks.
namespace DisplayFlag {
inline constexpr uint32_t kHidden = 0x1;
inline constexpr uint32_t kCastsShadows = 0x2;
inline constexpr uint32_t kReceivesShadows = 0x4;
inline constexpr uint32_t kSoft = 0x8;
inline constexpr uint32_t kSmooth = 0x10;
inline constexpr uint32_t kLocked = 0x20;
inline constexpr uint32_t kSelected = 0x40;
inline constexpr uint32_t kSolidOperation = 0x380;
inline constexpr uint32_t kVisitMark = 0x1C00;
inline constexpr uint32_t kWorkMark = 0x2000;
inline constexpr uint32_t kPersistent = 0x3F;
inline constexpr uint32_t kTransient = 0x3FC0;
}  // namespace DisplayFlag

// While an element holds a material it holds one use of it: set and loaded
// materials add a use, replaced and erased ones drop it; copies and swaps
// leave the counts alone. The tag field never holds the default tag.
class CDrawingElement : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CDrawingElement)

 public:
  // Casts and receives shadows; takes the active model's current tag unless
  // that is the default tag.
  CDrawingElement();
  // A snapshot: the saved flags, the material (no use added) and the tag.
  CDrawingElement(const CDrawingElement& other);
  CDrawingElement& operator=(const CDrawingElement&) = delete;
  ~CDrawingElement() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The element block of the model file (with the entity block): the
  // material (one use added), the tag and the six saved flag bits. Defined
  // with the file format. Without `attributes` the entity's attribute block
  // is passed over unread, for an element that does not outlive the read.
  void ReadTagged(QdxTaggedArchiveReader& reader, bool attributes = true);
  // The material a record names: a second one replaces the first, which
  // gives its use back.
  void AddReadMaterial(CMaterial* material);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Drops the material's use (the field keeps it unless the material went
  // with it, see ReleaseMaterialUse), then erases.
  void Erase() override;
  CEntity* Clone() override;
  // Exchanges the saved flags, material and tag; this element's working
  // bits are cleared.
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override;
  CEntity* GetParent() const override { return parent_.Get(); }
  // The owner's handle: passes over millions of elements compare owners
  // without reading them.
  uint32_t GetParentHandle() const { return parent_.GetHandle(); }
  // Gives an element without an owner the owner of `handle`, where threads
  // may meet the same element at once; answers the owner's handle held
  // otherwise.
  bool StoreParentIfNone(uint32_t handle, uint32_t& held) { return parent_.StoreIfNull(handle, held); }
  int CheckValidity(int mode, ValidityContext* context) override;
  bool IsDrawingElement() const override;
  int GetType() const override;

  // The operations views draw, pick, colour, bound and hide through.
  virtual void ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper);
  virtual void DrawAnnotation(IDesignView* view);
  // The depths along the eye line at which the element lies; false when
  // the element cannot tell.
  virtual bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest);
  // The same in a view, which may tell more than its eye line; by default
  // the eye-line form (false when the view has no eye line).
  virtual bool GetDepthRange(IDesignView* view, double& nearest, double& farthest);
  virtual void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box);
  virtual void ExtendBounds(mirova::geometry::CBoundingBox3d& box);
  virtual bool PassesGeomFilter(mirova::geometry::IGeomFilter* filter);
  virtual mirova::geometry::CBoundingBox3d GetBounds();
  virtual bool IsVisible(IDesignView* view);
  virtual bool IsHidden(IDesignView* view);
  virtual bool IsLayerHidden(IDesignView* view);
  // 0: not hit.
  virtual int Pick(IPickHelper* picker, int mode);
  virtual bool IntersectRay(const mirova::geometry::CRay3d& ray, IDesignView* view, mirova::geometry::CPoint3d& hit,
                            double& distance, bool skipHidden);
  // The line the tools look along: where it first meets the element, the
  // instances passed on the way (an element that is no container leaves
  // path empty), with a non-zero flag hidden elements are passed by. scale
  // turns this frame's lengths into model lengths. By default the ray form
  // from the bounded start, or both half lines of a line open backwards.
  virtual bool IntersectRay(const mirova::geometry::CBoundedLine3d& line, double scale, mirova::geometry::CPoint3d& hit,
                            CInstancePath& path, uint8_t flag);
  virtual bool IsOnSelectedPath(IDesignView* view);
  virtual void SetSmooth(bool smooth);
  virtual bool CanHaveMaterial() const;
  virtual CMaterial* GetMaterial() const;
  virtual void SetMaterial(CMaterial* material);
  virtual CMaterial* GetEffectiveMaterial(IDesignView* view);
  virtual bool HasNoLayer() const;
  virtual CLayer* GetLayer() const;
  virtual void SetLayer(CLayer* layer);
  virtual bool EraseFromComponent(CComponent* component);
  virtual void CopyDisplayFlags(const CDrawingElement* source);
  virtual void Explode(IDesignView* view, CEntitySet* created);
  virtual bool CanExplode() const;
  virtual void ReleaseAllDrawingCaches();
  virtual void ReleaseRelatedDrawingCaches();
  virtual void ApplyColor(IDesignView* view, mirova::utils::CColor color);
  virtual void ApplyDisplayColor(IDesignView* view);
  virtual mirova::utils::CColor GetDefaultColor(const CRenderingOptions* options);
  virtual mirova::utils::CColor GetDisplayColor(IDesignView* view);
  virtual bool UsesHighlightColor() const;

  uint32_t GetDisplayFlags() const { return flags_ & ~uint32_t{kAuxBit}; }
  uint32_t GetAuxFlags() const { return (flags_ & kAuxBit) != 0 ? 1u : 0u; }
  bool IsHiddenFlagSet() const { return (flags_ & DisplayFlag::kHidden) != 0; }
  bool IsSelected() const { return (flags_ & DisplayFlag::kSelected) != 0; }
  bool IsLocked() const { return (flags_ & DisplayFlag::kLocked) != 0; }
  bool IsSoft() const { return (flags_ & DisplayFlag::kSoft) != 0; }
  bool IsSmooth() const { return (flags_ & DisplayFlag::kSmooth) != 0; }

  // Each records the change first; nothing happens when the bit is unchanged.
  void SetHidden(bool hidden);
  // Shown and moved to the tag; with a report, listed in it as three spaces,
  // the display name and a line break, after the header when the report is
  // still empty.
  void MarkDifferent(CLayer* diffTag, mirova::utils::mirova_ustring* report, const mirova::utils::mirova_ustring& header);
  void SetFlagBit1(bool castsShadows);
  void SetFlagBit2(bool receivesShadows);
  void SetFlagBit3(bool soft);
  // Soft through SetFlagBit3, then smooth through SetSmooth.
  void SetFlagBits3And4(bool soft, bool smooth);
  void SetFlagBit5(bool locked);
  // The selection's own bit: no change record.
  void SetSelectedBit(bool selected);
  // Working bits of the operations (kTransient): no change record; bits
  // outside that mask stay as they are.
  void SetTransientBits(uint32_t mask, bool on);
  void SetAuxMark(bool mark);
  // The working visit mark (display-flag bits 10 to 12), 0 to 7; no change
  // record.
  int GetVisitMark() const { return static_cast<int>((flags_ & DisplayFlag::kVisitMark) >> 10); }
  void SetVisitMark(int mark) {
    flags_ = (flags_ & ~DisplayFlag::kVisitMark) | ((static_cast<uint32_t>(mark) << 10) & DisplayFlag::kVisitMark);
  }

  // The active model's colour material for the colour.
  void SetMaterialColor(mirova::utils::CColor color, bool notify);
  mirova::utils::CColor GetMaterialColor() const;

  // "DrawHiddenObjects" for instances, groups and section planes,
  // "DrawHiddenGeometry" for the rest.
  bool ShowsHidden(const CRenderingOptions* options) const;
  static bool IsOnHiddenPath(IDesignView* view);
  static bool IsOnLockedPath(IDesignView* view);
  static bool IsInFadedContext(IDesignView* view);
  static void BlendFadedColor(IDesignView* view, mirova::utils::CColor& color);

 protected:
  // Every element has an owner and an id.
  ObjectHandle<CEntity>* ParentInPlace() const override { return const_cast<ObjectHandle<CEntity>*>(&parent_); }
  uint32_t* PersistentIdInPlace() const override { return const_cast<uint32_t*>(&persistentId_); }

  // This class's part of CheckValidity (the entity's part included), for a
  // derived class's check that has just looked the element up and found no
  // result.
  int CheckElementPart(int mode, ValidityContext* context);

  // The field alone: no change record, no use added or dropped. For owners
  // that pass a material's one use from one element to another.
  void SetMaterialField(CMaterial* material) { material_ = material; }
  // The field alone, for constructors of elements that carry no tag.
  void SetLayerField(CLayer* layer) { layer_ = layer; }
  // For a derived class whose own part fails to read after this part was
  // read: the material's use goes, with a material first read here, and so
  // do the attributes.
  void DiscardElementOfFailedRead();
  // For a derived class whose own part reads a material that replaces this
  // part's: it takes one use (no change record); a material new out of the
  // stream (fresh) is marked read unlisted. The replaced one is released.
  void TakeReadMaterial(CMaterial* material, bool fresh);
  // Drops one use. A material read unlisted that no manager took and that
  // nothing uses any more is erased with it, unless an open undo operation
  // keeps what is erased (it may come back with its material). True when
  // the material was erased.
  bool ReleaseMaterialUse(CMaterial* material, bool notify);

 private:
  void SetFlag(uint32_t mask, bool on);
  // The tag manager and material manager of the model: the element's own,
  // or the active one.
  CVellomarModel* GetOwningModel() const;
  CLayerManager* GetLayerManager() const;
  CMaterialManager* GetMaterialManager() const;

  // The element's working side mark (GetAuxFlags), kept among the flags.
  static constexpr uint16_t kAuxBit = 0x8000;

 protected:
  // A byte of the derived class's own, in the room the entity part leaves
  // before the flags; 0 in a new element and in a copy. An edge keeps its
  // shadow votes here.
  int8_t classByte_ = 0;

 private:
  // Next, so that it fills the end of the entity's word.
  uint16_t flags_ = DisplayFlag::kCastsShadows | DisplayFlag::kReceivesShadows;
  // Handles, not pointers: a model's few owners, materials and tags are
  // named by millions of elements. With the id's 32 bits an element's part
  // takes 32 bytes.
  ObjectHandle<CEntity> parent_;
  uint32_t persistentId_ = 0;
  ObjectHandle<CMaterial> material_;
  ObjectHandle<CLayer> layer_;
};

// An object reference of class CDrawingElement or derived; null allowed.
void ReadDrawingElementRef(mirova::mfc::CArchive& archive, CDrawingElement*& element);
