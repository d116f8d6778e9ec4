// Fetches a schema location that is not a local file into a local path.
// The built-in implementation fetches nothing; a host may install another.
#pragma once

#include <memory>

#include "common/utils/ustring.h"

class SchemaDownloadHelper {
 public:
  class Impl {
   public:
    virtual ~Impl() = default;
    virtual bool DownloadSchema(const mirova::utils::mirova_ustring& location,
                                const mirova::utils::mirova_ustring& localPath);
  };

  static bool Download(const mirova::utils::mirova_ustring& location, const mirova::utils::mirova_ustring& localPath);
  // Takes the object; null puts the built-in one back.
  static void SetImpl(std::unique_ptr<Impl> impl);
};
