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

#include "common/serialization/archive.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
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
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "model/topology/edge.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using filetest::FullModel;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::mirova_ustring;

// The descriptions below are built as UTF-8 byte strings, so names of any script can be joined
// with the rest and compared.
std::string U8(const mirova_ustring& text) { return text.ToUtf8(); }

// Stands for a picture by the length and hash of its encoded bytes, so two pictures agree only if
// the stored bytes do, not merely the pixels. A missing bitmap and one without an encoded buffer
// both give "none". std::hash need only agree within one run, which is enough here since both
// descriptions are made by the same process.
std::string ModelBodyRecordsBytes(const CDib* dib) {
  if (dib == nullptr || dib->GetEncodedBuffer() == nullptr) return "none";
  const auto* buffer = dib->GetEncodedBuffer();
  return std::to_string(buffer->GetLength()) + ":" +
         std::to_string(std::hash<std::string>()(
             std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetLength())));
}

// Gives named kinds their name, anything else "#" and its persistent id, and null a "-". Two
// entities of the same name look alike here, which is why the lines describing materials, tags,
// folders and definitions also write the id.
std::string Name(const CEntity* entity) {
  if (entity == nullptr) return "-";
  if (auto* material = dynamic_cast<const CMaterial*>(entity)) return U8(material->GetName());
  if (auto* layer = dynamic_cast<const CLayer*>(entity)) return U8(layer->GetName());
  if (auto* folder = dynamic_cast<const CLayerGroup*>(entity)) return U8(folder->GetName());
  if (auto* definition = dynamic_cast<const CComponentDefinition*>(entity)) return U8(definition->GetName());
  return "#" + std::to_string(entity->GetPersistentId());
}

// Writes one line an element in the order CopyToVector yields them, so a change of order shows up
// as a difference too. Material and tag are written by name; an instance adds its definition, own
// name, GUID and placement.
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
      // Adding 0.0 turns -0.0 into 0.0; without it the stream would print "-0" on one side and "0"
      // on the other for the same origin.
      out << " o " << t.origin.x + 0.0 << "," << t.origin.y + 0.0 << "," << t.origin.z + 0.0 << " s " << t.scale;
    }
    out << "\n";
  }
}

// Walks the folder tree parent first: a folder's own tags stand on its line, its subfolders follow
// two spaces deeper. A folder read back under the wrong parent therefore changes the indentation
// even when every name and id is right.
void DescribeFolder(const CLayerGroup& folder, std::ostream& out, int depth) {
  out << std::string(depth * 2, ' ') << "folder " << Name(&folder) << " #" << folder.GetPersistentId() << " tags";
  for (CLayer* layer : folder.GetLayers()) out << " " << Name(layer);
  out << "\n";
  for (int index = 0; index < folder.GetFolderCount(); ++index) DescribeFolder(*folder.GetFolder(index), out, depth + 1);
}

