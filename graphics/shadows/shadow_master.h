// The shadow engine of a renderer: follows the renderer's model and decides
// when the shadow geometry built for it is thrown away.
#pragma once

class CVellomarModel;

namespace vellomar::graphics {

class ShadowMaster {
 public:
  // The renderers build their master without a model and hand it one later.
  explicit ShadowMaster(CVellomarModel* model = nullptr);
  ShadowMaster(const ShadowMaster&) = delete;
  ShadowMaster& operator=(const ShadowMaster&) = delete;
  virtual ~ShadowMaster();

  // Not owned: the renderer holds the model's reference.
  CVellomarModel* GetModel() const { return model_; }
  void SetModel(CVellomarModel* model) { model_ = model; }

  // Starts and stops following the model's changes; each only once.
  void Attach();
  void Detach();
  bool IsAttached() const { return registered_; }
  // Drops every shadow geometry built so far, so the next draw builds anew.
  void InvalidateAll();
  // Frees the GL objects of the builders and drawers.
  void ReleaseResources();

 private:
  CVellomarModel* model_ = nullptr;
  bool registered_ = false;
};

}  // namespace vellomar::graphics
