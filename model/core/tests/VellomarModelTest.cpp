/*
 * Checks the life of a CVellomarModel from building to deletion, along with activation, emptying,
 * the edit path, undo of an opened instance and building a model from a component definition. The
 * global active model and active undo manager are shared by these tests, so a test that changes
 * them does so through an ActiveModelScope or resets them before it ends. Observers such as
 * ModelNotices and the trace listeners turn notices into values that can be compared, and the
 * order of those values is part of what is checked. VellomarModelTable builds the source drawing
 * for the test that copies a definition.
 */
#include "model/core/vellomar_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/utils/file_logger.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/notification_center.h"
#include "model/classification/schema_manager.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_cs.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/thumbnail.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/contributor_manager.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/selection_set.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/dimension.h"
#include "model/styles/style_manager.h"
#include "model/styles/text.h"
#include "model/styles/watermark_manager.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::utils::CFileLogger;
using testentities::TraceListener;

// The model switches and deletions posted while it lives, as pointers.
struct ModelNotices : mirova::IObserver {
  // The centre is given the address of this object, so the destructor has to take it out again;
  // one RemoveObserver call serves both registrations.
  ModelNotices() {
    CNotificationCenter::GetInstance().AddObserver(kModelSwitchedNotification, this);
    CNotificationCenter::GetInstance().AddObserver(kDeleteModelNotification, this);
  }
  ~ModelNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // The name decides how the untyped data is read. A deletion passes the model itself, while a
  // switch passes an array of two model pointers, the one left and the one entered.
  void OnNotification(const char* name, void* data) override {
    if (std::string(name) == kDeleteModelNotification) {
      posts.push_back({static_cast<CVellomarModel*>(data), nullptr, true});
    } else {
      auto* models = static_cast<CVellomarModel**>(data);
      posts.push_back({models[0], models[1], false});
    }
  }
  // For a deletion the second pointer is null. The pointers are compared but not followed, so a
  // post may name a model that has since been freed.
  struct Post {
    CVellomarModel* first;
    CVellomarModel* second;
    bool deleted;
    bool operator==(const Post&) const = default;
  };
  std::vector<Post> posts;
};

// Counts its activations.
class CountingProvider : public CNamedOptions {
 public:
  // The count belongs to the test and is reached by pointer, so a clone adds to the same number as
  // its original.
  explicit CountingProvider(int* count) : count_(count) {}
  mirova::utils::mirova_ustring GetName() const override { return u"Counting"; }
  COptionsProvider* Clone() const override { return new CountingProvider(count_); }
  void Activate() override { ++*count_; }

 private:
  int* count_;
};

