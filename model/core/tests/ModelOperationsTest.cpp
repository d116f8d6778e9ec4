// Whole-model operations: definitions under unique names, tags brought home,
// purgeable items and id paths without a manager.
#include <gtest/gtest.h>

#include "common/utils/image/image_rep.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_page.h"
#include "model/styles/dimension.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"

namespace {

using mirova::utils::mirova_ustring;

// The cases run in order against one model and every created definition stays in the list, so each
// expected name depends on the rows before it. Reordering or removing a row changes what the later
// ones get.
TEST(ModelOperationsTest, DefinitionsGetUniqueNames) {
  CVellomarModel model(true);
  EXPECT_FALSE(model.HasPurgeableItems());
  struct Case {
    const char16_t* wanted;
    int32_t kind;
    const char16_t* given;
  };
  // The second "Box" finds its name taken and becomes "Box#1". "box" collides too, because case is
  // ignored, and since "#1" is also taken it becomes "box#2". "Box#7" is free and stays as asked;
  // asked for again, it falls back to "Box" and counts up past 1 and 2 to "Box#3". A "#" without
  // digits after it is part of the name, hence "##1" and "Wall#x#1".
  const Case cases[] = {
      {u"Box", 0, u"Box"}, {u"Box", 1, u"Box#1"}, {u"box", 0, u"box#2"}, {u"Box#7", 0, u"Box#7"},
      // Taken: the number goes and the first free one follows.
      {u"Box#7", 0, u"Box#3"}, {u"#", 0, u"#"}, {u"#", 0, u"##1"}, {u"Wall#x", 0, u"Wall#x"},
      {u"Wall#x", 0, u"Wall#x#1"},
  };
  CDefinitionList* list = model.GetRootComponent()->GetDefinitionList();
  for (const Case& c : cases) {
    CComponentDefinition* definition = model.CreateDefinition(c.wanted, c.kind);
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetName(), mirova_ustring(c.given)) << mirova_ustring(c.wanted).ToUtf8();
    EXPECT_EQ(definition->GetKind(), c.kind);
    EXPECT_TRUE(list->Contains(definition));
  }
  // Forced, the name is numbered even when free; the excluded definition does not count.
  EXPECT_EQ(list->MakeUniqueName(u"Door#9", true, nullptr), mirova_ustring(u"Door#1"));
  // The first row's definition is the one that holds "Box". Left out of the comparison it does not
  // collide with its own name, so renaming a definition to the name it already has adds no number.
  EXPECT_EQ(list->MakeUniqueName(u"Box", false, list->GetDefinition(0)), mirova_ustring(u"Box"));
  // A definition without instances can be purged.
  EXPECT_TRUE(model.HasPurgeableItems());
}

TEST(ModelOperationsTest, ForeignTagsAreBroughtHome) {
  CVellomarModel model(true);
  UndoRecordingSuspender off;
  CLayerManager* tags = model.GetRootComponent()->GetLayerManager();
  CLayer* walls = tags->CreateNamedLayer(u"Walls");
  // Taken after "Walls" was added, so the later difference counts only what RehomeTags brings in.
  const int count = tags->Count();
  // Both foreign tags come from the static factory and are not in this model's manager. "walls"
  // differs from the manager's "Walls" only in case, so it must be matched by name; "Roof" has no
  // counterpart.
  CLayer* foreignWalls = CLayerManager::CreateLayer(u"walls", 1);
  CLayer* foreignRoof = CLayerManager::CreateLayer(u"Roof", 2);
  auto* text = new CText;
  auto* label = new CText;
  model.GetRootComponent()->AddEntity(text);
  model.GetRootComponent()->AddEntity(label);
  text->SetLayer(foreignWalls);
  label->SetLayer(foreignRoof);
  CComponentDefinition* definition = model.CreateDefinition(u"Door");
  // The definition shares its foreign tag with the label, so the same tag is met twice, once on an
  // entity and once on a definition.
  definition->SetLayer(foreignRoof);

  model.RehomeTags(nullptr, nullptr);
  // The name matches (ignoring case): the manager's tag, no second one.
  EXPECT_EQ(text->GetLayer(), walls);
  // An unknown tag joins the manager.
  EXPECT_EQ(label->GetLayer(), foreignRoof);
  EXPECT_TRUE(tags->Contains(foreignRoof));
  // One more, not two or three: "walls" was replaced by the existing tag, and "Roof" joins once
  // although two objects carried it.
  EXPECT_EQ(tags->Count(), count + 1);
  // Definitions keep no tag of their own.
  EXPECT_EQ(definition->GetLayer(), tags->GetDefaultLayer());
  // This tag never joined the manager and the text has let go of it, so the test erases it itself.
  // The roof tag is left alone because the manager holds it now.
  foreignWalls->Erase();
}

