/*
 * Exercises the path that leads from the model's root through nested instances to an optional leaf
 * entity. Each test builds a fresh Nest and forms its paths either with Push, which sorts an
 * entity into the instances or the leaf, or with PushInstance, which appends it untested. The
 * checks then cover building and shortening paths, lookups by index, equality and prefixes,
 * validity against the actual nesting, and the product of the placements along the way.
 */
#include "model/components/instance_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/geometry/transform.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/tests/TestModel.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using testentities::TestModel;

// The root holds `outer` (of A); A holds `inner` (of B) and `sibling` (of C);
// B holds an edge; C holds `stray` (of B), which lies in the wrong definition
// for a path through `outer`.
struct Nest : TestModel {
  Nest() {
    a = Define(u"A");
    b = Define(u"B");
    c = Define(u"C");
    // A shift outside and a turn inside do not commute, so multiplying the placements in the wrong
    // order gives a different result.
    outer = Place(a, root, CTransform::Translation(CVector3d(10, 0, 0)));
    inner = Place(b, a, CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 0.5));
    sibling = Place(c, a, CTransform::Scaling(2, 2, 2));
    // Shares its definition with `inner`, so only the holder is wrong: a validity check that
    // looked at definitions alone would accept it.
    stray = Place(b, c, CTransform());
    start = new CVertex(CPoint3d(0, 0, 0));
    end = new CVertex(CPoint3d(1, 0, 0));
    edge = new CEdge(start, end);
    b->AddEntity(edge);
    // The group and the image get no definition; they serve only to show how a path sorts entities
    // by type.
    group = new CGroup;
    root->AddEntity(group);
    image = new CImage;
    root->AddEntity(image);
  }
  CComponentDefinition* Define(const char16_t* name) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(definition);
    return definition;
  }
  // The instance joins its holder first, then its definition, and receives its placement last.
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder, const CTransform& placement) {
    auto* instance = new CComponentInstance;
    holder->AddEntity(instance);
    definition->AddInstance(instance);
    instance->SetTransform(placement);
    return instance;
  }
  // Entries run from the outermost inward. Each goes through Push, so an edge or vertex at the end
  // becomes the leaf.
  CInstancePath Path(std::vector<CEntity*> entries) const {
    CInstancePath path;
    for (CEntity* entry : entries) path.Push(entry);
    return path;
  }

  CComponentDefinition *a, *b, *c;
  CComponentInstance *outer, *inner, *sibling, *stray;
  CVertex *start, *end;
  CEdge* edge;
  CGroup* group;
  CImage* image;
};

void ExpectSame(const CTransform& actual, const CTransform& expected) {
  EXPECT_TRUE(actual.IsEqual(expected, 1e-12)) << "transforms differ";
}

TEST(InstancePathTest, BuildingAndTakingApart) {
  Nest m;
  // Groups extend the path; images, edges and null become the leaf.
  CInstancePath path;
  path.Push(m.group);
  path.Push(m.image);
  // The image is the leaf and does not count, which leaves the group as the single instance.
  EXPECT_EQ(path.GetInstanceCount(), 1);
  EXPECT_EQ(path.GetLeaf(), m.image);
  // Pushing replaces the leaf rather than adding a second one, so null clears it and the group
  // stays.
  path.Push(nullptr);
  EXPECT_EQ(path.GetLeaf(), nullptr);

  CInstancePath two = m.Path({m.outer, m.inner, m.edge});
  // The length is two instances plus one for the leaf.
  EXPECT_EQ(two.GetLength(), 3);
  // Pop takes the leaf only, then instances; PopInstance keeps the leaf.
  two.Pop();
  EXPECT_EQ(two.GetLeaf(), nullptr);
  EXPECT_EQ(two.GetInstanceCount(), 2);
  two.Push(m.edge);
  two.PopInstance();
  EXPECT_EQ(two.GetInstanceCount(), 1);
  EXPECT_EQ(two.GetLeaf(), m.edge);
  // Drops the old instances and the leaf, then starts over with the given instance.
  two.Reset(m.inner);
  EXPECT_EQ(two.GetInstanceCount(), 1);
  EXPECT_EQ(two.GetFirst(), m.inner);
  EXPECT_EQ(two.GetLeaf(), nullptr);

  // Append takes the other's instances and its leaf, also from itself.
  CInstancePath head = m.Path({m.outer});
  head.Append(m.Path({m.inner, m.edge}));
  EXPECT_TRUE(head == m.Path({m.outer, m.inner, m.edge}));
  // The path holds two instances and appends the same two, making four. Reading its own growing
  // list up to a moving end would never finish.
  head.Append(head);
  EXPECT_EQ(head.GetInstanceCount(), 4);

  // An edge pushed without a test moves to the leaf on assignment; a trailing
  // instance stays an instance.
  CInstancePath raw;
  raw.PushInstance(m.outer);
  raw.PushInstance(m.edge);
  // Declared first and assigned afterwards, so that the assignment operator runs; an initializer
  // would call the copy constructor instead.
  CInstancePath assigned;
  assigned = raw;
  EXPECT_EQ(assigned.GetInstanceCount(), 1);
  EXPECT_EQ(assigned.GetLeaf(), m.edge);
  // The path assigned before had a leaf; it must be gone, not left over from the old value.
  assigned = m.Path({m.outer, m.inner});
  EXPECT_EQ(assigned.GetInstanceCount(), 2);
  EXPECT_EQ(assigned.GetLeaf(), nullptr);
}

