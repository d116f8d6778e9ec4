// A container of drawing elements; the model's root component also owns the definitions, materials and tags.
#pragma once

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"
#include "model/core/db_listener.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_container.h"
#include "model/core/ordered_set.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace mirova::geometry {
class CBoundedLine3d;
class CUnitVector3d;
template <class V, class E>
class Octree;
}  // namespace mirova::geometry
class CComponentDefinition;
class CDefinitionList;
class CInstancePath;
class CLayer;
class CLineStyleManager;
class CMaterial;
class CQdFont;
class CLayerManager;
class CMaterialManager;
class CAttributeNamed;
class CEdge;
class CFace;
class CInstancePath;
class CVertex;
struct MeshFace;
class CRelationship;
class CRelationshipMap;
class CRenderingOptions;
class CSectionPlane;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
struct SmoothNormalTable;

// What a caller of CComponent::ComputeArea lets count: each face is offered
// to Accept, and the walk into an instance is bracketed by pushes (the
// definition, then the instance) and pops (the instance, then the definition).
class IAreaFilter {
 public:
  virtual ~IAreaFilter() = default;
  virtual bool Accept(CFace* face) = 0;
  virtual void Push(CEntity* entity) = 0;
  virtual void Pop(CEntity* entity) = 0;
};

// The configurable-component dictionary.
inline constexpr const char16_t* kConfigurableComponentDictionary = u"ZR_ConfigurableComponent";

// The entities are kept in insertion order; every walk over them holds an
// OrderedSetGuard or an iterator for its whole duration, so that entities may
// be erased while it runs.
class CComponent : public CDrawingElement, public IEntityContainer, public CDBListener {
  MIROVA_DECLARE_DYNCREATE(CComponent)

 public:
  // The root form: a relationship map, a definition list, a material manager
  // and a tag manager holding the default tag. The model sets itself
  // afterwards.
  CComponent();
  // The undo snapshot and Clone: the element's state and the active section
  // plane reference; no entities and no parts. The reference counts only
  // where the plane is listed (see GetActiveSectionPlane).
  CComponent(const CComponent& source);
  // The source's live entities in order, its pending transform and its
  // parts. With take the entities become this component's, the source's
  // lists are emptied and the parts, the own material, the active section
  // plane and the face normal table move here; without it they are shared.
  CComponent(CComponent& source, bool take);
  CComponent& operator=(const CComponent&) = delete;
  // Frees the lists and lets go of the face normal table; the parts and the
  // entities go through Erase. The active plane no longer names this
  // component.
  ~CComponent() override;

  // The component record of the model file (defined with the file format):
  // the records of every element, then the elements in order by id.
  void Write(QdxTaggedArchiveWriter& writer);
  // Reads one component record into this component; membership and order
  // come from the record's element list alone. True when an edge read here
  // follows an arc curve read here (none can follow one read elsewhere).
  bool ReadRootEntitiesTagged(QdxTaggedArchiveReader& reader);
  // Erases the elements, then the parts (kept by the component, so that an
  // undone erase finds them again).
  void Erase() override;
  CEntity* Clone() override;
  // The element's state; the active section planes are exchanged too, and
  // a plane becomes active in the side that lists it.
  void Swap(CEntity* other) override;
  // Plain components have no persistent id.
  bool TakesPersistentId() const override;

  // --- classic archive form (component_archive.cpp) -------------------------
  // Writes the current form: the element, the material and tag managers and
  // the definition list in place, the live entities (custom control points
  // only from generation 21000), the relationship map and the active plane.
  // Reads the form the class version selects, old forms with their pending
  // transform and own material; entities arrive without undo, ids or
  // notices, and one with a parent already is skipped. Then the bounds go
  // stale, duplicated dictionaries go and material uses are recounted.
  // A component with managers (the root) then lists every material and tag
  // its elements and definitions were read with that nobody owns: old forms
  // store them inline with the element that uses them first, and damaged
  // ones anywhere; listed, they stay with the model and go with it, also
  // when the read fails part way.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // Of the dictionaries "3DKastrelly" and "TempShadowInfo" only the last of
  // each name stays.
  void RemoveDuplicateDictionaries();
  // Fills this root component, empty so far, with copies of the
  // definition's entities, relationships and active plane, and of the
  // definitions it places at any depth: each copied through the classic
  // archive form, as a file would bring it. The materials and tags the
  // copies use come along and join this component's managers; the
  // definition and its model are left as they are.
  void CopyContentsOf(CComponentDefinition* definition);
  // The radius of the arc of the last live edge that has a valid one; 0
  // when none has.
  double GetLastArcRadius();
  int CountCustomControlPoints();

