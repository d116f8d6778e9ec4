/*
 * Passes each download request to a single process-wide implementation object, created on first
 * use and replaced through SetImpl; the built-in one reports failure, which makes
 * CSchema::CreateFromFile give up on a location without a local file.
 */
#include "model/classification/schema_download_helper.h"

using mirova::utils::mirova_ustring;

namespace {

std::unique_ptr<SchemaDownloadHelper::Impl>& Current() {
  static std::unique_ptr<SchemaDownloadHelper::Impl> impl = std::make_unique<SchemaDownloadHelper::Impl>();
  return impl;
}

}  // namespace

bool SchemaDownloadHelper::Impl::DownloadSchema(const mirova_ustring&, const mirova_ustring&) { return false; }

bool SchemaDownloadHelper::Download(const mirova_ustring& location, const mirova_ustring& localPath) {
  return Current()->DownloadSchema(location, localPath);
}

void SchemaDownloadHelper::SetImpl(std::unique_ptr<Impl> impl) {
  Current() = impl ? std::move(impl) : std::make_unique<Impl>();
}