TEST(InstancePathTest, Queries) {
  Nest m;
  const CInstancePath throughVertex = m.Path({m.outer, m.inner, m.start});
  const CInstancePath throughEdge = m.Path({m.outer, m.inner, m.edge});
  const CInstancePath bare = m.Path({m.outer, m.inner});
  CInstancePath raw;
  raw.PushInstance(m.outer);
  raw.PushInstance(m.edge);
  struct Case {
    const char* what;
    CInstancePath path;
    int index;
    CEntity* entity;    // GetEntityAt
    CEntity* instance;  // GetInstance
  };
  // With two instances, index 2 is the leaf's place. GetEntityAt answers instances and drawing
  // elements, GetInstance nothing but real instances, and an index outside the path gives null
  // from both.
  const Case cases[] = {
      {"a vertex leaf is no drawing element", throughVertex, 2, nullptr, nullptr},
      {"an edge leaf", throughEdge, 2, m.edge, nullptr},
      {"the inner instance", throughEdge, 1, m.inner, m.inner},
      {"negative", throughEdge, -1, nullptr, nullptr},
      {"beyond", bare, 3, nullptr, nullptr},
      {"no leaf at the count", bare, 2, nullptr, nullptr},
      {"a raw edge entry is no instance", raw, 1, m.edge, nullptr},
      {"empty", CInstancePath(), 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.path.GetEntityAt(c.index), c.entity);
    EXPECT_EQ(c.path.GetInstance(c.index), c.instance);
  }
  // GetEntryAt hands out the vertex that GetEntityAt refuses at the same index.
  EXPECT_EQ(throughVertex.GetEntryAt(2), m.start);
  // A vertex leaf gives null here; the call does not fall back to the inner instance. It does so
  // only when there is no leaf, as with `bare` below.
  EXPECT_EQ(throughVertex.GetLeafOrLastInstance(), nullptr);
  EXPECT_EQ(throughEdge.GetLeafOrLastInstance(), m.edge);
  EXPECT_EQ(bare.GetLeafOrLastInstance(), m.inner);
  EXPECT_EQ(CInstancePath().GetLeafOrLastInstance(), nullptr);
  EXPECT_EQ(CInstancePath().GetFirst(), nullptr);

  EXPECT_TRUE(throughVertex.Contains(m.start));
  EXPECT_TRUE(throughVertex.Contains(m.inner));
  EXPECT_FALSE(throughVertex.Contains(m.sibling));
  EXPECT_FALSE(throughVertex.Contains(nullptr));
  // Groups count through the run-time type.
  EXPECT_TRUE(m.Path({m.group}).Contains(m.group));
}

