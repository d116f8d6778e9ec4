// The topology records of the model body: vertices, edges, faces with their
// loops and edge uses, and the links the reader rebuilds between them.
#include <cstdint>
#include <type_traits>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/file/entity_cast.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/record_links.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/short_ptr_array.h"
#include "model/topology/vertex.h"

namespace {

// Raised for a reference to another class, and also where a required reference turns out to be
// missing.
constexpr const char* kWrongType = "Cast attempt to wrong entity type";

// The type code only T answers, for the classes named millions of times.
template <class T>
constexpr int OwnTypeCode() {
  if constexpr (std::is_same_v<T, CVertex>) {
    return EntityType::kVertex;
  } else if constexpr (std::is_same_v<T, CEdge>) {
    return EntityType::kEdge;
  } else {
    // A class without a branch above stops the build here instead of silently getting the curve's
    // code.
    static_assert(std::is_same_v<T, CCurve>);
    return EntityType::kCurve;
  }
}

// The entity under a reference, which must be of the class when there is one;
// a forgotten id reads as none.
template <class T>
T* ReadOptionalReference(QdxTaggedArchiveReader& reader, uint16_t tag) {
  CEntity* entity = reader.ReadTaggedEntityReference(tag);
  if (entity == nullptr) return nullptr;
  T* typed = CastByTypeCode<T>(entity, OwnTypeCode<T>());
  // A reference to none has already returned, so this failure means an entity was found but is of
  // another class.
  if (typed == nullptr) reader.Fail(kWrongType);
  return typed;
}

}  // namespace

// The children are taken in whatever order they come. Other tags are passed over, a repeated
// position replaces the earlier one, and a record without a position leaves position_ as it was.
void CVertex::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Vertex);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Vertex, child)) {
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
    } else if (child == QdxTag::VertexPosition) {
      position_ = reader.ReadTaggedPoint3d(child);
    }
  }
  reader.EndTag(QdxTag::Vertex);
}

void CVertex::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Vertex);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedPoint3d(QdxTag::VertexPosition, position_);
  writer.WriteTagEnd(QdxTag::Vertex);
}

// The vertices and the curve are held back until the record has closed and
// passed its checks, so that a refused edge is linked to nothing and goes
// with a plain Erase.
void CEdge::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Edge);
  // Cleared before anything can fail, so an edge refused half-way does not point at vertices that
  // do not know it.
  start_ = nullptr;
  end_ = nullptr;
  CVertex* start = nullptr;
  CVertex* end = nullptr;
  CCurve* curve = nullptr;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Edge, child)) {
    switch (child) {
      case QdxTag::DrawingElement:
        CDrawingElement::ReadTagged(reader);
        break;
      case QdxTag::EdgeStartVertexPIDRef:
        // The reference goes into a local, so a repeated tag simply replaces the earlier vertex:
        // nothing has been linked that would need undoing.
        start = ReadOptionalReference<CVertex>(reader, child);
        break;
      case QdxTag::EdgeEndVertexPIDRef:
        end = ReadOptionalReference<CVertex>(reader, child);
        break;
      case QdxTag::EdgeCurvePIDRef:
        // Unlike the two ends, the curve may stay null; no check below asks for it.
        curve = ReadOptionalReference<CCurve>(reader, child);
        break;
      default:
        break;
    }
  }
  // The record is closed first, so the checks see the last value of every reference. They rely on
  // Fail not returning, because LinkReadEnds uses both vertices without testing them.
  reader.EndTag(QdxTag::Edge);
  // Every walk over an edge follows both ends.
  if (start == nullptr || end == nullptr) reader.Fail(kWrongType);
  // When the reader carries record links, the linking is handed to them with the same four
  // pointers, and this method leaves the fields and the vertices alone.
  if (RecordLinks* links = reader.GetRecordLinks()) {
    links->LinkEdgeEnds(this, start, end, curve);
    return;
  }
  if (const char* failure = LinkReadEnds(start, end, curve, AreEntityChangesUnseen())) reader.Fail(failure);
}

