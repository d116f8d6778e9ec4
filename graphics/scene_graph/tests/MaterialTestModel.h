// A recording listener of the material attribute cache and a small model of
// materials, shared by the cache's tests with and without a GL context.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics::testing {

using mirova::utils::CColor;

// Keeps every call in order, with the record or texture it was about.
class RecordingListener : public MaterialAttrChangeHandler {
 public:
  void OnMaterialAttrReleased(MaterialAttr* record) override { calls.emplace_back("record released", record); }
  void OnMaterialAttrCreated(MaterialAttr* record) override { calls.emplace_back("record created", record); }
  void OnTextureAttrReleased(TextureAttr* texture) override { calls.emplace_back("texture released", texture); }
  void OnTextureAttrCreated(TextureAttr* texture) override { calls.emplace_back("texture created", texture); }

  std::vector<std::pair<std::string, const void*>> calls;
};

// A model with two colour materials, and a textured one whose 4 x 4 image is
// opaque.
struct MaterialModel {
  MaterialModel() {
    brick = Add(u"Brick", CColor(200, 80, 60, 255));
    glass = Add(u"Glass", CColor(20, 80, 200, 255));
    glass->SetUseTransparency(true);
    glass->SetTransparency(0.4);
    wood = Add(u"Wood", CColor(120, 90, 30, 255));
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 40;  // blue
    auto* dib = new CDib;
    dib->CreateFromPixels(4, 4, 32, 0, pixels.data());
    wood->SetTexture(new CTexture(u"wood.png", dib, 2.0, 3.0));
    wood->SetType(CMaterial::kTextured);
  }
  CMaterial* Add(const char16_t* name, CColor color) {
    auto* material = new CMaterial;
    material->SetName(name);
    material->SetColor(color);
    m.root->GetMaterialManager()->AddMaterial(material);
    return material;
  }
  CRenderingOptions& Options() { return *m.model.GetRenderingOptions(); }

  testentities::TestModel m;
  CMaterial* brick = nullptr;
  CMaterial* glass = nullptr;
  CMaterial* wood = nullptr;
};

}  // namespace vellomar::graphics::testing
