// A section plane: it cuts what is drawn of the component it belongs to while
// it is that component's active plane.
#pragma once

#include <cstdint>

#include "common/geometry/plane3d.h"
#include "common/utils/ustring.h"
#include "model/core/drawing_element.h"

class CComponent;

inline constexpr const char* kSectionPlaneActivatedNotification = "Section Plane Activated";

class CSectionPlane : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CSectionPlane)

 public:
  CSectionPlane() = default;
  int GetType() const override;
  // A deleted plane stops being the active plane of the component that made
  // it active, so that the component never keeps a deleted plane.
  ~CSectionPlane() override;
  CSectionPlane(const CSectionPlane&) = delete;
  CSectionPlane& operator=(const CSectionPlane&) = delete;
  // The cutting plane; the kept side is where its distance is above -0.001.
  const mirova::geometry::CPlane3d& GetPlane() const { return plane_; }
  // Nothing when the plane is equal, same orientation, within the tolerance;
  // otherwise recorded, stored and the cached cut dropped.
  void SetPlane(const mirova::geometry::CPlane3d& plane);

  // The component whose active plane this is, kept by that component.
  void SetActiveIn(CComponent* component) { activeIn_ = component; }
  CComponent* GetActiveIn() const { return activeIn_; }

  // Drops the cached cut of the plane.
  void ClearSlice();
  // How often the cached cut was dropped.
  int GetSliceClearCount() const { return sliceClears_; }

  // A plane that still needs a number is named from the localised "Section"
  // and n ("%s %d"), takes the symbol "%d" and answers n + 1; a numbered
  // plane answers n.
  int32_t AssignNumber(int32_t n);
  bool NeedsNumber() const { return needsNumber_; }
  void SetNeedsNumber(bool needs) { needsNumber_ = needs; }
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  const mirova::utils::mirova_ustring& GetSymbol() const { return symbol_; }

 private:
  mirova::geometry::CPlane3d plane_;
  mirova::utils::mirova_ustring name_;
  mirova::utils::mirova_ustring symbol_;
  bool needsNumber_ = true;
  int sliceClears_ = 0;
  CComponent* activeIn_ = nullptr;
};
