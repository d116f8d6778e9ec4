/*
 * Checks how a scene captures the state of a model, keeps it, and puts it back on activation. Most
 * tests build a model, insert a scene into its page list, let UpdateFromModel fill the scene, then
 * change the model and look at what returns. The scene's flags decide which parts take part, and a
 * flag whose settings object is absent is passed over. Notices are recorded to check their order
 * or their absence. Several switches and the validity log are shared by the whole process, so
 * tests that touch them put them back or clear them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/utils/image/image_rep.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/active_model.h"
#include "model/core/layer_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_page.h"
#include "model/styles/style_manager.h"
#include "model/styles/tests/style_notices.h"

using mirova::geometry::CPoint3d;
using mirova::utils::mirova_ustring;

namespace {

std::string Utf8(const mirova_ustring& text) { return text.ToUtf8(); }

// The member order matters: the scope is given the model's address, so the model has to be built
// before it and outlive it. References from pages() are good only as long as this object.
struct ViewPageActiveModel {
  ViewPageActiveModel() : scope(&model) {}
  CVellomarModel model{true};
  ActiveModelScope scope;
  CPageList& pages() { return *model.GetPageList(); }
};

// Counts "EntityChanged" notices about one entity.
class ChangeCounter : public mirova::IObserver {
 public:
  // The centre is asked for the notices about every entity; OnNotification then picks out the one
  // wanted.
  explicit ChangeCounter(CEntity* entity) : entity_(entity) {
    CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this);
  }
  // The centre holds a plain pointer to this observer, so it has to be removed before the object
  // goes away.
  ~ChangeCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // The entity is compared by address and never dereferenced, so the counter may be told of
  // objects that are being erased.
  void OnNotification(const char*, void* data) override { count += data == entity_ ? 1 : 0; }
  int count = 0;

 private:
  CEntity* entity_;
};

// An event that is not found gives events.size(), one past the last index. That value is also a
// valid start for a further search, which then finds nothing, so a missing event shows up as a
// failed order check instead of a bad read.
size_t IndexOf(const std::vector<std::string>& events, const std::string& event, size_t from = 0) {
  const auto found = std::find(events.begin() + static_cast<std::ptrdiff_t>(from), events.end(), event);
  return static_cast<size_t>(found - events.begin());
}

}  // namespace

// The flag 0x10 is never kept on its own: it is present exactly when 0x80 or 0x100 is. The
// constructor and SetFlags must both apply this rule, so each case goes through both.
TEST(ViewPageTest, TheHiddenFlagFollowsItsTwoSubFlags) {
  struct Case {
    int32_t given;
    int32_t kept;
  };
  // For example 0x80 gains 0x10 and becomes 0x90, while 0x10 alone loses it and becomes 0. 0x193
  // already agrees with the rule, and 0x3 has no part in it.
  for (const Case c : {Case{0x80, 0x90}, Case{0x100, 0x110}, Case{0x10, 0x0}, Case{0x193, 0x193}, Case{0x3, 0x3}}) {
    CViewPage made(u"S", u"", c.given);
    EXPECT_EQ(made.GetFlags(), c.kept) << c.given;
    CViewPage set;
    set.SetFlags(c.given);
    EXPECT_EQ(set.GetFlags(), c.kept) << c.given;
  }
  CViewPage page(u"S", u"", PAGE_USE_HIDDEN_GEOMETRY | PAGE_USE_HIDDEN_OBJECTS);
  // 0x190 without 0x80 is 0x110, and 0x10 stays because 0x100 is still set. Once that goes too,
  // 0x10 has nothing to stand for and the flags are 0.
  page.ChangeFlags(PAGE_USE_HIDDEN_GEOMETRY, false);
  EXPECT_EQ(page.GetFlags(), 0x110);
  page.SetUseHiddenObjects(false);
  EXPECT_EQ(page.GetFlags(), 0);
  // Switching the whole on brings both kinds back, 0x80 and 0x100 together with 0x10.
  page.SetUseHidden(true);
  EXPECT_EQ(page.GetFlags(), 0x190);
}

// A change is animated only if transitions are shown, the time is not about zero, and the scene
// stores something that can move gradually: camera, rendering options, shadows or section planes.
// Axes, tags and hidden elements alone do not count.
TEST(ViewPageTest, WhetherAScenesChangeIsAnimated) {
  struct Case {
    int32_t flags;
    double time;
    bool show;
    bool wanted;
  };
  // A time of -1 stands for the time from the scene options and so does animate. The values 0.0005
  // and -0.0005 both count as zero; the second must not be taken for a request for that default.
  const std::vector<Case> cases = {
      {PAGE_USE_CAMERA, -1.0, true, true},          {PAGE_USE_RENDERING_OPTIONS, 2.0, true, true},
      {PAGE_USE_SHADOWINFO, -1.0, true, true},      {PAGE_USE_SECTION_PLANES, -1.0, true, true},
      {PAGE_USE_CAMERA, 0.0, true, false},          {PAGE_USE_CAMERA, 0.0005, true, false},
      {PAGE_USE_CAMERA, -0.0005, true, false},      {PAGE_USE_DESIGNCS, -1.0, true, false},
      {PAGE_USE_LAYER_VISIBILITY | 0x190, -1.0, true, false}, {PAGE_USE_CAMERA, -1.0, false, false},
  };
  for (const Case& c : cases) {
    CPageOptions::SetShowTransition(c.show);
    CViewPage page(u"S", u"", c.flags);
    page.SetTransitionTime(c.time);
    EXPECT_EQ(page.WantsTransition(), c.wanted) << c.flags << " " << c.time << " " << c.show;
  }
  // The setting is static and outlives the test, so it is switched on again for the tests that
  // follow.
  CPageOptions::SetShowTransition(true);
}

// A new scene holds negative times, which are looked up in the scene options: 1.5 for the
// transition and 1.0 for the delay. Zero is a real time of its own and must not fall back to them.
TEST(ViewPageTest, NegativeTimesComeFromTheSceneOptionsAndStoredOnesAreKept) {
  CViewPage page;
  EXPECT_DOUBLE_EQ(page.GetTransitionTime(), 1.5);
  EXPECT_DOUBLE_EQ(page.GetDelayTime(), 1.0);
  page.SetTransitionTime(0.0);
  page.SetDelayTime(0.0);
  EXPECT_DOUBLE_EQ(page.GetTransitionTime(), 0.0);
  EXPECT_DOUBLE_EQ(page.GetDelayTime(), 0.0);
  page.SetTransitionTime(2.5);
  EXPECT_DOUBLE_EQ(page.GetTransitionTime(), 2.5);
}

TEST(ViewPageTest, TabTextsShowSlideshowMembershipAndOptionallyThePersistentId) {
  CViewPage page(u"Front", u"", 0);
  EXPECT_EQ(Utf8(page.GetTabText()), "Front");
  // Only the tab text puts a scene outside the slideshow in parentheses; the tooltip keeps the
  // plain name.
  page.SetShowInSlideshow(false);
  EXPECT_EQ(Utf8(page.GetTabText()), "(Front)");
  EXPECT_EQ(Utf8(page.GetTabTooltip()), "Front");
  // The tooltip shows the name only while the description is empty. The persistent id is put
  // behind whichever text is used.
  page.SetDescription(u"Street side");
  page.SetPersistentId(42);
  EXPECT_EQ(Utf8(page.GetTabTooltip()), "Street side");
  SetShowPidsInTooltips(true);
  EXPECT_EQ(Utf8(page.GetTabTooltip()), "Street side pid=42");
  // The switch is global, so it goes back off before other tests read tooltips.
  SetShowPidsInTooltips(false);
}

// All flags are set, so it is the lack of a model and not an empty selection that keeps activation
// silent. Not even the closing notice is posted.
TEST(ViewPageTest, ActivatingASceneWithoutAModelPostsNothing) {
  styletest::NoticeRecorder notices;
  CViewPage page(u"Alone", u"", PAGE_USE_ALL);
  page.Activate(nullptr);
  EXPECT_TRUE(notices.events.empty());
}

// The scene captures one state, the model is moved to another, and activation has to bring the
// first one back. The second half checks the order in which observers hear of it.
TEST(ViewPageTest, ActivationAppliesTheStoredStateInOrder) {
  ViewPageActiveModel m;
  CVellomarModel& model = m.model;
  CComponent* root = model.GetRootComponent();
  auto* definition = new CComponentDefinition;
  root->GetDefinitionList()->Add(definition);
  auto* kept = new CComponentInstance;
  auto* shown = new CComponentInstance;
  for (CComponentInstance* instance : {kept, shown}) {
    definition->AddInstance(instance);
    root->AddEntity(instance);
  }

  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_ALL);
  m.pages().InsertPage(scene);
  model.GetCamera().Eye = CPoint3d(1, 2, 3);
  model.GetShadowInfo()->SetLight(40);
  scene->UpdateFromModel(&model, nullptr, nullptr, PAGE_USE_ALL, true);
  ASSERT_NE(scene->GetRenderingOptions(), nullptr);
  ASSERT_NE(scene->GetShadowInfo(), nullptr);
  EXPECT_EQ(scene->GetStyle(), model.GetStyleManager()->GetSelectedStyle());
  // This edits the scene's own list after the capture, so activation has to hide an element that
  // was visible when the scene was updated.
  EXPECT_TRUE(scene->SetElementHidden(kept, true));

  // The model moves on.
  model.GetCamera().Eye = CPoint3d(9, 9, 9);
  // Fog is not part of a style: only the scene's copy brings it back.
  const bool fog = model.GetRenderingOptions()->GetDisplayFog();
  model.GetRenderingOptions()->SetDisplayFog(!fog);
  model.GetShadowInfo()->SetLight(70);
  // Latitude is changed along with the light but must not come back: after activation the light is
  // 40 again, while the latitude keeps the model's new value.
  const double latitude = model.GetShadowInfo()->GetLatitude() + 10.0;
  model.GetShadowInfo()->SetLatitude(latitude);
  // This instance was visible at the capture and is hidden afterwards, so activation also has to
  // show elements, not only hide them.
  shown->SetHidden(true);

  // The recorder starts after the edits above, so every notice it holds comes from the activation.
  styletest::NoticeRecorder notices;
  scene->Activate(nullptr);
  EXPECT_EQ(model.GetCamera().Eye, CPoint3d(1, 2, 3));
  EXPECT_EQ(model.GetRenderingOptions()->GetDisplayFog(), fog);
  EXPECT_EQ(model.GetShadowInfo()->GetLight(), 40);
  EXPECT_DOUBLE_EQ(model.GetShadowInfo()->GetLatitude(), latitude);
  EXPECT_TRUE(kept->IsHiddenFlagSet());
  EXPECT_FALSE(shown->IsHiddenFlagSet());
  // The copy of the settings is not taken for a change of the style.
  EXPECT_EQ(model.GetStyleManager()->GetWorkingStyle()->GetStyle().GetProperty(mirova::Style::kEdgeColorMode),
            model.GetStyleManager()->GetSelectedStyle()->GetStyle().GetProperty(mirova::Style::kEdgeColorMode));

  const std::vector<std::string>& e = notices.events;
  const size_t before = IndexOf(e, "Page Activation Notification:0");
  const size_t after = IndexOf(e, "Page Activation Notification:1");
  // The search starts at the second activation notice because changes of the rendering options are
  // also posted before it. A first match from the beginning could pick one of those.
  const size_t reapplied = IndexOf(e, "Rendering Options Change:0", after);
  const size_t shadows = IndexOf(e, "ShadowNotification:6");
  const size_t activated = IndexOf(e, "Activate Page");
  EXPECT_LT(before, after);
  EXPECT_LT(IndexOf(e, "Rendering Options Change:20", before), after);
  EXPECT_LT(after, reapplied);
  EXPECT_LT(reapplied, shadows);
  EXPECT_LT(shadows, activated);
  // The closing notice must be the very last one. Had it been missing, its index would equal the
  // size and this check would fail.
  EXPECT_EQ(activated + 1, e.size());
  // The scene's style is already the selected one, so activation has no style to switch and posts
  // nothing about styles.
  EXPECT_TRUE(notices.Of(kStyleNotification).empty());
}

TEST(ViewPageTest, ASceneWithoutAStyleAdoptsTheSelectedOneAndAnotherStyleIsSelected) {
  ViewPageActiveModel m;
  CQdxStyleManager& styles = *m.model.GetStyleManager();
  auto* scene = new CViewPage(u"Scene");
  m.pages().InsertPage(scene);
  scene->SetUseRenderingOptions(true);
  // SetUseRenderingOptions comes first and the style is cleared afterwards, which leaves a scene
  // with rendering options but no style of its own.
  scene->SetStyle(nullptr);
  scene->Activate(nullptr);
  EXPECT_EQ(scene->GetStyle(), styles.GetSelectedStyle());

  auto* other = new CQdxStyle(u"Other");
  // The value 2 stored as property 1002 is what the model's edge colour mode must show once the
  // style has been selected.
  other->GetStyle().SetProperty(1002, int32_t{2});
  styles.AddStyle(other);
  scene->SetStyle(other);
  // The recorder starts after the style was added and given to the scene, so the single style
  // notice comes from the selection made by the activation.
  styletest::NoticeRecorder notices;
  scene->Activate(nullptr);
  EXPECT_EQ(styles.GetSelectedStyle(), other);
  EXPECT_EQ(m.model.GetRenderingOptions()->GetEdgeColorMode(), 2);
  EXPECT_EQ(notices.Of(kStyleNotification), std::vector<std::string>{"Style Notification:3"});
}

TEST(ViewPageTest, FlagsThatSelectMissingSettingsAreSkippedOnActivation) {
  ViewPageActiveModel m;
  // Flags passed to the constructor do not create the objects they refer to, so all three select
  // settings the scene does not have.
  auto* scene = new CViewPage(u"Bare", u"", PAGE_USE_RENDERING_OPTIONS | PAGE_USE_SHADOWINFO | PAGE_USE_DESIGNCS);
  m.pages().InsertPage(scene);
  ASSERT_EQ(scene->GetRenderingOptions(), nullptr);
  styletest::NoticeRecorder notices;
  scene->Activate(nullptr);
  EXPECT_EQ(notices.events, std::vector<std::string>{"Activate Page"});

  scene->SetFlags(PAGE_USE_SHADOWINFO);
  scene->ChangeFlags(PAGE_USE_RENDERING_OPTIONS, true);
  scene->Activate(nullptr);
  // The events add up over both activations, so 2 means that the second one again posted nothing
  // but its closing notice.
  EXPECT_EQ(notices.events.size(), 2u);
}

// While a scene has a photo, its camera and axes flags cannot be cleared, neither by the named
// setters nor by ChangeFlags. Such requests are ignored without an error.
TEST(ViewPageTest, APhotoKeepsTheCameraAndTheAxesFlags) {
  ViewPageActiveModel m;
  auto* scene = new CViewPage(u"Photo", u"", PAGE_USE_CAMERA | PAGE_USE_DESIGNCS);
  m.pages().InsertPage(scene);
  auto* photo = new CBackgroundImage;
  scene->SetBackgroundImage(photo);
  scene->SetUseCamera(false);
  scene->ChangeFlags(PAGE_USE_CAMERA, false);
  scene->SetUseDrawingAxes(false);
  EXPECT_EQ(scene->GetFlags(), PAGE_USE_CAMERA | PAGE_USE_DESIGNCS);
  // Taking the photo away does not change the flags, it only lifts the lock. The camera flag can
  // then be cleared, and the axes flag stays because the earlier request to clear it was not
  // remembered.
  scene->SetBackgroundImage(nullptr);
  scene->SetUseCamera(false);
  EXPECT_EQ(scene->GetFlags(), PAGE_USE_DESIGNCS);
}

TEST(ViewPageTest, AnErasedTagLeavesTheScenesListWithoutAChangeNotice) {
  ViewPageActiveModel m;
  CLayerManager& tags = *m.model.GetRootComponent()->GetLayerManager();
  CLayer* tag = tags.CreateNamedLayer(u"Trees");
  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_LAYER_VISIBILITY);
  m.pages().InsertPage(scene);
  ASSERT_TRUE(scene->IsListening());
  // The list holds only tags whose visibility differs from their scene default. Hiding this one
  // adds it, and showing it again takes it out.
  EXPECT_TRUE(scene->SetLayerVisible(tag, false));
  ASSERT_EQ(scene->GetLayers().size(), 1u);
  EXPECT_TRUE(scene->SetLayerVisible(tag, true));
  EXPECT_TRUE(scene->GetLayers().empty());
  // The tag goes back into the list so that erasing it has something to remove. The counter is
  // created after this, so the change made here is not counted.
  scene->SetLayerVisible(tag, false);

  ChangeCounter changes(scene);
  CUndoManager& undo = *m.model.GetUndoManager();
  undo.StartOperation(1, u"Erase");
  EXPECT_TRUE(tags.RemoveAndEraseLayer(tag));
  undo.CommitOperation();
  EXPECT_TRUE(scene->GetLayers().empty());
  EXPECT_EQ(changes.count, 0);

  scene->SetUseLayerVisibility(false);
  // A scene that does not store tag visibility refuses the change and reports it by returning
  // false.
  EXPECT_FALSE(scene->SetLayerVisible(tags.GetDefaultLayer(), false));
}

TEST(ViewPageTest, ACopyHasNoPhotoNoThumbnailAndDoesNotListen) {
  ViewPageActiveModel m;
  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_CAMERA | PAGE_USE_SHADOWINFO);
  m.pages().InsertPage(scene);
  // The update gives the scene a shadow info of its own, so that the copy has one to duplicate.
  scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
  scene->SetBackgroundImage(new CBackgroundImage);
  scene->SetSceneThumbnail(new mirova::imageutils::ImageRep);
  scene->SetTransitionTime(3.0);
  CEntity* cloned = scene->Clone();
  auto* copy = static_cast<CViewPage*>(cloned);
  EXPECT_EQ(copy->GetBackgroundImage(), nullptr);
  EXPECT_EQ(copy->GetSceneThumbnail(), nullptr);
  EXPECT_FALSE(copy->WantsModelEvents());
  EXPECT_FALSE(copy->IsListening());
  EXPECT_EQ(copy->GetFlags(), scene->GetFlags());
  EXPECT_DOUBLE_EQ(copy->GetStoredTransitionTime(), 3.0);
  ASSERT_NE(copy->GetShadowInfo(), nullptr);
  // The pointers must differ: the copy has a shadow info of its own, so editing or deleting one
  // scene leaves the other's settings alone.
  EXPECT_NE(copy->GetShadowInfo(), scene->GetShadowInfo());
  // The copy was never put into a page list, so the test has to delete it.
  delete copy;
}

// The settings a scene copies from the model, or from another scene, are
// entities of their own and must check as live ones.
TEST(ViewPageTest, SettingsCopiedIntoAScenePassTheValidityCheck) {
  ViewPageActiveModel m;
  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_ALL);
  m.pages().InsertPage(scene);
  m.model.GetPIDManager()->AssignPersistentId(scene);
  scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
  ASSERT_NE(scene->GetRenderingOptions(), nullptr);
  ASSERT_NE(scene->GetDesignCS(), nullptr);
  CEntity* cloned = scene->Clone();
  for (CEntity* entity : {static_cast<CEntity*>(scene), cloned}) {
    auto* checked = static_cast<CViewPage*>(entity);
    EXPECT_GT(checked->GetRenderingOptions()->GetRuntimeId(), 0);
    EXPECT_GT(checked->GetDesignCS()->GetRuntimeId(), 0);
  }
  ValidityContext context;
  // The log is shared by all checks, so it is emptied first to keep older texts out of the search,
  // and again at the end.
  ValidityLog::Clear();
  EXPECT_EQ(scene->CheckValidity(ValidityMode::kReport, &context), 0);
  EXPECT_EQ(Utf8(ValidityLog::GetText()).find("invalid id"), std::string::npos) << Utf8(ValidityLog::GetText());
  ValidityLog::Clear();
  delete cloned;
}

TEST(ViewPageTest, ValidityRepairsBadTimes) {
  ViewPageActiveModel m;
  auto* scene = new CViewPage(u"Scene");
  m.pages().InsertPage(scene);
  m.model.GetPIDManager()->AssignPersistentId(scene);
  scene->SetTransitionTime(-5.0);
  scene->SetDelayTime(std::numeric_limits<double>::quiet_NaN());
  {
    ValidityContext context;
    ValidityLog::Clear();
    // Two times are bad but the result is 1, so it must not be read as a count of bad fields.
    // Report mode leaves the values as they are for the repair below.
    EXPECT_EQ(scene->CheckValidity(ValidityMode::kReport, &context), 1);
    EXPECT_NE(Utf8(ValidityLog::GetText()).find("The transition time for"), std::string::npos);
  }
  {
    ValidityContext context;
    EXPECT_EQ(scene->CheckValidity(ValidityMode::kRepair, &context), 0);
  }
  // Both the -5 and the NaN become -1, which means that the scene options supply the time.
  EXPECT_DOUBLE_EQ(scene->GetStoredTransitionTime(), -1.0);
  EXPECT_DOUBLE_EQ(scene->GetStoredDelayTime(), -1.0);
  // This lies 0.0004 from -1 and still passes as the value for an unset time, so the comparison
  // allows a small deviation.
  scene->SetTransitionTime(-1.0004);
  ValidityContext context;
  EXPECT_EQ(scene->CheckValidity(ValidityMode::kReport, &context), 0);
  ValidityLog::Clear();
}

// A scene lists only what differs from the default for scenes. All three tags are hidden, but that
// is already the default of the second one, so it is never listed.
TEST(ViewPageTest, TagsAndFoldersAreCapturedAgainstTheirSceneDefaultsAndAppliedBack) {
  ViewPageActiveModel m;
  CLayerManager& tags = *m.model.GetRootComponent()->GetLayerManager();
  CLayer* hidden = tags.CreateNamedLayer(u"Hidden");
  CLayer* followsHidden = tags.CreateNamedLayer(u"FollowsHidden");
  CLayer* forcedVisible = tags.CreateNamedLayer(u"ForcedVisible");
  followsHidden->SetBehavior(LayerBehavior::kFollowsHidden);
  forcedVisible->SetBehavior(LayerBehavior::kShownInNewScenes);
  for (CLayer* tag : {hidden, followsHidden, forcedVisible}) tag->SetHiddenFlag(true);
  auto* folder = new CLayerGroup(u"Folder");
  ASSERT_TRUE(tags.AddFolderToRoot(folder, m.model.GetPIDManager()));
  folder->SetHidden(true);

  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_LAYER_VISIBILITY);
  m.pages().InsertPage(scene);
  scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
  // With the overrides, the forced tag counts as shown, its scene default.
  EXPECT_EQ(scene->GetLayers(), std::vector<CLayer*>{hidden});
  EXPECT_EQ(scene->GetLayerGroups(), std::vector<CLayerGroup*>{folder});
  // Without the overrides the tag's real state counts. It is hidden while its scene default is
  // shown, so it now joins the list.
  scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, false);
  EXPECT_EQ(scene->GetLayers(), (std::vector<CLayer*>{hidden, forcedVisible}));

  for (CLayer* tag : {hidden, followsHidden, forcedVisible}) tag->SetHiddenFlag(false);
  folder->SetHidden(false);
  // Everything was made visible just before. The second tag is hidden again although it is not in
  // the list, because unlisted tags take their scene default.
  EXPECT_TRUE(scene->ApplyLayerVisibility());
  EXPECT_TRUE(hidden->GetHiddenFlag());
  EXPECT_TRUE(followsHidden->GetHiddenFlag());
  EXPECT_TRUE(forcedVisible->GetHiddenFlag());
  EXPECT_TRUE(folder->GetHiddenFlag());

  scene->SetUseLayerVisibility(false);
  EXPECT_FALSE(scene->ApplyLayerVisibility());
}

TEST(ViewPageTest, HiddenElementsAreCapturedByKind) {
  ViewPageActiveModel m;
  CComponent* root = m.model.GetRootComponent();
  // The definition holding the inner instance comes first: it goes first.
  auto* nested = new CComponentDefinition;
  root->GetDefinitionList()->Add(nested);
  auto* definition = new CComponentDefinition;
  root->GetDefinitionList()->Add(definition);
  auto* outer = new CComponentInstance;
  auto* inner = new CComponentInstance;
  definition->AddInstance(outer);
  definition->AddInstance(inner);
  root->AddEntity(outer);
  nested->AddEntity(inner);
  outer->SetHidden(true);
  inner->SetHidden(true);

  auto* scene = new CViewPage(u"Scene", u"", PAGE_USE_HIDDEN_OBJECTS);
  m.pages().InsertPage(scene);
  scene->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
  EXPECT_TRUE(scene->IsElementHidden(outer));
  EXPECT_TRUE(scene->IsElementHidden(inner));
  // Only top-level geometry and object elements can be hidden by hand.
  EXPECT_FALSE(scene->SetElementHidden(definition, true));

  // Dropping the last kind of hidden elements empties the list and also removes the hidden flag
  // 0x10, so the flags end at 0.
  scene->SetUseHiddenObjects(false);
  EXPECT_TRUE(scene->GetHiddenElements().empty());
  EXPECT_EQ(scene->GetFlags(), 0);

  auto* copy = new CViewPage(u"Copy", u"", PAGE_USE_HIDDEN_OBJECTS);
  m.pages().InsertPage(copy);
  // Only elements inside definitions are gathered here. The outer instance is hidden as well, but
  // it lies directly in the root component and is left out.
  copy->AddHiddenObjectsFromDefinitions();
  EXPECT_EQ(copy->GetHiddenElements(), std::vector<CDrawingElement*>{inner});
}

TEST(ViewPageTest, PropertiesAreCopiedOnlyWhereBothScenesStoreThem) {
  ViewPageActiveModel m;
  auto* target = new CViewPage(u"Target", u"", PAGE_USE_CAMERA | PAGE_USE_SHADOWINFO);
  auto* source = new CViewPage(u"Source", u"", PAGE_USE_CAMERA);
  m.pages().InsertPage(target);
  m.pages().InsertPage(source);
  target->UpdateFromModel(&m.model, nullptr, nullptr, PAGE_USE_ALL, true);
  source->GetCamera().Eye = CPoint3d(5, 5, 5);
  // The source has no shadow info, so the target's light must still be this value after the copy,
  // while the camera both scenes store is taken over.
  const int32_t light = target->GetShadowInfo()->GetLight();
  target->CopyPropertiesFrom(*source);
  EXPECT_EQ(target->GetCamera().Eye, CPoint3d(5, 5, 5));
  EXPECT_EQ(target->GetShadowInfo()->GetLight(), light);
}

TEST(ViewPageTest, RefreshingStyleSettingsRebuildsAChangedWorkingStyleFromTheSelectedOne) {
  ViewPageActiveModel m;
  CQdxStyleManager& styles = *m.model.GetStyleManager();
  auto* scene = new CViewPage(u"Scene");
  m.pages().InsertPage(scene);
  scene->SetUseRenderingOptions(true);
  const int32_t edges = m.model.GetRenderingOptions()->GetEdgeColorMode();
  // The new value only has to differ from the current one: 2 becomes 1, and anything else becomes
  // 2. The model and the scene get the same change, so both have something to lose in the refresh.
  m.model.GetRenderingOptions()->SetEdgeColorMode(edges == 2 ? 1 : 2);
  scene->GetRenderingOptions()->SetEdgeColorMode(edges == 2 ? 1 : 2);
  ASSERT_TRUE(styles.IsActiveChanged());

  styletest::NoticeRecorder notices;
  scene->RefreshStyleSettings();
  // The refresh is silent: the working style and the scene's options return to the selected style
  // without a notice to observers.
  EXPECT_TRUE(notices.events.empty());
  EXPECT_FALSE(styles.IsActiveChanged());
  EXPECT_EQ(scene->GetStyle(), styles.GetSelectedStyle());
  EXPECT_EQ(scene->GetRenderingOptions()->GetEdgeColorMode(), edges);
}