// The other model is active and has no undo manager, which lets the test tell apart what building
// puts back (the active model) and what it leaves changed (the active undo manager).
TEST(VellomarModelTest, BuildingMakesEveryPartWithTheModelActiveMeanwhile) {
  CVellomarModel other(false);
  ActiveModelScope active(&other);
  ASSERT_EQ(g_activeUndoManager, nullptr);
  ModelNotices notices;
  auto* model = new CVellomarModel(true);
  using Post = ModelNotices::Post;
  // Building switches to the new model and back again, so two posts are expected, in this order.
  EXPECT_EQ(notices.posts, (std::vector<Post>{{&other, model, false}, {model, &other, false}}));
  EXPECT_EQ(g_activeModel, &other);
  // No undo manager was active: the new model's becomes the one.
  EXPECT_EQ(g_activeUndoManager, model->GetUndoManager());

  EXPECT_NE(model->GetRootComponent(), nullptr);
  EXPECT_EQ(model->GetRootComponent()->GetModel(), model);
  EXPECT_EQ(model->GetShadowInfo()->GetModel(), model);
  EXPECT_EQ(model->GetDesignAxes()->GetModel(), model);
  // The parts have unrelated types; casting each to a plain pointer lets one list and one loop
  // check them all.
  for (const void* part :
       {static_cast<const void*>(model->GetBehavior()), static_cast<const void*>(model->GetSchemaManager()),
        static_cast<const void*>(model->GetRenderingOptions()), static_cast<const void*>(model->GetOptionsManager()),
        static_cast<const void*>(model->GetPageList()), static_cast<const void*>(model->GetStyleManager()),
        static_cast<const void*>(model->GetWatermarkManager()), static_cast<const void*>(model->GetFontManager()),
        static_cast<const void*>(model->GetDimensionStyle()), static_cast<const void*>(model->GetTextStyle()),
        static_cast<const void*>(model->GetContributorManager()), static_cast<const void*>(model->GetPIDManager()),
        static_cast<const void*>(model->GetSelectionSet()), static_cast<const void*>(model->GetUnitsOptions()),
        static_cast<const void*>(model->GetNamedOptions())})
    EXPECT_NE(part, nullptr);
  EXPECT_EQ(model->GetBackgroundImage(), nullptr);
  EXPECT_EQ(model->GetThumbnail(), nullptr);
  EXPECT_EQ(model->GetAttributeContainer(), nullptr);
  EXPECT_EQ(model->GetLineStyleManager()->Count(), 12);
  const CComponentCS& axes = *model->GetComponentAxes();
  EXPECT_EQ(axes.axisLength, 0);
  EXPECT_FALSE(axes.glued);
  EXPECT_TRUE(axes.second);
  EXPECT_FALSE(axes.third);
  EXPECT_DOUBLE_EQ(axes.value, 1.0 / 15.0);
  EXPECT_EQ(model->GetStyleManager()->Count(), 1);

  // The initial ids: the tags first, the dash patterns last.
  CLayerManager& layers = *model->GetRootComponent()->GetLayerManager();
  EXPECT_EQ(layers.GetAt(0)->GetPersistentId(), 1u);
  // Index 11 is the last of the twelve patterns. It holds the highest id given so far, so the next
  // free id is one more.
  EXPECT_EQ(model->GetLineStyleManager()->GetAt(11)->GetPersistentId(), model->GetPIDManager()->GetNextId() - 1);
  EXPECT_TRUE(layers.AreNoticesOn());

  const CCamera& camera = model->GetCamera();
  EXPECT_EQ(camera.Eye, CPoint3d(0, 0, 500));
  EXPECT_EQ(camera.Target, CPoint3d(0, 0, 0));
  EXPECT_DOUBLE_EQ(camera.Up.y, 1.0);
  EXPECT_DOUBLE_EQ(camera.Near, 1.0);
  EXPECT_DOUBLE_EQ(camera.Far, 1000.0);
  EXPECT_TRUE(camera.Perspective);
  EXPECT_DOUBLE_EQ(camera.FOV, 30.0);
  EXPECT_DOUBLE_EQ(camera.Height, 133.0);
  EXPECT_FALSE(camera.Is2D);
  EXPECT_DOUBLE_EQ(camera.Scale2D, 1.0);
  EXPECT_DOUBLE_EQ(camera.AspectRatio, 0.0);

  CUndoManager* undo = model->GetUndoManager();
  EXPECT_TRUE(undo->HasListener(model->GetContributorManager()));
  EXPECT_TRUE(undo->HasListener(model));
  EXPECT_EQ(model->GetRefCount(), 1u);
  EXPECT_EQ(model->GetType(), 34);
  // The inner catch checks the cause and then throws again, since EXPECT_THROW has to see the
  // exception itself to check its type.
  EXPECT_THROW(
      {
        try {
          mirova::mfc::CMemFile file;
          mirova::mfc::CArchive archive(&file, mirova::mfc::CArchive::store);
          model->Serialize(archive);
        } catch (const mirova::mfc::CArchiveException& error) {
          EXPECT_EQ(error.m_cause, 1);
          throw;
        }
      },
      mirova::mfc::CArchiveException);

  // A model made without undo records no listeners and leaves the tag
  // manager's notices off.
  CVellomarModel plain(false);
  EXPECT_EQ(plain.GetUndoManager(), nullptr);
  EXPECT_FALSE(plain.GetRootComponent()->GetLayerManager()->AreNoticesOn());
  // The count began at 1, so this one release brings it to 0 and frees the model; no delete may
  // follow.
  EXPECT_EQ(model->Release(), 0u);
}

