// Where a walk of the scene graph is: the instance path and what instances
// pass on to their contents (material, tag, line style, winding, selected,
// locked and hidden, frustum test, shadows, facing the camera), and how the
// active editing context fades what lies outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/color.h"
#include "model/components/instance_path.h"

class CCustomLineStyle;
class CDrawingElement;
class CLayer;
class CMaterial;
class CRenderingOptions;
class CVellomarModel;

namespace vellomar::graphics {

class MaterialAttrCache;
struct FaceProperty;
struct MaterialAttr;

// How faces take their colour in a frame: the colour mode ("RenderMode"; 5 is
// monochrome) and whether faces show their tag's colour.
struct FaceColorMode {
  int32_t colorMode = 2;
  bool colorByLayer = false;

  static FaceColorMode FromOptions(const CRenderingOptions& options);
};

class InstancePathState {
 public:
  // Fade modes.
  static constexpr int32_t kNoFade = 0;
  static constexpr int32_t kActiveContext = 1;
  static constexpr int32_t kOtherInstance = 2;
  static constexpr int32_t kOutsideContext = 3;

  // What one level of the path passes on.
  struct Entry {
    CDrawingElement* entity = nullptr;
    CMaterial* material = nullptr;
    CLayer* layer = nullptr;
    bool frontCounterClockwise = true;
    bool selected = false;
    bool locked = false;
    bool hidden = false;
    bool needsFrustumTest = true;
    bool receivesShadows = true;
    bool faceCamera = false;
    CCustomLineStyle* lineStyle = nullptr;
    bool hiddenEditAncestor = false;
  };

  // Nothing for a null model; else binds the model and starts over from the
  // root entry.
  void Reset(CVellomarModel* model);
  // The root entry passes on the model's default tag, read afresh: a model
  // that erased its contents made a new one.
  void RefreshRootLayer();
  // Before the model erases its contents: the root entry lets go of the
  // default tag until the next refresh.
  void DropRootLayer();
  void BeginFrameFade();
  void PopFadeMode();
  void PushFadeMode(int32_t mode);
  // Takes the top fade mode whether or not fades are tracked (isolation
  // pushes its mode either way).
  void DropFadeMode() {
    if (!fadeModes_.empty()) fadeModes_.pop_back();
  }
  void Push(CDrawingElement* entity, bool needsFrustumTest, bool toggleWinding, bool hiddenEditAncestor);
  void PushInstance(CDrawingElement* entity, bool needsFrustumTest, bool hiddenEditAncestor) {
    Push(entity, needsFrustumTest, false, hiddenEditAncestor);
  }
  // The root entry stays.
  void Pop();

  CMaterial* GetMaterial() const { return Top().material; }
  CLayer* GetLayer() const { return Top().layer; }
  CCustomLineStyle* GetLineStyle() const { return Top().lineStyle; }
  bool IsFrontCounterClockwise() const { return Top().frontCounterClockwise; }
  bool IsSelectedInherited() const { return Top().selected; }
  bool IsLockedInherited() const { return Top().locked; }
  bool IsHiddenInherited() const { return Top().hidden; }
  bool NeedsFrustumTest() const { return Top().needsFrustumTest; }
  bool IsReceivingShadows() const { return Top().receivesShadows; }
  bool IsInFaceCameraComponent() const { return Top().faceCamera; }
  bool HasHiddenEditAncestor() const { return Top().hiddenEditAncestor; }
  bool IsAtRoot() const { return entries_.size() == 1; }
  // The path's last element; null for an empty path.
  CEntity* GetLeaf() const;
  CInstancePath CopyPath() const;
  const CInstancePath& GetPath() const { return path_; }
  CVellomarModel* GetModel() const { return model_; }
  size_t GetDepth() const { return entries_.size(); }

  // 0 when the stack is empty.
  int32_t GetFadeMode() const;
  bool IsFaded() const;
  double GetFadeFactor() const;
  bool IsHiddenByFade() const;
  // Blends the colour toward the background by the fade factor, keeping its alpha.
  void ApplyFade(mirova::utils::CColor& color) const;
  // The attribute of one side of a face group (0 front, 1 back): the tag's
  // colour, the side's material, the inherited material or the default.
  MaterialAttr* ResolveFaceMaterial(MaterialAttrCache& cache, const FaceColorMode* property,
                                    const FaceProperty* record, int side) const;

 private:
  const Entry& Top() const;
  const CRenderingOptions* GetOptions() const;
  // The options' active-context display switch: fades are kept only while it is on.
  bool IsFadeTracked() const;

  CVellomarModel* model_ = nullptr;
  std::vector<Entry> entries_;
  CInstancePath path_;
  std::vector<int32_t> fadeModes_;
};

}  // namespace vellomar::graphics
