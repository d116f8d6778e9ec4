// The model's lists of shared resources in the model body: definitions,
// materials, tags with their folders, fonts, dash patterns and scenes. Each
// record holds the manager's entity header, one list and, for some, a
// reference to the current item written after the list it names.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/vellomar_model.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/qd_font.h"

namespace {

// The list container of a manager: each child of the item tag is read into
// a new item handed to `keep` before it is read, so that the caller owns
// one that fails half-way; other children are passed over.
template <class T, class Keep>
void ReadItems(QdxTaggedArchiveReader& reader, uint16_t listTag, uint16_t itemTag, Keep keep) {
  reader.BeginTag(listTag);
  uint16_t child = 0;
  while (reader.NextChild(listTag, child)) {
    if (child != itemTag) continue;
    auto* item = new T;
    keep(item);
    item->ReadTagged(reader);
  }
  reader.EndTag(listTag);
}

// Items read but not yet handed to their manager go when the read fails.
template <class T>
class PendingItems {
 public:
  PendingItems() = default;
  PendingItems(const PendingItems&) = delete;
  PendingItems& operator=(const PendingItems&) = delete;
  ~PendingItems() {
    for (T* item : items_) item->Erase();
  }
  void Add(T* item) { items_.push_back(item); }
  // Hands the items over: the caller owns them from now on.
  std::vector<T*> Take() { return std::exchange(items_, {}); }

 private:
  std::vector<T*> items_;
};

// A reference after the list: it must name an entity of the type.
template <class T>
T* ReadTypedReference(QdxTaggedArchiveReader& reader, uint16_t tag, int type) {
  CEntity* entity = reader.ReadTaggedEntityReference(tag);
  T* typed = entity != nullptr && entity->GetType() == type ? dynamic_cast<T*>(entity) : nullptr;
  if (typed == nullptr) reader.Fail("Cast attempt to wrong entity type");
  return typed;
}

}  // namespace

// --- definitions -------------------------------------------------------------

void CDefinitionList::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::DefinitionList);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::DefinitionListDefs);
  // Instances name their definition by id, so a definition comes before
  // every definition that places it.
  for (CComponentDefinition* definition : SortForWrite(dynamic_cast<CComponent*>(GetParent()), definitions_))
    definition->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::DefinitionListDefs);
  writer.WriteTagEnd(QdxTag::DefinitionList);
}

void CDefinitionList::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::DefinitionList);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::DefinitionList, child)) {
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
    } else if (child == QdxTag::DefinitionListDefs) {
      reader.BeginTag(child);
      uint16_t inner = 0;
      while (reader.NextChild(QdxTag::DefinitionListDefs, inner)) {
        if (inner != QdxTag::ComponentDefinition) continue;
        auto* definition = new CComponentDefinition;
        try {
          definition->ReadTagged(reader);
        } catch (...) {
          definition->Erase();
          throw;
        }
        definitions_.push_back(definition);
      }
      reader.EndTag(QdxTag::DefinitionListDefs);
      AdoptAll();
    }
  }
  reader.EndTag(QdxTag::DefinitionList);
}

// --- materials ---------------------------------------------------------------

void CMaterialManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::MaterialManager);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::MaterialManagerMaterials);
  for (CMaterial* material : materials_) material->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::MaterialManagerMaterials);
  // A private front material is not in the file for the reference to name.
  writer.WriteTaggedEntityReference(QdxTag::MaterialManagerCurrentMatPIDRef, GetListedFrontMaterial());
  writer.WriteTagEnd(QdxTag::MaterialManager);
}

void CMaterialManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::MaterialManager);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::MaterialManager, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::MaterialManagerMaterials: {
        PendingItems<CMaterial> read;
        ReadItems<CMaterial>(reader, child, QdxTag::Material, [&](CMaterial* material) { read.Add(material); });
        for (CMaterial* material : read.Take()) AddMaterial(material);
        break;
      }
      case QdxTag::MaterialManagerCurrentMatPIDRef: {
        auto* material = ReadTypedReference<CMaterial>(reader, child, EntityType::kMaterial);
        // Only a listed material: another (a tag's colour) has its own owner.
        if (!Contains(material)) break;
        if (material != front_) DropFrontMaterial();
        front_ = material;
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::MaterialManager);
}

// --- tags and tag folders ------------------------------------------------------

void CLayerManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::LayerManager);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::LayerManagerLayers);
  for (CLayer* layer : layers_) layer->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::LayerManagerLayers);
  writer.WriteTaggedEntityReference(QdxTag::LayerManagerCurrentLayer, current_);
  writer.WriteTagBegin(QdxTag::LayerManagerRootLayerGroup);
  if (rootFolder_ != nullptr) rootFolder_->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::LayerManagerRootLayerGroup);
  writer.WriteTagEnd(QdxTag::LayerManager);
}

void CLayerManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::LayerManager);
  // The file's tags are the only ones afterwards.
  EraseAll();
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::LayerManager, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::LayerManagerLayers:
        ReadItems<CLayer>(reader, child, QdxTag::Layer, [&](CLayer* layer) { layers_.push_back(layer); });
        SetParentOfAll();
        break;
      case QdxTag::LayerManagerCurrentLayer:
        current_ = ReadTypedReference<CLayer>(reader, child, EntityType::kLayer);
        break;
      case QdxTag::LayerManagerRootLayerGroup: {
        reader.BeginTag(child);
        bool read = false;
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::LayerManagerRootLayerGroup, inner)) {
          if (inner != QdxTag::LayerGroup) continue;
          if (rootFolder_ == nullptr) reader.Fail("Null object pointer on read");
          if (read) reader.Fail("Too many tags found inside a wrapper tag");
          rootFolder_->ReadTagged(reader);
          read = true;
        }
        reader.EndTag(QdxTag::LayerManagerRootLayerGroup);
        break;
      }
      default: break;
    }
  }
  reader.EndTag(QdxTag::LayerManager);
}

// --- fonts -------------------------------------------------------------------------

void CFontManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::FontManager);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::FontManagerFonts);
  for (CQdFont* font : fonts_) font->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::FontManagerFonts);
  writer.WriteTagEnd(QdxTag::FontManager);
}

void CFontManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::FontManager);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::FontManager, child)) {
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
    } else if (child == QdxTag::FontManagerFonts) {
      PendingItems<CQdFont> read;
      ReadItems<CQdFont>(reader, child, QdxTag::Font, [&](CQdFont* font) { read.Add(font); });
      const std::vector<CQdFont*> previous = std::exchange(fonts_, {});
      for (CQdFont* font : read.Take()) Add(font);
      // A font that nothing holds any more would be lost with the list;
      // those still held go when their last holder lets go.
      for (CQdFont* font : previous)
        if (font != nullptr && font->GetReferenceCount() <= 0) font->Erase();
    }
  }
  reader.EndTag(QdxTag::FontManager);
}

// --- dash patterns ------------------------------------------------------------------

void CLineStyleManager::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::LineStyleManager);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::LineStyleManagerStyles);
  for (CCustomLineStyle* style : styles_) style->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::LineStyleManagerStyles);
  writer.WriteTagEnd(QdxTag::LineStyleManager);
}

void CLineStyleManager::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::LineStyleManager);
  // Tags of the model that name a pattern about to go let go of it first.
  const CComponent* root = g_activeModel != nullptr ? g_activeModel->GetRootComponent() : nullptr;
  if (CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr) {
    for (int index = 0; index < layers->Count(); ++index) {
      auto* layer = static_cast<CLayer*>(layers->GetAt(static_cast<unsigned>(index)));
      if (layer != nullptr && Contains(layer->GetLineStyle())) layer->SetLineStyle(nullptr);
    }
  }
  EraseAll();
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::LineStyleManager, child)) {
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
    } else if (child == QdxTag::LineStyleManagerStyles) {
      ReadItems<CCustomLineStyle>(reader, child, QdxTag::CustomLineStyle, [&](CCustomLineStyle* style) {
        styles_.push_back(style);
        SetParent(style, this);
      });
    }
  }
  reader.EndTag(QdxTag::LineStyleManager);
}

// --- scenes ----------------------------------------------------------------------------

void CPageList::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::PageList);
  WriteTaggedEntity(writer, true);
  writer.WriteTagBegin(QdxTag::PageListPages);
  for (CViewPage* page : pages_) page->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::PageListPages);
  writer.WriteTaggedEntityReference(QdxTag::PageListSelectedPagePIDRef, GetSelectedPage());
  writer.WriteTagEnd(QdxTag::PageList);
}

void CPageList::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::PageList);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::PageList, child)) {
    switch (child) {
      case QdxTag::Entity: ReadTaggedEntity(reader, true); break;
      case QdxTag::PageListPages: {
        PendingItems<CViewPage> read;
        ReadItems<CViewPage>(reader, child, QdxTag::ViewPage, [&](CViewPage* page) { read.Add(page); });
        for (CViewPage* page : read.Take()) InsertPage(page, -1);
        break;
      }
      case QdxTag::PageListSelectedPagePIDRef:
        SetSelectedPage(ReadTypedReference<CViewPage>(reader, child, EntityType::kViewPage));
        break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::PageList);
}
