// Starting other programs from an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace mirova::platform {

// Starts argv[0] (looked up on PATH when it holds no '/') with the given
// arguments and does not wait for it; the child is reaped in the background.
// False when argv is empty or the program cannot be started.
bool SpawnDetached(const std::vector<std::string>& argv);

}  // namespace mirova::platform
