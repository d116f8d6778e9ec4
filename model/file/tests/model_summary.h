// What a model must keep through a save and a load, for comparing a model
// with the one its saved bytes make: counts of the elements by kind in the
// root and every definition, the root's bounds, the geometry hash of the
// model-at-scale test, and the names of the materials, tags, styles, scenes
// and definitions.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/vellomar_model.h"
#include "model/file/tests/grid_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace filetest {

struct ModelSummary {
  // By element kind, summed over the root and the definitions.
  std::map<int, int64_t> kinds;
  // The root's bounds as bits, so that an empty model's NaN bounds compare.
  std::array<uint64_t, 6> bounds{};
  uint64_t geometryHash = 0;
  std::vector<std::string> materials, tags, styles, scenes, definitions;
  bool operator==(const ModelSummary&) const = default;

  // Equal but for the bounds, which may differ by `relative` times the
  // largest finite bound of either: a read repairs what it reads (arcs refit
  // to their chains, directions made unit length), which in floating point
  // need not give the same last bits when repeated.
  bool EqualWithBoundsWithin(const ModelSummary& other, double relative) const {
    ModelSummary same = other;
    same.bounds = bounds;
    if (!(same == *this)) return false;
    const auto value = [](uint64_t bits) {
      double number = 0;
      std::memcpy(&number, &bits, sizeof number);
      return number;
    };
    double scale = 0;
    for (const auto* box : {&bounds, &other.bounds})
      for (const uint64_t bits : *box)
        if (std::isfinite(value(bits))) scale = std::max(scale, std::fabs(value(bits)));
    for (size_t index = 0; index < bounds.size(); ++index) {
      if (bounds[index] == other.bounds[index]) continue;
      const double a = value(bounds[index]);
      const double b = value(other.bounds[index]);
      if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a - b) > relative * scale) return false;
    }
    return true;
  }

  // Bytes below space escaped, so that the text prints whole.
  std::string Describe() const {
    std::string text = "kinds";
    for (const auto& [kind, count] : kinds) text += " " + std::to_string(kind) + ":" + std::to_string(count);
    text += "\nhash " + std::to_string(geometryHash) + "\nbounds";
    for (const uint64_t bits : bounds) {
      double value = 0;
      std::memcpy(&value, &bits, sizeof value);
      char number[32];
      std::snprintf(number, sizeof number, " %.17g", value);
      text += number;
    }
    const auto list = [&](const char* name, const std::vector<std::string>& names) {
      text += std::string("\n") + name + ":";
      for (const std::string& entry : names) {
        text += " [";
        for (const char c : entry) {
          if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) {
            text += c;
          } else {
            text += "\\x" + std::to_string(static_cast<unsigned char>(c));
          }
        }
        text += "]";
      }
    };
    list("materials", materials);
    list("tags", tags);
    list("styles", styles);
    list("scenes", scenes);
    list("definitions", definitions);
    return text;
  }
};

// Edges by their ends, faces by their corners from the smallest, whatever
// the order of the elements and where each loop starts.
inline void SummarizeElements(CComponent* component, ModelSummary& summary) {
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    ++summary.kinds[element->GetType()];
    if (element->GetType() == EntityType::kEdge) {
      const auto* edge = static_cast<const CEdge*>(element);
      if (edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) return;
      summary.geometryHash += gridmodel::MixGridHash(gridmodel::HashOfPoint(edge->GetStartVertex()->GetPosition()) ^
                                                     gridmodel::HashOfPoint(edge->GetEndVertex()->GetPosition()));
    } else if (element->GetType() == EntityType::kFace) {
      const auto* face = static_cast<const CFace*>(element);
      const CLoop* loop = face->GetLoopCount() > 0 ? face->GetOuterLoop() : nullptr;
      if (loop == nullptr) return;
      std::vector<mirova::geometry::CPoint3d> positions(loop->GetEdgeUseCount());
      if (!positions.empty()) loop->CopyVertexPositions(positions.data());
      std::vector<uint64_t> corners;
      for (const auto& position : positions) corners.push_back(gridmodel::HashOfPoint(position));
      std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
      uint64_t h = static_cast<uint64_t>(face->GetLoopCount());
      for (const uint64_t corner : corners) h = gridmodel::MixGridHash(h * 31 + corner);
      summary.geometryHash += gridmodel::MixGridHash(h);
    }
  });
}

inline ModelSummary SummarizeModel(CVellomarModel& model) {
  ModelSummary summary;
  CComponent* root = model.GetRootComponent();
  if (root == nullptr) return summary;
  const mirova::geometry::CBoundingBox3d box = root->GetBounds();
  const double corners[6] = {box.xmin, box.ymin, box.zmin, box.xmax, box.ymax, box.zmax};
  for (size_t index = 0; index < 6; ++index) {
    // One NaN and one zero, so that only values compare.
    const double value = std::isnan(corners[index]) ? std::numeric_limits<double>::quiet_NaN()
                         : corners[index] == 0    ? 0.0
                                                  : corners[index];
    std::memcpy(&summary.bounds[index], &value, sizeof(double));
  }
  SummarizeElements(root, summary);
  if (CDefinitionList* definitions = root->GetDefinitionList()) {
    for (int index = 0; index < definitions->Count(); ++index) {
      CComponentDefinition* definition = definitions->GetDefinition(index);
      if (definition == nullptr) continue;
      summary.definitions.push_back(definition->GetName().ToUtf8());
      SummarizeElements(definition, summary);
    }
  }
  if (CMaterialManager* materials = root->GetMaterialManager()) {
    for (unsigned index = 0; index < static_cast<unsigned>(materials->Count()); ++index)
      if (auto* material = static_cast<CMaterial*>(materials->GetAt(index))) summary.materials.push_back(material->GetName().ToUtf8());
  }
  if (CLayerManager* layers = root->GetLayerManager()) {
    for (unsigned index = 0; index < static_cast<unsigned>(layers->Count()); ++index)
      if (auto* layer = static_cast<CLayer*>(layers->GetAt(index))) summary.tags.push_back(layer->GetName().ToUtf8());
  }
  if (CQdxStyleManager* styles = model.GetStyleManager()) {
    for (const CQdxStyle* style : styles->GetStyles()) summary.styles.push_back(style->GetName().ToUtf8());
    // Kept by address: only the names' order is the model's.
    std::sort(summary.styles.begin(), summary.styles.end());
  }
  if (CPageList* pages = model.GetPageList()) {
    for (int index = 0; index < pages->Count(); ++index)
      if (CViewPage* page = pages->GetPage(index)) summary.scenes.push_back(page->GetName().ToUtf8());
  }
  return summary;
}

}  // namespace filetest
