// The model body of a zip-based model file ("model.dat", record 500).
#pragma once

class CVellomarModel;
class QdxTaggedArchiveReader;

// Reads the whole body into the model, its format version from the
// metadata included. Damaged data raises TaggedArchiveException.
// The body records come later; until then every call raises
// TaggedArchiveException.
void ReadModelBody(CVellomarModel& model, QdxTaggedArchiveReader& reader);
