/*
 * Checks a selection set by its members, the selected bits on the elements, the answers it derives
 * from them and the codes its listener hears. SelectionModel supplies a model, a factory for
 * elements under its root, and a selection with a trace attached; InvertFixture and KindFixture
 * build richer contents on top of it. A new selection starts with its notices off, so tests that
 * want codes first call EnableNotices(false), which turns them on and drops what was pending,
 * while EnableNotices(true) reports it. The tests for hiding layers use the model's own selection,
 * and one test checks the solidity of definitions without any selection.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "common/utils/typed_value.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/layer_group.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/selection_set.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/dimension.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/text.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kPi;
using testentities::TestModel;

// An element answering the type code it is given.
class TypedElement : public CDrawingElement {
 public:
  explicit TypedElement(int type) : type_(type) {}
  // The inversion and the section plane rules are tested through the type code, so a bare element
  // with a chosen code can take the place of a section plane, a guide or an edge.
  int GetType() const override { return type_; }

 private:
  int type_;
};

// The codes the listener heard, space-separated.
class Trace : public ISSListener {
 public:
  void OnSelectionChanged(CSelectionSet*, int code, CEntity*) override {
    // The space goes in only between codes, so the text compares exactly with strings such as "0 0
    // 2", and silence leaves it empty.
    if (!codes.empty()) codes += ' ';
    codes += std::to_string(code);
  }
  std::string codes;
};

// A model whose root holds elements; the selection listens through a trace.
struct SelectionModel : TestModel {
  // `options` refers to the model's own options, so a value set through it is what the selection
  // finds. The listener is added in the body, when `trace` has been constructed.
  SelectionModel() : options(*model.GetRenderingOptions()) { selection.AddListener(&trace); }
  template <class T = CDrawingElement, class... Args>
  T* Element(Args... args) {
    // The element is handed to the root, and the tests do not delete it themselves.
    auto* element = new T(args...);
    root->AddEntity(element);
    return element;
  }
  CLayer* Tag(const char16_t* name) { return Layers().CreateNamedLayer(name); }

  CRenderingOptions& options;
  CSelectionSet selection;
  Trace trace;
};

TEST(SelectionSetTest, NoticeStates) {
  struct Case {
    const char* name;
    std::function<void(CSelectionSet&, CDrawingElement*, CDrawingElement*)> run;
    const char* codes;
  };
  using S = CSelectionSet;
  using E = CDrawingElement;
  // Live changes give 0 for an add, 1 for a removal and 2 for a clear, and a call that alters
  // nothing gives no code. Changes made while notices are off or held are gathered into one 3, so
  // the two held adds are heard as a single code. Turning notices on without a flush discards the
  // pending change, and a later flush finds nothing. A flush during a hold also uses the change
  // up, so the release stays silent, whereas a release while notices are off keeps it.
  const Case cases[] = {
      {"off, then flushed", [](S& s, E* a, E*) { s.Add(a); s.EnableNotices(true); }, "3"},
      {"off, then enabled without flush",
       [](S& s, E* a, E*) { s.Add(a); s.EnableNotices(false); s.EnableNotices(true); }, ""},
      {"held", [](S& s, E* a, E* b) { s.EnableNotices(false); s.HoldNotices(); s.Add(a); s.Add(b); s.ReleaseHeldNotices(); }, "3"},
      {"released while off keeps pending",
       [](S& s, E* a, E*) { s.HoldNotices(); s.Add(a); s.ReleaseHeldNotices(); s.EnableNotices(true); }, "3"},
      {"flushed while held",
       [](S& s, E* a, E*) { s.HoldNotices(); s.Add(a); s.EnableNotices(true); s.ReleaseHeldNotices(); }, ""},
      {"live add and remove", [](S& s, E* a, E*) { s.EnableNotices(false); s.Add(a); s.Remove(a); }, "0 1"},
      {"adding a member", [](S& s, E* a, E*) { s.EnableNotices(false); s.Add(a); s.Add(a); }, "0"},
      {"removing a stranger", [](S& s, E* a, E*) { s.EnableNotices(false); s.Remove(a); }, ""},
      {"toggle twice", [](S& s, E* a, E*) { s.EnableNotices(false); s.Toggle(a); s.Toggle(a); }, "0 1"},
      {"clear empty", [](S& s, E*, E*) { s.EnableNotices(false); s.Clear(); }, ""},
      {"clear", [](S& s, E* a, E* b) { s.EnableNotices(false); s.Add(a); s.Add(b); s.Clear(); }, "0 0 2"},
      {"change modes",
       [](S& s, E* a, E*) { s.EnableNotices(false); s.Change(a, 1, true); s.Change(a, 5, true); s.Change(a, 0, true); s.Change(a, -1, true); },
       "0 1"},
      {"pop first", [](S& s, E* a, E*) { s.EnableNotices(false); s.Add(a); s.PopFirst(); s.PopFirst(); }, "0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionModel m;
    CDrawingElement* a = m.Element();
    CDrawingElement* b = m.Element();
    c.run(m.selection, a, b);
    EXPECT_EQ(m.trace.codes, c.codes);
    // The bits follow membership whatever happens to the notices, so this must hold for each case,
    // even those that report nothing.
    for (CDrawingElement* element : {a, b}) EXPECT_EQ(element->IsSelected(), m.selection.Contains(element));
  }
}

TEST(SelectionSetTest, MembershipAnswersAndBits) {
  SelectionModel m;
  CDrawingElement* a = m.Element();
  CDrawingElement* b = m.Element();
  EXPECT_TRUE(m.selection.Add(a));
  // Clears the bit without telling the set. The next add answers false because the element is
  // already a member, but it still has to set the bit again.
  a->SetSelectedBit(false);
  EXPECT_FALSE(m.selection.Add(a));
  EXPECT_TRUE(a->IsSelected());  // marked again
  // With false as second argument the set takes the member and leaves the element's bit alone.
  EXPECT_TRUE(m.selection.Add(b, false));
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(m.selection.GetFirstAdded(), a);
  EXPECT_EQ(m.selection.GetLastAdded(), b);
  EXPECT_TRUE(m.selection.Remove(b));
  // Removing b makes the first added element null although a is still a member, so null here does
  // not mean that the set is empty.
  EXPECT_EQ(m.selection.GetFirstAdded(), nullptr);
  // Toggle answers whether the element is a member afterwards: a is inside, so the first call
  // gives false and the second true.
  EXPECT_FALSE(m.selection.Toggle(a));
  EXPECT_TRUE(m.selection.Toggle(a));
  // Changes the bits alone; the members stay.
  m.selection.SetSelectedBits(false);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(m.selection.Contains(a));
  m.selection.Clear(false);
  EXPECT_TRUE(m.selection.IsEmpty());
}

TEST(SelectionSetTest, LockedCaches) {
  SelectionModel m;
  // An empty set counts neither as all locked nor as holding a locked member.
  EXPECT_FALSE(m.selection.IsAllLocked());
  EXPECT_FALSE(m.selection.HasLocked());
  CDrawingElement* locked = m.Element();
  // Flag bit 5 is what the selection treats as locked.
  locked->SetFlagBit5(true);
  CDrawingElement* free = m.Element();
  m.selection.Add(locked);
  EXPECT_TRUE(m.selection.IsAllLocked());
  m.selection.Add(free);
  // Asked again after each change, since an answer kept from the earlier members would be wrong:
  // with `locked` alone it was true, and with `free` added it is false.
  EXPECT_FALSE(m.selection.IsAllLocked());
  EXPECT_TRUE(m.selection.HasLocked());
  EXPECT_EQ(m.selection.GetLockedMembers().Size(), 1u);
  EXPECT_TRUE(m.selection.GetUnlockedMembers().Contains(free));
  m.selection.Remove(locked);
  EXPECT_FALSE(m.selection.HasLocked());
}

// One component holding each kind of element the inversion treats apart.
struct InvertFixture : SelectionModel {
  InvertFixture() {
    hiddenTag = Tag(u"Hidden");
    hiddenTag->SetHidden(true);
    selected = Element();
    plain = Element();
    hidden = Element();
    hidden->SetHidden(true);
    onHiddenTag = Element();
    // Hidden through its tag and not by its own flag, which lets the cases tell the two apart.
    onHiddenTag->SetLayer(hiddenTag);
    plane = Element<TypedElement>(EntityType::kSectionPlane);
    guide = Element<TypedElement>(EntityType::kConstructionLine);
    soft = Element<TypedElement>(EntityType::kEdge);
    // Flag bit 3 makes this a soft edge, which the inversion takes in only while hidden geometry
    // is drawn.
    soft->SetFlagBit3(true);
    boundText = Element<CText>();
    // The text has no hidden tag itself, but its leader is anchored to an element that has one.
    // That is enough to keep it out in each case.
    boundText->SetLeaderAnchor(AnchorPoint(onHiddenTag, nullptr), true);
    // Selected without being under the root, so it is not in the list handed to the inversion. It
    // must leave the selection all the same.
    outsider = new CDrawingElement;
    selection.Add(selected);
    selection.Add(outsider);
    trace.codes.clear();
  }
  // The root never received this element, so the fixture erases it itself.
  ~InvertFixture() { outsider->Erase(); }
  std::set<CEntity*> Members() const { return {selection.begin(), selection.end()}; }

  CLayer* hiddenTag;
  CDrawingElement *selected, *plain, *hidden, *onHiddenTag, *plane, *guide, *soft, *outsider;
  CText* boundText;
};

TEST(SelectionSetTest, InvertSelection) {
  struct Case {
    const char* key;
    bool value;
    std::function<std::set<CEntity*>(InvertFixture&)> expected;
  };
  // Each case sets one option and names the full selection expected afterwards. By default the
  // members leave, and the hidden, tag-hidden and soft elements stay out. Drawing hidden geometry
  // lets in the hidden and the soft one, but neither the element on the hidden tag nor the text
  // bound to it. The section plane stays out when either planes or cuts are not displayed.
  const Case cases[] = {
      {nullptr, false, [](InvertFixture& f) { return std::set<CEntity*>{f.plain, f.plane, f.guide}; }},
      {"DrawHiddenGeometry", true,
       [](InvertFixture& f) { return std::set<CEntity*>{f.plain, f.hidden, f.plane, f.guide, f.soft}; }},
      {"DisplaySectionPlanes", false, [](InvertFixture& f) { return std::set<CEntity*>{f.plain, f.guide}; }},
      {"DisplaySectionCuts", false, [](InvertFixture& f) { return std::set<CEntity*>{f.plain, f.guide}; }},
      {"HideConstructionGeometry", true, [](InvertFixture& f) { return std::set<CEntity*>{f.plain, f.plane}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? c.key : "defaults");
    InvertFixture f;
    if (c.key != nullptr) f.options.SetValueByName(c.key, c.value);
    // Turned on without a flush, so the adds made by the fixture are forgotten and the single 3
    // below belongs to the inversion.
    f.selection.EnableNotices(false);
    f.selection.InvertSelection(f.root->GetEntityList());
    EXPECT_EQ(f.Members(), c.expected(f));
    EXPECT_FALSE(f.selected->IsSelected());
    EXPECT_TRUE(f.plain->IsSelected());
    EXPECT_EQ(f.trace.codes, "3");
    // The inversion has to give the notices back in the state it found them, here on and below
    // off.
    EXPECT_FALSE(f.selection.AreNoticesDisabled());
  }
  // Notices that were off stay off, with the change pending.
  InvertFixture f;
  f.selection.InvertSelection(f.root->GetEntityList());
  EXPECT_EQ(f.trace.codes, "");
  EXPECT_TRUE(f.selection.AreNoticesDisabled());
  f.selection.EnableNotices(true);
  EXPECT_EQ(f.trace.codes, "3");
}

TEST(SelectionSetTest, InvertInsideAnInstanceOnAHiddenTag) {
  InvertFixture f;
  auto* instance = new CComponentInstance;
  instance->SetLayer(f.hiddenTag);
  // With the instance on the edit path, its hidden tag hides whatever is edited inside it. Nothing
  // can be picked, so the inversion ends with an empty set.
  f.model.GetEditPath().PushInstance(instance);
  f.selection.InvertSelection(f.root->GetEntityList());
  EXPECT_EQ(f.Members(), std::set<CEntity*>{});
  // The path is emptied before the instance is erased, so that it does not keep a pointer to it.
  f.model.GetEditPath() = CInstancePath();
  instance->Erase();
}

TEST(SelectionSetTest, DeselectOnLayer) {
  SelectionModel m;
  CLayer* walls = m.Tag(u"Walls");
  CDrawingElement* untagged = m.Element();
  CDrawingElement* wall = m.Element();
  wall->SetLayer(walls);
  auto* label = m.Element<CText>();
  // The label has no layer of its own and goes by the wall its leader is anchored to, while the
  // note is on the layer itself. Both leave together with the wall, and the three removals are
  // reported as one 3.
  label->SetLeaderAnchor(AnchorPoint(wall, nullptr), true);
  auto* note = m.Element<CText>();
  note->SetLayer(walls);
  for (CEntity* entity : std::initializer_list<CEntity*>{untagged, wall, label, note}) m.selection.Add(entity);
  m.selection.EnableNotices(false);

  m.selection.DeselectOnLayer(walls);
  EXPECT_EQ(std::set<CEntity*>(m.selection.begin(), m.selection.end()), std::set<CEntity*>{untagged});
  EXPECT_FALSE(wall->IsSelected());
  EXPECT_EQ(m.trace.codes, "3");

  m.trace.codes.clear();
  // An element that was never given a layer counts as being on the default one, so this takes out
  // the last member.
  m.selection.DeselectOnLayer(m.Layers().GetDefaultLayer());
  EXPECT_TRUE(m.selection.IsEmpty());
  EXPECT_EQ(m.trace.codes, "3");
}

TEST(SelectionSetTest, SectionPlanesLeaveWhenNoLongerDisplayed) {
  SelectionModel m;
  CDrawingElement* plane = m.Element<TypedElement>(EntityType::kSectionPlane);
  CDrawingElement* other = m.Element();
  m.selection.Add(plane);
  m.selection.Add(other);
  m.selection.EnableNotices(false);
  // The first post carries another code and must leave the plane selected. The test does not call
  // the selection at all: it reacts to the notification by itself.
  RenderingOptionsChange change{1, &m.options};
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &change);
  EXPECT_TRUE(m.selection.Contains(plane));
  change.code = kSectionPlanesHiddenCode;
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &change);
  EXPECT_FALSE(m.selection.Contains(plane));
  EXPECT_FALSE(plane->IsSelected());
  EXPECT_TRUE(m.selection.Contains(other));
  EXPECT_EQ(m.trace.codes, "3");
}

TEST(SelectionSetTest, InstancesOfADefinition) {
  SelectionModel m;
  auto* configurable = new CComponentDefinition;
  m.root->GetDefinitionList()->Add(configurable);
  CComponentDefinition& definition = *configurable;
  // This is what makes the instances of the definition live in the split at the end.
  definition.SetConfigurableComponent(true);
  auto* first = m.Element<CComponentInstance>();
  auto* second = m.Element<CComponentInstance>();
  definition.AddInstance(first);
  definition.AddInstance(second);
  // Belongs to no definition here, so it can show that such an instance is filtered out, does not
  // disturb the check for all instances, and lands among the others in the split.
  auto* plainInstance = m.Element<CComponentInstance>();
  CEntitySet filter;
  filter.Insert(first);
  filter.Insert(plainInstance);
  m.selection.Add(plainInstance);
  // The result is what the filter and the definition's instances have in common. The filter holds
  // `first` and `plainInstance`, the definition has `first` and `second`, so `first` remains and
  // the old selection is gone.
  m.selection.ReplaceWithInstancesOf(filter, &definition);
  EXPECT_EQ(std::set<CEntity*>(m.selection.begin(), m.selection.end()), std::set<CEntity*>{first});
  EXPECT_FALSE(m.selection.ContainsAllInstancesOf(&definition));
  m.selection.Add(second);
  m.selection.Add(plainInstance);
  EXPECT_TRUE(m.selection.ContainsAllInstancesOf(&definition));
  // Without a definition the answer is false, not true for want of instances to miss.
  EXPECT_FALSE(m.selection.ContainsAllInstancesOf(nullptr));
  std::vector<CEntity*> live;
  std::vector<CEntity*> other;
  m.selection.SplitInstancesByLive(live, other);
  EXPECT_EQ(std::set<CEntity*>(live.begin(), live.end()), (std::set<CEntity*>{first, second}));
  EXPECT_EQ(other, std::vector<CEntity*>{plainInstance});
}

TEST(SelectionSetTest, HidingATagOrFolderDeselectsItsElements) {
  TestModel m;
  // Changes to layers reach the selection that belongs to the model, so a separate set would not
  // notice them.
  CSelectionSet& selection = *m.model.GetSelectionSet();
  CLayer* walls = m.Layers().CreateNamedLayer(u"Walls");
  CLayer* roof = m.Layers().CreateNamedLayer(u"Roof");
  auto* wall = new CDrawingElement;
  wall->SetLayer(walls);
  auto* tile = new CDrawingElement;
  tile->SetLayer(roof);
  m.root->AddEntity(wall);
  m.root->AddEntity(tile);
  selection.Add(wall);
  selection.Add(tile);

  EXPECT_TRUE(m.Layers().SetLayerHidden(walls, true));
  EXPECT_FALSE(selection.Contains(wall));
  EXPECT_FALSE(wall->IsSelected());

  auto* folder = new CLayerGroup;
  m.Layers().AddFolderToRoot(folder, nullptr);
  folder->AddLayer(roof);
  // The last argument decides whether hiding also deselects. The second call finds the folder
  // hidden already and must still take the tile out, so it cannot stop merely because the state is
  // unchanged.
  m.Layers().SetFolderHidden(folder, true, false);
  EXPECT_TRUE(selection.Contains(tile));
  m.Layers().SetFolderHidden(folder, true, true);
  EXPECT_FALSE(selection.Contains(tile));
}

// An instance answering the group's type code.
class SelectionSetTestGroup : public CComponentInstance {
 public:
  int GetType() const override { return EntityType::kGroup; }
};

// A face bounded by the edges, one use of each in an outer loop.
CFace* FaceOn(std::initializer_list<CEdge*> edges) {
  auto* face = new CFace;
  auto* loop = new CLoop;
  face->AddLoop(loop);
  CEdgeUse* last = nullptr;
  // Each use is given the one before it, null for the first, which is how the order of the edges
  // reaches the loop.
  for (CEdge* edge : edges) last = new CEdgeUse(edge, false, last, loop);
  return face;
}

// Fills a definition with a tetrahedron (6 edges, 4 faces, two uses each),
// less the faces asked to be left out.
void AddTetrahedron(CComponentDefinition& definition, int faces = 4) {
  CVertex* vertices[4];
  // The bits of the index give x and y, and only the last corner is raised: (0,0,0), (1,0,0),
  // (0,1,0) and (1,1,1). They do not lie in one plane, so the faces enclose a volume.
  for (int a = 0; a < 4; ++a) vertices[a] = new CVertex(mirova::geometry::CPoint3d(a & 1, a >> 1, a == 3 ? 1 : 0));
  // Filled only where the first index is below the second, 3 + 2 + 1 = 6 edges; the other entries
  // stay null.
  CEdge* edges[4][4] = {};
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      edges[a][b] = new CEdge(vertices[a], vertices[b]);
      definition.AddEntity(edges[a][b]);
    }
  // Corners must be listed in rising order, or the lookups below would hit a null entry. Over all
  // four rows each edge occurs twice, for example 0-1 in the first and second. With three faces
  // the last row is left out, and edges 1-2, 1-3 and 2-3 have one use each, so the shape is open.
  const int corners[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (int index = 0; index < faces; ++index) {
    const int* c = corners[index];
    definition.AddEntity(FaceOn({edges[c[0]][c[1]], edges[c[1]][c[2]], edges[c[0]][c[2]]}));
  }
}

TEST(SelectionSetTest, SolidDefinitions) {
  struct Case {
    const char* name;
    int faces;
    bool withInstance;
    bool solid;
  };
  const Case cases[] = {
      {"closed tetrahedron", 4, false, true},
      {"a face missing", 3, false, false},
      {"holding an instance", 4, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel m;
    auto* definition = new CComponentDefinition;
    AddTetrahedron(*definition, c.faces);
    if (c.withInstance) definition->AddEntity(new CComponentInstance);
    EXPECT_EQ(definition->IsSolid(), c.solid);
    // The definition was not put into a definition list, so the test has to erase it.
    definition->Erase();
  }
}

// Definitions solid or not, live or not, and topology to choose from.
struct KindFixture : SelectionModel {
  KindFixture() {
    // The definitions and curves are created by the member initializers, which run before this
    // body, so the pointers are ready here.
    for (CComponentDefinition* definition : {solid, plain, live, solidLive}) root->GetDefinitionList()->Add(definition);
    for (CComponentDefinition* definition : {solid, solidLive}) AddTetrahedron(*definition);
    solidLive->SetConfigurableComponent(true);
    live->SetConfigurableComponent(true);
    // The order of this list fixes the indexes the cases use. `groups` is filled in step with
    // `instances`, so index 1 is the plain definition in both.
    for (CComponentDefinition* definition : {solid, plain, live, solidLive}) {
      auto* instance = Element<CComponentInstance>();
      definition->AddInstance(instance);
      instances.push_back(instance);
      auto* group = Element<SelectionSetTestGroup>();
      definition->AddInstance(group);
      groups.push_back(group);
    }
    mirova::geometry::CArc3d stretched = ellipse->GetArc();
    // Doubling x alone turns the half circle into half an ellipse, which is why its edge is later
    // expected to count as 9 and not as 1.
    stretched.Transform(mirova::geometry::CTransform::Scaling(2, 1, 1));
    ellipse->SetArc(stretched);
    // Two edges from (0,0) over (1,1) to (2,0) for each curve.
    for (CCurve* curve : {line, static_cast<CCurve*>(circle), static_cast<CCurve*>(ellipse)}) {
      CVertex* corners[3] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 1, 0)), new CVertex(CPoint3d(2, 0, 0))};
      for (int index = 0; index < 2; ++index) Element<CEdge>(corners[index], corners[index + 1])->SetCurve(curve);
      // Done after both edges have their curve. The first corner is new and has a single edge, so
      // GetEdgeAt(0) is one of this curve's own.
      curve->RecomputeEnds(corners[0]->GetEdgeAt(0));
    }
    vertex = new CVertex;
    plainEdge = Element<CEdge>();
    softEdge = Element<CEdge>();
    softEdge->SetFlagBit3(true);
    for (int index = 0; index < 2; ++index) {
      // Both faces use the same soft edge. Selecting the two faces together with it makes a
      // surface, while the faces alone count as faces.
      faces.push_back(FaceOn({softEdge}));
      root->AddEntity(faces.back());
    }
    linear = Element<CDimensionLinear>();
    linear2 = Element<CDimensionLinear>();
    radial = Element<CDimensionRadial>();
  }
  ~KindFixture() {
    // The vertex is in no entity list and is deleted by hand, so the selection must let go of it
    // first.
    selection.Clear(false);
    delete vertex;
  }
  CComponentDefinition* solid = new CComponentDefinition;
  CComponentDefinition* plain = new CComponentDefinition;
  CComponentDefinition* live = new CComponentDefinition;
  CComponentDefinition* solidLive = new CComponentDefinition;
  std::vector<CComponentInstance*> instances;  // solid, plain, live, solid live
  std::vector<CComponentInstance*> groups;
  // Erased with their last edge.
  CCurve* line = new CCurve;
  // A half turn about (1,0,0) with radius 1: angle 0 is at (0,0,0), a quarter turn at (1,1,0) and
  // kPi at (2,0,0), the three points joined by the edges.
  CArcCurve* circle = new CArcCurve(CPoint3d(1, 0, 0), CVector3d(-1, 0, 0), CUnitVector3d(0, 0, -1), 0, kPi);
  CArcCurve* ellipse = new CArcCurve(CPoint3d(1, 0, 0), CVector3d(-1, 0, 0), CUnitVector3d(0, 0, -1), 0, kPi);
  CVertex* vertex;
  CEdge *plainEdge, *softEdge;
  std::vector<CFace*> faces;
  CDimension *linear, *linear2, *radial;
};

CEdge* EdgeOf(const CCurve* curve, int index) {
  std::vector<CEdge*> edges;
  curve->GetEdges(edges);
  // `at` throws if the curve has fewer edges, so a mistake in the fixture shows up at once.
  return edges.at(index);
}

TEST(SelectionSetTest, SelectionKinds) {
  using Pick = std::function<std::vector<CEntity*>(KindFixture&)>;
  struct Case {
    const char* name;
    Pick members;
    bool answer;
    // For a false answer this value is compared only when it is -1, which marks the empty
    // selection.
    int kind;
  };
  // One member gives a refined code: a solid instance 2006, a live one 2008, both at once 2009, a
  // solid group 2007. Several members give the narrowest code that fits them all: linear and
  // radial dimensions become kDimension, and edges of two curves become kEdge. Live instances keep
  // 2008 even if one is solid too, but a live and a plain one share no kind. All edges of one
  // curve count as that curve, and a vertex beside them is passed over; beside part of a curve it
  // is not.
  const Case cases[] = {
      {"empty", [](KindFixture&) { return std::vector<CEntity*>{}; }, false, -1},
      {"one element", [](KindFixture& f) { return std::vector<CEntity*>{f.linear}; }, true, EntityType::kDimensionLinear},
      {"plain edge", [](KindFixture& f) { return std::vector<CEntity*>{f.plainEdge}; }, true, EntityType::kEdge},
      {"edge of a line", [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.line, 0)}; }, true, 9},
      {"edge of a circle", [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.circle, 0)}; }, true, 1},
      {"edge of an ellipse", [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.ellipse, 0)}; }, true, 9},
      {"solid instance", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[0]}; }, true, 2006},
      {"plain instance", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[1]}; }, true, 5},
      {"live instance", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[2]}; }, true, 2008},
      {"solid live instance", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[3]}; }, true, 2009},
      {"solid group", [](KindFixture& f) { return std::vector<CEntity*>{f.groups[0]}; }, true, 2007},
      {"plain group", [](KindFixture& f) { return std::vector<CEntity*>{f.groups[1]}; }, true, EntityType::kGroup},
      {"whole circle with a vertex",
       [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.circle, 0), EdgeOf(f.circle, 1), f.vertex}; },
       true, 1},
      {"whole line", [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.line, 0), EdgeOf(f.line, 1)}; },
       true, 9},
      {"part of a line and a vertex",
       [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.line, 0), f.vertex}; }, false, 0},
      {"edges of two curves",
       [](KindFixture& f) { return std::vector<CEntity*>{EdgeOf(f.line, 0), EdgeOf(f.circle, 0)}; }, true,
       EntityType::kEdge},
      {"surface", [](KindFixture& f) { return std::vector<CEntity*>{f.faces[0], f.faces[1], f.softEdge}; }, true, 51},
      {"faces without their soft edge", [](KindFixture& f) { return std::vector<CEntity*>{f.faces[0], f.faces[1]}; },
       true, EntityType::kFace},
      {"two linear dimensions", [](KindFixture& f) { return std::vector<CEntity*>{f.linear, f.linear2}; }, true,
       EntityType::kDimensionLinear},
      {"dimensions of both kinds", [](KindFixture& f) { return std::vector<CEntity*>{f.linear, f.radial}; }, true,
       EntityType::kDimension},
      {"instance and group", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[0], f.groups[1]}; }, true,
       2005},
      {"live and plain instances", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[1], f.instances[2]}; },
       false, 0},
      {"solid and plain instances",
       [](KindFixture& f) { return std::vector<CEntity*>{f.instances[0], f.instances[1]}; }, true,
       EntityType::kComponentInstance},
      {"live instances", [](KindFixture& f) { return std::vector<CEntity*>{f.instances[2], f.instances[3]}; }, true,
       2008},
      {"edge and dimension", [](KindFixture& f) { return std::vector<CEntity*>{f.plainEdge, f.linear}; }, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KindFixture f;
    // Added without setting the selected bits, so the kind has to come from the members alone.
    for (CEntity* member : c.members(f)) f.selection.Add(member, false);
    int kind = 0;
    EXPECT_EQ(f.selection.GetSelectionKind(kind), c.answer);
    if (c.answer || c.kind == -1) {
      EXPECT_EQ(kind, c.kind);
    }
  }
}

}  // namespace
