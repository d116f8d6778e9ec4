/*
 * Answers with a constant zero and holds no state at all.
 */
#include "common/prefs/nrp_counter.h"

namespace mirova::prefs {

int GetNrpCounter() { return 0; }

}  // namespace mirova::prefs
