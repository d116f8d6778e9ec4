// The whole-model validity pass, purge and the model properties.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/typed_value.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/design_view.h"
#include "model/core/tests/TestView.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/style_manager.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// Shadow settings that answer the validity check as told.
class AnsweringShadow : public CShadowInfo {
 public:
  // Both parameters are ignored and nothing is logged, so whatever text a test finds in the log
  // comes from the rest of the pass.
  int CheckValidity(int, ValidityContext*) override { return answer; }
  int answer = 0;
};

// A model, active while it lives, whose shadow settings answer as told.
struct PassModel {
  // Members are built in declaration order: the model first, since the scope takes its address,
  // then the shadow, which must exist before this body installs it. SetShadowInfo hands back the
  // part it replaces, kept here for the destructor. The log is static and shared between tests, so
  // it is cleared on the way in and on the way out.
  explicit PassModel(bool withUndo = false) : model(withUndo), scope(&model) {
    original = model.SetShadowInfo(shadow);
    ValidityLog::Clear();
  }
  // This body runs before the members are destroyed, so the model is still alive and active during
  // the swap. SetShadowInfo returns the answering shadow, which is then erased; a test that took
  // the shadow out must put it back first, or Erase would be called through null.
  ~PassModel() {
    model.SetShadowInfo(original)->Erase();
    ValidityLog::Clear();
  }
  std::string Log() const { return ValidityLog::GetText().ToUtf8(); }

  CVellomarModel model;
  ActiveModelScope scope;
  AnsweringShadow* shadow = new AnsweringShadow;
  CShadowInfo* original;
};

TEST(ModelValidityTest, TheWorstAnswerWinsAndOthersChangeNothing) {
  struct Case {
    int running;
    int answer;
    int merged;
  };
  // Answers 0 to 3 merge to the larger one, so 2 then 1 stays 2. Values outside that range, here
  // -1, 4 and 7, leave the running result alone: 1 then 7 stays 1, although 7 is larger.
  const Case cases[] = {
      {0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 3, 3}, {1, 0, 1}, {1, 2, 2}, {1, 3, 3}, {2, 1, 2},
      {2, 3, 3}, {3, 0, 3}, {3, 2, 3}, {0, 7, 0}, {1, 7, 1}, {2, -1, 2}, {0, 4, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MergeValidityResult(c.running, c.answer), c.merged) << c.running << " + " << c.answer;

  // Through the pass: one part's answer in each fix mode.
  struct PassCase {
    int answer;
    int mode;
    int result;
  };
  // Modes 0 and 1 report the shadow's answer as it is. In mode 2 the answers 1 and 2 come out as 0
  // and only 3 survives. An unknown 7 counts as 0 here too.
  const PassCase passes[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 2}, {3, 1, 3}, {7, 0, 0}, {2, 2, 0}, {1, 2, 0}, {3, 2, 3}};
  for (const PassCase& c : passes) {
    // A fresh model for each case keeps one pass from affecting the next.
    PassModel m;
    m.shadow->answer = c.answer;
    EXPECT_EQ(m.model.CheckValidity(c.mode, true), c.result) << c.answer << " in mode " << c.mode;
  }
}

TEST(ModelValidityTest, ANewModelPassesInEveryMode) {
  for (int mode : {0, 1, 2}) {
    // Each mode gets its own new model, so a change made by a pass in mode 1 could not hide a
    // finding from mode 2.
    CVellomarModel model(true);
    ActiveModelScope scope(&model);
    ValidityLog::Clear();
    EXPECT_EQ(model.CheckValidity(mode, true), 0) << mode;
    EXPECT_EQ(model.CheckValidity(mode, false), 0) << mode;
    // Checked after both passes, so text logged by either one fails the test.
    EXPECT_FALSE(ValidityLog::HasText()) << ValidityLog::GetText().ToUtf8();
  }
}