// The class is looked up by its name as a string, so this also shows that the model is registered
// for creation at run time, and that such a model gets an undo manager.
TEST(VellomarModelTest, TheClassFactoryMakesAModelWithUndo) {
  mirova::mfc::CObject* object = mirova::mfc::CRuntimeClass::FromName("CVellomarModel")->CreateObject();
  auto* model = dynamic_cast<CVellomarModel*>(object);
  ASSERT_NE(model, nullptr);
  EXPECT_NE(model->GetUndoManager(), nullptr);
  EXPECT_EQ(model->GetRuntimeClass()->m_wSchema, 0x8000001Du);
  delete model;
}

// The count goes 1, 2, 1, 0: the first release must leave the model alone and post nothing, the
// second must delete it.
TEST(VellomarModelTest, ReleaseDeletesOnTheLastReference) {
  auto* model = new CVellomarModel(true);
  ModelNotices notices;
  model->AddRef();
  EXPECT_EQ(model->Release(), 1u);
  EXPECT_TRUE(notices.posts.empty());
  EXPECT_EQ(model->Release(), 0u);
  // An assertion that ends the test is needed here, as front() on an empty vector is undefined.
  ASSERT_FALSE(notices.posts.empty());
  // Only the first post is compared, because deletion goes on to post model switches too.
  EXPECT_EQ(notices.posts.front(), (ModelNotices::Post{model, nullptr, true}));
}

// Two cases are covered, deleting the active model and deleting one while another is active. In
// both the deletion is posted before any switch.
TEST(VellomarModelTest, DestroyingTellsTheListenersAndLeavesNoActiveModel) {
  using Post = ModelNotices::Post;
  {
    auto* model = new CVellomarModel(true);
    TraceListener listener;
    model->GetUndoManager()->AddListener(&listener);
    SetActiveModel(model);
    // The recorder is made after the activation, so that switch is not among its posts.
    ModelNotices notices;
    delete model;
    EXPECT_EQ(listener.Take(), "deleted");
    // The model was already active, so there is no switch to it, only the one from it to none.
    EXPECT_EQ(notices.posts, (std::vector<Post>{{model, nullptr, true}, {model, nullptr, false}}));
    EXPECT_EQ(g_activeModel, nullptr);
    EXPECT_EQ(g_activeUndoManager, nullptr);
  }
  {
    // An inactive model is active while its parts go, then no longer.
    auto* model = new CVellomarModel(true);
    CVellomarModel other(false);
    ActiveModelScope active(&other);
    ModelNotices notices;
    delete model;
    // Three posts this time: the deletion, the switch to the dying model, and the switch back to
    // the one that was active before.
    EXPECT_EQ(notices.posts,
              (std::vector<Post>{{model, nullptr, true}, {&other, model, false}, {model, &other, false}}));
    EXPECT_EQ(g_activeModel, &other);
  }
}

TEST(VellomarModelTest, ActivationLogsTheTitleLiterallyAndReannouncesTheProviders) {
  // The logger is dropped and asked for again, so the text searched below comes from a log opened
  // for this test.
  delete CFileLogger::GetInstance();
  CFileLogger::GetInstance()->Open(u"activate");
  CVellomarModel model(false);
  int activations = 0;
  model.GetOptionsManager()->AddProvider(new CountingProvider(&activations));
  // The percent signs are the point of this title. Were it used as a format, the %d would be
  // replaced and the search below would fail.
  model.title = u"50% model %d";
  CVellomarModel::Activate(&model);
  EXPECT_EQ(g_activeModel, &model);
  // Exactly one call is expected, so adding the provider must not activate it by itself.
  EXPECT_EQ(activations, 1);
  const std::string log = mirova::testing::ReadFile(CFileLogger::GetLogPath().ToUtf8()).value_or("");
  EXPECT_NE(log.find("Activate document: 50% model %d\n"), std::string::npos) << log;
  // The model is a local object, so the global pointer to it is cleared before it goes out of
  // scope.
  SetActiveModel(nullptr);
  delete CFileLogger::GetInstance();
}

