// The first-launch question whether the user accepts the licence agreement.
#pragma once

#include "frontkit/frontkit_export.h"

namespace mirova::application {

// Shows the agreement page (a UTF-8 path) in a modal dialog; true exactly
// when the user ticked the agreement and chose Continue.
FRONTKIT_API bool PromptToAcceptEulaOnFirstLaunch(const char* pagePath);

}  // namespace mirova::application