TEST(ModelValidityTest, AMissingPartEndsThePassAsFatal) {
  struct Case {
    const char* message;
    // Swaps null in for the part and returns the part. The parts have different types, so they
    // travel as void*, and restore must cast back to the pointer type the setter returned.
    std::function<void*(CVellomarModel&)> take;
    std::function<void(CVellomarModel&, void*)> restore;
  };
  const Case cases[] = {
      {"The Layer Manager for this model is not valid\n",
       [](CVellomarModel& m) -> void* { return m.SetRootComponent(nullptr); },
       [](CVellomarModel& m, void* part) { m.SetRootComponent(static_cast<CComponent*>(part)); }},
      {"The Line Style Manager for this model is not valid\n",
       [](CVellomarModel& m) -> void* { return m.SetLineStyleManager(nullptr); },
       [](CVellomarModel& m, void* part) { m.SetLineStyleManager(static_cast<CLineStyleManager*>(part)); }},
      {"The Font Manager for this model is not valid\n",
       [](CVellomarModel& m) -> void* { return m.SetFontManager(nullptr); },
       [](CVellomarModel& m, void* part) { m.SetFontManager(static_cast<CFontManager*>(part)); }},
      {"The Rendering Options for this model are not valid\n",
       [](CVellomarModel& m) -> void* { return m.SetRenderingOptions(nullptr); },
       [](CVellomarModel& m, void* part) { m.SetRenderingOptions(static_cast<CRenderingOptions*>(part)); }},
      {"The Shadow Info for this model is not valid\n",
       [](CVellomarModel& m) -> void* { return m.SetShadowInfo(nullptr); },
       [](CVellomarModel& m, void* part) { m.SetShadowInfo(static_cast<CShadowInfo*>(part)); }},
      {"The Design Coordinate System for this model is not valid\n",
       [](CVellomarModel& m) -> void* { return m.SetDesignAxes(nullptr); },
       [](CVellomarModel& m, void* part) { m.SetDesignAxes(static_cast<CDesignCS*>(part)); }},
  };
  for (const Case& c : cases) {
    PassModel m;
    // A 2 alone would give 2 in mode 0 and 0 in mode 2, so the 3 expected in both modes can come
    // only from the missing part.
    m.shadow->answer = 2;  // never reached after a missing part before it
    void* part = c.take(m.model);
    for (int mode : {0, 2}) {
      // The log is compared as a whole, so the message from the previous mode has to go first.
      ValidityLog::Clear();
      EXPECT_EQ(m.model.CheckValidity(mode, true), 3) << c.message;
      EXPECT_EQ(m.Log(), c.message);
    }
    // The part must be back before m is destroyed, because the fixture's destructor uses what
    // SetShadowInfo returns.
    c.restore(m.model, part);
  }
}

TEST(ModelValidityTest, AMatchedPhotoNoSceneUsesIsRepairedOnlyInRepairMode) {
  const std::string message = "Model's Photo Match image is invalid and must be reset";
  for (int mode : {0, 1, 2}) {
    // Built with undo on, and anew for each mode, because mode 1 takes the photo out of the model.
    PassModel m(true);
    auto* photo = new CBackgroundImage;
    m.model.SetBackgroundImage(photo);
    const int result = m.model.CheckValidity(mode, true);
    if (mode == 1) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(m.Log(), message + " - fixed\n");
      EXPECT_EQ(m.model.GetBackgroundImage(), nullptr);
    } else {
      // Modes 0 and 2 find and log the same problem and leave the photo in place. They differ in
      // the result: mode 2 turns the 1 into 0, as it does for the shadow's answer.
      EXPECT_EQ(result, mode == 0 ? 1 : 0);
      EXPECT_EQ(m.Log(), message);
      EXPECT_EQ(m.model.GetBackgroundImage(), photo);
    }
  }
  // A worse answer stays; a scene that uses the photo keeps it quiet.
  PassModel m;
  m.shadow->answer = 2;
  auto* photo = new CBackgroundImage;
  m.model.SetBackgroundImage(photo);
  // The unused photo counts as 1 and the shadow answers 2, so the merged result is 2.
  EXPECT_EQ(m.model.CheckValidity(0, true), 2);
  auto* scene = new CViewPage(u"Photo");
  m.model.GetPageList()->InsertPage(scene);
  m.model.GetPIDManager()->AssignPersistentId(scene);
  scene->SetBackgroundImage(photo);
  ValidityLog::Clear();
  // With the shadow answering 0 again, a result other than 0 could come only from another part,
  // such as the photo.
  m.shadow->answer = 0;
  EXPECT_EQ(m.model.CheckValidity(0, true), 0);
  EXPECT_EQ(m.Log(), "");
}