// Nearly every part is first given something to lose, then emptied in one call. Pointers taken
// beforehand, such as the root and the attribute container, are used afterwards, so those objects
// have to survive.
TEST(VellomarModelTest, DeleteContentsEmptiesTheModelAndKeepsItsParts) {
  auto* model = new CVellomarModel(true);
  ActiveModelScope active(model);
  CComponent* root = model->GetRootComponent();
  TraceListener listener;
  model->GetUndoManager()->AddListener(&listener);

  auto* definition = new CComponentDefinition;
  auto* instance = new CComponentInstance;
  // The definition is listed and the instance tied to it before the instance is placed and opened,
  // so the edit path has a definition to lead to.
  root->GetDefinitionList()->Add(definition);
  definition->AddInstance(instance);
  root->AddEntity(instance);
  model->PushEditPath(instance);
  // With the patterns gone, a count of 12 after DeleteContents can only mean that they were made
  // anew, not just left in place.
  model->GetLineStyleManager()->EraseAll();
  model->GetStyleManager()->Add(new CQdxStyle(u"Extra"));
  model->SetName(u"House");
  model->SetThumbnail(new CDib);
  model->SetSecondThumbnail(new CDib);
  auto* photo = new CBackgroundImage;
  model->SetBackgroundImage(photo);
  model->GetCamera().Eye = CPoint3d(1, 2, 3);
  mirova::utils::Guid guid;
  guid.Create();
  model->SetGuid(guid);
  model->AddSaveHistoryEntry(u"Writer");
  // A committed operation gives the undo history and the count of pending edits something to lose;
  // both are asserted before the model is emptied.
  model->GetUndoManager()->StartOperation(1, u"Edit");
  root->GetLayerManager()->CreateNamedLayer(u"Wall");
  model->GetUndoManager()->CommitOperation();
  ASSERT_TRUE(model->GetUndoManager()->CanUndo());
  ASSERT_EQ(model->GetContributorManager()->GetPendingEdits(), 1);
  // Takes away the trace of the setup, so that the next call returns only what DeleteContents
  // causes.
  listener.Take();

  // A new model has no container, but by now there is one. Its address is kept to show that it is
  // emptied and not replaced.
  CAttributeContainer* attributes = model->GetAttributeContainer();
  model->DeleteContents();
  EXPECT_EQ(listener.Take(), "reset");
  EXPECT_FALSE(model->GetUndoManager()->CanUndo());
  EXPECT_EQ(model->GetEditPath().GetInstanceCount(), 0);
  EXPECT_EQ(root->GetEntityList().Count(), 0u);
  EXPECT_EQ(root->GetDefinitionList()->Count(), 0);
  // The added tag goes and one tag remains, so the list is not left empty.
  EXPECT_EQ(root->GetLayerManager()->Count(), 1);
  EXPECT_EQ(model->GetLineStyleManager()->Count(), 12);
  EXPECT_EQ(model->GetStyleManager()->Count(), 1);
  EXPECT_TRUE(model->GetSaveHistory().GetEntries().empty());
  EXPECT_TRUE(model->GetGuid().IsNull());
  EXPECT_EQ(model->GetBackgroundImage(), nullptr);
  EXPECT_EQ(model->GetThumbnail(), nullptr);
  EXPECT_EQ(model->GetSecondThumbnail(), nullptr);
  EXPECT_EQ(model->GetCamera().Eye, CPoint3d(0, 0, 500));
  EXPECT_EQ(model->GetAttributeContainer(), attributes);
  EXPECT_EQ(attributes->GetCount(), 0);
  EXPECT_EQ(model->GetName(), u"");
  // Numbering starts over at 1, as if no id had been given.
  EXPECT_EQ(model->GetPIDManager()->GetNextId(), 1u);
  EXPECT_EQ(model->GetContributorManager()->GetPendingEdits(), 0);
  EXPECT_TRUE(model->GetContributorManager()->IsEnabled());
  model->GetUndoManager()->RemoveListener(&listener);
  delete model;
}