// Links both ends or neither, and returns the failure text instead of raising it, so the caller
// chooses how to report it. Null means success. Both vertices must be non-null; the curve may be
// null. An answer of 0 from AddReadEdge means the vertex took no more edges.
const char* CEdge::LinkReadEnds(CVertex* start, CVertex* end, CCurve* curve, bool unseen) {
  constexpr const char* kNoRoom = "Too many edges at a vertex";
  if (start->AddReadEdge(this, unseen) == 0) return kNoRoom;
  if (end->AddReadEdge(this, unseen) == 0) {
    // The start vertex already lists this edge. Without this step it would keep a pointer to an
    // edge that is about to be erased.
    start->RemoveEdge(this, false);
    return kNoRoom;
  }
  // Set once both vertices have accepted the edge, so a failed call leaves all three fields
  // untouched.
  start_ = start;
  end_ = end;
  curve_ = curve;
  return nullptr;
}

void CEdge::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Edge);
  CDrawingElement::WriteTagged(writer);
  // ReadTagged refuses an edge unless both of these read back as vertices; the curve below may be
  // none.
  writer.WriteTaggedEntityReference(QdxTag::EdgeStartVertexPIDRef, start_);
  writer.WriteTaggedEntityReference(QdxTag::EdgeEndVertexPIDRef, end_);
  writer.WriteTaggedEntityReference(QdxTag::EdgeCurvePIDRef, curve_);
  writer.WriteTagEnd(QdxTag::Edge);
}

// The edge is held back like the edge's vertices: a use joins its edge's ring
// only once the record has closed with one.
void CEdgeUse::ReadTagged(QdxTaggedArchiveReader& reader, bool unseen) {
  reader.BeginTag(QdxTag::EdgeUse);
  CEdge* edge = nullptr;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::EdgeUse, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::EdgeUseEdgePIDRef:
        edge = ReadOptionalReference<CEdge>(reader, child);
        // ReadOptionalReference lets a forgotten id pass as none, but a use cannot do without its
        // edge, so that case fails here at once.
        if (edge == nullptr) reader.Fail(kWrongType);
        break;
      case QdxTag::EdgeUseReversed:
        reversed_ = reader.ReadTaggedBool(child);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::EdgeUse);
  // Catches the record that had no edge tag at all, which the check inside the loop does not see.
  if (edge == nullptr) reader.Fail(kWrongType);
  // Both ways of linking below are given just the use, so the field has to hold the edge before
  // either runs.
  edge_ = edge;
  // Other faces' uses of the edge may be read on other threads at once.
  if (RecordLinks* links = reader.GetRecordLinks()) {
    links->LinkEdgeRing(this);
  } else {
    LinkIntoEdgeRing(unseen);
  }
}

void CEdgeUse::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::EdgeUse);
  WriteTaggedEntity(writer, true);
  // ReadTagged would refuse a use without an edge, so the writing fails here rather than produce a
  // record that cannot be read back.
  if (edge_ == nullptr) writer.Fail("Unassigned PID when writing entity.");
  writer.WriteTaggedEntityReference(QdxTag::EdgeUseEdgePIDRef, edge_);
  writer.WriteTaggedBool(QdxTag::EdgeUseReversed, reversed_);
  writer.WriteTagEnd(QdxTag::EdgeUse);
}

// Each use joins the ring as soon as it is read (the same ring as linking
// them all at the end), so that a record failing half-way leaves a closed
// ring that goes with the loop.
void CLoop::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Loop);
  bool ringRead = false;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Loop, child)) {
    if (child == QdxTag::Entity) {
      ReadTaggedEntity(reader, true);
      continue;
    }
    if (child != QdxTag::LoopEdgeUses) continue;
    // A second ring would leave the uses of the first in their edges' rings
    // with nothing that holds them.
    if (ringRead) reader.Fail("Too many tags found inside a wrapper tag");
    ringRead = true;
    reader.BeginTag(QdxTag::LoopEdgeUses);
    // The ring starts out empty and grows through JoinReadRing, use by use.
    firstUse_ = nullptr;
    // Asked once for the whole ring and passed on to every use in it.
    const bool unseen = AreEntityChangesUnseen();
    uint16_t inner = 0;
    while (reader.NextChild(QdxTag::LoopEdgeUses, inner)) {
      if (inner != QdxTag::EdgeUse) continue;
      auto* use = new CEdgeUse;
      try {
        use->ReadTagged(reader, unseen);
      } catch (...) {
        // This use is not in the loop's ring yet, so erasing the loop would not reach it. If the
        // third use fails, the first two go with the loop and the third is erased here before the
        // failure travels on.
        RecordLinks::EraseAfterFailure(reader, use);
        throw;
      }
      use->JoinReadRing(this, firstUse_, unseen);
    }
    reader.EndTag(QdxTag::LoopEdgeUses);
  }
  reader.EndTag(QdxTag::Loop);
}

