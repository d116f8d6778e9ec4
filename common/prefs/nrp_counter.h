// The preferences module's "nrp" counter that the usage ping reports.
#pragma once

namespace mirova::prefs {

// Nothing in the program changes the counter: it reads 0.
int GetNrpCounter();

}  // namespace mirova::prefs
