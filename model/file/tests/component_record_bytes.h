// Component records put together by hand, for the tests and the fuzz seeds:
// the writer's raw forms, without its checks of ids and references.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"

namespace recordbytes {

struct Body {
  Body& Open(uint16_t tag) {
    w.WriteTagBegin(tag);
    open.push_back(tag);
    return *this;
  }
  Body& Close() {
    w.WriteTagEnd(open.back());
    open.pop_back();
    return *this;
  }
  Body& Id(uint16_t tag, uint64_t id) {
    w.WriteTaggedId(tag, id);
    return *this;
  }
  // An entity block with the id.
  Body& Entity(uint64_t id) { return Open(QdxTag::Entity).Id(QdxTag::EntityPID, id).Close(); }
  // An element block with the id and nothing else.
  Body& Element(uint64_t id) { return Open(QdxTag::DrawingElement).Entity(id).Close(); }
  Body& Vertex(uint64_t id, double x) {
    Open(QdxTag::Vertex).Entity(id);
    w.WriteTaggedPoint3d(QdxTag::VertexPosition, mirova::geometry::CPoint3d(x, 0, 0));
    return Close();
  }
  // 0 leaves a vertex or the curve out.
  Body& Edge(uint64_t id, uint64_t from, uint64_t to, uint64_t curve = 0) {
    Open(QdxTag::Edge).Element(id);
    if (from != 0) Id(QdxTag::EdgeStartVertexPIDRef, from);
    if (to != 0) Id(QdxTag::EdgeEndVertexPIDRef, to);
    if (curve != 0) Id(QdxTag::EdgeCurvePIDRef, curve);
    return Close();
  }
  // A curve record with its count and end edges (0 leaves an end out).
  Body& Curve(uint64_t id, int32_t count, uint64_t first, uint64_t last) {
    Open(QdxTag::Curve).Entity(id);
    w.WriteTaggedInt32(QdxTag::CurveRefCount, count);
    if (first != 0) Id(QdxTag::CurveFirstEdgePIDRef, first);
    if (last != 0) Id(QdxTag::CurveLastEdgePIDRef, last);
    return Close();
  }
  Body& Sentinel() {
    w.WriteEmptyTag(QdxTag::ComponentEndOfElementsSentinel);
    return *this;
  }
  Body& Members(const std::vector<uint64_t>& ids) {
    w.WriteTaggedIdList(QdxTag::ComponentElementPIDRefs, ids);
    return *this;
  }
  std::vector<uint8_t> Take() { return w.TakeOutput(); }

  QdxTaggedArchiveWriter w;
  std::vector<uint16_t> open;
};

}  // namespace recordbytes
