// The model body of a zip-based model file ("model.dat", record 500).
#pragma once

#include <cstdint>
#include <memory>

class CDib;
class CVellomarModel;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Record 500 with the metadata and one child per part of the model, in the
// fixed order that puts every referenced part before its users. Errors of
// the writer propagate.
void WriteModelBody(CVellomarModel& model, QdxTaggedArchiveWriter& writer);

// Reads the whole body into the model, its format version from the
// metadata included, with the model active and its notices quiet; both are
// restored on every way out. Damaged data raises TaggedArchiveException and
// leaves the model as far as it was read.
void ReadModelBody(CVellomarModel& model, QdxTaggedArchiveReader& reader);

// The applied classification schemas (child 517).
void WriteModelSchemas(CVellomarModel& model, QdxTaggedArchiveWriter& writer);
void ReadModelSchemas(CVellomarModel& model, QdxTaggedArchiveReader& reader);

// A wrapper holding at most one image record; null when it holds none.
std::unique_ptr<CDib> ReadWrappedDib(QdxTaggedArchiveReader& reader, uint16_t wrapperTag, uint16_t classTag);