TEST(ModelPurgeTest, OneUndoableOperationTakesEveryUnusedItem) {
  CVellomarModel model(true);
  ActiveModelScope scope(&model);
  CComponent* root = model.GetRootComponent();
  CDefinitionList& definitions = *root->GetDefinitionList();
  CLayerManager& layers = *root->GetLayerManager();
  CMaterialManager& materials = *root->GetMaterialManager();
  CQdxStyleManager& styles = *model.GetStyleManager();

  // Used: the placed definition and the default material. Unused: a
  // definition no instance places, one placed only inside it, a tag, a
  // material and a style.
  auto* placed = new CComponentDefinition;
  auto* unplaced = new CComponentDefinition;
  auto* nested = new CComponentDefinition;
  for (CComponentDefinition* definition : {placed, unplaced, nested}) definitions.Add(definition);
  auto* instance = new CComponentInstance;
  // Placing takes two steps: AddInstance registers the instance with its definition, and AddEntity
  // puts it into the entity list that holds it.
  placed->AddInstance(instance);
  root->AddEntity(instance);
  auto* inner = new CComponentInstance;
  nested->AddInstance(inner);
  // This gives nested an instance count of 1, so the count alone would make it look used. It has
  // to go because its only instance sits inside a definition that goes too.
  unplaced->AddEntity(inner);
  CMaterial* front = materials.GetOrCreateColorMaterial(CColor(10, 20, 30, 255));
  CMaterial* spare = materials.GetOrCreateColorMaterial(CColor(40, 50, 60, 255));
  // This assignment is what makes front a used material; spare is created the same way but given
  // to nothing.
  instance->SetMaterial(front);
  CLayer* tag = layers.CreateNamedLayer(u"Unused");
  auto* style = new CQdxStyle(u"Extra");
  styles.Add(style);
  ASSERT_EQ(definitions.Count(), 3);

  model.Purge(true);
  CUndoManager& undo = *model.GetUndoManager();
  // One entry stands for the whole purge, whatever number of items it removes, and the setup calls
  // above left none of their own. That is why a single Undo below brings everything back.
  ASSERT_EQ(undo.GetUndoQueue().size(), 1u);
  EXPECT_EQ(undo.GetUndoTopCode(), 2);
  EXPECT_EQ(definitions.Count(), 1);
  EXPECT_EQ(definitions.GetDefinition(0), placed);
  EXPECT_FALSE(layers.Contains(tag));
  EXPECT_EQ(materials.Count(), 1);
  EXPECT_EQ(materials.GetAt(0), front);
  // Purging must not disturb the use count of a material that stays: the placed instance is still
  // its one user.
  EXPECT_EQ(front->GetUseCount(), 1);
  EXPECT_FALSE(styles.Contains(style));
  // The style left over is one the model had without the test adding it, so the list does not end
  // up empty.
  EXPECT_EQ(styles.Count(), 1);

  // The checks after this look for the same pointers as before, so the purge has to keep the
  // removed objects alive for undo instead of destroying them.
  undo.Undo();
  EXPECT_EQ(definitions.Count(), 3);
  EXPECT_TRUE(definitions.Contains(unplaced));
  EXPECT_TRUE(definitions.Contains(nested));
  // The link between inner and its definition must return together with its place in unplaced, or
  // nested would come back without its instance.
  EXPECT_EQ(nested->GetInstanceCount(), 1);
  EXPECT_TRUE(unplaced->GetEntityList().Contains(inner));
  EXPECT_TRUE(layers.Contains(tag));
  EXPECT_TRUE(materials.Contains(spare));
  EXPECT_TRUE(styles.Contains(style));
  undo.Redo();
  EXPECT_EQ(definitions.Count(), 1);
  EXPECT_FALSE(materials.Contains(spare));

  // Without undo the same goes, with no operation.
  CVellomarModel plain(false);
  // This scope opens while the first is still open. Locals are destroyed in reverse order, so it
  // closes before plain is destroyed and before the outer scope ends.
  ActiveModelScope other(&plain);
  plain.GetRootComponent()->GetDefinitionList()->Add(new CComponentDefinition);
  plain.Purge(true);
  EXPECT_EQ(plain.GetRootComponent()->GetDefinitionList()->Count(), 0);
}