// Follows the path from empty, to one open instance, to a leaf of another kind, and back to the
// root.
TEST(VellomarModelTest, TheEditPathNamesTheActiveComponent) {
  CVellomarModel model(false);
  ActiveModelScope active(&model);
  CComponent* root = model.GetRootComponent();
  auto* definition = new CComponentDefinition;
  auto* instance = new CComponentInstance;
  root->GetDefinitionList()->Add(definition);
  definition->AddInstance(instance);
  root->AddEntity(instance);
  // With an empty path there is no active instance, yet there is still an active component, the
  // root.
  EXPECT_EQ(model.GetActiveInstance(), nullptr);
  EXPECT_EQ(model.GetActiveComponent(), root);

  model.PushEditPath(instance);
  EXPECT_EQ(model.GetActiveInstance(), instance);
  // Opening an instance makes its definition the active component, so edits reach the shared
  // contents and not the single placement.
  EXPECT_EQ(model.GetActiveComponent(), definition);
  EXPECT_EQ(model.GetActiveEntities(), &definition->GetEntityList());
  EXPECT_TRUE(model.IsOnEditPath(definition));
  // The root holds the opened instance but does not count as being on the path.
  EXPECT_FALSE(model.IsOnEditPath(root));
  CInstancePath path;
  path.PushInstance(instance);
  // The path was built separately, so the comparison goes by the instances it lists and not by the
  // identity of the path object.
  EXPECT_TRUE(model.IsActivePath(path));
  auto* element = new CDrawingElement;
  model.AddEntityToActiveComponent(element);
  // The element lands in the opened definition, although the call names only the model.
  EXPECT_EQ(element->GetParent(), definition);

  // A leaf that is no instance leaves the active instance out.
  model.PushEditPath(element);
  EXPECT_EQ(model.GetActiveInstance(), nullptr);
  model.PopEditPathToRoot();
  EXPECT_EQ(model.GetActiveComponent(), root);
}

// Opens an instance inside an operation, then goes through undo, redo and undo again. The second
// undo also checks what closing resets in the definition.
TEST(VellomarModelTest, UndoingTheOpeningOfAnInstanceClosesItAgain) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CComponent* root = model.GetRootComponent();
  auto* definition = new CComponentDefinition;
  auto* instance = new CComponentInstance;
  root->GetDefinitionList()->Add(definition);
  definition->AddInstance(instance);
  root->AddEntity(instance);
  // The shift of 10 along x is easy to find again: while the instance is open, the design axes
  // must start at (10, 0, 0) and the definition's edit transform must equal this placement.
  const CTransform placement = CTransform::Translation(CVector3d(10, 0, 0));
  instance->SetTransform(placement);
  TraceListener listener;
  CUndoManager& undo = *model.GetUndoManager();
  undo.AddListener(&listener);

  CUndoOperation* operation = undo.StartOperation(1, u"Open");
  model.PushEditPath(instance);
  // Pushing the path does the opening; this call puts it on record, so that the operation can
  // close the instance and open it again.
  operation->RecordComponentOpened(&model, instance);
  undo.CommitOperation();
  listener.Take();

  undo.Undo();
  EXPECT_EQ(model.GetEditPath().GetInstanceCount(), 0);
  // Only a part of the trace is looked for, as the undo may make the listener note other events as
  // well.
  EXPECT_NE(listener.Take().find("edit(0)"), std::string::npos);
  undo.Redo();
  EXPECT_EQ(model.GetActiveInstance(), instance);
  EXPECT_EQ(model.GetDesignAxes()->GetOrigin(), CPoint3d(10, 0, 0));
  EXPECT_TRUE(definition->GetEditTransform().IsEqual(placement));
  // Closing forgets what was worked out for the contents as they stood
  // while open: the insertion point, a thumbnail marked stale.
  definition->SetInsertionPoint(CPoint3d(1, 2, 3), false);
  definition->SetThumbnail(new CThumbnail(CCamera(), new CDib));
  definition->SetThumbnailRefreshPending(true);
  undo.Undo();
  EXPECT_EQ(model.GetActiveInstance(), nullptr);
  EXPECT_EQ(model.GetDesignAxes()->GetOrigin(), CPoint3d(0, 0, 0));
  EXPECT_TRUE(definition->GetEditTransform().IsIdentity());
  EXPECT_EQ(definition->GetInsertionPoint(), CPoint3d(0, 0, 0));
  // The thumbnail object stays and only its picture is gone, so the pointer may still be followed
  // here.
  EXPECT_EQ(definition->GetThumbnail()->GetDib(), nullptr);
  // The listener was declared after the model and is therefore destroyed first. If it stayed
  // registered, the dying model would notify an object that no longer exists.
  undo.RemoveListener(&listener);
}