// Everything the records carry, definitions by name (their list order is
// the writing order once read).
std::string ModelBodyRecordsDescribe(CVellomarModel& model) {
  // Floating-point values go through the stream's default of six significant digits, so smaller
  // differences between two models do not show.
  std::ostringstream out;
  CComponent* root = model.GetRootComponent();
  // This is a copy of the list, so the sort below leaves the model's own order alone.
  std::vector<CComponentDefinition*> definitions = root->GetDefinitionList()->GetDefinitions();
  // Sorting by name makes the text independent of list order. Names have to be distinct for this
  // to be stable, since std::sort promises no order among equals.
  std::sort(definitions.begin(), definitions.end(),
            [](auto* x, auto* y) { return x->GetName().Compare(y->GetName()) < 0; });
  for (CComponentDefinition* d : definitions) {
    // The instance count is written with each definition because instances register with what they
    // place: one that is read but not registered leaves the element lines equal and shows only
    // here.
    out << "definition " << Name(d) << " #" << d->GetPersistentId() << " " << U8(d->GetGuid().ToString()) << " kind "
        << d->GetKind() << " '" << U8(d->GetDescription()) << "' '" << U8(d->GetLoadedFrom()) << "' "
        << d->IsModified() << " " << d->GetLoadTime() << " snap " << d->GetBehavior()->GetSnapTo() << " instances "
        << d->GetInstanceCount() << "\n";
    // A definition without a thumbnail writes no line at all, so a thumbnail lost or gained in the
    // round trip still changes the text.
    if (CThumbnail* thumbnail = d->GetThumbnail())
      out << "  thumbnail eye " << thumbnail->GetCamera().Eye.x << " picture " << ModelBodyRecordsBytes(thumbnail->GetDib()) << "\n";
    DescribeElements(*d, out);
  }
  out << "root\n";
  DescribeElements(*root, out);
  CMaterialManager* materials = root->GetMaterialManager();
  for (int index = 0; index < materials->Count(); ++index) {
    CMaterial* material = materials->GetAt(index);
    out << "material " << Name(material) << " #" << material->GetPersistentId();
    if (CTexture* texture = material->GetTexture())
      out << " " << U8(texture->GetFileName()) << " " << ModelBodyRecordsBytes(texture->GetDib());
    out << "\n";
  }
  out << "current material " << Name(materials->GetListedFrontMaterial()) << "\n";
  CLayerManager* tags = root->GetLayerManager();
  for (int index = 0; index < tags->Count(); ++index) {
    auto* layer = static_cast<CLayer*>(tags->GetAt(static_cast<unsigned>(index)));
    // The dashes are named through the tag's pointer to its line style, so this also tests that
    // the reference was resolved on reading. "-" means the tag has none.
    out << "tag " << Name(layer) << " #" << layer->GetPersistentId() << " in " << Name(layer->GetFolder())
        << " dashes " << (layer->GetLineStyle() != nullptr ? U8(layer->GetLineStyle()->GetName()) : "-") << "\n";
  }
  out << "current tag " << Name(tags->GetCurrentLayer()) << "\n";
  // The root folder can be null, as after the failed classic read in a later test, so it is
  // checked before the walk starts.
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
    // For the rendering options, the shadow settings and the design axes pointer only presence is
    // written, as three digits: "110" means the first two are there and the third is not. A
    // difference inside one of them is not seen by this text.
    out << "scene " << U8(page->GetName()) << " #" << page->GetPersistentId() << " '" << U8(page->GetDescription())
        << "' flags " << page->GetFlags() << " eye " << page->GetCamera().Eye.x << "," << page->GetCamera().Eye.z
        << " options " << (page->GetRenderingOptions() != nullptr) << (page->GetShadowInfo() != nullptr)
        << (page->GetDesignCS() != nullptr) << " style "
        << (page->GetStyle() != nullptr ? U8(page->GetStyle()->GetName()) + " #" + std::to_string(page->GetStyle()->GetPersistentId()) : "-")
        << " hidden";
    std::vector<uint64_t> hidden;
    for (CDrawingElement* element : page->GetHiddenElements()) hidden.push_back(element->GetPersistentId());
    // Hidden elements are compared as a set: their ids are sorted, so the order in which a scene
    // lists them does not matter. The tags, folders and planes that follow keep their order.
    std::sort(hidden.begin(), hidden.end());
    for (uint64_t id : hidden) out << " " << id;
    out << " tags";
    for (CLayer* layer : page->GetLayers()) out << " " << Name(layer);
    out << " folders";
    for (CLayerGroup* folder : page->GetLayerGroups()) out << " " << Name(folder);
    out << " planes";
    // The plane's offset is written beside its id and name, which shows that the scene points at a
    // fully read plane and not just at something with the right id.
    for (CSectionPlane* plane : page->GetSectionPlanes())
      out << " #" << plane->GetPersistentId() << " " << U8(plane->GetName()) << " " << plane->GetPlane().d;
    out << " show " << page->IsShownInSlideshow() << " "
        << page->GetStoredTransitionTime() << " " << page->GetStoredDelayTime() << " photo "
        << (page->GetBackgroundImage() != nullptr ? U8(page->GetBackgroundImage()->GetFileName()) : "-") << " "
        << ModelBodyRecordsBytes(page->GetBackgroundImage() != nullptr ? page->GetBackgroundImage()->GetDib() : nullptr) << " thumb "
        << page->GetUseSceneThumbnail() << " ";
    // Only the size of the scene's thumbnail is compared, not its picture, and nothing is written
    // when there is none.
    if (page->GetSceneThumbnail() != nullptr)
      out << page->GetSceneThumbnail()->GetWidth() << "x" << page->GetSceneThumbnail()->GetHeight();
    out << "\n";
  }
  out << "selected " << (pages->GetSelectedPage() != nullptr ? U8(pages->GetSelectedPage()->GetName()) : "-") << "\n";
  return out.str();
}

