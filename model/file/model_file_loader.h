// The steps of loading a model file of either form; CVellomarModel::Load
// runs them after probing the file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "common/serialization/zip/zip_file_functions.h"
#include "model/file/vff_zip_reader.h"

namespace mirova::mfc {
class CFile;
}
class CVellomarModel;
class QdxTaggedArchiveWriter;

// Reads the classic form from the start of the file; a ModelLoadResult code.
// Afterwards the contributors are fixed up and the save history holds its
// single first entry, whatever was read. A failed read empties the model.
int32_t LoadClassicModel(CVellomarModel& model, mirova::mfc::CFile& file);

// The zip container behind the header record; the reader borrows the
// adapter, so it goes first.
struct VffOpenResult {
  // 0, or the load result 4 (malformed header record), 5 (no zip or no
  // body) or 7 (checksum mismatch).
  int32_t status = 0;
  std::unique_ptr<mirova::zip::CFileZipAdapter> adapter;
  std::unique_ptr<VffZipReader> reader;
};
// At the file position after the version record. Never throws. Data of
// "model.dat" that fails its CRC-32 is an integrity failure (7), like a
// checksum mismatch; for a body streamed (see VffZipReader::BodyRead) that
// shows only once it is read.
VffOpenResult OpenVffContainer(mirova::mfc::CFile& file,
                               VffZipReader::BodyRead bodyRead = VffZipReader::BodyRead::kWhole);

// Empties a model whose read failed or was refused: contents, definitions,
// path and the file's class versions.
void EmptyFailedModel(CVellomarModel& model);

// Writes a zip-based model file whose "model.dat" the body writes: the zip
// behind room for the header, then the header and its record with the
// checksum. False, with no header written, when the body throws or the zip
// fails.
bool WriteVffContainer(mirova::mfc::CFile& file, const std::function<void(QdxTaggedArchiveWriter&)>& body);