void CLoop::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Loop);
  WriteTaggedEntity(writer, true);
  // The wrapper is written even for a loop without uses; ReadTagged accepts an EdgeUse only inside
  // it.
  writer.WriteTagBegin(QdxTag::LoopEdgeUses);
  ForEachEdgeUse([&](CEdgeUse* use) {
    use->WriteTagged(writer);
    return true;
  });
  writer.WriteTagEnd(QdxTag::LoopEdgeUses);
  writer.WriteTagEnd(QdxTag::Loop);
}

void CFace::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Face);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Face, child)) {
    switch (child) {
      case QdxTag::DrawingElement:
        CDrawingElement::ReadTagged(reader);
        break;
      case QdxTag::FaceBackMaterialPIDRef: {
        // The cast gives null for a null entity as well as for another class, so once this tag is
        // present it must name a material. A face whose record lacks the tag passes.
        auto* material = dynamic_cast<CMaterial*>(reader.ReadTaggedEntityReference(child));
        if (material == nullptr) reader.Fail(kWrongType);
        if (RecordLinks* links = reader.GetRecordLinks()) {
          // AddReadBackMaterial changes use counts on a material that several faces may share, so
          // with record links the change is handed to them.
          links->AddBackMaterial(this, material);
        } else {
          AddReadBackMaterial(material);
        }
        break;
      }
      case QdxTag::FacePlane:
        plane_ = reader.ReadTaggedPlane(child);
        // The bounds are reset along with the plane, so none from before stay beside the new one.
        ResetBounds();
        break;
      case QdxTag::FaceLoops: {
        reader.BeginTag(QdxTag::FaceLoops);
        bool first = true;
        const bool unseen = AreEntityChangesUnseen();
        uint16_t inner = 0;
        while (reader.NextChild(QdxTag::FaceLoops, inner)) {
          if (inner != QdxTag::Loop) continue;
          // Tested before the loop is created, so a refusal leaves nothing to erase. With
          // kMaxCount loops in the array, the next one is already too many.
          if (loops_.GetCount() >= ShortPtrArray::kMaxCount) reader.Fail("Too many loops in a face");
          auto* loop = new CLoop;
          try {
            loop->ReadTagged(reader);
          } catch (...) {
            // Until PushLoopEntry has run the face does not know this loop, so it must be erased
            // here. Uses it has already taken in go with it.
            RecordLinks::EraseAfterFailure(reader, loop);
            throw;
          }
          // From here on the face holds the loop, and a failure in a later loop leaves this one to
          // the face.
          PushLoopEntry(loop);
          // Taken from plane_ as it stands now, so the plane has to be read before the loops;
          // WriteTagged writes them in that order.
          const mirova::geometry::CUnitVector3d normal = plane_.GetNormal();
          loop->PlaceRead(this, first, mirova::geometry::CVector3d(normal.x, normal.y, normal.z), unseen);
          first = false;
        }
        reader.EndTag(QdxTag::FaceLoops);
        break;
      }
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Face);
}

// Moves this face's use from the old back material to the new one. Should the tag come twice, the
// first material loses its use again instead of keeping one for a face that no longer refers to
// it. The material must not be null; ReadTagged checks that.
void CFace::AddReadBackMaterial(CMaterial* material) {
  if (CMaterial* replaced = GetBackMaterial()) replaced->DropUse(false);
  StoreBackMaterial(material);
  material->AddUse(true);
}

