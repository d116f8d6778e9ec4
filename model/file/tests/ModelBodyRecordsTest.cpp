// Definitions, instances, the managers' lists and scenes in the model body:
// a whole model saved and read back, the bytes as an independent script
// sees them, and crafted records with their refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/zip/zip_checksums.h"
#include "common/utils/image/image_buffer.h"
#include "model/core/entity_type.h"
#include "model/file/model_body.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/full_model.h"
#include "model/file/tests/memory_parts.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/style_manager.h"
#include "model/topology/edge.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using filetest::FullModel;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::mirova_ustring;

std::string U8(const mirova_ustring& text) { return text.ToUtf8(); }

std::string Bytes(const CDib* dib) {
  if (dib == nullptr || dib->GetEncodedBuffer() == nullptr) return "none";
  const auto* buffer = dib->GetEncodedBuffer();
  return std::to_string(buffer->GetLength()) + ":" +
         std::to_string(std::hash<std::string>()(
             std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength())));
}

std::string Name(const CEntity* entity) {
  if (entity == nullptr) return "-";
  if (auto* material = dynamic_cast<const CMaterial*>(entity)) return U8(material->GetName());
  if (auto* layer = dynamic_cast<const CLayer*>(entity)) return U8(layer->GetName());
  if (auto* folder = dynamic_cast<const CLayerGroup*>(entity)) return U8(folder->GetName());
  if (auto* definition = dynamic_cast<const CComponentDefinition*>(entity)) return U8(definition->GetName());
  return "#" + std::to_string(entity->GetPersistentId());
}

void DescribeElements(CComponent& component, std::ostream& out) {
  std::vector<CDrawingElement*> elements;
  component.GetEntityList().CopyToVector(elements);
  for (CDrawingElement* element : elements) {
    out << "  " << element->GetType() << " #" << element->GetPersistentId() << " m " << Name(element->GetMaterial())
        << " t " << Name(element->GetLayer());
    if (auto* instance = dynamic_cast<CComponentInstance*>(element)) {
      out << " of " << Name(instance->GetDefinition()) << " '" << U8(instance->GetName()) << "' "
          << U8(instance->GetGuid().ToString());
      const mirova::geometry::CTransform& t = instance->GetTransform();
      // Zero's sign is no part of the placement.
      for (double value : t.m) out << " " << value + 0.0;
      out << " o " << t.origin.x + 0.0 << "," << t.origin.y + 0.0 << "," << t.origin.z + 0.0 << " s " << t.scale;
    }
    out << "\n";
  }
}

void DescribeFolder(const CLayerGroup& folder, std::ostream& out, int depth) {
  out << std::string(depth * 2, ' ') << "folder " << Name(&folder) << " #" << folder.GetPersistentId() << " tags";
  for (CLayer* layer : folder.GetLayers()) out << " " << Name(layer);
  out << "\n";
  for (int index = 0; index < folder.GetFolderCount(); ++index) DescribeFolder(*folder.GetFolder(index), out, depth + 1);
}

