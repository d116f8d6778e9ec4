// What the reader of one component record keeps while it reads the records of the component's elements.
#pragma once

#include <array>
#include <cstdint>

#include "common/utils/large_vector.h"
#include "model/file/component_entity_kinds.h"
#include "model/file/record_links.h"

class CEntity;
class QdxTaggedArchiveReader;

// The lists own nothing: what is read becomes part of the model through the
// references the component's element list and other records make to it.
class ComponentEntityReader {
 public:
  ComponentEntityReader() = default;
  ComponentEntityReader(const ComponentEntityReader&) = delete;
  ComponentEntityReader& operator=(const ComponentEntityReader&) = delete;

  // One child of the component record, before it is opened: a kind block,
  // the end-of-elements sentinel, or the block of a kind this program does
  // not know, whose elements are read as placeholders and dropped (before
  // the sentinel only). False for what it leaves unread or that held no
  // placeholder; the caller moves on either way.
  bool ReadTaggedEntities(QdxTaggedArchiveReader& reader, uint16_t tag);

  bool HasReadSentinel() const { return sentinel_; }
  // The objects read so far of the kind, in reading order.
  const mirova::utils::LargeVector<CEntity*>& GetEntities(componentkinds::Kind kind) const { return lists_[kind]; }

  // After the lazy references are filled: each curve read here is counted
  // by the edges read here that name it (a count of its own could let the
  // curve go while an edge still names it, or never), and must end at two
  // of them. An edge read here naming a curve read elsewhere is refused,
  // and so is a curve whose ends are not its own edges.
  void SettleCurves(QdxTaggedArchiveReader& reader);
  // At the end of the component record, or when it failed: erases what was
  // read and nothing holds (elements outside every component, faces and
  // loops among them, vertices without edges, instances, which leave their
  // definitions) and forgets their ids, so
  // that a later reference reads as none rather than reaching them. While
  // the reader collects entities (copies) the collector owns them, and
  // nothing is erased.
  void DiscardUnclaimed(QdxTaggedArchiveReader& reader);

 private:
  bool ReadUnknownKind(QdxTaggedArchiveReader& reader, uint16_t tag);
  // With refuse off (a failed record), edges naming a curve read elsewhere
  // let go of it instead.
  void CountCurveEdges(QdxTaggedArchiveReader* refuse);

  // A mesh's lists reach millions, grown one object at a time while the
  // objects are built: their room grows by moving pages, never by copying.
  std::array<mirova::utils::LargeVector<CEntity*>, componentkinds::kKindCount> lists_;
  bool sentinel_ = false;
  // Whether SettleCurves counted every curve's edges and found them sound.
  bool curvesSettled_ = false;
  componentkinds::RecordsInPartsRoom inParts_;
};