mirova_ustring Path(const fs::path& path) { return mirova_ustring(path.string()); }

// Runs the Python script on newline-separated arguments. They travel through standard input and
// are split into sys.argv there, so "check\nfile" becomes argv[1] and argv[2] without any quoting,
// and no argument may itself contain a newline. Trouble is returned as text instead of thrown, so
// the caller's comparison with "ok\n" fails and prints the reason.
std::string ModelBodyRecordsCheckContainer(const std::string& args) {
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
  // The description is taken before saving, so the file is held against the model as it was built,
  // whatever saving may do to the model in memory.
  const std::string expected = ModelBodyRecordsDescribe(built.model);
  ASSERT_TRUE(built.model.SaveAs(Path(file), 21000));

  // Two checks on the fixture itself: the scene must have a style and a section plane "Cut" with
  // offset -2. Without them the comparison below could pass while saying nothing about either.
  ASSERT_NE(expected.find("style Scene style #"), std::string::npos);
  ASSERT_NE(expected.find(" Cut -2 "), std::string::npos);
  CVellomarModel read(true);
  ASSERT_EQ(read.LoadFromPath(Path(file), {}), 0);
  // Equal text means equal fields, ids and references as far as the description goes. It cannot
  // show the order of the definitions, because it sorts them, so that is checked separately below.
  EXPECT_EQ(ModelBodyRecordsDescribe(read), expected);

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
  // Both are held by their definitions as instances; the type tells the group and the image apart
  // from a plain component, and must survive the file.
  EXPECT_EQ(g->GetInstance(0)->GetType(), EntityType::kGroup);
  EXPECT_EQ(i->GetInstance(0)->GetType(), EntityType::kImage);
  // The parent pointer is set again on reading: the instance reached through its definition must
  // belong to the root that holds it.
  EXPECT_EQ(g->GetInstance(0)->GetParent(), read.GetRootComponent());
  CComponentDefinition* c = read.GetRootComponent()->GetDefinitionList()->FindByName(u"C");
  ASSERT_EQ(c->GetInstanceCount(), 2);
  // The mirrored placement is asked for directly, since a reflection lost on the way would turn
  // the component into its other-handed twin.
  EXPECT_TRUE(c->GetInstance(1)->GetTransform().IsMirrored());
  EXPECT_EQ(c->GetThumbnail(), nullptr);
  CComponentDefinition* b = read.GetRootComponent()->GetDefinitionList()->FindByName(u"B");
  // No picture, no image field: the thumbnail reads back without a bitmap.
  EXPECT_EQ(b->GetThumbnail()->GetDib(), nullptr);
  // The thumbnail must point back to its owner, a link that the description does not write.
  EXPECT_EQ(b->GetThumbnail()->GetParent(), b);

  // The last look is at the file's container and not its contents. The script receives the
  // command, the file, the checksum constant and "6" as its four arguments, and its whole output
  // must be "ok".
  EXPECT_EQ(ModelBodyRecordsCheckContainer("check\n" + file.string() + "\n" + std::to_string(mirova::zip::kEntryChecksumConstant) +
                           "\n6"),
            "ok\n");
}

// --- crafted bodies -------------------------------------------------------------

using Fill = std::function<void(QdxTaggedArchiveWriter&)>;