  // --- validity (component_validity.cpp) ------------------------------------
  // The component, its relationships and active plane, then its edges, its
  // faces and the rest (the entities only with a context), then the class of
  // its definition list. An entity answering 2 is erased in repair mode. A
  // valid definition answers 0 unreported, so that its own check goes on.
  int CheckValidity(int mode, ValidityContext* context) override;
  // False when a relationship joins an entity that is not one of this
  // component's; in any mode but 0 such relationships are removed and
  // erased. Every listed definition is checked (and repaired) too.
  bool CheckRelationships(int mode);
  bool FixRelationships();
  // Triangulates every face of more than three edges whose corners leave
  // its plane, here and in every listed definition; true when one was found.
  bool RepairNonPlanarFaces();
  int GetType() const override;
  // Every element's, and on the root form every definition's as well.
  void ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) override;

  // --- picking, lines and annotations (component_picking.cpp) --------------
  // Asks every element the picker can see, this component's active plane
  // clipping them, the section planes last. A definition reports the first
  // hit of a crossing pick only, and of a window pick the last hit only when
  // nothing lies outside. Window picks answer 0 (something outside), 1 (a
  // hit) or 2; the others 1 for a hit, else 0.
  int Pick(IPickHelper* picker, int mode) override;
  // The nearest element the line meets at least 0.001 model lengths ahead
  // of its start (anywhere on a line open backwards); the first listed wins
  // a tie. path holds the instances on the way and the element.
  bool IntersectRay(const mirova::geometry::CBoundedLine3d& line, double scale, mirova::geometry::CPoint3d& hit,
                    CInstancePath& path, uint8_t flag) override;
  using CDrawingElement::IntersectRay;
  // The same for the half line from the origin along the direction.
  bool IntersectRay(const mirova::geometry::CPoint3d& origin, const mirova::geometry::CUnitVector3d& direction,
                    double scale, mirova::geometry::CPoint3d& hit, CInstancePath& path, uint8_t flag);
  // The dimensions and texts here and inside the listed instances and
  // groups, while the view draws annotations and shows texts or dimensions.
  void DrawAnnotations(IDesignView* view);
  // Against the view's filter: 0 filtered out, 1 drawn filtered, -1 drawn
  // with a null filter pushed (wholly inside) that the caller pops after.
  int FrustumTest(IDesignView* view);
  // Whether an instance of the definition may be placed here; a definition
  // answers the nesting question itself.
  virtual bool CanContainInstanceOf(CComponentDefinition* definition);
  // Marks the cached bounds stale (with both content flags).
  virtual void InvalidateBounds();
  // Grows the cached bounds by the entity.
  virtual void ExtendBoundsBy(CDrawingElement* entity);
  bool AreBoundsValid() const { return boundsValid_ != 0; }
  // The cached bounds hold every element again.
  void MarkBoundsValid() { boundsValid_ = 1; }
  const mirova::geometry::CBoundingBox3d& GetCachedBounds() const { return bounds_; }
  // Gathers the cached bounds, both content flags and the section-plane list
  // from every live element, whatever its visibility: the section planes
  // last, around the origin when nothing else bounds. Nested definitions are
  // computed when stale; one already being computed (placed inside itself)
  // lends what it has so far.
  void ComputeBounds();
  // The cached bounds, gathered again from the elements first when stale.
  mirova::geometry::CBoundingBox3d GetBounds() override;
  const mirova::geometry::CBoundingBox3d& GetFreshBounds();
  mirova::geometry::CPoint3d GetBoundsCenter();
  // A construction line or a text here or in a nested definition.
  bool HasUnboundedContent();
  // A section plane here or in a nested definition.
  bool HasSectionPlanes();
  // The cached bounds added to the box.
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // Every live element under the transform, the cache untouched.
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  // What the view shows: hidden elements only while the view draws them,
  // nothing on a hidden tag, instances by what their definitions show; the
  // section planes last. Not cached.
  mirova::geometry::CBoundingBox3d ComputeVisibleBounds(const mirova::geometry::CTransform& transform,
                                                        IDesignView* view);
  // Stale unless the point lies inside the cached bounds by the model
  // tolerance on every axis.
  void InvalidateBoundsUnlessInside(const mirova::geometry::CPoint3d& point);

  // The entity container. Null entities and those that are no drawing
  // elements are ignored: Add does nothing, Contains and Remove say false.
  int Count() const override;
  bool IsEmpty() const override;
  bool Contains(CEntity* entity) const override;
  // Inserts the entity (a second Add repeats every step but the insertion),
  // becomes its parent, grows or invalidates the bounds, keeps the section
  // plane list, assigns persistent ids (an edge's vertices too) and posts
  // "EntityChanged".
  void Add(CEntity* entity) override;
  // Posts "EntityChanged" first; when the entity was listed it loses its
  // parent and the bounds go stale.
  bool Remove(CEntity* entity) override;
  // Empties both lists without touching the entities, and the parts'
  // containers; posts "EntityChanged" for the component.
  void EraseAll() override;
  // The i-th live entity, null when out of range.
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;
  IEntityIterator* NewEntityIterator() { return NewIterator(); }
  CVellomarModel* GetModel() const override;
  void SetModel(CVellomarModel* model) { model_ = model; }

  // Null in definitions and after Detach.
  CDefinitionList* GetDefinitionList() const { return definitions_; }
  const CDefinitionList* GetDefinitionListConst() const { return definitions_; }
  CMaterialManager* GetMaterialManager() const { return materials_; }
  CLayerManager* GetLayerManager() const { return layers_; }

  // Null only after Detach and in copies.
  CRelationshipMap* GetRelationshipMap() const { return relationships_; }

  OrderedSet<CDrawingElement*>& GetEntityList() { return entities_; }
  // The listed instances, groups, dimensions and texts.
  OrderedSet<CDrawingElement*>& GetAnnotationList() { return annotations_; }
  static bool IsAnnotationType(int type);
  // Each only for an entity of an annotation type.
  void AddToAnnotationList(CDrawingElement* entity);
  void RemoveFromAnnotationList(CDrawingElement* entity);
  void ClearAnnotationList() { annotations_.Clear(); }
  // Becomes the parent of every live entity.
  void SetParentOfAll();
  // Empties both lists, invalidates the bounds and posts "EntityChanged";
  // without keepParts it then forgets (never erases) its parts, its own
  // material, the active section plane and the face normal table.
  void Detach(bool keepParts);

  // The pending transform of old archives, applied to the entities later.
  const mirova::geometry::CTransform& GetPendingTransform() const { return pendingTransform_; }
  void SetPendingTransform(const mirova::geometry::CTransform& transform) { pendingTransform_ = transform; }
  // The placement a definition is edited in, and the drawing axes to go back
  // to; neither records a change.
  const mirova::geometry::CTransform& GetAxesTransform() const { return axesTransform_; }
  void SetAxesTransform(const mirova::geometry::CTransform& transform) { axesTransform_ = transform; }
  void ResetAxesTransform();
  const mirova::geometry::CTransform& GetSavedAxesTransform() const { return savedAxesTransform_; }
  void SetSavedAxesTransform(const mirova::geometry::CTransform& transform) { savedAxesTransform_ = transform; }
  // Filled by definitions only; gathered again first when stale.
  mirova::geometry::CBoundingBox3d GetAxesFrameBounds();
  // The section planes among the entities.
  const std::vector<CSectionPlane*>& GetSectionPlanes() const { return sectionPlanes_; }
  // The face normal table, created empty on the first request; a component
  // built from another without taking shares it.
  SmoothNormalTable* GetExtraRecord();
  // Clears the vertex-normal bit of every face and the normal index of each
  // of its edge uses; true when some edge of the component is smooth.
  bool ResetFaceNormalIndices();
  // A closed shell: no instances, groups or images inside, every edge used
  // by exactly two faces, and at least 6 edges and 4 faces.
  bool IsSolid();

  // --- geometry operations (component_geometry.cpp) ------------------------
  // Moves every live element in one pass (shared vertices once) and marks
  // the bounds stale; nothing for the identity.
  void Transform(const mirova::geometry::CTransform& transform) override;
  // Applies and clears the pending transform of old archives, then does the
  // same in every listed definition, which also drops its insertion point.
  void TransformEntities();
  // Only into an empty component (false otherwise). One vertex a point, or
  // points within the tolerance merged; per face the edges between
  // consecutive distinct corners (an existing edge of this component is
  // reused), the edge descriptors applied to the edges made in order, then a
  // face when a plane fits its corners, reversed, tagged and painted as the
  // record says. A polygon naming a point outside the mesh is skipped.
  bool BuildFromMesh(const mirova::geometry::CPoint3d* points, int pointCount, const MeshFace* faces, int faceCount,
                     bool mergeVertices);
  // Erases the edges between coplanar faces of equal materials and texture
  // placement (neither on a hidden tag); recursive runs on every listed
  // definition (allDefinitions) or on the definitions used below this one.
  void MergeCoplanarFaces(bool allDefinitions, bool recursive);
  // Both faces without texture coordinates, or both sides mapping the first
  // face's outer corners to within 0.01 of each other.
  static bool FacesShareTextureMapping(CFace* first, CFace* second);
  // Turns the faces of each connected piece to agree with its first face;
  // recursion as for MergeCoplanarFaces.
  void OrientFaces(bool allDefinitions, bool recursive);

  // --- solid operation steps (model/operations/solid_faces.cpp) ------------
  // The faces' operand class, visit mark and orientation flag are working
  // state: nothing here records undo or posts a notice, except
  // ReverseAllFaces (CFace::Reverse records itself).
  //
  // Not the overload above, which turns faces over: this one only sets the
  // orientation flags (see solid_faces.h), breadth first over each
  // edge-connected surface from its first face in list order (flag cleared),
  // so that two faces meeting at an edge run it in opposite effective
  // directions. Only the first two uses of an edge join faces.
  void OrientFaces();
  // A third of the sum of area times the plane's constant (negated for a
  // set orientation flag) over the faces: the enclosed volume when the
  // flagged normals point outward, its negative when inward.
  double SignedVolume();
  void SetFaceClass(unsigned faceClass);
  void FlipFaceOrientationFlags();
  void ReverseAllFaces();
  // Erases the faces of the class and the edges left with fewer than two
  // uses (their curves dissolved first).
  void EraseFacesOfClass(unsigned faceClass);
  // Triangulates each face with a vertex farther than a tenth of the model
  // tolerance from its plane; true when any was.
  bool TriangulateNonPlanarFaces();

  // --- face intersection imprint (model/operations/face_imprint.cpp) -------
  // Where faces of this component and of other cross, new edges (each on
  // two new vertices, in no component yet) go to ownEdges for this side
  // and otherEdges for the other's. With other this component, otherEdges
  // is null and each pair of faces is looked at once.
  void ImprintIntersections(CComponent* other, CEntitySet* ownEdges, CEntitySet* otherEdges);
  // Adds the edges and merges the whole component around them, so that the
  // faces split along them; faces left with a loop through one vertex twice
  // are triangulated.
  void MergeNewEdges(CEntitySet* newEdges);
  // The face areas, placed by the transform (when given), nested instances
  // and groups included; images count nothing.
  double ComputeArea(IAreaFilter* filter, const mirova::geometry::CTransform* transform);
  // The faces' visit marks (display-flag bits 10 to 12) go to 0.
  void ClearFaceMarks();
  // Every edge here and in the listed definitions loses its curve, and the
  // curves still waiting from a load are dropped.
  void DissolveAllCurves();
  // A merge candidate being erased is crossed out.
  void OnEntityErased(CEntity* entity) override;
  // Add, recorded first in the open undo operation while undo is recorded.
  CDrawingElement* AddEntity(CDrawingElement* element);
  // Adds each drawing element once, a face with its edges; relationships go
  // to the relationship map.
  void AddEntities(const std::vector<CEntity*>& entities);
  // Remove, recorded afterwards when it succeeded.
  bool RemoveEntity(CDrawingElement* element);
  // The pieces that replace a triangulated face take its display attributes
  // and are added; so are the edges made between them, hidden, without
  // material and keeping their own soft and smooth flags.
  void AddTriangulationResults(CFace* oldFace, const std::vector<CFace*>& newFaces,
                               const std::vector<CEdge*>* newEdges);
  // Removes the element's relationships, then the element, and erases it;
  // an element listed elsewhere is left alone (false).
  bool EraseEntity(CDrawingElement* element);
  // Out of the relationship map (recorded) and erased.
  void RemoveRelationship(CRelationship* relationship);
  // Erases every element and empties the definitions, relationships, tags
  // (back to the default tag), materials and attributes; the parts stay.
  virtual void EraseContents();
  // Erases every element from the last to the first, each out of the
  // relationship map and the list first (recorded); the parts stay.
  void EraseEntities();
  // The definitions of the instances, groups and images among the elements,
  // and, when recursive, of those inside them.
  void CollectUsedDefinitions(CEntitySet& set, bool recursive);
  // Erases the elements of the component and of each listed definition.
  void EraseContentsAndDefinitions();
  // Recounts the use of every material of the manager from the elements of
  // this component and of the definitions; each changed count is traced and,
  // when announcing, posted as "Material Notification" code 6.
  void CalculateMaterialUseCount(bool announce);
  // One use for the component's own material, each element's material and
  // each face's back material; then the same in every listed definition.
  void CountMaterialUses();

  // --- resource edits (component_resources.cpp) ------------------------------
  // Each walks the elements, then every listed definition (only the root
  // lists any), so that a call on the root reaches the whole model once.
  // The own material, then each element's and face back material, once.
  void CollectMaterials(std::vector<CMaterial*>& out);
  // Own, element and face back materials equal to old become replacement.
  bool ReplaceMaterial(CMaterial* old, CMaterial* replacement);
  // Every set material becomes its map value; one the map lacks becomes
  // null (the default material).
  bool RemapMaterials(std::map<CMaterial*, CMaterial*>& map);
  // The own tag and element tags equal to old become replacement.
  bool ReplaceLayer(CLayer* old, CLayer* replacement);
  // The own tag and every set tag but the default one become their map
  // value; one the map lacks becomes the default tag.
  bool RemapLayers(std::map<CLayer*, CLayer*>& map);
  // Every text's own font and every dimension's font (its own, else its
  // style's) become their map value, recorded.
  bool RemapFonts(std::map<CQdFont*, CQdFont*>& map);
  // Each tag but the default one whose dash pattern the manager does not
  // hold takes a managed style: one of the same name, else of the same
  // pattern, else a new one added; then the same in nested components.
  void ConvertLayerLineStyles(CLineStyleManager* manager);
  // The same for one tag.
  static void ConvertLayerLineStyle(CLineStyleManager* manager, CLayer* layer);
  // Both root components: the tags the source uses and its materials are
  // brought into the target (equal ones reused), its definitions merged by
  // GUID, and the source left holding only its default tag and no material.
  static void MergeResourcesFrom(CComponent* target, CComponent* source);
  // Live components carry the dictionary "ZR_ConfigurableComponent".
  bool IsConfigurableComponent() const;
  // Attaches an empty such dictionary, or drops the one there is.
  void SetConfigurableComponent(bool configurable);
  CAttributeNamed* GetConfigurableComponentDictionary() const;
  // The dictionary "AppliedSchemaTypes" exists.
  bool HasAppliedSchemaTypes() const;
  // "_hasbehaviors" of "parametric_attributes" converts to a non-zero integer.
  bool HasBehaviors() const;
  // "ModelID" of the dictionary "3DKastrelly", or empty.
  mirova::utils::mirova_ustring GetModelId() const;
  // Both without undo records; the dictionary is made when missing.
  static void SetModelId(CEntity* entity, const mirova::utils::mirova_ustring& id);
  void RemoveModelId();
  // The active section plane, while the plane still belongs to this
  // component and, when options are given, section cuts are displayed.
  CSectionPlane* GetActiveSectionPlane(const CRenderingOptions* options = nullptr) const;
  // This component's own active plane, or one of a definition placed in it
  // (at any depth).
  bool HasActiveSectionPlaneInHierarchy();
  // The target takes the source's section-plane flag and new planes equal to
  // the source's active plane (made active) and to each listed plane; the
  // new planes belong to the target without being among its entities.
  static void CopySectionPlanes(CComponent* target, CComponent* source);
  // The geometry finder's queries over the component's entities, in list
  // order (defined with the finder): a path to the edge or face at the point
  // for each entity that leads to one, and the vertices, edges and faces at
  // the point (none inside instances; null outputs are skipped).
  static bool FindPathsAtPoint(CComponent* component, const mirova::geometry::CPoint3d& point,
                               std::vector<CInstancePath>& paths);
  static void FindAtPoint(CComponent* component, const mirova::geometry::CPoint3d& point,
                          std::vector<CVertex*>* vertices, std::vector<CEdge*>* edges, std::vector<CFace*>* faces);

  // --- loose edges made into faces (defined with the face building from
  // loose edges); the octree indexes the vertices and merges coincident ones.
  // Hands every edge's ends to the octree, merging each into the vertex it
  // answers, then splits every edge (new pieces too) at the indexed vertices
  // lying on it at least the model tolerance from its ends.
  void SplitEdgesAtVertices(mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree);
  // Erases the edges that join an indexed vertex to the far end of its first
  // edge once more.
  void MergeDuplicateEdges(mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree);
  // Erases the edges whose ends lie within the model tolerance.
  void RemoveZeroLengthEdges();
  // Erases the hidden edges that do not join visible edges at both ends
  // (defined with the section fill); their vertices left without other
  // edges leave the octree first.
  void PruneHiddenSegments(mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree);
  // Snaps the free end of every edge of the list onto the nearest other
  // indexed vertex within the radius (CVertex::SnapToNearest).
  static void SnapDanglingVertices(OrderedSet<CDrawingElement*>& entities,
                                   mirova::geometry::Octree<CVertex*, CDrawingElement*>& octree, double radius);
  // Nothing when the plane is already the one stored; otherwise clears the
  // slices of the old and the new plane, records the change, stores the
  // plane (null allowed) and posts "Section Plane Activated" with this
  // component.
  void SetActiveSectionPlane(CSectionPlane* plane);
  // Without a notice: the plane is going away.
  void ForgetSectionPlane(const CSectionPlane* plane);

 protected:
  mirova::geometry::CBoundingBox3d& AxesFrameBoundsField() { return axesFrameBounds_; }
  struct NoManagers {};
  // For a definition whose read fails: the archive deletes the object, whose
  // destructor leaves the entities and parts to Erase; they go here.
  void DiscardContentsOfFailedRead();
  // The form of definitions: no managers.
  explicit CComponent(NoManagers);

 private:
  // The element list of a component record in parts on the threads there
  // are, as ReadRootEntitiesTagged lists them one by one; `added` is set
  // when one was. False, having listed none, where the list must be taken
  // one by one (an element named twice, or one that only the list's order
  // settles).
  template <class ReferenceParts>
  bool ListElementsInParts(const ReferenceParts& parts, bool& added);
  void EraseElements(bool keepList);
  // Adds what the element brings to the content flags.
  void NoteContentFlags(CDrawingElement* element);
  // The active plane when it may be followed (see activeLinked_).
  CSectionPlane* ListedActivePlane() const;
  // The plane stops naming this component as the one it is active in.
  void UnlinkActivePlane();
  // Stores the reference; a plane this component lists is linked.
  void LinkActivePlane(CSectionPlane* plane);
  void DropActivePlane();

  CAttributeNamed* FindDictionary(const char16_t* name) const;
  // Both forms read the entities and the active plane the same way.
  void ReadArchivedEntities(mirova::mfc::CArchive& archive);
  void ReadArchivedActivePlane(mirova::mfc::CArchive& archive);
  void ReadArchivedParts(mirova::mfc::CArchive& archive);
  // The parts' parents, the unowned materials and tags listed, the bounds
  // stale and the material uses recounted.
  void FinishArchivedRead();
  // The live entities (control points from generation 21000 on), the
  // relationship map and the active plane.
  void WriteArchivedContents(mirova::mfc::CArchive& archive);
  // Lists the materials and tags of this component, its elements and its
  // definitions' that have no owner in this component's managers.
  void AdoptUnownedMaterialsAndLayers();
  bool RepairNonPlanarFacesHere();

  OrderedSet<CDrawingElement*> entities_;
  OrderedSet<CDrawingElement*> annotations_;
  // While EraseElements runs: the elements still to erase. One that another
  // erases meanwhile (a dimension left with nothing to measure) is crossed
  // out, so that it is not erased twice.
  std::vector<CDrawingElement*>* erasing_ = nullptr;
  mirova::geometry::CTransform pendingTransform_;
  mirova::geometry::CBoundingBox3d bounds_;
  uint8_t boundsValid_ = 0;
  uint8_t hasUnboundedContent_ = 0;
  uint8_t hasSectionPlanes_ = 0;
  mirova::geometry::CTransform axesTransform_;
  mirova::geometry::CBoundingBox3d axesFrameBounds_;
  mirova::geometry::CTransform savedAxesTransform_;
  std::vector<CSectionPlane*> sectionPlanes_;
  std::vector<CEdge*> mergeCandidates_;
  // Shared by a component built from this one without taking.
  std::shared_ptr<SmoothNormalTable> normalTable_;
  CVellomarModel* model_ = nullptr;
  CDefinitionList* definitions_ = nullptr;
  CMaterialManager* materials_ = nullptr;
  CLayerManager* layers_ = nullptr;
  CRelationshipMap* relationships_ = nullptr;
  CSectionPlane* activeSectionPlane_ = nullptr;
  // The plane names this component as the one it is active in, and tells
  // it before it is deleted. An undo snapshot's reference is never linked.
  bool activeLinked_ = false;
  // Planes made by CopySectionPlanes: no entity list holds them.
  std::vector<std::unique_ptr<CSectionPlane>> copiedSectionPlanes_;
  // Set while CollectUsedDefinitions descends into this component.
  bool collecting_ = false;
  // Set while ComputeBounds walks this component.
  bool computingBounds_ = false;
};

