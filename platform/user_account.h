// The account of the user who runs the program.
#pragma once

#include <string>

namespace mirova::platform {

// The user's full name from the account database (the first field of the
// GECOS entry); empty when the account has none.
std::string UserFullName();

}  // namespace mirova::platform