TEST(ModelPropertiesTest, TextsFlagsAndContributors) {
  CVellomarModel model(false);
  // The dictionary does not exist until something is written; reading the description before that
  // gives an empty text and not an error.
  EXPECT_EQ(model.GetModelPropertiesDictionary(), nullptr);
  EXPECT_EQ(model.GetDescription(), u"");
  model.SetName(u"House");
  // The word null, in whatever mix of upper and lower case, reads back as an empty text.
  model.SetDescription(u"null");
  model.SetTags(u"NuLl");
  EXPECT_EQ(model.GetName(), u"House");
  EXPECT_EQ(model.GetDescription(), u"");
  EXPECT_EQ(model.GetTags(), u"");
  CAttributeNamed* properties = model.GetModelPropertiesDictionary();
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(FindModelProperties(model.GetAttributeContainer()), properties);
  properties->SetValue(u"Count", CTypedValue(int32_t{12}));
  EXPECT_EQ(model.GetModelProperty(u"Count"), u"12");

  // The joined text lists the entries last to first with " }, " between them and leaves out the
  // number 5, giving "c }, b }, a". The stored array itself stays an array.
  properties->SetValue(u"Contributors",
                       CTypedValue(std::vector<CTypedValue>{CTypedValue(u"a"), CTypedValue(int32_t{5}),
                                                            CTypedValue(u"b"), CTypedValue(u"c")}));
  properties->SetValue(u"IsLive", CTypedValue(true));
  // Each variable starts with a value that differs from the expected one, so an output the call
  // failed to write would show. The test has set only IsLive, and the other two flags must still
  // be written as false.
  mirova_ustring name = u"kept", description = u"kept", tags = u"kept", contributors;
  bool dynamic = true, live = false, classified = true;
  model.GetAttributeContainer()->GetModelProperties(name, description, tags, dynamic, live, classified, contributors);
  EXPECT_EQ(name, u"House");
  EXPECT_EQ(description, u"");
  EXPECT_EQ(tags, u"");
  EXPECT_EQ(contributors, u"c }, b }, a");
  EXPECT_FALSE(dynamic);
  EXPECT_TRUE(live);
  EXPECT_FALSE(classified);
  EXPECT_EQ(model.GetContributorsArray().GetKind(), CTypedValue::kArray);

  // The flags follow the root component.
  model.GetRootComponent()->SetConfigurableComponent(true);
  auto* parametric = new CAttributeNamed(u"parametric_attributes");
  parametric->SetValue(u"_hasbehaviors", CTypedValue(true));
  model.GetRootComponent()->AddAttribute(parametric);
  // Setting the component's state does not by itself refresh the stored flags in this test; the
  // call writes them. IsDynamic read as false above and is true afterwards, while IsLive was
  // already true.
  model.UpdateModelFlags();
  EXPECT_EQ(model.GetModelProperty(u"IsDynamic"), u"true");
  EXPECT_EQ(model.GetModelProperty(u"IsLive"), u"true");
  EXPECT_EQ(model.GetModelProperty(u"IsClassified"), u"false");

  // An emptied container goes (and the dictionary with its last use).
  model.RemoveAttributeDictionary(properties);
  EXPECT_EQ(model.GetAttributeContainer(), nullptr);
}

