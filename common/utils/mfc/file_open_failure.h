// How a failed open of a file tells its caller why, for the opens of CFile
// and of the files built on it.
#pragma once

#include "common/utils/mfc/exceptions.h"

namespace mirova::mfc {

// Fills `exception`, when there is one, with the cause of the errno value
// `error` for `path`; answers false, the open's result.
bool ReportOpenFailure(CFileException* exception, int error, const mirova_ustring& path);

}  // namespace mirova::mfc