// One dimension lies in the root and one in a definition that has no instance, so the style has to
// reach the entities of definitions even when nothing places them.
TEST(ModelOperationsTest, EveryDimensionTakesTheModelStyle) {
  CVellomarModel model(true);
  UndoRecordingSuspender off;
  auto* top = new CDimensionLinear;
  auto* nested = new CDimensionLinear;
  model.GetRootComponent()->AddEntity(top);
  model.CreateDefinition(u"Door")->AddEntity(nested);
  CDimensionStyle* style = model.GetDimensionStyle();
  // Both style values are derived from the dimension's present ones, by negation and by adding
  // one. They therefore differ before the call, and equality afterwards can only come from
  // applying the style.
  style->SetIs3dText(!top->Is3dText());
  style->SetArrowType(top->GetArrow() + 1);
  model.ApplyDimensionStyleToAll();
  for (const CDimension* dimension : {static_cast<CDimension*>(top), static_cast<CDimension*>(nested)}) {
    EXPECT_EQ(dimension->Is3dText(), style->Is3dText());
    EXPECT_EQ(dimension->GetArrow(), style->GetArrowType());
  }
}

TEST(ModelOperationsTest, TheTextStyleGetsItsFontWithoutAnUndoStep) {
  CVellomarModel model(true);
  CTextStyle* style = model.GetTextStyle();
  {
    // The suspender ends with this block, so EnsureTextStyleFont below runs while undo is being
    // recorded. With recording still off, an unchanged CanUndo would prove nothing.
    UndoRecordingSuspender off;
    style->SetFont(nullptr, false);
    style->SetScreenFont(nullptr, false);
  }
  // Remembered rather than assumed false, so the check holds whatever the new model has recorded
  // so far.
  const bool couldUndo = model.GetUndoManager()->CanUndo();
  model.EnsureTextStyleFont();
  EXPECT_NE(style->GetFontIfAny(), nullptr);
  EXPECT_EQ(model.GetUndoManager()->CanUndo(), couldUndo);
  CQdFont* kept = style->GetFontIfAny();
  // A second call finds a font in place and must keep that same object instead of making another.
  model.EnsureTextStyleFont();
  EXPECT_EQ(style->GetFontIfAny(), kept);
}

TEST(ModelOperationsTest, StylesLetGoOfPreviewsThatCannotBeDrawn) {
  CVellomarModel model(true);
  UndoRecordingSuspender off;
  CQdxStyleManager* styles = model.GetStyleManager();
  auto* kept = new CQdxStyle(u"Kept");
  auto* stale = new CQdxStyle(u"Stale");
  styles->AddStyle(kept);
  styles->AddStyle(stale);
  auto* drawable = new mirova::imageutils::ImageRep;
  // A filled 4 by 3 image can be drawn, while the default-constructed ones given to the other two
  // styles hold no pixels.
  drawable->CreateFilled(4, 3, mirova::utils::CColor(10, 20, 30, 255));
  kept->GetStyle().SetThumbnail(drawable);
  stale->GetStyle().SetThumbnail(new mirova::imageutils::ImageRep);
  CQdxStyle* active = styles->GetActiveStyle();
  ASSERT_NE(active, nullptr);
  active->GetStyle().SetThumbnail(new mirova::imageutils::ImageRep);

  model.DropStaleStyleDrawingObjects();
  // Compared by pointer: the good preview has to be the very object that was set, not a copy or a
  // redrawn one. The empty ones are gone, including that of the active style.
  EXPECT_EQ(kept->GetStyle().GetThumbnail(false), drawable);
  EXPECT_EQ(stale->GetStyle().GetThumbnail(false), nullptr);
  EXPECT_EQ(active->GetStyle().GetThumbnail(false), nullptr);
}

TEST(ModelOperationsTest, ScenesTakeTheHiddenObjectsInsideDefinitions) {
  CVellomarModel model(true);
  UndoRecordingSuspender off;
  // The holder goes first when the model is torn down, before the definition it places.
  CComponentDefinition* door = model.CreateDefinition(u"Door");
  CComponentDefinition* handle = model.CreateDefinition(u"Handle");
  // Two instances of one definition in the same parent, differing only in the hidden flag, so the
  // result has to follow the instance and not its definition. Door itself is placed nowhere, which
  // means the collecting has to look into definitions directly.
  CComponentInstance* hidden = handle->CreateInstance();
  CComponentInstance* shown = handle->CreateInstance();
  door->AddEntity(hidden);
  door->AddEntity(shown);
  hidden->SetHidden(true);
  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_HIDDEN_OBJECTS);
  // The scene goes in after the flag is set, and its use of hidden objects is switched on by its
  // page flag. CollectSceneHiddenObjects then fills in the list.
  model.GetPageList()->InsertPage(scene, -1);

  model.CollectSceneHiddenObjects();
  EXPECT_TRUE(scene->IsElementHidden(hidden));
  EXPECT_FALSE(scene->IsElementHidden(shown));
}

}  // namespace
