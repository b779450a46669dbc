/*
 * Keeps argv, minus the program's own path, in one function-local vector; set_program_arguments
 * refills it and program_arguments hands out a reference to it.
 */
#include "platform/process/program_arguments.hpp"

namespace vantori {

namespace {

std::vector<std::string>& recorded() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void set_program_arguments(std::span<const char* const> argv) {
  auto& arguments = recorded();
  arguments.clear();
  // Starts at 1 to skip the program's own path, and drops any null entries.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
  }
}

const std::vector<std::string>& program_arguments() {
  return recorded();
}

}  // namespace vantori