TEST(ModelPropertiesTest, GeoReferenceKeysAreOnlyFilledIn) {
  CVellomarModel model(false);
  // With no geo-reference dictionary the location counts as manual.
  EXPECT_TRUE(model.IsLocationManual());
  EXPECT_FALSE(model.UsesGeoReferencing());
  auto* geo = new CAttributeNamed(u"GeoReference");
  geo->SetValue(u"Latitude", CTypedValue(47.5));
  geo->SetValue(u"LocationSource", CTypedValue(u"mAnUaL"));
  model.GetRootComponent()->AddAttribute(geo);
  EXPECT_TRUE(model.IsLocationManual());
  // The shadow settings supply the missing longitude, 8.25. The latitude already present must stay
  // 47.5, and the source text keeps its odd capitals.
  model.GetShadowInfo()->SetLongitude(8.25);
  model.EnsureGeoReferenceKeys();
  EXPECT_DOUBLE_EQ(geo->GetValue(u"Latitude").AsDouble(), 47.5);
  EXPECT_DOUBLE_EQ(geo->GetValue(u"Longitude").AsDouble(), 8.25);
  EXPECT_EQ(geo->GetValue(u"LocationSource").GetString(), u"mAnUaL");
  EXPECT_TRUE(model.UsesGeoReferencing());
  // Only a missing key gets the default source. That default is not the manual one, so the
  // location stops counting as manual.
  geo->DeleteKey(u"LocationSource");
  model.EnsureGeoReferenceKeys();
  EXPECT_EQ(geo->GetValue(u"LocationSource").GetString(), u"Pelmar Earth");
  EXPECT_FALSE(model.IsLocationManual());
}

TEST(ModelPropertiesTest, LengthUnitNames) {
  CUnitsOptions units;
  const char16_t* names[] = {u"Inches", u"Feet", u"Millimeter", u"Centimeter", u"Meter", u""};
  // The index in names is the stored unit value. The loop runs on to 5, which has no name and must
  // give an empty text.
  for (int32_t unit = 0; unit <= 5; ++unit) {
    units.SetValue(u"LengthUnit", CTypedValue(unit));
    EXPECT_EQ(GetLengthUnitName(&units), names[unit]) << unit;
  }
  CNamedOptions named;
  // Text that is no number throws a conversion error and does not fall back to an empty name,
  // unlike a null options pointer.
  named.SetValue(u"LengthUnit", CTypedValue(u"metres"));
  EXPECT_THROW(GetLengthUnitName(&named), mirova::utils::CConversionError);
  EXPECT_EQ(GetLengthUnitName(nullptr), u"");
}

}  // namespace

namespace {

TEST(ModelTransformTest, TheViewsCameraFollowsTheModel) {
  CVellomarModel model(false);
  ActiveModelScope scope(&model);
  // Lends the model a real camera and counts the notifications, so the test can tell a moved
  // camera from an announced one.
  struct CameraView : testentities::TestView {
    CCamera* GetCamera() override { return &camera; }
    void OnCameraChanged() override { ++changes; }
    CCamera camera;
    int changes = 0;
  } view;
  view.camera.SetLookAt(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  // Eye and target both shift by 5 in x, from (0, 0, 10) and (0, 0, 0), so the view keeps its
  // direction and distance to the model.
  model.TransformModel(CTransform::Translation(CVector3d(5, 0, 0)), &view);
  EXPECT_EQ(view.camera.Eye, CPoint3d(5, 0, 10));
  EXPECT_EQ(view.camera.Target, CPoint3d(5, 0, 0));
  EXPECT_EQ(view.changes, 1);
  // A null view is allowed: the model is transformed again, but no view is notified and the count
  // stays at 1.
  model.TransformModel(CTransform::Translation(CVector3d(5, 0, 0)), nullptr);
  EXPECT_EQ(view.changes, 1);
}

}  // namespace
