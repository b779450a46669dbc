#include "main/startup_worker.hpp"

namespace vantori {

// Placeholder until the start-up worker lands.
void startup_worker(StartupInput /*input*/) {}

}  // namespace vantori
