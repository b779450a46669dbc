// The command line this process was started with, kept for the self-update's restart.
// The main thread records it once at start, before any other thread runs; any thread may read
// it afterwards.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace vantori {

// Records argv (argv[0] being the program's own path). Main thread, once, at start.
void set_program_arguments(std::span<const char* const> argv);

// The arguments after the program's own path, unchanged and in order; empty when none were
// recorded.
[[nodiscard]] const std::vector<std::string>& program_arguments();

}  // namespace vantori