TEST(InstancePathTest, EqualityAndPrefixes) {
  Nest m;
  const CInstancePath ab = m.Path({m.outer, m.inner});
  // One instance with the edge as leaf, set against the same instance with the image as leaf.
  CInstancePath aLeafB;
  aLeafB.PushInstance(m.outer);
  aLeafB.Push(m.edge);
  // Holds `outer` alone and has no leaf, so it is one entry long against the two of `ab`.
  const CInstancePath aThenInnerAsLeaf = m.Path({m.outer});
  // [A, B] equals [A] with leaf B.
  CInstancePath leafB;
  leafB.PushInstance(m.outer);
  leafB.Push(m.image);
  // The same two entities as in `leafB`, but both stored as instance entries. Equality has to look
  // at the sequence, not at where the last entry is kept.
  CInstancePath abAsEntries;
  abAsEntries.PushInstance(m.outer);
  abAsEntries.PushInstance(m.image);
  struct Case {
    const char* what;
    CInstancePath left;
    CInstancePath right;
    bool equal;
  };
  const Case cases[] = {
      {"same entries", ab, m.Path({m.outer, m.inner}), true},
      {"[A, B] and [A] with leaf B", abAsEntries, leafB, true},
      {"different lengths", ab, aThenInnerAsLeaf, false},
      {"different leaf", aLeafB, leafB, false},
      {"empty paths", CInstancePath(), CInstancePath(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.left == c.right, c.equal);
    // Compared the other way round as well, so that equality may not depend on which side carries
    // the leaf.
    EXPECT_EQ(c.right == c.left, c.equal);
  }

  const CInstancePath abEdge = m.Path({m.outer, m.inner, m.edge});
  const CInstancePath abVertex = m.Path({m.outer, m.inner, m.start});
  const CInstancePath aSibling = m.Path({m.outer, m.sibling});
  // The count covers the two shared instances; a third entry would bring in the leaves, an edge on
  // one side and a vertex on the other.
  EXPECT_TRUE(abEdge.HasSamePrefix(abVertex, 2));
  EXPECT_FALSE(abEdge.HasSamePrefix(abVertex, 3));  // both end there: the leaves differ
  EXPECT_TRUE(abEdge.HasSamePrefix(abEdge, 3));
  EXPECT_TRUE(abEdge.HasSamePrefix(aSibling, 1));
  EXPECT_FALSE(abEdge.HasSamePrefix(aSibling, 2));
  EXPECT_FALSE(aSibling.HasSamePrefix(abEdge, 3));  // shorter than the count
  EXPECT_TRUE(ab.HasSamePrefix(m.Path({m.outer, m.inner}), 2));

  // These lists hold the instances without the leaf, so both have two entries.
  const auto& x = abEdge.GetInstances();
  const auto& y = aSibling.GetInstances();
  // Both start with `outer` and then part, `inner` against `sibling`.
  EXPECT_EQ(CInstancePath::CommonPrefixLength(x, y), 1);
  EXPECT_EQ(CInstancePath::CommonPrefixLength(x, x), 2);
  EXPECT_TRUE(CInstancePath::HasSamePrefix(x, y, 1));
  EXPECT_FALSE(CInstancePath::HasSamePrefix(x, y, 2));
  // Even a list compared with itself fails when the count of 3 goes past its two entries.
  EXPECT_FALSE(CInstancePath::HasSamePrefix(x, x, 3));
}

TEST(InstancePathTest, Validity) {
  Nest m;
  // Lies directly in the root, unlike the fixture's edge, so a path made of this leaf alone can be
  // valid.
  CEdge* loose = new CEdge(new CVertex(CPoint3d(5, 5, 5)), new CVertex(CPoint3d(6, 5, 5)));
  m.root->AddEntity(loose);
  CInstancePath edgeOnly;
  edgeOnly.Push(m.edge);
  CInstancePath rootEdgeOnly;
  rootEdgeOnly.Push(loose);
  CInstancePath raw;
  raw.PushInstance(m.outer);
  raw.PushInstance(m.edge);
  struct Case {
    const char* what;
    CInstancePath path;
    bool valid;
  };
  // A valid path is not empty, starts in the root, and finds each further entry in the definition
  // of the instance before it. So `stray`, held by C, fails after `outer`, and so does B's edge
  // when `inner` is skipped.
  const Case cases[] = {
      {"empty", CInstancePath(), false},
      {"a leaf of the root alone", rootEdgeOnly, true},
      {"a leaf inside a definition alone", edgeOnly, false},
      {"a whole path", m.Path({m.outer, m.inner, m.edge}), true},
      {"a vertex leaf has no parent", m.Path({m.outer, m.inner, m.start}), true},
      {"second instance in another definition", m.Path({m.outer, m.stray}), false},
      {"leaf outside the innermost definition", m.Path({m.outer, m.edge}), false},
      {"an edge among the instances", raw, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.path.IsValidPath(), c.valid);
  }
}

TEST(InstancePathTest, TransformsMultiplyFromTheRootInward) {
  Nest m;
  const CInstancePath path = m.Path({m.outer, m.inner, m.edge});
  // Outermost factor on the left: a point is taken through the inner placement first.
  const CTransform whole = m.outer->GetTransform() * m.inner->GetTransform();
  ExpectSame(path.GetTransform(), whole);
  // The index is inclusive, so 0 already contains the first placement.
  ExpectSame(path.GetTransformUpTo(0), m.outer->GetTransform());
  // An index past the end or below zero means the whole path, not an error.
  ExpectSame(path.GetTransformUpTo(5), whole);
  ExpectSame(path.GetTransformUpTo(-1), whole);
  ExpectSame(path.GetTransformInView(nullptr), whole);
  // Without instances there is nothing to multiply, and the result is the default transform.
  ExpectSame(CInstancePath().GetTransform(), CTransform());
  // A point of B's space lands where the two placements take it.
  const CPoint3d p = path.GetTransform().TransformPoint(CPoint3d(1, 0, 0));
  // The turn takes (1, 0, 0) to about (0.878, 0.479, 0), and the shift then adds 10 to x. In the
  // opposite order x would come out near 9.65.
  EXPECT_NEAR(p.x, 10 + std::cos(0.5), 1e-12);
  EXPECT_NEAR(p.y, std::sin(0.5), 1e-12);
  // The product stops at an entry that is no instance.
  CInstancePath raw;
  raw.PushInstance(m.outer);
  raw.PushInstance(m.edge);
  // A real instance behind the edge shows that the product ends there; skipping just the edge
  // would multiply this placement in.
  raw.PushInstance(m.inner);
  ExpectSame(raw.GetTransform(), m.outer->GetTransform());
}

}  // namespace