// Writes one container: begin, whatever fill writes, end. Since fill runs between the two, nested
// calls give nested containers and the ends always match the begins. Without a fill the container
// is empty, which several cases below depend on.
void Tag(QdxTaggedArchiveWriter& w, uint16_t tag, const Fill& fill = {}) {
  w.WriteTagBegin(tag);
  if (fill) fill(w);
  w.WriteTagEnd(tag);
}
// The block that gives a record its persistent id, the number by which other records refer to it.
void Own(QdxTaggedArchiveWriter& w, uint64_t id) {
  Tag(w, QdxTag::Entity, [&](auto& x) { x.WriteTaggedObjectID(QdxTag::EntityPID, id); });
}
// Drawing elements carry their id one level deeper than tags and materials do, inside the drawing
// element block.
void Element(QdxTaggedArchiveWriter& w, uint64_t id) {
  Tag(w, QdxTag::DrawingElement, [&](auto& x) { Own(x, id); });
}
// A definition owning the id, its component block holding `elements`, then `fields`.
void Definition(QdxTaggedArchiveWriter& w, uint64_t id, const Fill& elements = {}, const Fill& fields = {}) {
  // Each call writes the full chain from the model's components down to a single definition. The
  // id stands inside the component block, ahead of the elements, so an instance written there can
  // name the definition that contains it; `fields` lands beside that block, not in it.
  Tag(w, QdxTag::VellomarModelComponents, [&](auto& x) {
    Tag(x, QdxTag::DefinitionList, [&](auto& y) {
      Tag(y, QdxTag::DefinitionListDefs, [&](auto& z) {
        Tag(z, QdxTag::ComponentDefinition, [&](auto& d) {
          Tag(d, QdxTag::Component, [&](auto& c) {
            Element(c, id);
            if (elements) elements(c);
          });
          if (fields) fields(d);
        });
      });
    });
  });
}
// An instance record owning the id and naming the definition (0: none).
void Instance(QdxTaggedArchiveWriter& w, uint64_t id, uint64_t definition) {
  Tag(w, QdxTag::ComponentInstances, [&](auto& x) {
    Tag(x, QdxTag::ComponentInstance, [&](auto& y) {
      Element(y, id);
      if (definition != 0) y.WriteTaggedId(QdxTag::ComponentInstanceDefPIDRef, definition);
    });
  });
  // The record alone does not place the element in the component; this list of ids does. The
  // section plane case below relies on the difference by writing a record that no list names.
  w.WriteTaggedIdList(QdxTag::ComponentElementPIDRefs, {id});
}
// The root's component block with `elements`.
void Root(QdxTaggedArchiveWriter& w, const Fill& elements) {
  Tag(w, QdxTag::VellomarModelRoot, [&](auto& x) { Tag(x, QdxTag::Component, elements); });
}
// An element of a kind this program does not know: its id is read and forgotten.
void Forgotten(QdxTaggedArchiveWriter& w, uint64_t id) {
  // The shape is that of a known kind, a container around a record around the element block; only
  // the two outer tag numbers are foreign.
  Tag(w, 5099, [&](auto& x) { Tag(x, 5100, [&](auto& y) { Element(y, id); }); });
}
// Writes a tag manager holding one tag named "Only". `after` writes into the manager block behind
// the tag list, which is where the current tag and the root folder go, so they can refer to the
// tag just written.
void TagRecord(QdxTaggedArchiveWriter& w, uint64_t id, const Fill& after = {}) {
  Tag(w, QdxTag::VellomarModelLayers, [&](auto& x) {
    Tag(x, QdxTag::LayerManager, [&](auto& y) {
      Tag(y, QdxTag::LayerManagerLayers, [&](auto& z) {
        Tag(z, QdxTag::Layer, [&](auto& t) {
          Own(t, id);
          t.WriteTaggedUString(QdxTag::LayerName, u"Only");
        });
      });
      if (after) after(y);
    });
  });
}
// Writes a page list with one scene, always with id 40. `fields` fills the scene and must be
// given, even if it does nothing, because it is called unchecked; `after` writes behind the
// scenes, where the selected one is named.
void Scene(QdxTaggedArchiveWriter& w, const Fill& fields, const Fill& after = {}) {
  Tag(w, QdxTag::VellomarModelPages, [&](auto& x) {
    Tag(x, QdxTag::PageList, [&](auto& y) {
      Tag(y, QdxTag::PageListPages, [&](auto& z) {
        Tag(z, QdxTag::ViewPage, [&](auto& p) {
          Tag(p, QdxTag::VellomarPage, [&](auto& b) { Own(b, 40); });
          fields(p);
        });
      });
      if (after) after(y);
    });
  });
}
void Thumbnails(QdxTaggedArchiveWriter& w, const Fill& fill) { Tag(w, QdxTag::ComponentDefinitionThumbnail, fill); }