void CFace::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Face);
  CDrawingElement::WriteTagged(writer);
  writer.WriteTaggedEntityReference(QdxTag::FaceBackMaterialPIDRef, GetBackMaterial());
  // Must stay ahead of the loops, since ReadTagged places every loop by the normal of the plane
  // read so far.
  writer.WriteTaggedPlane(QdxTag::FacePlane, plane_);
  writer.WriteTagBegin(QdxTag::FaceLoops);
  // Written by index, so the loop at index 0 is the one read back with first set. The array gives
  // untyped entries, and the cast relies on nothing but loops having been put in.
  for (int index = 0; index < loops_.GetCount(); ++index) static_cast<CLoop*>(loops_.GetAt(index))->WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::FaceLoops);
  writer.WriteTagEnd(QdxTag::Face);
}

void CCurve::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::Curve);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Curve, child)) {
    switch (child) {
      case QdxTag::Entity:
        ReadTaggedEntity(reader, true);
        break;
      case QdxTag::CurveRefCount:
        // Taken as stored. LinkReadEnds sets an edge's curve_ without touching this count, so
        // reading the edges does not add to it.
        edgeCount_ = reader.ReadTaggedInt32(child);
        break;
      case QdxTag::CurveIsPolygon:
        polygon_ = reader.ReadTaggedBool(child) ? 1 : 0;
        break;
      // The edges follow the curves in the component record.
      case QdxTag::CurveFirstEdgePIDRef:
        // The address of the field is handed over, to be filled when the edge is known. Do not
        // follow firstEdge_ or lastEdge_ as soon as this method returns.
        reader.ReadTaggedLazyReference(child, &firstEdge_);
        break;
      case QdxTag::CurveLastEdgePIDRef:
        reader.ReadTaggedLazyReference(child, &lastEdge_);
        break;
      default:
        break;
    }
  }
  reader.EndTag(QdxTag::Curve);
}

void CCurve::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::Curve);
  WriteTaggedEntity(writer, true);
  writer.WriteTaggedInt32(QdxTag::CurveRefCount, edgeCount_);
  // The field is a number but the record holds a bool, so any non-zero value comes back as 1.
  writer.WriteTaggedBool(QdxTag::CurveIsPolygon, polygon_ != 0);
  // The edges have not been written at this point, hence the forward form, the counterpart of the
  // lazy references in ReadTagged.
  writer.WriteTaggedForwardReference(QdxTag::CurveFirstEdgePIDRef, firstEdge_);
  writer.WriteTaggedForwardReference(QdxTag::CurveLastEdgePIDRef, lastEdge_);
  writer.WriteTagEnd(QdxTag::Curve);
}

void CArcCurve::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::ArcCurve);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::ArcCurve, child)) {
    if (child == QdxTag::Curve) {
      CCurve::ReadTagged(reader);
    } else if (child == QdxTag::ArcCurveArc) {
      reader.ReadTaggedArc3d(child, arc_);
    }
  }
  reader.EndTag(QdxTag::ArcCurve);
  // Makes the plane's normal point to the side given by xAxis cross yAxis. With axes (1,0,0) and
  // (0,1,0) the cross product is (0,0,1); a plane (0,0,-1,5) gives -1 and is turned into
  // (0,0,1,-5), which holds the same points but faces the other way. A product of zero leaves the
  // plane alone.
  const mirova::geometry::CVector3d axes = arc_.xAxis.Cross(arc_.yAxis);
  mirova::geometry::CPlane3d& plane = arc_.plane;
  if (plane.a * axes.x + plane.b * axes.y + plane.c * axes.z < 0)
    plane = mirova::geometry::CPlane3d(-plane.a, -plane.b, -plane.c, -plane.d);
}

void CArcCurve::WriteTagged(QdxTaggedArchiveWriter& writer) {
  writer.WriteTagBegin(QdxTag::ArcCurve);
  // The base record is nested whole, with its own Curve tags, which is why ReadTagged looks for
  // Curve as a child.
  CCurve::WriteTagged(writer);
  writer.WriteTaggedArc3d(QdxTag::ArcCurveArc, arc_);
  writer.WriteTagEnd(QdxTag::ArcCurve);
}