// The posts are turned into numbers in one list, so both their kind and their order can be
// compared at once.
TEST(VellomarModelTest, SettersPostTheirNotices) {
  CVellomarModel model(false);
  struct Recorder : mirova::IObserver {
    Recorder() {
      CNotificationCenter::GetInstance().AddObserver(kModelMipmapChangedNotification, this);
      CNotificationCenter::GetInstance().AddObserver(kShadowNotification, this);
    }
    ~Recorder() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
    void OnNotification(const char* name, void* data) override {
      if (std::string(name) == kShadowNotification) {
        codes.push_back(static_cast<ShadowNotificationPayload*>(data)->code);
      } else {
        // A mipmap notice is written as -1 when it carries the expected model and as -2 when it
        // carries anything else.
        codes.push_back(data == model ? -1 : -2);
      }
    }
    CVellomarModel* model = nullptr;
    std::vector<int> codes;
  } recorder;
  recorder.model = &model;
  model.SetMipmapping(true);
  // Switching on and then off leaves a known state, so the call after the clearing is a real
  // change whatever the default is.
  model.SetMipmapping(false);
  CShadowInfo other;
  other.SetLatitude(12.5);
  // Forgets what the preparation posted, so the list compared below holds only the two calls that
  // follow.
  recorder.codes.clear();
  model.SetMipmapping(true);
  model.CopyShadowInfoFrom(other);
  EXPECT_EQ(recorder.codes, (std::vector<int>{-1, 6}));
  EXPECT_DOUBLE_EQ(model.GetShadowInfo()->GetLatitude(), 12.5);

  auto* dib = new CDib;
  model.SetThumbnail(dib);
  model.SetThumbnail(dib);  // the same object stays
  // Taking the thumbnail leaves the model without one and makes the caller its owner, which is why
  // the test deletes it.
  EXPECT_EQ(model.TakeThumbnail(), dib);
  EXPECT_EQ(model.GetThumbnail(), nullptr);
  delete dib;
}