// The component layer's id pass: every element of the component gets a fresh
// persistent id, in list order; each instance, group or image (mode 1 leaves
// groups out) gives its definition a new id with "PersistentIdChanged" and
// the pass descends into that definition's elements, each definition once
// per `visited`.
// New ids for the entities in the order of their current ids (an edge's
// vertices and curve right after it, each once), after those of the
// definitions placed among them and of their entities, each definition once;
// groups' definitions are left alone when skipGroups is 1.
void ReassignPersistentIds(OrderedSet<CDrawingElement*> entities, CPIDManager* manager, int skipGroups);

// An object reference of class CComponent or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CComponent*& component);

// The id checks of a validity run, each for one entity: nothing for a null
// manager or entity, a runtime id not positive, an entity marked erased or
// one that takes no persistent id. Unique: the first entity seen with an id
// keeps it; a later one is given new ids in repair mode until one is free
// (at most 1000 tries). Range: a missing id or one not below the manager's
// next id is replaced in repair mode. Both answer (and report) 0 or 1.
int CheckPersistentIdUnique(int mode, ValidityContext* context, CPIDManager* manager,
                            std::map<uint64_t, CEntity*>& seen, CEntity* entity);
int CheckPersistentIdRange(int mode, ValidityContext* context, CPIDManager* manager, CEntity* entity);

void AssignComponentEntityIds(CComponent* component, CPIDManager* manager, int mode,
                              std::set<CComponentDefinition*>& visited);
