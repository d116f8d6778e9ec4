// Keeps the main context running while the main thread waits for something.
#pragma once

#include <chrono>
#include <functional>

namespace mirova::internet {

// Runs the main context, blocking between its events, until the predicate
// holds; it is asked first, so a true predicate dispatches nothing. An empty
// predicate throws std::bad_function_call. Something on the main context must
// make the predicate true, or the wait never ends.
void PumpMessagesWhileWaiting(std::function<bool()> predicate);
// The same with a deadline; returns the predicate's last answer.
bool PumpMessagesWhileWaiting(std::function<bool()> predicate, std::chrono::steady_clock::time_point deadline);

}  // namespace mirova::internet