// A table of two legs, each a painted and tagged square, and a definition
// the table does not place; the table carries a dictionary and a behaviour.
struct VellomarModelTable {
  // The model is active and undo recording is off while the drawing is built, so the setup leaves
  // nothing in the undo history.
  VellomarModelTable() : model(new CVellomarModel(true)) {
    ActiveModelScope active(model);
    UndoRecordingSuspender off;
    CComponent* root = model->GetRootComponent();
    paint = new CMaterial;
    paint->SetName(u"Paint");
    root->GetMaterialManager()->AddMaterial(paint);
    CLayer* walls = root->GetLayerManager()->CreateNamedLayer(u"Walls");
    CDefinitionList* list = root->GetDefinitionList();
    table = CComponentDefinition::CreateNamed(u"Table", DefinitionKind::kComponent);
    leg = CComponentDefinition::CreateNamed(u"Leg", DefinitionKind::kComponent);
    CComponentDefinition* unused = CComponentDefinition::CreateNamed(u"Unused", DefinitionKind::kComponent);
    // All three definitions are listed, but only the leg is ever placed. The unused one is there
    // to show what a copy leaves out.
    for (CComponentDefinition* definition : {table, leg, unused}) list->Add(definition);
    table->SetDescription(u"Four legs");
    table->GetBehavior()->SetCutsOpening(true);
    dictionary = new CAttributeNamed(u"Extra");
    dictionary->SetValue(u"Price", mirova::utils::CTypedValue(int32_t{40}));
    table->AddAttribute(dictionary);
    CVertex* v[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)), new CVertex(CPoint3d(1, 1, 0)),
                     new CVertex(CPoint3d(0, 1, 0))};
    CEdge* edges[4];
    // Edge i runs from corner i to corner (i + 1) % 4, so the last edge joins corner 3 to corner 0
    // and closes the square. Neighbouring edges share the vertex object itself.
    for (int i = 0; i < 4; ++i) leg->AddEntity(edges[i] = new CEdge(v[i], v[(i + 1) % 4]));
    // The plane is z = 0, in which all four corners lie.
    auto* face = new CFace(4, edges, mirova::geometry::CPlane3d(0, 0, 1, 0));
    face->SetMaterial(paint);
    face->SetLayer(walls);
    leg->AddEntity(face);
    // The two placements differ in x, 0 and 3, so a copy that mixed up or lost a transform would
    // show.
    for (double x : {0.0, 3.0}) {
      auto* instance = new CComponentInstance;
      table->AddEntity(instance);
      leg->AddInstance(instance);
      instance->SetTransform(CTransform::Translation(CVector3d(x, 0, 0)));
    }
  }
  // A test may delete the model early if it sets the pointer to null, since deleting null does
  // nothing.
  ~VellomarModelTable() { delete model; }
  // A copied table would delete the same model a second time.
  VellomarModelTable(const VellomarModelTable&) = delete;
  VellomarModelTable& operator=(const VellomarModelTable&) = delete;

  CVellomarModel* model;
  // These four point at objects handed to the model and are not freed here; they must not be
  // followed once the model is gone.
  CMaterial* paint = nullptr;
  CComponentDefinition* table = nullptr;
  CComponentDefinition* leg = nullptr;
  CAttributeNamed* dictionary = nullptr;
};

// Edges come before the face in a leg, so the search tests the type of each entity in turn. It
// gives null when there is no face.
CFace* VellomarModelFirstFace(CComponent* component) {
  for (int index = 0; index < component->Count(); ++index)
    if (auto* face = dynamic_cast<CFace*>(component->GetAt(static_cast<unsigned>(index)))) return face;
  return nullptr;
}

