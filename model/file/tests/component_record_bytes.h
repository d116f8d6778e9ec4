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
  // 0 leaves a vertex out.
  Body& Edge(uint64_t id, uint64_t from, uint64_t to) {
    Open(QdxTag::Edge).Element(id);
    if (from != 0) Id(QdxTag::EdgeStartVertexPIDRef, from);
    if (to != 0) Id(QdxTag::EdgeEndVertexPIDRef, to);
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
