// Starting the play panel's worker threads. GUI thread only.
#pragma once

#include <functional>

#include "state/shared_state.hpp"

namespace vantori {

// Runs `body` on a new detached thread; false when the system refuses the thread.
[[nodiscard]] bool start_detached(std::function<void()> body);

// For a task that set busy before its thread was refused: nobody would clear busy, so clear it
// here and show the refusal on the error line.
void report_refused_task(const SharedHandle& shared);

}  // namespace vantori