// Builds a model from the table and checks three things in turn: the copy is complete, it uses
// objects of its own except for the dictionary, and the source is unchanged.
TEST(VellomarModelTest, AModelOfADefinitionHoldsCopiesOfItsContents) {
  VellomarModelTable source;
  CVellomarModel* before = g_activeModel;
  // The number is the first persistent id the copy may give out; it is checked further down on the
  // default tag.
  auto* copy = new CVellomarModel(source.table, 1000);
  EXPECT_EQ(g_activeModel, before);
  EXPECT_EQ(copy->GetUndoManager(), nullptr);
  EXPECT_EQ(copy->GetGuid(), source.table->GetGuid());
  EXPECT_EQ(copy->GetName(), mirova::utils::mirova_ustring(u"Table"));
  EXPECT_EQ(copy->GetDescription(), mirova::utils::mirova_ustring(u"Four legs"));
  ASSERT_NE(copy->GetBehavior(), nullptr);
  EXPECT_NE(copy->GetBehavior(), source.table->GetBehavior());
  EXPECT_TRUE(copy->GetBehavior()->GetCutsOpening());
  // A model built this way gets no dash patterns, unlike the twelve of an ordinary new model.
  EXPECT_EQ(copy->GetLineStyleManager()->Count(), 0);

  CComponent* root = copy->GetRootComponent();
  // The dictionary is the same object in both models, shared and not copied, which is why the
  // order of deletion is tested at the end.
  EXPECT_EQ(root->FindAttribute(EntityType::kAttributeNamed, u"Extra"), source.dictionary);
  // Only what the table places comes along, as new objects of the copy.
  CDefinitionList* list = root->GetDefinitionList();
  // The source lists three definitions, the copy one: the table's contents now lie in the root and
  // the unused definition is not placed.
  ASSERT_EQ(list->Count(), 1);
  CComponentDefinition* leg = list->GetDefinition(0);
  EXPECT_NE(leg, source.leg);
  EXPECT_EQ(leg->GetName(), mirova::utils::mirova_ustring(u"Leg"));
  EXPECT_EQ(leg->GetModel(), copy);
  ASSERT_EQ(root->Count(), 2);
  for (int index = 0; index < 2; ++index) {
    auto* instance = dynamic_cast<CComponentInstance*>(root->GetAt(static_cast<unsigned>(index)));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetParent(), root);
    EXPECT_EQ(instance->GetDefinition(), leg);
    EXPECT_TRUE(instance->GetTransform().IsEqual(
        static_cast<CComponentInstance*>(source.table->GetAt(static_cast<unsigned>(index)))->GetTransform()));
  }
  // Both copied instances are tied to the one copied leg, so its definition was not copied once
  // for each placement.
  EXPECT_EQ(leg->GetInstanceCount(), 2);
  CFace* face = VellomarModelFirstFace(leg);
  ASSERT_NE(face, nullptr);
  // The material and the tag the face uses are the copy's own, listed there.
  CMaterialManager* materials = root->GetMaterialManager();
  ASSERT_EQ(materials->Count(), 1);
  EXPECT_EQ(face->GetMaterial(), materials->GetAt(0));
  EXPECT_NE(face->GetMaterial(), source.paint);
  EXPECT_EQ(face->GetMaterial()->GetName(), mirova::utils::mirova_ustring(u"Paint"));
  // One use, by the single face; a higher count would mean that something else still held on to
  // the material.
  EXPECT_EQ(face->GetMaterial()->GetUseCount(), 1);
  ASSERT_FALSE(face->HasNoLayer());
  EXPECT_TRUE(root->GetLayerManager()->Contains(face->GetLayer()));
  EXPECT_EQ(face->GetLayer()->GetName(), mirova::utils::mirova_ustring(u"Walls"));
  // Ids the copy gives start at the first id.
  EXPECT_GE(root->GetLayerManager()->GetDefaultLayer()->GetPersistentId(), 1000u);

  // The source is as it was.
  CComponent* sourceRoot = source.model->GetRootComponent();
  EXPECT_EQ(sourceRoot->GetDefinitionList()->Count(), 3);
  EXPECT_EQ(source.table->Count(), 2);
  EXPECT_EQ(source.leg->GetInstanceCount(), 2);
  // Still one use, so the copied face has not been counted on the source's paint.
  EXPECT_EQ(source.paint->GetUseCount(), 1);
  EXPECT_EQ(sourceRoot->GetMaterialManager()->Count(), 1);
  EXPECT_EQ(VellomarModelFirstFace(source.leg)->GetMaterial(), source.paint);

  {
    ActiveModelScope active(copy);
    // The expected result is 0, and the log text is printed if it is anything else.
    EXPECT_EQ(copy->CheckValidity(0, true), 0) << ValidityLog::GetText().ToUtf8();
  }
  // Either model may go first: the shared dictionary outlives both uses.
  delete copy;
  // The copy is gone, and the source must still find its dictionary.
  EXPECT_EQ(source.table->FindAttribute(EntityType::kAttributeNamed, u"Extra"), source.dictionary);
  VellomarModelTable other;
  copy = new CVellomarModel(other.table, 0);
  // Now the source goes first. The exchange leaves null in the table, so its destructor does not
  // delete the model again.
  delete std::exchange(other.model, nullptr);
  EXPECT_NE(copy->GetRootComponent()->FindAttribute(EntityType::kAttributeNamed, u"Extra"), nullptr);
  delete copy;
}

}  // namespace