// Everything the records carry, definitions by name (their list order is
// the writing order once read).
std::string Describe(CVellomarModel& model) {
  std::ostringstream out;
  CComponent* root = model.GetRootComponent();
  std::vector<CComponentDefinition*> definitions = root->GetDefinitionList()->GetDefinitions();
  std::sort(definitions.begin(), definitions.end(),
            [](auto* x, auto* y) { return x->GetName().Compare(y->GetName()) < 0; });
  for (CComponentDefinition* d : definitions) {
    out << "definition " << Name(d) << " #" << d->GetPersistentId() << " " << U8(d->GetGuid().ToString()) << " kind "
        << d->GetKind() << " '" << U8(d->GetDescription()) << "' '" << U8(d->GetLoadedFrom()) << "' "
        << d->IsModified() << " " << d->GetLoadTime() << " snap " << d->GetBehavior()->GetSnapTo() << " instances "
        << d->GetInstanceCount() << "\n";
    if (CThumbnail* thumbnail = d->GetThumbnail())
      out << "  thumbnail eye " << thumbnail->GetCamera().Eye.x << " picture " << Bytes(thumbnail->GetDib()) << "\n";
    DescribeElements(*d, out);
  }
  out << "root\n";
  DescribeElements(*root, out);
  CMaterialManager* materials = root->GetMaterialManager();
  for (int index = 0; index < materials->Count(); ++index) {
    CMaterial* material = materials->GetAt(index);
    out << "material " << Name(material) << " #" << material->GetPersistentId();
    if (CTexture* texture = material->GetTexture())
      out << " " << U8(texture->GetFileName()) << " " << Bytes(texture->GetDib());
    out << "\n";
  }
  out << "current material " << Name(materials->GetListedFrontMaterial()) << "\n";
  CLayerManager* tags = root->GetLayerManager();
  for (int index = 0; index < tags->Count(); ++index) {
    auto* layer = static_cast<CLayer*>(tags->GetAt(static_cast<unsigned>(index)));
    out << "tag " << Name(layer) << " #" << layer->GetPersistentId() << " in " << Name(layer->GetFolder())
        << " dashes " << (layer->GetLineStyle() != nullptr ? U8(layer->GetLineStyle()->GetName()) : "-") << "\n";
  }
  out << "current tag " << Name(tags->GetCurrentLayer()) << "\n";
  if (tags->GetRootFolder() != nullptr) DescribeFolder(*tags->GetRootFolder(), out, 0);
  CFontManager* fonts = model.GetFontManager();
  for (int index = 0; index < fonts->Count(); ++index) {
    CQdFont* font = fonts->GetFont(index);
    out << "font #" << font->GetPersistentId() << " " << U8(font->GetFaceName()) << " " << font->IsBold()
        << font->IsItalic() << " " << font->GetPointSize() << " " << font->GetUseWorldSize() << " "
        << font->GetWorldSize() << "\n";
  }
  CLineStyleManager* styles = model.GetLineStyleManager();
  for (int index = 0; index < styles->Count(); ++index) {
    CCustomLineStyle* style = styles->GetStyle(static_cast<unsigned>(index));
    out << "dashes #" << style->GetPersistentId() << " " << U8(style->GetName()) << " "
        << U8(style->GetStipple().GetSourceText()) << " " << style->GetStippleScale() << "\n";
  }
  CPageList* pages = model.GetPageList();
  for (int index = 0; index < pages->Count(); ++index) {
    CViewPage* page = pages->GetPage(index);
    out << "scene " << U8(page->GetName()) << " #" << page->GetPersistentId() << " '" << U8(page->GetDescription())
        << "' flags " << page->GetFlags() << " eye " << page->GetCamera().Eye.x << "," << page->GetCamera().Eye.z
        << " options " << (page->GetRenderingOptions() != nullptr) << (page->GetShadowInfo() != nullptr)
        << (page->GetDesignCS() != nullptr) << " style " << (page->GetStyle() != nullptr) << " hidden";
    std::vector<uint64_t> hidden;
    for (CDrawingElement* element : page->GetHiddenElements()) hidden.push_back(element->GetPersistentId());
    std::sort(hidden.begin(), hidden.end());
    for (uint64_t id : hidden) out << " " << id;
    out << " tags";
    for (CLayer* layer : page->GetLayers()) out << " " << Name(layer);
    out << " folders";
    for (CLayerGroup* folder : page->GetLayerGroups()) out << " " << Name(folder);
    out << " planes " << page->GetSectionPlanes().size() << " show " << page->IsShownInSlideshow() << " "
        << page->GetStoredTransitionTime() << " " << page->GetStoredDelayTime() << " photo "
        << (page->GetBackgroundImage() != nullptr ? U8(page->GetBackgroundImage()->GetFileName()) : "-") << " "
        << Bytes(page->GetBackgroundImage() != nullptr ? page->GetBackgroundImage()->GetDib() : nullptr) << " thumb "
        << page->GetUseSceneThumbnail() << " ";
    if (page->GetSceneThumbnail() != nullptr)
      out << page->GetSceneThumbnail()->GetWidth() << "x" << page->GetSceneThumbnail()->GetHeight();
    out << "\n";
  }
  out << "selected " << (pages->GetSelectedPage() != nullptr ? U8(pages->GetSelectedPage()->GetName()) : "-") << "\n";
  return out.str();
}

mirova_ustring Path(const fs::path& path) { return mirova_ustring(path.string()); }

std::string CheckContainer(const std::string& args) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  if (source == nullptr) return "no source dir";
  const std::string script = std::string(source) + "/model/file/tests/container_check.py";
  auto out = mirova::testing::RunPython(
      "import runpy, sys\nsys.argv = ['container_check.py'] + sys.stdin.read().split('\\n')\n"
      "runpy.run_path('" + script + "', run_name='__main__')\n",
      args);
  return out ? *out : std::string("python failed");
}

TEST(ModelBodyRecordsTest, AWholeModelReadsBackEqual) {
  mirova::testing::TempDir dir;
  const fs::path file = dir / "whole.qdx";
  FullModel built;
  const std::string expected = Describe(built.model);
  ASSERT_TRUE(built.model.SaveAs(Path(file), 21000));

  CVellomarModel read(true);
  ASSERT_EQ(read.LoadFromPath(Path(file), {}), 0);
  EXPECT_EQ(Describe(read), expected);

  // Each definition before the definitions that place it, the unplaced one
  // with the first layer taken.
  std::vector<std::string> order;
  for (CComponentDefinition* d : read.GetRootComponent()->GetDefinitionList()->GetDefinitions())
    order.push_back(U8(d->GetName()));
  EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A", "D", "G", "I"}));
  // The kinds of instance and what they were read as.
  CComponentDefinition* g = read.GetRootComponent()->GetDefinitionList()->FindByName(u"G");
  CComponentDefinition* i = read.GetRootComponent()->GetDefinitionList()->FindByName(u"I");
  ASSERT_EQ(g->GetInstanceCount(), 1);
  ASSERT_EQ(i->GetInstanceCount(), 1);
  EXPECT_EQ(g->GetInstance(0)->GetType(), EntityType::kGroup);
  EXPECT_EQ(i->GetInstance(0)->GetType(), EntityType::kImage);
  EXPECT_EQ(g->GetInstance(0)->GetParent(), read.GetRootComponent());
  CComponentDefinition* c = read.GetRootComponent()->GetDefinitionList()->FindByName(u"C");
  ASSERT_EQ(c->GetInstanceCount(), 2);
  EXPECT_TRUE(c->GetInstance(1)->GetTransform().IsMirrored());
  EXPECT_EQ(c->GetThumbnail(), nullptr);
  CComponentDefinition* b = read.GetRootComponent()->GetDefinitionList()->FindByName(u"B");
  // No picture, no image field: the thumbnail reads back without a bitmap.
  EXPECT_EQ(b->GetThumbnail()->GetDib(), nullptr);
  EXPECT_EQ(b->GetThumbnail()->GetParent(), b);

  EXPECT_EQ(CheckContainer("check\n" + file.string() + "\n" + std::to_string(mirova::zip::kEntryChecksumConstant) +
                           "\n6"),
            "ok\n");
}

}  // namespace