// Wraps fill in the model tag, reads the bytes into the given model and returns the message of the
// archive exception, or an empty string if the read went through. Any other kind of exception is
// not caught and fails the test.
std::string ReadCrafted(CVellomarModel& model, const Fill& fill) {
  QdxTaggedArchiveWriter writer;
  Tag(writer, QdxTag::VellomarModel, fill);
  QdxTaggedArchiveReader reader(writer.TakeOutput());
  try {
    ReadModelBody(model, reader);
  } catch (const TaggedArchiveException& e) {
    return e.what();
  }
  return "";
}

// Gives null unless the list holds exactly one definition, so a surplus one is not silently
// ignored.
CComponentDefinition* OnlyDefinition(CVellomarModel& model) {
  CDefinitionList* list = model.GetRootComponent()->GetDefinitionList();
  return list->Count() == 1 ? list->GetDefinition(0) : nullptr;
}

CViewPage* OnlyScene(CVellomarModel& model) {
  return model.GetPageList()->Count() == 1 ? model.GetPageList()->GetPage(0) : nullptr;
}

// Runs a table of hand-written bodies, each against a fresh model. A case with an error text must
// be refused with that text; a case without one must read through and then satisfy its check. Many
// of them hold a reference that resolves to the wrong thing, and the table fixes which of these
// are refused and which are dropped quietly.
TEST(ModelBodyRecordsTest, CraftedRecordsAndTheirRefusals) {
  constexpr const char* kCast = "Cast attempt to wrong entity type";
  constexpr const char* kTooMany = "Too many tags found inside a wrapper tag";
  struct Case {
    const char* name;
    Fill fill;
    const char* error;  // empty: read without error
    // Called only for cases that read without error, so the refusals leave it empty.
    std::function<void(CVellomarModel&)> check;
  };
  const Case cases[] = {
      {"an instance without a definition registers nowhere",
       [](auto& w) { Definition(w, 10), Root(w, [](auto& c) { Instance(c, 20, 0); }); }, "",
       [](CVellomarModel& m) {
         // The instance stays in the root even though it names nothing; what it lacks is an entry
         // with a definition, and definition 10 is there to show that none was made.
         ASSERT_EQ(m.GetRootComponent()->Count(), 1);
         auto* instance = dynamic_cast<CComponentInstance*>(m.GetRootComponent()->GetAt(0));
         ASSERT_NE(instance, nullptr);
         EXPECT_EQ(instance->GetDefinition(), nullptr);
         EXPECT_EQ(OnlyDefinition(m)->GetInstanceCount(), 0);
       }},
      {"an instance naming a material",
       [](auto& w) {
         Tag(w, QdxTag::VellomarModelMaterials, [](auto& x) {
           Tag(x, QdxTag::MaterialManager, [](auto& y) {
             Tag(y, QdxTag::MaterialManagerMaterials, [](auto& z) { Tag(z, QdxTag::Material, [](auto& t) { Own(t, 5); }); });
           });
         });
         // The id 5 does resolve, since the material was written first; it is the kind of the
         // entity found that makes the read fail.
         Root(w, [](auto& c) { Instance(c, 20, 5); });
       },
       kCast, {}},
      {"without 12502 no material is current",
       [](auto& w) {
         Tag(w, QdxTag::VellomarModelMaterials, [](auto& x) {
           Tag(x, QdxTag::MaterialManager, [](auto& y) {
             Tag(y, QdxTag::MaterialManagerMaterials, [](auto& z) { Tag(z, QdxTag::Material, [](auto& t) { Own(t, 5); }); });
           });
         });
       },
       "",
       [](CVellomarModel& m) {
         // The material is in the list, yet being the only one does not make it current; that
         // takes the reference.
         CMaterialManager* materials = m.GetRootComponent()->GetMaterialManager();
         EXPECT_EQ(materials->Count(), 1);
         EXPECT_EQ(materials->GetFrontMaterial(false), nullptr);
       }},
      {"a definition placing itself keeps no such instance",
       [](auto& w) { Definition(w, 10, [](auto& c) { Instance(c, 20, 10); }); }, "",
       [](CVellomarModel& m) {
         // Instance 20 stands in definition 10 and names definition 10. The read succeeds, but the
         // instance is gone from both the contents and the definition's list of instances.
         EXPECT_EQ(OnlyDefinition(m)->Count(), 0);
         EXPECT_EQ(OnlyDefinition(m)->GetInstanceCount(), 0);
       }},
      {"a definition type outside 0 to 2 is kept",
       [](auto& w) { Definition(w, 10, {}, [](auto& d) { d.WriteTaggedInt32(QdxTag::ComponentDefinitionType, 5); }); },
       "", [](CVellomarModel& m) { EXPECT_EQ(OnlyDefinition(m)->GetKind(), 5); }},
      {"an empty thumbnail container leaves none",
       [](auto& w) { Definition(w, 10, {}, [](auto& d) { Thumbnails(d, {}); }); }, "",
       [](CVellomarModel& m) { EXPECT_EQ(OnlyDefinition(m)->GetThumbnail(), nullptr); }},
      {"two thumbnails",
       [](auto& w) {
         Definition(w, 10, {}, [](auto& d) {
           // The container is a wrapper for a single thumbnail, so the second one is refused
           // instead of replacing the first.
           Thumbnails(d, [](auto& t) { Tag(t, QdxTag::Thumbnail), Tag(t, QdxTag::Thumbnail); });
         });
       },
       kTooMany, {}},
      {"two cameras in a thumbnail",
       [](auto& w) {
         Definition(w, 10, {}, [](auto& d) {
           Thumbnails(d, [](auto& t) {
             Tag(t, QdxTag::Thumbnail, [](auto& x) {
               Tag(x, QdxTag::ThumbnailCamera, [](auto& y) { Tag(y, QdxTag::Camera), Tag(y, QdxTag::Camera); });
             });
           });
         });
       },
       kTooMany, {}},
      {"the file's tags replace those held",
       [](auto& w) { TagRecord(w, 7, [](auto& y) { y.WriteTaggedId(QdxTag::LayerManagerCurrentLayer, 7); }); }, "",
       [](CVellomarModel& m) {
         CLayerManager* tags = m.GetRootComponent()->GetLayerManager();
         // The count of one shows that nothing the new model held before the read remains beside
         // the file's tag.
         ASSERT_EQ(tags->Count(), 1);
         EXPECT_EQ(Name(tags->GetAt(0)), "Only");
         EXPECT_EQ(tags->GetCurrentLayer(), tags->GetAt(0));
       }},
      {"a second tag record would erase tags already named",
       [](auto& w) { TagRecord(w, 7), TagRecord(w, 8); }, kTooMany, {}},
      {"a tag's colour is not the current material",
       [](auto& w) {
         Tag(w, QdxTag::VellomarModelLayers, [](auto& x) {
           Tag(x, QdxTag::LayerManager, [](auto& y) {
             Tag(y, QdxTag::LayerManagerLayers, [](auto& z) {
               Tag(z, QdxTag::Layer, [](auto& t) {
                 Own(t, 7);
                 Tag(t, QdxTag::LayerMaterial, [](auto& u) { Tag(u, QdxTag::Material, [](auto& v) { Own(v, 8); }); });
               });
             });
           });
         });
         Tag(w, QdxTag::VellomarModelMaterials, [](auto& x) {
           // Material 8 exists, but only inside tag 7 and not in the manager's list. Naming it as
           // current is no error; the reference just has no effect, and the tag keeps its colour.
           Tag(x, QdxTag::MaterialManager, [](auto& y) { y.WriteTaggedId(QdxTag::MaterialManagerCurrentMatPIDRef, 8); });
         });
       },
       "",
       [](CVellomarModel& m) {
         EXPECT_EQ(m.GetRootComponent()->GetMaterialManager()->GetFrontMaterial(false), nullptr);
         EXPECT_NE(static_cast<CLayer*>(m.GetRootComponent()->GetLayerManager()->GetAt(0))->GetMaterial(), nullptr);
       }},
      {"a forgotten tag in a scene",
       [](auto& w) {
         Root(w, [](auto& c) { Forgotten(c, 30); });
         // Unlike the hidden element of the next case, a forgotten id among a scene's tags is
         // refused and not skipped.
         Scene(w, [](auto& p) { p.WriteTaggedIdList(QdxTag::ViewPageLayerPIDRefs, {30}); });
       },
       "Non-layer entity found in scene layers", {}},
      {"a forgotten element hidden in a scene is dropped",
       [](auto& w) {
         Root(w, [](auto& c) { Forgotten(c, 30), Instance(c, 20, 0); });
         // From 30, 20, 20 one element remains: 30 was forgotten and is dropped, and the repeated
         // 20 is kept once.
         Scene(w, [](auto& p) { p.WriteTaggedIdList(QdxTag::ViewPageHiddenElementPIDRefs, {30, 20, 20}); });
       },
       "",
       [](CVellomarModel& m) {
         ASSERT_NE(OnlyScene(m), nullptr);
         ASSERT_EQ(OnlyScene(m)->GetHiddenElements().size(), 1u);
         EXPECT_EQ(OnlyScene(m)->GetHiddenElements()[0]->GetPersistentId(), 20u);
         // No selected scene was written, and having a single scene does not select it.
         EXPECT_EQ(m.GetPageList()->GetSelectedPage(), nullptr);
       }},
      {"a section plane held by no component is passed over",
       [](auto& w) {
         Root(w, [](auto& c) {
           Tag(c, QdxTag::ComponentSectionPlanes, [](auto& x) { Tag(x, QdxTag::SectionPlane, [](auto& y) { Element(y, 31); }); });
           Tag(c, QdxTag::ComponentSectionPlanes, [](auto& x) { Tag(x, QdxTag::SectionPlane, [](auto& y) { Element(y, 32); }); });
           // Both planes have records, but only 32 is listed as an element of the root. The scene
           // names both and ends up with 32 alone.
           c.WriteTaggedIdList(QdxTag::ComponentElementPIDRefs, {32});
         });
         Scene(w, [](auto& p) { p.WriteTaggedIdList(QdxTag::ViewPageSectionPlanePIDRefs, {31, 32}); });
       },
       "",
       [](CVellomarModel& m) {
         ASSERT_NE(OnlyScene(m), nullptr);
         ASSERT_EQ(OnlyScene(m)->GetSectionPlanes().size(), 1u);
         EXPECT_EQ(OnlyScene(m)->GetSectionPlanes()[0]->GetPersistentId(), 32u);
       }},
      {"a tag hidden in a scene",
       [](auto& w) {
         TagRecord(w, 7);
         // Here 7 is a known entity of the wrong kind, which is an error, where an id of a
         // forgotten element was merely dropped.
         Scene(w, [](auto& p) { p.WriteTaggedIdList(QdxTag::ViewPageHiddenElementPIDRefs, {7}); });
       },
       "Non-drawing element in scene hidden entites", {}},
      {"a tag as a tag folder of a scene",
       [](auto& w) {
         TagRecord(w, 7);
         Scene(w, [](auto& p) { p.WriteTaggedIdList(QdxTag::ViewPageLayerGroupPIDRefs, {7}); });
       },
       "Non-layer group entity found in scene layer groups", {}},
      {"a tag as a section plane of a scene",
       [](auto& w) {
         TagRecord(w, 7);
         Scene(w, [](auto& p) { p.WriteTaggedIdList(QdxTag::ViewPageSectionPlanePIDRefs, {7}); });
       },
       "Non-section plane entity found in scene", {}},
      {"a tag as the style of a scene",
       [](auto& w) {
         TagRecord(w, 7);
         Scene(w, [](auto& p) { p.WriteTaggedId(QdxTag::ViewPageStylePIDRef, 7); });
       },
       kCast, {}},
      {"a tag as the selected scene",
       [](auto& w) {
         TagRecord(w, 7);
         // The scene needs no fields here; the reference to tag 7 in the page list is what gets
         // refused.
         Scene(w, [](auto&) {}, [](auto& y) { y.WriteTaggedId(QdxTag::PageListSelectedPagePIDRef, 7); });
       },
       kCast, {}},
      {"two cameras in a scene",
       [](auto& w) {
         Scene(w, [](auto& p) { Tag(p, QdxTag::ViewPageCamera, [](auto& x) { Tag(x, QdxTag::Camera), Tag(x, QdxTag::Camera); }); });
       },
       kTooMany, {}},
      {"a flagged but empty settings container",
       [](auto& w) {
         Scene(w, [](auto& p) {
           p.WriteTaggedUInt32(QdxTag::ViewPageFlags, 0x10006);
           // This container holds no record at all, while the shadow container on the next line
           // holds an empty one. The first leaves the scene without rendering options, the second
           // still creates a shadow object, and the flags are kept as written in either case.
           Tag(p, QdxTag::ViewPageRenderingOptions);
           Tag(p, QdxTag::ViewPageShadowInfo, [](auto& x) { Tag(x, QdxTag::ShadowInfo); });
         }, [](auto& y) { y.WriteTaggedId(QdxTag::PageListSelectedPagePIDRef, 40); });
       },
       "",
       [](CVellomarModel& m) {
         ASSERT_NE(OnlyScene(m), nullptr);
         EXPECT_EQ(OnlyScene(m)->GetFlags(), 0x10006);
         EXPECT_EQ(OnlyScene(m)->GetRenderingOptions(), nullptr);
         EXPECT_NE(OnlyScene(m)->GetShadowInfo(), nullptr);
         EXPECT_EQ(m.GetPageList()->GetSelectedPage(), OnlyScene(m));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A model for each case, so that ids and tags of one body cannot answer for references in the
    // next.
    CVellomarModel model(true);
    const std::string error = ReadCrafted(model, c.fill);
    if (*c.error == 0) {
      EXPECT_EQ(error, "");
      if (c.check) c.check(model);
    } else {
      // The expected text need only occur in the message, so the exception may add to it.
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

// The tag manager of a failed classic read has no root folder to read into.
TEST(ModelBodyRecordsTest, ARootFolderRecordNeedsTheManagersRootFolder) {
  CVellomarModel model(true);
  CLayerManager* tags = model.GetRootComponent()->GetLayerManager();
  {
    // The versions hold only within this block, so the tagged read further down runs without them.
    mirova::serialization::testing::ScopedClassVersions versions({{"CEntity", 3}, {"CLayerManager", 7}});
    // The length is passed because the bytes begin with zeros, at which a plain string literal
    // would end. The read is meant to fail; only the state it leaves the manager in is of
    // interest.
    mirova::serialization::testing::CauseOf(std::string("\0\0\xFF\xFF\xFF\xFF", 6),
                                            [&](mirova::mfc::CArchive& archive) { tags->Serialize(archive); });
  }
  // This is the precondition of the test: if the manager still had its root folder, the record
  // below would have an object to be read into.
  ASSERT_EQ(tags->GetRootFolder(), nullptr);
  const std::string error = ReadCrafted(model, [](auto& w) {
    TagRecord(w, 7, [](auto& y) { Tag(y, QdxTag::LayerManagerRootLayerGroup, [](auto& x) { Tag(x, QdxTag::LayerGroup); }); });
  });
  EXPECT_NE(error.find("Null object pointer on read"), std::string::npos) << error;
}

// The load time travels in four signed bytes.
TEST(ModelBodyRecordsTest, DefinitionLoadTimesWithinTheFourByteRange) {
  struct Case {
    int64_t written;
    int64_t read;
  };
  // Times outside the range keep only their low four bytes. INT32_MIN - 1 ends in 0x7FFFFFFF and
  // so comes back as INT32_MAX; INT32_MAX + 1 is 0x80000000 and comes back as INT32_MIN. The first
  // three rows fit and return unchanged.
  const Case cases[] = {
      {-31'536'000, -31'536'000},                       // 1969
      {INT32_MIN, INT32_MIN},                           // 1901-12-13 20:45:52
      {INT32_MAX, INT32_MAX},                           // 2038-01-19 03:14:07
      {int64_t{INT32_MIN} - 1, INT32_MAX},              // a second earlier
      {int64_t{INT32_MAX} + 1, INT32_MIN},              // a second later
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The definition stands alone and is written and read directly, with no model body around it,
    // so the load time is the only thing under test. Both objects belong to no model and are
    // therefore erased here.
    auto* written = new CComponentDefinition;
    written->SetLoadTime(c.written);
    QdxTaggedArchiveWriter writer;
    written->WriteTagged(writer);
    written->Erase();
    QdxTaggedArchiveReader reader(writer.TakeOutput());
    auto* read = new CComponentDefinition;
    read->ReadTagged(reader);
    EXPECT_EQ(read->GetLoadTime(), c.read);
    read->Erase();
  }
}

}  // namespace
